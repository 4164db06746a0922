/*
 * Returns the running executable's directory as UTF-8, taken from GetModuleFileNameW for the
 * process itself.
 */
#include "CliCommon.h"
#include "Utf8Path.h"

#include <filesystem>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

std::string ProgramDirectory()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return Utf8FromPath(std::filesystem::path(path).parent_path());
}
