#include "TestPlatform.h"

namespace testplatform {

std::optional<std::filesystem::path> FullDevice() { return std::nullopt; }

bool FilesKeepPermissionBits() { return false; }

std::string AccessDeniedAdvice() { return "Another program may be using it: close that program, then try again."; }

} // namespace testplatform
