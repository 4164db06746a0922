/*
 * Tests how PortSettings picks and stores the serial port and flash rate, how port numbers map to
 * names, how the command line's port choice is explained, and how the per-user settings store
 * behaves on disk or in the registry. FakePorts replaces hardware: Probe answers from a map and
 * logs each name, so a test sees which ports Load tried and in what order. MemorySettingsStore
 * keeps values and a write log, which is how the save order is checked. The UserStore fixture
 * points the real store at a scratch place and puts the environment back afterwards, so tests
 * never touch the user's own settings.
 */
#include "Settings.h"

#include "CliCommon.h"
#include "Clock.h"
#include "SerialDriver.h"
#include "TempFolder.h"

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

#ifndef _WIN32
#include <sys/stat.h>
#endif
#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace {

// Ports by name: Probe answers what the test set (NotFound for the rest) and
// records the order it was asked in.
class FakePorts final : public IPortProvider {
public:
    // Probe answers keyed by port name; any name not in the map answers NotFound.
    std::map<std::string, OpenResult> results;
    // Every name Probe was asked, in call order; an empty list means Load did no probing.
    std::vector<std::string> probed;

    // Load only probes, so no test here ever needs a driver; nullptr is returned.
    std::unique_ptr<ISerialDriver> CreateDriver(const std::string&) override { return nullptr; }
    // A VirtualClock, so nothing in these tests waits on real time.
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

// One Load scenario: a stored value left empty means the key is never written; ports are given by
// number and turned into names with PortNameForIndex.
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
    // Rules these cases pin down. With no stored port, or a stored one outside 0 to 3, Load probes
    // 0, 1, 2, 3 in order and takes the first that answers Ok; Busy and AccessDenied do not count.
    // E.g. stored 4 with only port 3 Ok probes all four and picks 3. A stored 0 to 3 is taken
    // without probing, and if nothing answers Ok a stored 7 stays. A rate of 57600, 0 or a
    // negative number becomes 19200.
    const LoadCase cases[] = {
        {"first start, port 1 is the first that opens", {}, {},
         {{0, OpenResult::NotFound}, {1, OpenResult::Ok}, {3, OpenResult::Ok}}, 1, 19200, {0, 1}},
        {"a port in use or refused does not count", {}, {},
         {{0, OpenResult::Busy}, {1, OpenResult::AccessDenied}, {2, OpenResult::Ok}}, 2, 19200,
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
        // A fresh store and FakePorts per case, so no value or probe log carries over.
        MemorySettingsStore store;
        if (c.storedPort)
            store.WriteInt("Options", "SerialPort", *c.storedPort);
        if (c.storedRate)
            store.WriteInt("Options", "FlashRate", *c.storedRate);
        FakePorts ports;
        // Keyed by the same name function Load uses, so the fake matches what Load asks.
        for (auto [n, result] : c.ports)
            ports.results[PortNameForIndex(n)] = result;

        PortSettings settings;
        settings.Load(store, ports);

        EXPECT_EQ(settings.portIndex, c.portIndex);
        EXPECT_EQ(settings.flashRate, c.flashRate);
        std::vector<std::string> expectedProbes;
        for (int n : c.probed)
            expectedProbes.push_back(PortNameForIndex(n));
        // Comparing the whole list checks both that probing stops at the first Ok and that a
        // stored in-range port probes nothing.
        EXPECT_EQ(ports.probed, expectedProbes);
    }
}

// Load probes until port 2 answers and turns the stored 57600 into 19200; Save then writes the
// port before the rate.
TEST(PortSettingsSave, WritesPortThenRate)
{
    MemorySettingsStore store;
    store.WriteInt("Options", "FlashRate", 57600);
    FakePorts ports;
    ports.results[PortNameForIndex(2)] = OpenResult::Ok;
    PortSettings settings;
    settings.Load(store, ports);
    // The log already holds the seeded FlashRate write; only entries after this count belong to
    // Save.
    const size_t before = store.Writes().size();

    settings.Save(store);

    // The iterator offset is signed, hence the cast.
    const std::vector<std::string> saved(store.Writes().begin() + static_cast<long>(before),
                                         store.Writes().end());
    // Exactly two writes: the corrected rate, not the stored 57600, and no Device line, since none
    // was loaded or chosen.
    EXPECT_EQ(saved, (std::vector<std::string>{"Options/SerialPort=2", "Options/FlashRate=19200"}));
    EXPECT_EQ(store.ReadInt("Options", "SerialPort"), 2);
    EXPECT_EQ(store.ReadInt("Options", "FlashRate"), 19200);
}

// On an empty store Load finds nothing to open; the values then set by hand must survive a Save
// and a second Load.
TEST(PortSettingsSave, LoadSaveLoadKeepsTheValues)
{
    MemorySettingsStore store;
    FakePorts ports;
    PortSettings first;
    first.Load(store, ports);
    first.portIndex = 3;
    first.flashRate = 115200;
    first.Save(store);

    PortSettings second;
    // Stored 3 is in range, so the second Load takes it as it is.
    second.Load(store, ports);
    EXPECT_EQ(second.portIndex, 3);
    EXPECT_EQ(second.flashRate, 115200);
    EXPECT_EQ(second.PortName(), PortNameForIndex(3));
}

TEST(PortNames, NumberToName)
{
#ifdef _WIN32
    // On Windows the name is "COM" plus the index plus one; elsewhere it is /dev/ttyS plus the
    // index unchanged, so -1 gives COM0 or /dev/ttyS-1.
    const std::pair<int, const char*> cases[] = {{-1, "COM0"}, {0, "COM1"}, {3, "COM4"}, {7, "COM8"}};
#else
    const std::pair<int, const char*> cases[] = {
        {-1, "/dev/ttyS-1"}, {0, "/dev/ttyS0"}, {3, "/dev/ttyS3"}, {7, "/dev/ttyS7"}};
#endif
    for (auto [index, name] : cases)
        EXPECT_EQ(PortNameForIndex(index), name) << index;
}

TEST(PortNames, NameToNumber)
{
    // Names made from numbers map back to the same number.
    for (int n : {0, 1, 3, 7, 15})
        EXPECT_EQ(PortIndexForName(PortNameForIndex(n)), n) << n;
#ifdef _WIN32
    EXPECT_EQ(PortIndexForName("com3"), 2);
#endif
    // Anything that is not exactly a numbered name of this platform's form gives nullopt,
    // including COM0, a bare prefix, trailing letters and other device families.
    for (const char* other : {"sim", "", "COM", "COM0", "COMx", "/dev/ttyS", "/dev/ttyS1a",
                              "/dev/ttyUSB0", "/dev/ttyACM1", "ttyS1"})
        EXPECT_EQ(PortIndexForName(other), std::nullopt) << other;
}

TEST(PortNames, SelectPortPicksNumberOrDevice)
{
    PortSettings settings;
    settings.portIndex = 1;

    // A name with no number goes into device, portIndex keeps its old value, and PortName reports
    // device.
    settings.SelectPort("sim");
    EXPECT_EQ(settings.device, "sim");
    EXPECT_EQ(settings.portIndex, 1);
    EXPECT_EQ(settings.PortName(), "sim");

    // A numbered name sets portIndex and clears device, so PortName falls back to the number's
    // name.
    settings.SelectPort(PortNameForIndex(2));
    EXPECT_EQ(settings.device, "");
    EXPECT_EQ(settings.portIndex, 2);
    EXPECT_EQ(settings.PortName(), PortNameForIndex(2));
}

#ifndef _WIN32

// A stored Device wins: Load takes it, sets portIndex to -1 and probes nothing, even though port 0
// would answer Ok.
TEST(DeviceSetting, NamesThePortAndSkipsProbing)
{
    MemorySettingsStore store;
    store.WriteString("Options", "Device", "/dev/ttyUSB0");
    FakePorts ports;
    ports.results[PortNameForIndex(0)] = OpenResult::Ok;

    PortSettings settings;
    settings.Load(store, ports);

    EXPECT_EQ(settings.device, "/dev/ttyUSB0");
    EXPECT_EQ(settings.PortName(), "/dev/ttyUSB0");
    EXPECT_EQ(settings.portIndex, -1);
    EXPECT_TRUE(ports.probed.empty());
}

TEST(DeviceSetting, SavedOnlyWhenChanged)
{
    MemorySettingsStore store;
    FakePorts ports;
    PortSettings settings;
    settings.Load(store, ports);
    // Nothing was loaded or selected, so Save writes no Device key at all.
    settings.Save(store);
    EXPECT_EQ(store.ReadString("Options", "Device"), std::nullopt) << "no empty Device line";

    settings.SelectPort("/dev/ttyACM0");
    settings.Save(store);
    EXPECT_EQ(store.ReadString("Options", "Device"), "/dev/ttyACM0");

    // Selecting a numbered port clears device; Save then writes an empty Device so the old value
    // does not come back, and stores the number.
    settings.SelectPort("/dev/ttyS1");
    settings.Save(store);
    EXPECT_EQ(store.ReadString("Options", "Device"), "") << "clearing it sticks";
    EXPECT_EQ(store.ReadInt("Options", "SerialPort"), 1);
}

// A folder that stands in for /dev.
class DeviceFolder : public ::testing::Test {
protected:
    // Writes one NUL byte; only the file's name matters to CandidatePortsIn.
    void Touch(const std::string& name) { std::ofstream(dir / name).put('\0'); }

