/*
 * Returns the per-user data folder on POSIX systems. The folder name is appName lowercased. It
 * sits under an absolute $XDG_DATA_HOME, or else under home/.local/share. The result is an empty
 * path when no home is found.
 */
#include "UserData.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include <pwd.h>
#include <unistd.h>

std::filesystem::path UserDataFolder(const std::string& appName)
{
    std::string folder = appName;
    std::transform(folder.begin(), folder.end(), folder.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The XDG rule: a relative $XDG_DATA_HOME is ignored.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/')
        return std::filesystem::path(xdg) / folder;
    const char* home = std::getenv("HOME");
    // An unset or empty $HOME falls back to the home folder in the password database for this
    // user.
    if (!home || !home[0]) {
        const passwd* pw = getpwuid(getuid());
        home = pw ? pw->pw_dir : nullptr;
    }
    if (!home || !home[0])
        return {};
    return std::filesystem::path(home) / ".local" / "share" / folder;
}
