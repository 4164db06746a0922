/*
 * Decides whether a Windows path may take an output file: it refuses device-namespace paths,
 * reserved device names, folders and devices, and passes regular files and names not there yet.
 */
#include "OutputFile.h"
#include "Utf8Path.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

std::error_code CheckOutputFile(const std::filesystem::path& path)
{
    const std::wstring name = path.wstring();
    // \\.\COM6, \\?\GLOBALROOT\Device\...: the device namespace.
    if (name.rfind(L"\\\\.\\", 0) == 0 || name.rfind(L"//./", 0) == 0 || name.rfind(L"\\\\?\\GLOBALROOT", 0) == 0)
        return OutputRefusal::Device;
    // Only the last component is judged, in whatever folder it sits.
    if (IsReservedDeviceName(Utf8FromPath(path.filename())))
        return OutputRefusal::ReservedName;
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        // A missing file or folder passes; making it is left to the writer.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return {};
        // Any other failure, such as access denied, is returned as a Windows system error.
        return {static_cast<int>(error), std::system_category()};
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return OutputRefusal::Folder;
    if (attributes & FILE_ATTRIBUTE_DEVICE)
        return OutputRefusal::Device;
    return {};
}
