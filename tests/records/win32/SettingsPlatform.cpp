// SettingsTestSupport.h on Windows.
#include "SettingsTestSupport.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace {
std::string TestApp(const std::string& name) { return name + " settings test"; }

// Deletes both test apps' subtrees under HKEY_CURRENT_USER, named through TestApp, so each test
// starts and ends with no stored settings.
void ClearTestStores()
{
    for (const char* name : {"Kindlemark", "Plugsmith"})
        RegDeleteTreeA(HKEY_CURRENT_USER, ("Software\\        \\" + TestApp(name)).c_str());
}
} // namespace

void UserStore::SetUp() { ClearTestStores(); }

void UserStore::TearDown() { ClearTestStores(); }

std::string UserStore::App(const std::string& name) { return TestApp(name); }

// Here index n names COM(n+1): 0 gives COM1, 7 gives COM8, and -1 gives COM0.
std::vector<std::pair<int, std::string>> PortNamesByIndex()
{
    return {{-1, "COM0"}, {0, "COM1"}, {3, "COM4"}, {7, "COM8"}};
}

// The lower-case com3 is expected at index 2, the index COM3 has by that rule.
std::vector<std::pair<std::string, int>> OtherSpellingsOfPortNames() { return {{"com3", 2}}; }
