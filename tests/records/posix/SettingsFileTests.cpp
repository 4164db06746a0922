// The user's settings file under $XDG_CONFIG_HOME: made on the first write
// and replaced whole, garbled lines, places it cannot be, files that are not
// small regular ones. Linux only (Windows keeps settings in the registry).
#include "Settings.h"
#include "SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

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

    EXPECT_EQ(ReadText(file), "[Options]\nSerialPort=1\nFlashRate=19200\n");
    std::vector<std::string> leftovers;
    for (const auto& entry : fs::directory_iterator(file.parent_path()))
        leftovers.push_back(entry.path().filename().string());
    EXPECT_EQ(leftovers, std::vector<std::string>{"settings.ini"}) << "no temporary files left";
}

TEST_F(UserStore, GarbledLinesReadAsAbsentAndAreDroppedOnRewrite)
{
    fs::create_directories(dir / "kindlemark");
    std::ofstream(dir / "kindlemark" / "settings.ini", std::ios::binary)
        << "SerialPort=1\n" // before any section
        << "\x01\xff\xfe garbage\n"
        << "[Options\n" // unclosed header: what follows has no section
        << "FlashRate=38400\n"
        << "[Options]\r\n"
        << "  SerialPort = 2 \r\n" // blanks and CRLF are fine
        << "FlashRate=fast\n"      // not a number
        << "=7\n"
        << "Device\n" // no '='
        << "; FlashRate=115200\n"
        << "[]\n"
        << "SerialPort=3\n" // under a nameless header: skipped
        << "[Other]\n"
        << "Big=99999999999\n"; // does not fit an int

    auto store = OpenUserSettings("Kindlemark");
    EXPECT_EQ(store->ReadInt("options", "serialport"), 2) << "names ignore case, as in the registry";
    EXPECT_EQ(store->ReadInt("Options", "FlashRate"), std::nullopt);
    EXPECT_EQ(store->ReadString("Options", "FlashRate"), "fast");
    EXPECT_EQ(store->ReadInt("Other", "Big"), std::nullopt);

    FakePorts ports;
    PortSettings settings;
    settings.Load(*store, ports);
    EXPECT_EQ(settings.portIndex, 2);
    EXPECT_EQ(settings.flashRate, 19200);

    settings.Save(*store);
    EXPECT_EQ(ReadText(dir / "kindlemark" / "settings.ini"),
              "[Options]\nSerialPort=2\nFlashRate=19200\n\n[Other]\nBig=99999999999\n");
}

TEST_F(UserStore, RelativeConfigHomeFallsBackToHome)
{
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
    store->WriteInt("Options", "SerialPort", 2);
    EXPECT_EQ(store->ReadInt("Options", "SerialPort"), std::nullopt);

    FakePorts ports;
    PortSettings settings;
    settings.Load(*store, ports);
    EXPECT_EQ(settings.portIndex, -1);
    EXPECT_EQ(settings.flashRate, 19200);
}

TEST_F(UserStore, TextsThatWouldNotReadBackAreNotWritten)
{
    auto store = OpenUserSettings("Kindlemark");
    store->WriteString("Options", "Device", "/dev/ttyUSB0");
    store->WriteString("Options", "Device", "two\nlines");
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
    const Case cases[] = {
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }, "is a directory"},
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, "is not a regular file"},
        {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "is not a regular file"},
        {"a file past the limit",
         [](const fs::path& p) {
             std::ofstream(p) << "[Options]\nSerialPort=1\n" << std::string(kMaxSettingsFile, ';') << "\n";
         },
         "larger than 64 KiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = dir / "plugsmith" / "settings.ini";
        fs::remove_all(dir / "plugsmith");
        fs::create_directories(dir / "plugsmith");
        c.make(file);
        const auto before = fs::symlink_status(file).type();
        auto store = OpenUserSettings("Plugsmith");
        EXPECT_EQ(store->ReadInt("Options", "SerialPort"), std::nullopt);
        EXPECT_EQ(store->Problem(), c.problem);
        EXPECT_EQ(store->Location(), file.string());
        store->WriteInt("Options", "SerialPort", 2);
        EXPECT_EQ(fs::symlink_status(file).type(), before) << "replaced";
    }
    // A file at the limit is read.
    fs::remove_all(dir / "plugsmith");
    fs::create_directories(dir / "plugsmith");
    const std::string head = "[Options]\nSerialPort=1\n";
    std::ofstream(dir / "plugsmith" / "settings.ini") << head << std::string(kMaxSettingsFile - head.size(), ';');
    auto store = OpenUserSettings("Plugsmith");
    EXPECT_EQ(store->ReadInt("Options", "SerialPort"), 1);
    EXPECT_EQ(store->Problem(), "");
}

} // namespace
