#include "UserData.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

std::filesystem::path UserDataFolder(const std::string& appName)
{
    // The profile's roaming application data folder as the shell knows it,
    // in UTF-16: a user name such as "Zoë" stays what it is. Not checked
    // for existence: whoever writes into it makes it.
    PWSTR folder = nullptr;
    std::filesystem::path path;
    if (SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DONT_VERIFY, nullptr, &folder) == S_OK && folder[0])
        path = std::filesystem::path(folder) / appName;
    CoTaskMemFree(folder);
    return path;
}
