// SettingsTestSupport.h on Linux.
#include "SettingsTestSupport.h"

#include <cstdlib>

// Saves XDG_CONFIG_HOME and HOME as they were, nullopt for an unset one, then points
// XDG_CONFIG_HOME at dir so settings written during the test land there.
void UserStore::SetUp()
{
    for (const char* name : {"XDG_CONFIG_HOME", "HOME"}) {
        const char* value = std::getenv(name);
        savedEnv.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
}

void UserStore::TearDown()
{
    // Puts each saved variable back; one that was unset at SetUp is unset again rather than set to
    // an empty value.
    for (auto& [name, value] : savedEnv) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
}

std::string UserStore::App(const std::string& name) { return name; }

std::vector<std::pair<int, std::string>> PortNamesByIndex()
{
    return {{-1, "/dev/ttyS-1"}, {0, "/dev/ttyS0"}, {3, "/dev/ttyS3"}, {7, "/dev/ttyS7"}};
}

std::vector<std::pair<std::string, int>> OtherSpellingsOfPortNames() { return {}; }
