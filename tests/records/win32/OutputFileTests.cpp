// What Windows opens as a device rather than a file: its reserved names, in
// any folder and with any extension, and the device namespace (\\.\COM6). A
// codeplug written there would go out of a serial port or into NUL; the
// check refuses such names before anything is written, and so do the writers.
#include "OutputFile.h"
#include "SafeWrite.h"
#include "TempFolder.h"
#include "Utf8Path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {
size_t Entries(const fs::path& folder)
{
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}
} // namespace

TEST(OutputFileOnWindows, RefusesWhatIsNoFile)
{
    TempFolder folder;
    const std::string root = Utf8FromPath(folder.root());
    fs::create_directory(folder.root() / "radios");
    folder.write("old.0", "S9030000FC\n");
    const struct {
        std::string name;
        std::error_code expected;
    } cases[] = {
        {"NUL", OutputRefusal::ReservedName},
        {"CON", OutputRefusal::ReservedName},
        {"COM6", OutputRefusal::ReservedName},
        {"C:\\aux.0", OutputRefusal::ReservedName},
        {"nul.txt", OutputRefusal::ReservedName},
        {root + "\\radios\\lpt1.0", OutputRefusal::ReservedName},
        {root + "/radios/Com3.codeplug", OutputRefusal::ReservedName},
        {"\\\\.\\COM6", OutputRefusal::Device},
        {"\\\\.\\nul", OutputRefusal::Device},
        {"//./COM1", OutputRefusal::Device},
        {"\\\\?\\GLOBALROOT\\Device\\Null", OutputRefusal::Device},
        {root + "\\radios", OutputRefusal::Folder},
        {root + "\\radios\\", OutputRefusal::Folder},
        {root, OutputRefusal::Folder},
        {root + "\\old.0", {}},
        {root + "\\new.0", {}},
        {root + "\\missing\\new.0", {}},
        {root + "\\radios\\COM10.0", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckOutputFile(PathFromUtf8(c.name)), c.expected) << c.name;
}

// The writers check the name first: nothing is made, not even the temporary
// file beside the name.
TEST(OutputFileOnWindows, WritersRefuseDeviceNames)
{
    TempFolder folder;
    EXPECT_EQ(WriteFileSafely(folder.root() / "nul.txt", "S9030000FC\n"), std::error_code(OutputRefusal::ReservedName));
    EXPECT_EQ(WriteFileSafely(folder.root() / "COM6.0", "S9030000FC\n", WriteMode::CreateNew),
              std::error_code(OutputRefusal::ReservedName));
    EXPECT_EQ(WriteFileSafely("\\\\.\\COM6", "S9030000FC\n"), std::error_code(OutputRefusal::Device));
    EXPECT_EQ(AppendLineWhole(folder.root() / "CON", "{}\n"), std::error_code(OutputRefusal::ReservedName));
    EXPECT_EQ(AppendLineWhole("\\\\.\\COM6", "{}\n"), std::error_code(OutputRefusal::Device));
    EXPECT_EQ(Entries(folder.root()), 0u);

    // A name that only looks like one is a file like any other.
    ASSERT_FALSE(WriteFileSafely(folder.root() / "COM10.0", "S9030000FC\n"));
    ASSERT_FALSE(AppendLineWhole(folder.root() / "nul_log.jsonl", "{}\n"));
    EXPECT_EQ(Entries(folder.root()), 2u);
}
