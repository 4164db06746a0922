/*
 * Finds the running executable's directory through /proc/self/exe, falling back to ".".
 */
#include "CliCommon.h"

#include <filesystem>

std::string ProgramDirectory()
{
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string(".") : exe.parent_path().string();
}
