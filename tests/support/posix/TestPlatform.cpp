#include "TestPlatform.h"

namespace testplatform {

std::optional<std::filesystem::path> FullDevice() { return std::filesystem::path("/dev/full"); }

bool FilesKeepPermissionBits() { return true; }

} // namespace testplatform
