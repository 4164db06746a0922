#pragma once
// What the settings tests share: ports that answer probes from a table, the
// user's own store pointed at a scratch place, and what the platform names
// its ports (each platform folder, posix/ and win32/, says).
#include "Clock.h"
#include "SerialDriver.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Ports by name: Probe answers what the test set (NotFound for the rest) and
// records the order it was asked in.
class FakePorts final : public IPortProvider {
public:
    std::map<std::string, OpenResult> results;
    std::vector<std::string> probed;

    std::unique_ptr<ISerialDriver> CreateDriver(const std::string&) override { return nullptr; }
    IClock& Clock() override { return clock; }
    OpenResult Probe(const std::string& name) override
    {
        probed.push_back(name);
        auto it = results.find(name);
        return it == results.end() ? OpenResult::NotFound : it->second;
    }

private:
    VirtualClock clock;
};

// The user's real store, pointed at a scratch place: on Linux a temporary
// $XDG_CONFIG_HOME (dir), on Windows registry keys of test-only application
// names (App).
class UserStore : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // The application name a test opens the store of program name under.
    static std::string App(const std::string& name);

    TempFolder scratch{"settings-home-"};
    std::filesystem::path dir = scratch.root();
    // The environment as SetUp found it, put back by TearDown: name, value (none: unset).
    std::vector<std::pair<std::string, std::optional<std::string>>> savedEnv;
};

// Port numbers and the names PortNameForIndex gives them.
std::vector<std::pair<int, std::string>> PortNamesByIndex();

// Names of numbered ports spelled otherwise that still name them, with
// their numbers (Windows: COM names in any case).
std::vector<std::pair<std::string, int>> OtherSpellingsOfPortNames();
