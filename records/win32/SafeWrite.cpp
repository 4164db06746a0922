#include "SafeWrite.h"

#include <algorithm>
#include <string>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace {
std::error_code LastError() { return {static_cast<int>(GetLastError()), std::system_category()}; }

// Closes the handle on every path out.
class Handle {
public:
    explicit Handle(HANDLE h) : handle(h) {}
    ~Handle()
    {
        if (Open())
            CloseHandle(handle);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE Get() const { return handle; }
    bool Open() const { return handle != INVALID_HANDLE_VALUE; }
    std::error_code Close()
    {
        const HANDLE closing = handle;
        handle = INVALID_HANDLE_VALUE;
        return CloseHandle(closing) ? std::error_code{} : LastError();
    }

private:
    HANDLE handle;
};

// One WriteFile per piece of at most 1 GiB; a write that takes less than it
// was given is a full disk.
std::error_code WriteAll(HANDLE file, std::string_view bytes)
{
    for (size_t done = 0; done < bytes.size();) {
        const DWORD piece = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, piece, &written, nullptr))
            return LastError();
        if (written < piece)
            return {ERROR_DISK_FULL, std::system_category()};
        done += written;
    }
    return {};
}
} // namespace

std::error_code WriteFileSafely(const std::filesystem::path& path, std::string_view contents)
{
    const std::wstring partial = path.wstring() + L".partial";
    std::error_code error;
    {
        Handle file(CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                nullptr));
        if (!file.Open())
            return LastError();
        error = WriteAll(file.Get(), contents);
        if (!error && !FlushFileBuffers(file.Get()))
            error = LastError();
        if (const std::error_code closed = file.Close(); !error)
            error = closed;
    }
    // Write-through: the rename is on the disk when the call returns (a
    // folder cannot be flushed on its own here).
    if (!error && !MoveFileExW(partial.c_str(), path.wstring().c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        error = LastError();
    if (error)
        DeleteFileW(partial.c_str());
    return error;
}

std::error_code AppendLineWhole(const std::filesystem::path& path, std::string_view line)
{
    // FILE_APPEND_DATA without FILE_WRITE_DATA: every write goes to the end.
    Handle file(CreateFileW(path.wstring().c_str(), GENERIC_READ | FILE_APPEND_DATA,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Open())
        return LastError();
    std::string whole;
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file.Get(), &size) && size.QuadPart > 0) {
        LARGE_INTEGER last{};
        last.QuadPart = size.QuadPart - 1;
        char byte = '\n';
        DWORD read = 0;
        if (SetFilePointerEx(file.Get(), last, nullptr, FILE_BEGIN) &&
            ReadFile(file.Get(), &byte, 1, &read, nullptr) && read == 1 && byte != '\n')
            whole = "\n";
    }
    whole.append(line);
    // One write (WriteAll's first): a line of another program comes before or
    // after it, not inside.
    if (const std::error_code error = WriteAll(file.Get(), whole))
        return error;
    return file.Close();
}
