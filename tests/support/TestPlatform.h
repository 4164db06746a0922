#pragma once
// What a test needs to know of the platform it runs on, each platform folder
// (posix/, win32/) saying it: a test reads the same everywhere and asserts
// on each platform what that platform can show.
#include <filesystem>
#include <optional>
#include <string>

namespace testplatform {

// A device that every write to fails with "no space left on device"
// (/dev/full); none where the system has no such device.
std::optional<std::filesystem::path> FullDevice();

// True where a file's permission bits say who may read and write it (POSIX);
// false where a file keeps no more than a read-only flag (Windows).
bool FilesKeepPermissionBits();

// The line a port's box adds on what to do when the port refuses access.
std::string AccessDeniedAdvice();

} // namespace testplatform
