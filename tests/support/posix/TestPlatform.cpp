#include "TestPlatform.h"

namespace testplatform {

std::optional<std::filesystem::path> FullDevice() { return std::filesystem::path("/dev/full"); }

bool FilesKeepPermissionBits() { return true; }

std::string AccessDeniedAdvice()
{
    return "You do not have permission to use this device. Add yourself to the \"dialout\" group, then log out "
           "and log in again.";
}

} // namespace testplatform
