/*
 * Tests how PortSettings takes the port number and flash rate from a store, probing ports when no
 * usable number is stored, and saves them back. It also tests how port numbers map to names, and
 * how ChoosePort and PortLine report where a port came from. Most cases use MemorySettingsStore,
 * whose Writes() log shows each write in order, and FakePorts, whose probed list shows which names
 * Load asked for. The UserStore fixture tests the real per-user store opened by OpenUserSettings,
 * including that two program names keep separate values.
 */
#include "Settings.h"

#include "CliCommon.h"
#include "Clock.h"
#include "SerialDriver.h"
#include "SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// An unset storedPort or storedRate means the key is never written. ports gives the probe result
// by port number, and probed is the expected probe order, also by number.
struct LoadCase {
    const char* what;
    std::optional<int> storedPort;
    std::optional<int> storedRate;
    std::map<int, OpenResult> ports; // by port number
    int portIndex;
    int flashRate;
    std::vector<int> probed;
};

TEST(PortSettingsLoad, ByStoredValuesAndProbing)
{
    // The cases show that a stored port from 0 to 3 is used without probing. With no stored port,
    // or with 4 or -1, ports 0 to 3 are probed in order up to the first Ok; Busy and AccessDenied
    // do not count, and if none opens the result is -1. A stored 7 is kept when nothing opens.
    // Rates 57600, 0 and negative ones become 19200.
    const LoadCase cases[] = {
        {"first start, port 1 is the first that opens",
         {},
         {},
         {{0, OpenResult::NotFound}, {1, OpenResult::Ok}, {3, OpenResult::Ok}},
         1,
         19200,
         {0, 1}},
        {"a port in use or refused does not count",
         {},
         {},
         {{0, OpenResult::Busy}, {1, OpenResult::AccessDenied}, {2, OpenResult::Ok}},
         2,
         19200,
         {0, 1, 2}},
        {"first start, nothing opens", {}, {}, {}, -1, 19200, {0, 1, 2, 3}},
        {"stored 2 is used without probing, even when it does not exist", 2, 38400, {}, 2, 38400, {}},
        {"stored 0 is in range", 0, 115200, {{1, OpenResult::Ok}}, 0, 115200, {}},
        {"stored 3 is in range", 3, 19200, {{0, OpenResult::Ok}}, 3, 19200, {}},
        {"stored 4 is out of range", 4, 19200, {{3, OpenResult::Ok}}, 3, 19200, {0, 1, 2, 3}},
        {"stored 7 with nothing to open stays 7", 7, 19200, {}, 7, 19200, {0, 1, 2, 3}},
        {"stored -1 probes", -1, 19200, {{0, OpenResult::Ok}}, 0, 19200, {0}},
        {"flash rate 57600 becomes 19200", 1, 57600, {}, 1, 19200, {}},
        {"flash rate 0 becomes 19200", 1, 0, {}, 1, 19200, {}},
        {"flash rate -38400 becomes 19200", 1, -38400, {}, 1, 19200, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemorySettingsStore store;
        if (c.storedPort)
            store.WriteInt("Options", "SerialPort", *c.storedPort);
        if (c.storedRate)
            store.WriteInt("Options", "FlashRate", *c.storedRate);
        FakePorts ports;
        // Ports are keyed by PortNameForIndex, so the same table works on each platform.
        for (auto [n, result] : c.ports)
            ports.results[PortNameForIndex(n)] = result;

        PortSettings settings;
        settings.Load(store, ports);

        EXPECT_EQ(settings.portIndex, c.portIndex);
        EXPECT_EQ(settings.flashRate, c.flashRate);
        std::vector<std::string> expectedProbes;
        for (int n : c.probed)
            expectedProbes.push_back(PortNameForIndex(n));
        // Comparing the whole list checks both which ports were probed and their order, including
        // that probing stops at the first Ok.
        EXPECT_EQ(ports.probed, expectedProbes);
    }
}

TEST(PortSettingsSave, WritesPortThenRate)
{
    MemorySettingsStore store;
    store.WriteInt("Options", "FlashRate", 57600);
    FakePorts ports;
    ports.results[PortNameForIndex(2)] = OpenResult::Ok;
    PortSettings settings;
    // Load has already turned the stored 57600 into 19200 and found port 2 by probing. before
    // marks where the writes made by Save begin.
    settings.Load(store, ports);
    const size_t before = store.Writes().size();

    settings.Save(store);

    const std::vector<std::string> saved(store.Writes().begin() + static_cast<long>(before), store.Writes().end());
    // Save writes SerialPort and then FlashRate, and it writes the corrected rate rather than the
    // stored one.
    EXPECT_EQ(saved, (std::vector<std::string>{"Options/SerialPort=2", "Options/FlashRate=19200"}));
    EXPECT_EQ(store.ReadInt("Options", "SerialPort"), 2);
    EXPECT_EQ(store.ReadInt("Options", "FlashRate"), 19200);
}

TEST(PortSettingsSave, LoadSaveLoadKeepsTheValues)
{
    MemorySettingsStore store;
    FakePorts ports;
    PortSettings first;
    first.Load(store, ports);
    first.portIndex = 3;
    first.flashRate = 115200;
    first.serviceLogFolder = "//bench-server/service logs";
    // The folder is saved with the port values and read back both by Load and by
    // StoredServiceLogFolder.
    first.Save(store);

    PortSettings second;
    second.Load(store, ports);
    EXPECT_EQ(second.portIndex, 3);
    EXPECT_EQ(second.flashRate, 115200);
    EXPECT_EQ(second.PortName(), PortNameForIndex(3));
    EXPECT_EQ(second.serviceLogFolder, "//bench-server/service logs");
    EXPECT_EQ(StoredServiceLogFolder(store), "//bench-server/service logs");

    second.serviceLogFolder.clear(); // back to the default folder: the clearing is saved
    second.Save(store);
    EXPECT_EQ(store.ReadString("Options", "ServiceLogFolder"), "");
    // An empty folder is written as an empty value rather than skipped, so the old folder cannot
    // load again.
    EXPECT_EQ(store.Writes().back(), "Options/ServiceLogFolder=");
}

TEST(PortNames, NumberToName)
{
    // The expected names come from the platform's own table in the shared test support.
    for (const auto& [index, name] : PortNamesByIndex())
        EXPECT_EQ(PortNameForIndex(index), name) << index;
}

TEST(PortNames, NameToNumber)
{
    for (int n : {0, 1, 3, 7, 15})
        EXPECT_EQ(PortIndexForName(PortNameForIndex(n)), n) << n;
    for (const auto& [name, index] : OtherSpellingsOfPortNames())
        EXPECT_EQ(PortIndexForName(name), index) << name;
    // None of these names is a numbered port: not "sim", a bare or zero COM name, a name with
    // trailing text, or a USB or ACM device.
    for (const char* other :
         {"sim", "", "COM", "COM0", "COMx", "/dev/ttyS", "/dev/ttyS1a", "/dev/ttyUSB0", "/dev/ttyACM1", "ttyS1"})
        EXPECT_EQ(PortIndexForName(other), std::nullopt) << other;
}

TEST(PortNames, SelectPortPicksNumberOrDevice)
{
    PortSettings settings;
    settings.portIndex = 1;

    // A name that is not a numbered port becomes device, and portIndex is left as it was.
    settings.SelectPort("sim");
    EXPECT_EQ(settings.device, "sim");
    EXPECT_EQ(settings.portIndex, 1);
    EXPECT_EQ(settings.PortName(), "sim");

    // A numbered name clears device and sets portIndex. PortName gives device whenever device is
    // set.
    settings.SelectPort(PortNameForIndex(2));
    EXPECT_EQ(settings.device, "");
    EXPECT_EQ(settings.portIndex, 2);
    EXPECT_EQ(settings.PortName(), PortNameForIndex(2));
}

// Where the port came from, and what a command line makes of it: the line
// that names the port, or why there is none.
TEST(PortSettingsLoad, SaysWhereThePortCameFromAndTheCommandLineNamesIt)
{
    struct Case {
        const char* what;
        std::optional<int> storedPort;
        std::string device;
        std::map<int, OpenResult> ports;
        PortSource source;
        std::string line; // PortLine; empty: no port is set
    };
    const std::string first = PortNameForIndex(0);
    // Each case gives the expected source and PortLine. A stored number is reported even when
    // nothing opens, a probed port names the probed range ending at PortNameForIndex(3), and a
    // stored -5 with nothing open gives None.
    const Case cases[] = {
        {"stored number",
         2,
         "",
         {},
         PortSource::Stored,
         "Port: " + PortNameForIndex(2) + " (SerialPort=2 in the program's settings)"},
        {"stored number past the probed ones, nothing opens",
         7,
         "",
         {},
         PortSource::Stored,
         "Port: " + PortNameForIndex(7) + " (SerialPort=7 in the program's settings)"},
        {"nothing stored, the first port opens",
         {},
         "",
         {{0, OpenResult::Ok}},
         PortSource::Probed,
         "Port: " + first + " (the first of " + first + " to " + PortNameForIndex(3) +
             " that opens; no port is set in the program's settings)"},
        {"nothing stored, nothing opens", {}, "", {}, PortSource::None, ""},
        {"garbage stored, nothing opens", -5, "", {}, PortSource::None, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemorySettingsStore store;
        if (c.storedPort)
            store.WriteInt("Options", "SerialPort", *c.storedPort);
        FakePorts ports;
        for (auto [n, result] : c.ports)
            ports.results[PortNameForIndex(n)] = result;
        PortSettings settings;
        settings.Load(store, ports);
        EXPECT_EQ(settings.source, c.source);

        // An empty option makes ChoosePort use the store and probing. When no port results,
        // missing must name the three ways to set one.
        const PortChoice choice = ChoosePort("", Program::Plugsmith, &store, ports);
        if (c.line.empty()) {
            EXPECT_EQ(choice.name, "");
            EXPECT_NE(choice.missing.find("No serial port is set"), std::string::npos) << choice.missing;
            EXPECT_NE(choice.missing.find("--port PORT"), std::string::npos) << choice.missing;
            EXPECT_NE(choice.missing.find("Configuration dialog"), std::string::npos) << choice.missing;
        } else {
            EXPECT_EQ(PortLine(choice), c.line);
            // The probe source is spelled "probe". Both cases with a stored number use "setting".
            EXPECT_EQ(choice.source, c.source == PortSource::Probed ? "probe" : "setting");
        }
    }
}

TEST(PortSettingsLoad, TheDeviceSettingAndTheOptionNameThePortTheSimulatedRadioIsSaid)
{
    FakePorts ports;
    MemorySettingsStore store;
    store.WriteString("Options", "Device", "sim");
    // The Device setting is checked only where the platform has one.
    if (HasDeviceSetting()) {
        EXPECT_EQ(PortLine(ChoosePort("", Program::Plugsmith, &store, ports)),
                  "Port: sim, the built-in simulated radio (Device=sim in the program's settings)");
    }
    // The --port option wins over the stored Device and needs no probing. The CR and LF in it are
    // shown escaped.
    const PortChoice option = ChoosePort("COM3\r\nFake", Program::Kindlemark, &store, ports);
    EXPECT_EQ(option.source, "option");
    EXPECT_EQ(PortLine(option), "Port: COM3\\r\\nFake (--port)") << "control bytes escaped";
    EXPECT_TRUE(ports.probed.empty());
}

TEST_F(UserStore, RoundTripsIntsAndTexts)
{
    {
        // This store goes out of scope before the second open, so the checks below read back
        // through a fresh one.
        auto store = OpenUserSettings(App("Kindlemark"));
        EXPECT_EQ(store->ReadInt("Options", "SerialPort"), std::nullopt);
        store->WriteInt("Options", "SerialPort", -1);
        store->WriteInt("Options", "FlashRate", 115200);
        store->WriteInt("Other", "Big", INT_MIN);
        store->WriteString("Options", "Device", "/dev/serial/by-id/usb-Cable 1");
        store->WriteInt("Options", "SerialPort", 2); // overwrite in place
    }
    auto store = OpenUserSettings(App("Kindlemark"));
    EXPECT_EQ(store->ReadInt("Options", "SerialPort"), 2);
    EXPECT_EQ(store->ReadInt("Options", "FlashRate"), 115200);
    EXPECT_EQ(store->ReadInt("Other", "Big"), INT_MIN);
    EXPECT_EQ(store->ReadString("Options", "Device"), "/dev/serial/by-id/usb-Cable 1");
    // ReadInt on a key that holds text gives no value rather than a number parsed from it.
    EXPECT_EQ(store->ReadInt("Options", "Device"), std::nullopt) << "a text is not a number";
    EXPECT_EQ(store->ReadInt("Missing", "SerialPort"), std::nullopt);
}

TEST_F(UserStore, TheTwoProgramsKeepSeparateValues)
{
    FakePorts ports;
    ports.results[PortNameForIndex(0)] = OpenResult::Ok;
    // The first pass stores the probed port 0 and the default rate 19200 for both programs.
    for (const char* name : {"Kindlemark", "Plugsmith"}) {
        auto store = OpenUserSettings(App(name));
        PortSettings settings;
        settings.Load(*store, ports);
        settings.Save(*store);
    }
    {
        auto store = OpenUserSettings(App("Kindlemark"));
        PortSettings settings;
        settings.Load(*store, ports);
        settings.portIndex = 3;
        settings.flashRate = 38400;
        settings.Save(*store);
    }
    auto kindlemark = OpenUserSettings(App("Kindlemark"));
    auto plugsmith = OpenUserSettings(App("Plugsmith"));
    EXPECT_EQ(kindlemark->ReadInt("Options", "SerialPort"), 3);
    EXPECT_EQ(kindlemark->ReadInt("Options", "FlashRate"), 38400);
    // Only the Kindlemark values were changed, so Plugsmith still holds those of the first pass.
    EXPECT_EQ(plugsmith->ReadInt("Options", "SerialPort"), 0);
    EXPECT_EQ(plugsmith->ReadInt("Options", "FlashRate"), 19200);
}

} // namespace
