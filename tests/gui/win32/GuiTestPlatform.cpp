// GuiTestSupport.h on Windows.
#include "GuiTestSupport.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace {
constexpr const wchar_t* kShellFolders = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

void ClearStores()
{
    // Deletes both programs' trees under HKEY_CURRENT_USER, so each test starts from, and leaves
    // behind, no stored settings; an absent key only makes the call fail.
    for (const wchar_t* key : {L"Software\\        \\Kindlemark", L"Software\\        \\Plugsmith"})
        RegDeleteTreeW(HKEY_CURRENT_USER, key);
}
} // namespace

// The "User Shell Folders" key and the AppData value it held.
struct PrivateSettings::Saved {
    HKEY shellFolders = nullptr;
    bool hadAppData = false;
    DWORD appDataType = REG_EXPAND_SZ;
    std::wstring appData;

    void SetAppData(const std::wstring& path, DWORD type)
    {
        // The size counts the terminating zero: a path of 10 characters is written as 22 bytes.
        RegSetValueExW(shellFolders, L"AppData", 0, type, reinterpret_cast<const BYTE*>(path.c_str()),
                       static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
    }
};

PrivateSettings::PrivateSettings() : saved(std::make_unique<Saved>())
{
    ClearStores();
    RegCreateKeyExW(HKEY_CURRENT_USER, kShellFolders, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                    &saved->shellFolders, nullptr);
    wchar_t value[MAX_PATH] = {};
    // One wchar_t is held back so that a value filling the buffer still ends in the zeroed last
    // element.
    DWORD size = sizeof value - sizeof(wchar_t);
    saved->hadAppData = RegQueryValueExW(saved->shellFolders, L"AppData", nullptr, &saved->appDataType,
                                         reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS;
    saved->appData = value;
    // The AppData shell folder is pointed at the folder's data subfolder as a plain REG_SZ; the
    // destructor puts back the value and type read above, or deletes the value if there was none.
    saved->SetAppData(QDir::toNativeSeparators(folder.path() + "/data").toStdWString(), REG_SZ);
}

PrivateSettings::~PrivateSettings()
{
    if (saved->hadAppData)
        saved->SetAppData(saved->appData, saved->appDataType);
    else
        RegDeleteValueW(saved->shellFolders, L"AppData");
    RegCloseKey(saved->shellFolders);
    ClearStores();
}

std::vector<QStringList> DialogFolder::Listed() { return {{"radio.0"}, {"notes.txt", "radio.0"}}; }
