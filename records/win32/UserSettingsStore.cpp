// The per-user settings store on Windows: the registry under
// HKEY_CURRENT_USER\Software\<company key>\<appName>\<section>, where the
// company key is eight spaces, as the programs have always kept it.
#include "Settings.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace {

const char kCompanyKey[] = "        ";

// Closes the key on every path out.
class RegKey {
public:
    // A key starts null; Out lends its address to an open or create call, and the destructor
    // closes the key only when that call filled it in.
    RegKey() = default;
    ~RegKey()
    {
        if (key)
            RegCloseKey(key);
    }
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;
    HKEY* Out() { return &key; }
    HKEY Get() const { return key; }
    explicit operator bool() const { return key != nullptr; }

private:
    HKEY key = nullptr;
};

class RegistrySettingsStore final : public ISettingsStore {
public:
    // root ends in a backslash, so root + section names the section's subkey: appName "Tool" and
    // section "Port" give Software\<company key>\Tool\Port.
    explicit RegistrySettingsStore(const std::string& appName)
        : root(std::string("Software\\") + kCompanyKey + "\\" + appName + "\\")
    {}

    std::optional<int> ReadInt(const std::string& section, const std::string& key) override
    {
        RegKey k;
        // The key is opened read-only and never created, so a missing section reads as no value.
        if (RegOpenKeyExA(HKEY_CURRENT_USER, (root + section).c_str(), 0, KEY_READ, k.Out()) != ERROR_SUCCESS)
            return std::nullopt;
        DWORD type = 0;
        DWORD value = 0;
        DWORD size = sizeof value;
        // Only a REG_DWORD of exactly four bytes counts. A larger value fails the query for lack
        // of room, and any other type or size gives nullopt.
        if (RegQueryValueExA(k.Get(), key.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
                ERROR_SUCCESS ||
            type != REG_DWORD || size != sizeof value)
            return std::nullopt;
        // The DWORD is taken back as an int, so a value written as -1 and stored as 0xFFFFFFFF
        // reads as -1 again.
        return static_cast<int>(value);
    }

    void WriteInt(const std::string& section, const std::string& key, int value) override
    {
        RegKey k;
        // Creates the section key when it is missing; if that fails, the value is dropped without
        // a report.
        if (!Create(section, k))
            return;
        const DWORD data = static_cast<DWORD>(value);
        RegSetValueExA(k.Get(), key.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data);
    }

    std::optional<std::string> ReadString(const std::string& section, const std::string& key) override
    {
        RegKey k;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, (root + section).c_str(), 0, KEY_READ, k.Out()) != ERROR_SUCCESS)
            return std::nullopt;
        DWORD type = 0;
        DWORD size = 0;
        // A null buffer asks for the size only; the second query fills a string of that size.
        if (RegQueryValueExA(k.Get(), key.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
            (type != REG_SZ && type != REG_EXPAND_SZ))
            return std::nullopt;
        std::string text(size, '\0');
        if (RegQueryValueExA(k.Get(), key.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) !=
            ERROR_SUCCESS)
            return std::nullopt;
        // The stored size counts the terminating zero, when the writer put one there.
        text.resize(size);
        // Strips every trailing zero, so "COM3" reads back as "COM3" whether it was stored as five
        // bytes with its terminator or as four without.
        while (!text.empty() && text.back() == '\0')
            text.pop_back();
        return text;
    }

    void WriteString(const std::string& section, const std::string& key, const std::string& value) override
    {
        RegKey k;
        if (!Create(section, k))
            return;
        // The size counts the terminating zero, which ReadString strips again.
        RegSetValueExA(k.Get(), key.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
    }

    std::string Location() const override { return "HKEY_CURRENT_USER\\" + root; }

private:
    // Opens or creates root + section for reading and writing; returns true only on success.
    bool Create(const std::string& section, RegKey& k) const
    {
        return RegCreateKeyExA(HKEY_CURRENT_USER, (root + section).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                               KEY_WRITE | KEY_READ, nullptr, k.Out(), nullptr) == ERROR_SUCCESS;
    }

    std::string root;
};

} // namespace

// Every COM port has a number: the port number is the whole setting.
bool HasDeviceSetting() { return false; }

std::unique_ptr<ISettingsStore> OpenUserSettings(const std::string& appName)
{
    return std::make_unique<RegistrySettingsStore>(appName);
}
