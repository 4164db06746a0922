// A device named in the settings in place of a port number, and the
// candidates for ports in a folder standing in for /dev: Linux only.
#include "Settings.h"
#include "SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The Device setting names the port outright: PortName() returns it, portIndex stays -1, and no
// port is probed, even though the fake would report index 0 as opening.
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

// An empty Device is never saved. Once a device was stored, selecting the numbered port /dev/ttyS1
// saves an empty Device, so that it overrides the stored one, and SerialPort=1.
TEST(DeviceSetting, SavedOnlyWhenChanged)
{
    MemorySettingsStore store;
    FakePorts ports;
    PortSettings settings;
    settings.Load(store, ports);
    settings.Save(store);
    EXPECT_EQ(store.ReadString("Options", "Device"), std::nullopt) << "no empty Device line";

    settings.SelectPort("/dev/ttyACM0");
    settings.Save(store);
    EXPECT_EQ(store.ReadString("Options", "Device"), "/dev/ttyACM0");

    settings.SelectPort("/dev/ttyS1");
    settings.Save(store);
    EXPECT_EQ(store.ReadString("Options", "Device"), "") << "clearing it sticks";
    EXPECT_EQ(store.ReadInt("Options", "SerialPort"), 1);
}

// A folder that stands in for /dev.
class DeviceFolder : public ::testing::Test {
protected:
    // Writes one NUL byte, so the name exists as a regular file.
    void Touch(const std::string& name) { std::ofstream(dir / name).put('\0'); }

    TempFolder scratch{"settings-dev-"};
    fs::path dir = scratch.root();
};

TEST_F(DeviceFolder, CandidatesAreBuiltinsThenAdaptersInNumericOrder)
{
    for (const char* name :
         {"ttyS0", "ttyS2", "ttyS5", "ttyUSB10", "ttyUSB2", "ttyACM0", "ttyUSBx", "tty", "ttyAMA0", "null"})
        Touch(name);

    // Numbered ttyUSB names sort by number (2 before 10), after ttyS and before ttyACM; ttyS5,
    // ttyUSBx, tty, ttyAMA0 and null are not candidates.
    const auto d = dir.string() + "/";
    EXPECT_EQ(CandidatePortsIn(dir.string()),
              (std::vector<std::string>{d + "ttyS0", d + "ttyS2", d + "ttyUSB2", d + "ttyUSB10", d + "ttyACM0"}));
}

TEST_F(DeviceFolder, MissingFolderGivesNoCandidates)
{
    // A missing folder gives an empty list, not an error.
    EXPECT_TRUE(CandidatePortsIn((dir / "absent").string()).empty());
}

} // namespace
