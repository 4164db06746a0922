#pragma once
// The per-user folders of the XDG base directory rules.
#include <filesystem>
#include <string>

// A program's folder under an XDG base: $variable when it holds an absolute
// path (a relative one is ignored, as the rules say), else underHome in the
// user's home folder; then the program's name in lower case. Empty when there
// is no home folder at all.
std::filesystem::path XdgFolder(const char* variable, const std::filesystem::path& underHome,
                                const std::string& appName);