    // Each test gets its own fixture instance and so its own scratch folder.
    TempFolder scratch{"settings-dev-"};
    fs::path dir = scratch.root();
};

TEST_F(DeviceFolder, CandidatesAreBuiltinsThenAdaptersInNumericOrder)
{
    // ttyS5, ttyUSBx, tty, ttyAMA0 and null are made too but do not appear in the expected list.
    for (const char* name : {"ttyS0", "ttyS2", "ttyS5", "ttyUSB10", "ttyUSB2", "ttyACM0", "ttyUSBx",
                             "tty", "ttyAMA0", "null"})
        Touch(name);

    const auto d = dir.string() + "/";
    // Order checked: the ttyS ports, then ttyUSB by number (2 before 10, not by text), then
    // ttyACM, each as folder plus "/" plus name.
    EXPECT_EQ(CandidatePortsIn(dir.string()),
              (std::vector<std::string>{d + "ttyS0", d + "ttyS2", d + "ttyUSB2", d + "ttyUSB10",
                                        d + "ttyACM0"}));
}

TEST_F(DeviceFolder, MissingFolderGivesNoCandidates)
{
    // A folder that does not exist gives an empty list rather than an error.
    EXPECT_TRUE(CandidatePortsIn((dir / "absent").string()).empty());
}

#endif
// Where the port came from, and what a command line makes of it: the line
// that names the port, or why there is none.
TEST(PortSettingsLoad, SaysWhereThePortCameFromAndTheCommandLineNamesIt)
{
    // One scenario: stored port, Device text, probe answers, the source Load should report and the
    // PortLine ChoosePort should yield.
    struct Case {
        const char* what;
        std::optional<int> storedPort;
        std::string device;
        std::map<int, OpenResult> ports;
        PortSource source;
        std::string line; // PortLine; empty: no port is set
    };
    const std::string first = PortNameForIndex(0);
    // A stored port counts as Stored even when nothing opens; nothing stored plus an Ok probe is
    // Probed; nothing stored, or a stored -5, with nothing answering gives None and no line.
    const Case cases[] = {
        {"stored number", 2, "", {}, PortSource::Stored,
         "Port: " + PortNameForIndex(2) + " (SerialPort=2 in the program's settings)"},
        {"stored number past the probed ones, nothing opens", 7, "", {}, PortSource::Stored,
         "Port: " + PortNameForIndex(7) + " (SerialPort=7 in the program's settings)"},
        {"nothing stored, the first port opens", {}, "", {{0, OpenResult::Ok}}, PortSource::Probed,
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

        // An empty option leaves ChoosePort to the store and the probes.
        const PortChoice choice = ChoosePort("", Program::Plugsmith, &store, ports);
        if (c.line.empty()) {
            EXPECT_EQ(choice.name, "");
            // With no port, the missing text names the problem, the --port option and the
            // configuration dialog.
            EXPECT_NE(choice.missing.find("No serial port is set"), std::string::npos) << choice.missing;
            EXPECT_NE(choice.missing.find("--port PORT"), std::string::npos) << choice.missing;
            EXPECT_NE(choice.missing.find("Configuration dialog"), std::string::npos) << choice.missing;
        } else {
            EXPECT_EQ(PortLine(choice), c.line);
            // Probed maps to "probe" and Stored to "setting".
            EXPECT_EQ(choice.source, c.source == PortSource::Probed ? "probe" : "setting");
        }
    }
}

TEST(PortSettingsLoad, TheDeviceSettingAndTheOptionNameThePortTheSimulatedRadioIsSaid)
{
    FakePorts ports;
    MemorySettingsStore store;
    store.WriteString("Options", "Device", "sim");
    // The Device line is only checked where the platform has a Device setting.
    if (HasDeviceSetting()) {
        EXPECT_EQ(PortLine(ChoosePort("", Program::Plugsmith, &store, ports)),
                  "Port: sim, the built-in simulated radio (Device=sim in the program's settings)");
    }
    // A --port value is taken as given: its source is "option" and no port is probed for it.
    const PortChoice option = ChoosePort("COM3\r\nFake", Program::Kindlemark, &store, ports);
    EXPECT_EQ(option.source, "option");
    // CR and LF in the name are shown as backslash escapes in the line.
    EXPECT_EQ(PortLine(option), "Port: COM3\\r\\nFake (--port)") << "control bytes escaped";
    EXPECT_TRUE(ports.probed.empty());
}


// The user's real store, pointed at a scratch place: on Linux a temporary
// $XDG_CONFIG_HOME, on Windows registry keys of test-only application names.
class UserStore : public ::testing::Test {
protected:
#ifdef _WIN32
    // Test-only application names keep these tests away from the real programs' keys.
    std::string App(const std::string& name) { return name + " settings test"; }
    void SetUp() override { Clean(); }
    void TearDown() override { Clean(); }
    // Runs before and after each test, so keys left by an aborted run cannot change a result.
    void Clean()
    {
        for (const char* name : {"Kindlemark", "Plugsmith"})
            RegDeleteTreeA(HKEY_CURRENT_USER, ("Software\\        \\" + App(name)).c_str());
    }
#else
    std::string App(const std::string& name) { return name; }
    // Both variables are saved before any change; HOME is saved because one test sets it.
    void SetUp() override
    {
        dir = scratch.root();
        Save("XDG_CONFIG_HOME");
        Save("HOME");
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    }
    void TearDown() override
    {
        // Puts back each saved variable, unsetting those that were absent before.
        for (auto& [name, value] : savedEnv) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    void Save(const std::string& name)
    {
        const char* value = std::getenv(name.c_str());
        savedEnv.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    std::string ReadFile(const fs::path& path)
    {
        // Binary mode so the bytes are compared exactly as written, line ends included.
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    TempFolder scratch{"settings-home-"};
    fs::path dir;
    std::vector<std::pair<std::string, std::optional<std::string>>> savedEnv;
#endif
};

TEST_F(UserStore, RoundTripsIntsAndTexts)
{
    {
        auto store = OpenUserSettings(App("Kindlemark"));
        EXPECT_EQ(store->ReadInt("Options", "SerialPort"), std::nullopt);
        store->WriteInt("Options", "SerialPort", -1);
        store->WriteInt("Options", "FlashRate", 115200);
        // INT_MIN checks that the most negative int survives the round trip.
        store->WriteInt("Other", "Big", INT_MIN);
        store->WriteString("Options", "Device", "/dev/serial/by-id/usb-Cable 1");
        store->WriteInt("Options", "SerialPort", 2); // overwrite in place
    }
    auto store = OpenUserSettings(App("Kindlemark"));
    EXPECT_EQ(store->ReadInt("Options", "SerialPort"), 2);
    EXPECT_EQ(store->ReadInt("Options", "FlashRate"), 115200);
    EXPECT_EQ(store->ReadInt("Other", "Big"), INT_MIN);
    EXPECT_EQ(store->ReadString("Options", "Device"), "/dev/serial/by-id/usb-Cable 1");
    // A text value reads as absent through ReadInt.
    EXPECT_EQ(store->ReadInt("Options", "Device"), std::nullopt) << "a text is not a number";
    EXPECT_EQ(store->ReadInt("Missing", "SerialPort"), std::nullopt);
}

// Both programs first save their loaded defaults (port 0 by probe, 19200); only Kindlemark's are
// then changed, and Plugsmith's must stay as they were.
TEST_F(UserStore, TheTwoProgramsKeepSeparateValues)
{
    FakePorts ports;
    ports.results[PortNameForIndex(0)] = OpenResult::Ok;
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
    EXPECT_EQ(plugsmith->ReadInt("Options", "SerialPort"), 0);
    EXPECT_EQ(plugsmith->ReadInt("Options", "FlashRate"), 19200);
}

#ifndef _WIN32

// Reading makes no folder; the first Save makes the file under a lowercase folder named for the
// program.
TEST_F(UserStore, FileIsMadeOnFirstWriteAndReplacedWhole)
{
    const fs::path file = dir / "plugsmith" / "settings.ini";
    auto store = OpenUserSettings("Plugsmith");
    EXPECT_EQ(store->ReadInt("Options", "SerialPort"), std::nullopt);
    EXPECT_FALSE(fs::exists(file.parent_path())) << "reading creates nothing";

    PortSettings settings;
    settings.portIndex = 1;
    settings.flashRate = 19200;
    settings.Save(*store);

    // Exact file text: only SerialPort and FlashRate, with no Device line since none was chosen.
    EXPECT_EQ(ReadFile(file), "[Options]\nSerialPort=1\nFlashRate=19200\n");
    std::vector<std::string> leftovers;
    for (const auto& entry : fs::directory_iterator(file.parent_path()))
        leftovers.push_back(entry.path().filename().string());
    // Only settings.ini remains in the folder after the write.
    EXPECT_EQ(leftovers, std::vector<std::string>{"settings.ini"}) << "no temporary files left";
}

// Lines before any section, after an unclosed or nameless header, without '=', with an empty key,
// or starting with ';' are ignored; blanks around names and values and CRLF endings are trimmed.
TEST_F(UserStore, GarbledLinesReadAsAbsentAndAreDroppedOnRewrite)
{
    fs::create_directories(dir / "kindlemark");
    std::ofstream(dir / "kindlemark" / "settings.ini", std::ios::binary)
        << "SerialPort=1\n"              // before any section
        << "\x01\xff\xfe garbage\n"
        << "[Options\n"                  // unclosed header: what follows has no section
        << "FlashRate=38400\n"
        << "[Options]\r\n"
        << "  SerialPort = 2 \r\n"       // blanks and CRLF are fine
        << "FlashRate=fast\n"            // not a number
        << "=7\n"
        << "Device\n"                    // no '='
        << "; FlashRate=115200\n"
        << "[]\n"
        << "SerialPort=3\n"              // under a nameless header: skipped
        << "[Other]\n"
        << "Big=99999999999\n";          // does not fit an int

    auto store = OpenUserSettings("Kindlemark");
    // Section and key names match regardless of case.
    EXPECT_EQ(store->ReadInt("options", "serialport"), 2) << "names ignore case, as in the registry";
    EXPECT_EQ(store->ReadInt("Options", "FlashRate"), std::nullopt);
    // A value that is not a number is kept as text even though ReadInt gives nothing.
    EXPECT_EQ(store->ReadString("Options", "FlashRate"), "fast");
    EXPECT_EQ(store->ReadInt("Other", "Big"), std::nullopt);

    FakePorts ports;
    PortSettings settings;
    settings.Load(*store, ports);
    // SerialPort 2 is in range, so it is used; FlashRate reads as absent, so the default 19200 is
    // kept.
    EXPECT_EQ(settings.portIndex, 2);
    EXPECT_EQ(settings.flashRate, 19200);

    settings.Save(*store);
    // The rewrite keeps only readable lines, one blank line between sections, and keeps Big as the
    // text it was, even though it does not fit an int.
    EXPECT_EQ(ReadFile(dir / "kindlemark" / "settings.ini"),
              "[Options]\nSerialPort=2\nFlashRate=19200\n\n[Other]\nBig=99999999999\n");
}

TEST_F(UserStore, RelativeConfigHomeFallsBackToHome)
{
    // A relative XDG_CONFIG_HOME is not used; the file goes under HOME/.config instead.
    setenv("XDG_CONFIG_HOME", "relative/place", 1);
    setenv("HOME", dir.c_str(), 1);
    OpenUserSettings("Kindlemark")->WriteInt("Options", "SerialPort", 3);
    EXPECT_TRUE(fs::exists(dir / ".config" / "kindlemark" / "settings.ini"));
}

TEST_F(UserStore, UnwritablePlaceKeepsDefaults)
{
    // A plain file where the folder should be: nothing can be made below it.
    std::ofstream(dir / "kindlemark") << "not a folder";
    auto store = OpenUserSettings("Kindlemark");
    // The folder cannot be made, so the write fails without error.
    store->WriteInt("Options", "SerialPort", 2);
    // A failed write leaves nothing readable behind.
    EXPECT_EQ(store->ReadInt("Options", "SerialPort"), std::nullopt);

    FakePorts ports;
    PortSettings settings;
    settings.Load(*store, ports);
    // Load then falls back to no port (nothing answers a probe) and the default rate.
    EXPECT_EQ(settings.portIndex, -1);
    EXPECT_EQ(settings.flashRate, 19200);
}

TEST_F(UserStore, TextsThatWouldNotReadBackAreNotWritten)
{
    auto store = OpenUserSettings("Kindlemark");
    store->WriteString("Options", "Device", "/dev/ttyUSB0");
    // A value with a line break is refused, and the earlier value stays.
    store->WriteString("Options", "Device", "two\nlines");
    // A key holding '=' is refused too, so neither "A=B" nor "A" appears.
    store->WriteString("Options", "A=B", "x");
    EXPECT_EQ(store->ReadString("Options", "Device"), "/dev/ttyUSB0");
    EXPECT_EQ(store->ReadString("Options", "A"), std::nullopt);
}

// A settings.ini that is not a small regular file: read as empty at once
// (a FIFO would block the open, a link to /dev/zero never ends), with the
// reason, and never replaced by a write.
TEST_F(UserStore, OnlyASmallRegularFileIsReadAndNoOtherIsReplaced)
{
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        std::string problem;
    };
    // A folder, a FIFO and a link to /dev/zero must not be opened for reading, and a file over
    // kMaxSettingsFile is not read; each case gives its own Problem text.
    const Case cases[] = {
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }, "is a directory"},
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, "is not a regular file"},
        {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
         "is not a regular file"},
        {"a file past the limit",
         [](const fs::path& p) {
             // The header plus kMaxSettingsFile filler bytes plus a newline puts the file past the
             // limit.
             std::ofstream(p) << "[Options]\nSerialPort=1\n" << std::string(kMaxSettingsFile, ';') << "\n";
         },
         "larger than 64 KiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = dir / "plugsmith" / "settings.ini";
        // Cleared and remade per case, so one case's entry never shows in the next.
        fs::remove_all(dir / "plugsmith");
        fs::create_directories(dir / "plugsmith");
        c.make(file);
        // symlink_status does not follow a link, so a link swapped for a regular file would show
        // as a change.
        const auto before = fs::symlink_status(file).type();
        auto store = OpenUserSettings("Plugsmith");
        EXPECT_EQ(store->ReadInt("Options", "SerialPort"), std::nullopt);
        EXPECT_EQ(store->Problem(), c.problem);
        // Location reports the path even when the file could not be read.
        EXPECT_EQ(store->Location(), file.string());
        store->WriteInt("Options", "SerialPort", 2);
        // The write must leave the entry the same kind of entry it was before.
        EXPECT_EQ(fs::symlink_status(file).type(), before) << "replaced";
    }
    // A file at the limit is read.
    fs::remove_all(dir / "plugsmith");
    fs::create_directories(dir / "plugsmith");
    const std::string head = "[Options]\nSerialPort=1\n";
    // Exactly kMaxSettingsFile bytes: a file at the limit is read, with no problem reported.
    std::ofstream(dir / "plugsmith" / "settings.ini") << head << std::string(kMaxSettingsFile - head.size(), ';');
    auto store = OpenUserSettings("Plugsmith");
    EXPECT_EQ(store->ReadInt("Options", "SerialPort"), 1);
    EXPECT_EQ(store->Problem(), "");
}

#endif

} // namespace
