/*
 * Implements on Windows the file steps behind a safe write, and an append of one whole line.
 * Win32FileSteps keeps one Handle: Create opens it, and Write, Flush and Close act on it, so
 * Create must come before them. AppendLineWhole checks the path, opens the file for appending, and
 * puts a newline before the line when the file's last byte is not one.
 */
#include "SafeWrite.h"

#include "OutputFile.h"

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
    // Marks the handle invalid before closing it, so the destructor does not close it a second
    // time, even when CloseHandle fails.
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
        // A piece is at most 1 GiB, so its count fits a DWORD: 3 GiB of bytes takes three writes
        // of 1073741824 bytes each.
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
// The file calls of WriteFileSafely.
class Win32FileSteps final : public IFileSteps {
public:
    std::error_code Reserve(const std::filesystem::path& path) override
    {
        // CREATE_NEW with no sharing succeeds only when no file of that name exists; once closed,
        // the empty file it made stays on disk as the reservation.
        Handle taken(
            CreateFileW(path.wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (taken.Open())
            return taken.Close();
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
            return std::make_error_code(std::errc::file_exists);
        return {static_cast<int>(error), std::system_category()};
    }
    std::error_code Create(const std::filesystem::path& temporary, const std::filesystem::path&) override
    {
        // CREATE_ALWAYS truncates any earlier file at the temporary path, so bytes left from an
        // earlier attempt do not survive.
        file = std::make_unique<Handle>(CreateFileW(temporary.wstring().c_str(), GENERIC_WRITE, 0, nullptr,
                                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        return file->Open() ? std::error_code{} : LastError();
    }
    std::error_code Write(std::string_view bytes) override { return WriteAll(file->Get(), bytes); }
    std::error_code Flush() override { return FlushFileBuffers(file->Get()) ? std::error_code{} : LastError(); }
    std::error_code Close() override { return file->Close(); }
    // Write-through: the rename is on the disk when the call returns.
    std::error_code Rename(const std::filesystem::path& from, const std::filesystem::path& to) override
    {
        return MoveFileExW(from.wstring().c_str(), to.wstring().c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
                   ? std::error_code{}
                   : LastError();
    }
    void Remove(const std::filesystem::path& path) override { DeleteFileW(path.wstring().c_str()); }
    // A folder cannot be flushed on its own here; the rename wrote through.
    std::error_code FlushFolder(const std::filesystem::path&) override { return {}; }

private:
    std::unique_ptr<Handle> file;
};
} // namespace

std::unique_ptr<IFileSteps> PlatformFileSteps() { return std::make_unique<Win32FileSteps>(); }

std::error_code AppendLineWhole(const std::filesystem::path& path, std::string_view line)
{
    // A path that CheckOutputFile refuses is returned before any file is opened or created.
    if (const std::error_code refused = CheckOutputFile(path))
        return refused;
    // FILE_APPEND_DATA without FILE_WRITE_DATA: every write goes to the end.
    Handle file(CreateFileW(path.wstring().c_str(), GENERIC_READ | FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    // OPEN_ALWAYS creates a missing file, so the line becomes the first line of a new empty file.
    if (!file.Open())
        return LastError();
    std::string whole;
    LARGE_INTEGER size{};
    // An empty file, or one whose size cannot be read, gets no newline. Example: a file holding
    // "abc" has size 3; offset 2 reads 'c', so whole becomes a newline followed by the line.
    if (GetFileSizeEx(file.Get(), &size) && size.QuadPart > 0) {
        LARGE_INTEGER last{};
        last.QuadPart = size.QuadPart - 1;
        char byte = '\n';
        DWORD read = 0;
        // Moving the pointer to read does not change where the write lands, since append-only
        // access writes at the end; a failed seek or read adds no newline.
        if (SetFilePointerEx(file.Get(), last, nullptr, FILE_BEGIN) && ReadFile(file.Get(), &byte, 1, &read, nullptr) &&
            read == 1 && byte != '\n')
            whole = "\n";
    }
    whole.append(line);
    // One write (WriteAll's first): a line of another program comes before or
    // after it, not inside.
    if (const std::error_code error = WriteAll(file.Get(), whole))
        return error;
    return file.Close();
}
