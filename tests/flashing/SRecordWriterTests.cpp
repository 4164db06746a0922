// The S-record writer: what it writes reads back at its addresses, with the
// title in the header record, and a failed write leaves the old file.
#include "SRecord.h"
#include "SRecordWriter.h"
#include "TempFolder.h"
#include "TextLines.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {
using Bytes = std::vector<uint8_t>;

Bytes RandomBytes(size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    Bytes bytes(count);
    for (auto& b : bytes)
        b = static_cast<uint8_t>(random());
    return bytes;
}

TEST(SRecordWriter, RecordsReadBackWithTheirAddresses)
{
    // Each case gives the image size, its start address, the data and end record types expected,
    // and how many data records the writer should emit at 32 bytes per record, so 33 bytes need 2
    // records and 700 need 22.
    struct Case {
        size_t size;
        uint32_t start;
        char dataType, endType;
        size_t dataRecords;
    };
    const std::vector<Case> cases = {
        {0, 0, '1', '9', 0},        {1, 0, '1', '9', 1},        {32, 0, '1', '9', 1}, {33, 0, '1', '9', 2},
        {700, 0, '1', '9', 22},     {65536, 0, '1', '9', 2048}, // ends exactly at 64 KiB: still 16-bit addresses
        {100, 0xFFF0, '2', '8', 4},                             // crosses 64 KiB: 24-bit addresses
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size) + " at " + std::to_string(c.start));
        // Seeding with the size keeps each case's bytes the same on every run.
        const Bytes image = RandomBytes(c.size, static_cast<unsigned>(c.size));
        const std::vector<std::string> lines = Lines(FormatSRecords(image.data(), image.size(), c.start, "hello"));
        // The three extra lines are the header, the S5 count record and the end record.
        ASSERT_EQ(lines.size(), c.dataRecords + 3);
        EXPECT_EQ(lines.front(), "S008000068656C6C6FE3") << "the header first";
        for (size_t i = 1; i <= c.dataRecords; ++i)
            ASSERT_EQ(lines[i][1], c.dataType) << lines[i];
        EXPECT_EQ(lines[c.dataRecords + 1].substr(0, 2), "S5");
        EXPECT_EQ(lines.back()[1], c.endType);

        TempFolder folder;
        const fs::path file = folder.root() / "image.0";
        std::string error;
        ASSERT_TRUE(WriteSRecordFile(file, image.data(), image.size(), c.start, "hello", &error)) << error;
        // Capacity 0 makes the reader stream the file rather than hold it in memory.
        SRecordFile reader(0);
        ASSERT_TRUE(reader.Open(file));
        uint32_t records = 0;
        // Validate also reports the data record count, checked against the expected count next.
        EXPECT_TRUE(reader.Validate(records)) << reader.LastError() << " (checksums and the S5 count)";
        EXPECT_EQ(records, c.dataRecords);
        // Every record at its address, each one right after the last.
        std::vector<uint8_t> data(kSRecordMaxData);
        SRecord record;
        record.data = data.data();
        // Expected advances by each record's length, so at 0xFFF0 the second record must start at
        // 0x10010.
        uint32_t expected = c.start;
        Bytes all;
        while (reader.ReadRecord(record) == SRecordStatus::Ok) {
            EXPECT_EQ(record.address, expected);
            expected += record.length;
            all.insert(all.end(), record.data, record.data + record.length);
        }
        EXPECT_EQ(all, image);
    }
}

TEST(SRecordWriter, HeaderRecordHoldsTheTitle)
{
    // With no data, only the header, count and end records are written.
    const std::string text = FormatSRecords(nullptr, 0, 0, "AB");
    EXPECT_EQ(Lines(text).front(), "S0050000414277");
    EXPECT_EQ(Lines(text).back(), "S9030000FC");
}

TEST(SRecordWriter, FailedWriteLeavesTheOldFile)
{
    TempFolder folder;
    const Bytes image = RandomBytes(64, 1);
    std::string error;
    // The missing parent folder makes the write fail, and the error must name the path.
    EXPECT_FALSE(WriteSRecordFile(folder.root() / "no-such-folder" / "x.0", image.data(), image.size(), 0, "", &error));
    EXPECT_NE(error.find("no-such-folder"), std::string::npos) << error;

    const fs::path file = folder.root() / "x.0";
    std::ofstream(file) << "old";
    // A folder where the temporary file goes blocks the write, and the old text must survive.
    fs::create_directory(folder.root() / "x.0.partial"); // the temporary cannot be made
    EXPECT_FALSE(WriteSRecordFile(file, image.data(), image.size(), 0, "", &error));
    EXPECT_EQ(ReadText(file), "old");
}

} // namespace
