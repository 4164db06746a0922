#include "UserData.h"

#include <cstdlib>

std::filesystem::path UserDataFolder(const std::string& appName)
{
    // %APPDATA% is set in every user session (wine's too); without it the
    // profile's own roaming folder is the same place.
    if (const char* appData = std::getenv("APPDATA"); appData && appData[0])
        return std::filesystem::path(appData) / appName;
    if (const char* profile = std::getenv("USERPROFILE"); profile && profile[0])
        return std::filesystem::path(profile) / "AppData" / "Roaming" / appName;
    return {};
}
