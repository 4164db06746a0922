/*
 * Builds a program's per-user folder from an XDG base variable or the home folder; UserDataFolder
 * applies it to the data base.
 */
#include "UserData.h"
#include "XdgFolder.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include <pwd.h>
#include <unistd.h>

std::filesystem::path XdgFolder(const char* variable, const std::filesystem::path& underHome,
                                const std::string& appName)
{
    std::string folder = appName;
    std::transform(folder.begin(), folder.end(), folder.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const char* xdg = std::getenv(variable);
    // Only an absolute value counts: XDG_DATA_HOME=/data with appName "Plugsmith" gives
    // /data/plugsmith.
    if (xdg && xdg[0] == '/')
        return std::filesystem::path(xdg) / folder;
    const char* home = std::getenv("HOME");
    // An unset or empty HOME falls back to the password entry of the real user.
    if (!home || !home[0]) {
        const passwd* pw = getpwuid(getuid());
        home = pw ? pw->pw_dir : nullptr;
    }
    // No home from either source gives an empty path.
    if (!home || !home[0])
        return {};
    return std::filesystem::path(home) / underHome / folder;
}

std::filesystem::path UserDataFolder(const std::string& appName)
{
    return XdgFolder("XDG_DATA_HOME", std::filesystem::path(".local") / "share", appName);
}
