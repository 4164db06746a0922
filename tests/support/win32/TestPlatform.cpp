#include "TestPlatform.h"

namespace testplatform {

std::optional<std::filesystem::path> FullDevice() { return std::nullopt; }

bool FilesKeepPermissionBits() { return false; }

} // namespace testplatform
