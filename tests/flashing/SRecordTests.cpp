// The S-record reader on small files written by the tests, in stream mode and
// in memory mode alike.
#include "SRecord.h"
#include "SRecordTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

using namespace srtest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// The constructor's argument is the size up to which a file is held in memory: 0 streams every
// file, and 1 MiB holds every file these tests write, the largest being about 600000 bytes.
constexpr std::uint32_t kStream = 0;
constexpr std::uint32_t kMemory = 1 << 20;

// An S9 end record with count 03 and address 0000. Its checksum is the ones' complement of the low
// byte of 0x03 + 0x00 + 0x00, which is 0xFC.
const std::string kEnd = "S9030000FC";

// Puts lineEnd after every record, the last one included, so a test that needs a file without a
// final line end must strip it.
std::string lines(const std::vector<std::string>& records, const std::string& lineEnd = "\n")
{
    std::string text;
    for (const std::string& r : records)
        text += r + lineEnd;
    return text;
}

// Every test of this suite runs once per reading mode. Expectations that differ between the modes
// test GetParam() against kMemory.
class ReaderTest : public ::testing::TestWithParam<std::uint32_t> {
protected:
    // Opens content in the mode under test and checks it got that mode.
    void openText(SRecordFile& file, const std::string& content)
    {
        ASSERT_TRUE(file.Open(dir.write("file.0", content))) << file.LastError();
        // Checks that each case really ran in the intended mode; a mismatch would make the
        // per-mode expectations below meaningless.
        ASSERT_EQ(file.InMemory(), GetParam() == kMemory);
    }
    // Each call writes the same file name anew and reads it with a fresh reader. The results show
    // that readAll stops after the first End or FormatError marker.
    std::vector<Read> readText(const std::string& content)
    {
        SRecordFile file(GetParam());
        openText(file, content);
        return readAll(file);
    }

    TempFolder dir;
};

// Names the instances "Stream" and "Memory" instead of parameter indexes.
INSTANTIATE_TEST_SUITE_P(Modes, ReaderTest, ::testing::Values(kStream, kMemory),
                         [](const auto& info) { return info.param == kStream ? "Stream" : "Memory"; });

TEST_P(ReaderTest, FilesWithoutDataRecordsEndAtOnce)
{
    // An end record with and without a line end, an empty file, and a file of bare line ends must
    // all give zero records and a plain End.
    for (const std::string& content : {kEnd + "\n", std::string(), std::string("\n\r\n\r"), kEnd}) {
        SCOPED_TRACE(content);
        SRecordFile file(GetParam());
        openText(file, content);
        EXPECT_EQ(file.CountRecords(), 0u);
        EXPECT_THAT(readAll(file), ElementsAre(endMarker(SRecordStatus::End)));
        EXPECT_TRUE(file.Validate());
    }
}

// The counts break down as 0x13 = 19 = 2 address bytes + 16 data + 1 checksum, and 0x14 = 20 = 3 +
// 16 + 1. The leading S0 header gives no result. The S3 record uses a four-byte address above
// 0x7FFFFFFF, and 0xFFFF is the highest S1 address.
TEST_P(ReaderTest, DecodesAddressesAndDataOfEachDataType)
{
    // The S1 example has count 0x13, the S2 one count 0x14: 16 data bytes each.
    const std::string text = "S00600004844521B\n"
                             "S1130000000102030405060708090A0B0C0D0E0F74\n"
                             "S214010000000102030405060708090A0B0C0D0E0F72\n" +
                             encode(3, 0x80001234, {0xDE, 0xAD}) + "\n" + encode(1, 0xFFFF, {0x5a}) + "\n" + kEnd +
                             "\n";
    EXPECT_THAT(readText(text),
                ElementsAre(dataRecord(1, 0x0000, bytesFrom(0, 16)), dataRecord(2, 0x010000, bytesFrom(0, 16)),
                            dataRecord(3, 0x80001234, {0xDE, 0xAD}), dataRecord(1, 0xFFFF, {0x5A}),
                            endMarker(SRecordStatus::End)));
}

TEST_P(ReaderTest, LowerCaseDigitsReadLikeUpperCase)
{
    // The 'S' itself must be upper case: a line that begins with 's' is no
    // record (in memory mode it ends the data, see below).
    EXPECT_THAT(readText("s1130000000102030405060708090a0b0c0d0e0f74\n"
                         "S1130000000102030405060708090a0b0c0d0e0f74\n"),
                ElementsAre(::testing::Field(&Read::status,
                                             GetParam() == kMemory ? SRecordStatus::End : SRecordStatus::FormatError)));
    // The same record with an upper-case 'S' and lower-case digits reads as usual.
    EXPECT_THAT(readText("S1130000000102030405060708090a0b0c0d0e0f74\n"),
                ElementsAre(dataRecord(1, 0, bytesFrom(0, 16)), endMarker(SRecordStatus::End)));
}

TEST_P(ReaderTest, EveryKindOfLineEndGivesTheSameRecords)
{
    // The last record holds 250 bytes: 4 address bytes + 250 + 1 checksum = 255 = 0xFF, the
    // largest count. The empty S1 record must still come back as a data record.
    const std::vector<std::string> records = {encode(1, 0x100, bytesFrom(1, 20)), encode(2, 0x20000, bytesFrom(7, 3)),
                                              encode(1, 0x200, {}), encode(3, 0x1000000, bytesFrom(9, 250))};
    // The reference has no end record, so the file ends at its end. The later variants must give
    // exactly these five results.
    const std::vector<Read> expected = readText(lines(records));
    ASSERT_EQ(expected.size(), 5u);
    ASSERT_EQ(expected.back(), endMarker(SRecordStatus::End));

    std::string noFinalLineEnd = lines(records);
    // Drops the final "\n" so that the last record ends at the end of the file.
    noFinalLineEnd.pop_back();
    // Covers CRLF, bare CR, doubled line ends, and blank lines before the first record.
    for (const std::string& text : {lines(records, "\r\n"), lines(records, "\r"), lines(records, "\n\n"),
                                    lines(records, "\r\n\r\n"), "\n\r\n" + lines(records), noFinalLineEnd}) {
        SCOPED_TRACE(::testing::PrintToString(text.substr(0, 60)));
        EXPECT_EQ(readText(text), expected);
    }
}

TEST_P(ReaderTest, NonDataRecordsAreSkippedAndEndRecordsEndTheFile)
{
    const std::string s0 = encode(0, 0, {'h', 'd', 'r'});
    const std::string s1 = encode(1, 0x10, {1, 2});
    const std::string s2 = encode(2, 0x10000, {3});
    // A record after the end record; it must never be read, so any case that reaches it fails.
    const std::string after = encode(1, 0x20, {4}) + "\n";
    const std::vector<Read> two = {dataRecord(1, 0x10, {1, 2}), dataRecord(2, 0x10000, {3}),
                                   endMarker(SRecordStatus::End)};
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"S0 S5 S9", lines({s0, s1, s2, encode(5, 2, {}), kEnd}) + after},
        {"S6 S8", lines({s1, s2, encode(6, 2, {}), encode(8, 0x10000, {})}) + after},
        {"S7", lines({s1, s2, encode(7, 0x12345678, {})}) + after},
        {"S0 between data", lines({s1, s0, s2, encode(9, 0x10, {})}) + after},
        {"no end record", lines({s0, s1, s2})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(readText(c.text), two);
    }
}

TEST_P(ReaderTest, RecordWithoutDataIsNotTheEnd)
{
    // An empty data record is returned as one and does not end the file.
    EXPECT_THAT(readText(lines({encode(1, 0x40, {}), encode(1, 0x40, {7}), kEnd})),
                ElementsAre(dataRecord(1, 0x40, {}), dataRecord(1, 0x40, {7}), endMarker(SRecordStatus::End)));
}

TEST_P(ReaderTest, EndRepeatsUntilRewind)
{
    SRecordFile file(GetParam());
    openText(file, lines({encode(1, 0, {1}), kEnd}));
    EXPECT_EQ(readOne(file), dataRecord(1, 0, {1}));
    // Once the end is reached, each further read returns End again until the file is rewound.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(readOne(file), endMarker(SRecordStatus::End));
    ASSERT_TRUE(file.Rewind());
    EXPECT_EQ(readOne(file), dataRecord(1, 0, {1}));
}

TEST_P(ReaderTest, CountingRewindsToTheFirstRecord)
{
    SRecordFile file(GetParam());
    // The S0 record is not counted, so three data records give 3.
    openText(file, lines({encode(0, 0, {}), encode(1, 0, {1}), encode(1, 1, {2}), encode(1, 2, {3}), kEnd}));
    EXPECT_EQ(readOne(file), dataRecord(1, 0, {1}));
    // CountRecords rewinds: the next read returns the first data record again, although it was
    // already read.
    EXPECT_EQ(file.CountRecords(), 3u);
    EXPECT_EQ(readOne(file), dataRecord(1, 0, {1}));
    std::uint32_t records = 0;
    // Validate counts like CountRecords and also rewinds, as the next read shows.
    EXPECT_TRUE(file.Validate(records));
    EXPECT_EQ(records, 3u);
    EXPECT_EQ(readOne(file), dataRecord(1, 0, {1}));
}

TEST_P(ReaderTest, DecodeAllConcatenatesInFileOrderIgnoringAddresses)
{
    SRecordFile file(GetParam());
    // The record at 0x0100 comes first in the file and so lands first in the buffer; its address
    // is not used.
    openText(file, lines({encode(1, 0x0100, {1, 2, 3, 4}), encode(1, 0x0000, {5, 6}), kEnd}));
    std::uint8_t buffer[20000];
    SRecordImage image{buffer, 0};
    ASSERT_TRUE(file.DecodeAll(image, sizeof buffer)) << file.LastError();
    EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + image.length), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}));
}

TEST_P(ReaderTest, DecodeAllNeverWritesBeyondItsCapacity)
{
    // Two records of 6 and 4 bytes; the guard bytes after the capacity must
    // stay as they were.
    const std::string text =
        lines({encode(1, 0, bytesFrom(1, 6)), encode(1, 6, {}), encode(1, 6, bytesFrom(7, 4)), kEnd});
    struct Case {
        std::uint32_t capacity;
        bool ok;
        std::uint32_t length;
    } cases[] = {{10, true, 10}, {11, true, 10}, {9, false, 6}, {6, false, 6}, {5, false, 0}, {0, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capacity);
        SRecordFile file(GetParam());
        openText(file, text);
        std::vector<std::uint8_t> buffer(c.capacity + 16, 0xEE);
        // The starting length 12345 must be overwritten, so DecodeAll counts from zero.
        SRecordImage image{buffer.data(), 12345};
        EXPECT_EQ(file.DecodeAll(image, c.capacity), c.ok);
        EXPECT_EQ(image.length, c.length);
        EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + c.length), bytesFrom(1, c.length));
        // The 16 guard bytes past the capacity must keep their fill value.
        EXPECT_EQ(std::count(buffer.begin() + c.capacity, buffer.end(), 0xEE), 16);
        if (!c.ok) {
            EXPECT_THAT(file.LastError(), HasSubstr("exceed"));
        }
    }
}

// A bad line that begins with "S" after two good records: the good ones are
// read, then the bad one stops the file with its line number and reason,
// every time, and the whole-file checks refuse the file.
TEST_P(ReaderTest, MalformedRecordsAreFormatErrors)
{
    const std::string good1 = "S1130000000102030405060708090A0B0C0D0E0F74";
    const std::string good2 = encode(2, 0x10000, {0x10, 0x20});
    struct Case {
        const char* what;
        std::string line;
        std::string reason;
        // By default a good record and an end record follow the bad line; reading must stop before
        // them. The "truncated file" case clears this, so there the bad line is the file's last
        // and has no line end.
        std::string rest = "\n" + encode(1, 0x20, {1}) + "\n" + kEnd + "\n";
    } cases[] = {
        {"non-hex data digit", "S1130000000102030405060708090A0B0C0D0G0F74",
         "not a hexadecimal digit: 'G' at column 38"},
        {"non-hex count digit", "S1X30000000102030405060708090A0B0C0D0E0F74", "count is not hexadecimal ('X')"},
        {"non-hex checksum", good1.substr(0, good1.size() - 1) + "Z", "not a hexadecimal digit: 'Z' at column 42"},
        {"NUL byte",
         std::string("S1130000000102030405060708090A0B0C0D0E\0"
                     "F74",
                     42),
         "not a hexadecimal digit: byte 0x00 at column 39"},
        {"truncated line", good1.substr(0, good1.size() - 2), "40 characters, but count 0x13 needs 42"},
        {"truncated file", good1.substr(0, 30), "30 characters, but count 0x13 needs 42", ""},
        {"count too high", "S1140000000102030405060708090A0B0C0D0E0F73", "42 characters, but count 0x14 needs 44"},
        {"count too low", "S1120000000102030405060708090A0B0C0D0E0F75", "42 characters, but count 0x12 needs 40"},
        {"trailing space", good1 + " ", "43 characters, but count 0x13 needs 42"},
        {"wrong checksum", "S1130000000102030405060708090A0B0C0D0E0F75",
         "checksum mismatch (record says 0x75, content gives 0x74)"},
        {"wrong checksum on the end record", "S9030000FD", "checksum mismatch (record says 0xFD, content gives 0xFC)"},
        {"unknown type S4", "S4130000000102030405060708090A0B0C0D0E0F74", "unknown record type S4"},
        {"type is a letter", "SA130000000102030405060708090A0B0C0D0E0F74", "unknown record type SA"},
        {"text line beginning with S", "Serial SN00012345", "unknown record type Se"},
        {"S and a Ctrl-Z", "S\x1A", "unknown record type S (byte 0x1A)"},
        {"only S1", "S1", "too short for a record (2 characters)"},
        {"only S", "S", "record type missing"},
        {"count below the address size", "S1020000FD", "count 0x02 is too small for an S1 record"},
        {"S5 count differs", encode(5, 5, {}), "S5 record counts 5 data records, the file has 2 before it"},
        {"S6 count differs", encode(6, 1, {}), "S6 record counts 1 data records, the file has 2 before it"},
        {"overlong line", "S1FF" + std::string(200000, '0'), "longer than any record can be (514 characters)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SRecordFile file(GetParam());
        openText(file, lines({good1, good2}) + c.line + c.rest);

        // The two good lines come back first; only the third line fails.
        EXPECT_EQ(readOne(file), dataRecord(1, 0, bytesFrom(0, 16)));
        EXPECT_EQ(readOne(file), dataRecord(2, 0x10000, {0x10, 0x20}));
        EXPECT_EQ(readOne(file), endMarker(SRecordStatus::FormatError));
        EXPECT_EQ(file.LastError(), "line 3: " + c.reason);
        // A format error repeats on every later read, like the end does.
        EXPECT_EQ(readOne(file), endMarker(SRecordStatus::FormatError)) << "the error repeats";

        // Starts at 99 so that the test sees Validate write the count of good records, 2.
        std::uint32_t records = 99;
        EXPECT_FALSE(file.Validate(records));
        EXPECT_EQ(records, 2u);
        EXPECT_THAT(file.LastError(), HasSubstr("line 3: "));
        EXPECT_EQ(readOne(file), dataRecord(1, 0, bytesFrom(0, 16))) << "validate rewinds";
        // The count stops at the bad line, too.
        EXPECT_EQ(file.CountRecords(), 2u);

        std::uint8_t buffer[20000];
        SRecordImage image{buffer, 0};
        EXPECT_FALSE(file.DecodeAll(image, sizeof buffer));
    }
}

// Held in memory, a file's data end at the first line that does not begin
// with "S" (a Ctrl-Z an old editor put at the end, a comment): the records
// before it are the file, and what follows is not read, records and end
// record included. Streamed, a file ends only at its end record or its end:
// there such a line is a bad one, with its line number.
TEST_P(ReaderTest, ALineThatDoesNotBeginWithSEndsTheDataInMemoryOnly)
{
    const std::string good1 = encode(1, 0, bytesFrom(0, 16));
    const std::string good2 = encode(2, 0x10000, {0x10, 0x20});
    const std::string more = encode(1, 0x20, {1}) + "\n" + kEnd + "\n";
    // The length is given explicitly so that the embedded NUL bytes stay in the string. Its first
    // byte is 0x7F, the byte the reason names.
    const std::string binary("\x7f"
                             "ELF\x02\x01\x01\0\0\0\xff\xfe\n\x13\x80",
                             16);
    struct Case {
        const char* what;
        std::string rest; // after the two good records
        std::string reason;
    } cases[] = {
        {"Ctrl-Z at the end", "\x1A", "does not begin with 'S' but with byte 0x1A"},
        {"Ctrl-Z, then a line end", "\x1A\r\n", "does not begin with 'S' but with byte 0x1A"},
        {"a comment line", "; made by hand\n", "does not begin with 'S' but with ';'"},
        {"a comment, then records and the end record", "# end of data\n" + more,
         "does not begin with 'S' but with '#'"},
        {"a lower-case s", "s1130000000102030405060708090A0B0C0D0E0F74\n" + more,
         "does not begin with 'S' but with 's'"},
        {"a record after a blank", " " + encode(1, 0x20, {1}) + "\n", "does not begin with 'S' but with byte 0x20"},
        {"binary garbage", binary, "does not begin with 'S' but with byte 0x7F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SRecordFile file(GetParam());
        openText(file, lines({good1, good2}) + c.rest);
        EXPECT_EQ(readOne(file), dataRecord(1, 0, bytesFrom(0, 16)));
        EXPECT_EQ(readOne(file), dataRecord(2, 0x10000, {0x10, 0x20}));
        std::uint32_t records = 99;
        std::uint8_t buffer[64];
        SRecordImage image{buffer, 0};
        if (GetParam() == kMemory) {
            // In memory the stray line simply ends the data: End repeats, and there is no error
            // text.
            EXPECT_EQ(readOne(file), endMarker(SRecordStatus::End));
            EXPECT_EQ(readOne(file), endMarker(SRecordStatus::End)) << "the end repeats";
            EXPECT_EQ(file.LastError(), "");
            EXPECT_TRUE(file.Validate(records)) << file.LastError();
            EXPECT_EQ(records, 2u);
            // The 16 + 2 bytes of the two good records are the whole image; whatever follows the
            // stray line is ignored.
            EXPECT_TRUE(file.DecodeAll(image, sizeof buffer)) << file.LastError();
            std::vector<std::uint8_t> data = bytesFrom(0, 16);
            data.insert(data.end(), {0x10, 0x20});
            EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + image.length), data);
        } else {
            EXPECT_EQ(readOne(file), endMarker(SRecordStatus::FormatError));
            EXPECT_EQ(file.LastError(), "line 3: " + c.reason);
            EXPECT_FALSE(file.Validate(records));
            EXPECT_EQ(records, 2u);
            EXPECT_FALSE(file.DecodeAll(image, sizeof buffer));
        }
    }

    // A file whose first line does not begin with "S" holds no data in memory.
    SRecordFile file(GetParam());
    // In memory this reads as an empty file; streamed, it is an error on the first line.
    openText(file, "; a codeplug\n" + lines({good1, kEnd}));
    EXPECT_EQ(readOne(file).status, GetParam() == kMemory ? SRecordStatus::End : SRecordStatus::FormatError);
}

TEST_P(ReaderTest, BinaryFileIsRefusedAtItsFirstLine)
{
    // The fixed seed makes the noise the same on every run.
    std::mt19937 random(42);
    std::string noise(300000, '\0');
    for (char& c : noise)
        c = static_cast<char>(random());
    // The noise starts like an S1 record with count 0xFF, so it fails as a bad record and not as a
    // line without 'S'.
    noise[0] = 'S';
    noise[1] = '1';
    noise[2] = 'F';
    noise[3] = 'F';
    SRecordFile file(GetParam());
    openText(file, noise);
    EXPECT_FALSE(file.Validate());
    EXPECT_THAT(file.LastError(), HasSubstr("line 1: "));
}

// Many records of every size across many refills of the stream's chunk, with
// all kinds of line ends; both modes must read the same as the records say.
TEST_P(ReaderTest, LargeFileReadsWholeWithMixedLineEnds)
{
    std::mt19937 random(7);
    const char* ends[] = {"\n", "\r\n", "\r", "\n\n", "\r\n\r\n"};
    // A leading S0 record, which adds no data and is not counted.
    std::string text = encode(0, 0, {'x'}) + "\n";
    std::vector<Read> expected;
    std::vector<std::uint8_t> all;
    std::uint32_t address = 0;
    while (text.size() < 600000) {
        const int type = 1 + static_cast<int>(random() % 3);
        // The data sizes are capped at 252, 251 and 250 bytes, so that address size + data +
        // checksum never exceeds a count of 255.
        const std::size_t size = random() % (type == 1 ? 253 : type == 2 ? 252 : 251);
        std::vector<std::uint8_t> data(size);
        for (auto& b : data)
            b = static_cast<std::uint8_t>(random());
        // S1 and S2 keep the low 16 or 24 bits of the running offset. S3 sets bit 30, so its high
        // address byte is exercised. DecodeAll ignores addresses, so the image is just the data in
        // order.
        const std::uint32_t shown = type == 1   ? address & 0xFFFF
                                    : type == 2 ? address & 0xFFFFFF
                                                : address | 0x40000000;
        text += encode(type, shown, data) + ends[random() % 5];
        expected.push_back(dataRecord(type, shown, data));
        all.insert(all.end(), data.begin(), data.end());
        address += static_cast<std::uint32_t>(size);
    }
    // The end record closes the file without a line end.
    text += encode(9, 0, {});
    expected.push_back(endMarker(SRecordStatus::End));

    SRecordFile file(GetParam());
    openText(file, text);
    std::uint32_t records = 0;
    EXPECT_TRUE(file.Validate(records)) << file.LastError();
    // The count covers the data records only: neither the S0 record nor the End marker.
    EXPECT_EQ(records, expected.size() - 1);
    EXPECT_EQ(readAll(file), expected);

    // readAll left the reader at the end; DecodeAll is given a rewound file here.
    ASSERT_TRUE(file.Rewind());
    std::vector<std::uint8_t> image(all.size());
    SRecordImage decoded{image.data(), 0};
    EXPECT_TRUE(file.DecodeAll(decoded, static_cast<std::uint32_t>(image.size())));
    EXPECT_EQ(image, all);
}

// The digest is of the very bytes the records were read from: the whole
// file, line ends, what follows the end record and a bad record included,
// and again from the start after a rewind.
TEST_P(ReaderTest, ContentDigestIsOfTheWholeFileAsRead)
{
    std::string large; // more than one chunk of a streamed file
    // S2 records of 32 bytes at addresses 0, 32, 64 and so on, with CRLF ends, until the text
    // passes 200 KiB.
    for (std::uint32_t at = 0; large.size() < 200 * 1024; at += 32)
        large += encode(2, at, bytesFrom(at, 32)) + "\r\n";
    struct Case {
        const char* name;
        std::string content;
        SRecordStatus last;
    };
    const std::vector<Case> cases = {
        {"an empty file", "", SRecordStatus::End},
        {"records and an end record", lines({encode(1, 0x100, {1, 2, 3}), kEnd}), SRecordStatus::End},
        {"text after the end record", lines({encode(1, 0x100, {1, 2, 3}), kEnd, "S1 not read"}), SRecordStatus::End},
        {"larger than a chunk", large + kEnd + "\n" + large, SRecordStatus::End},
        {"a bad record half way", large + "S1XX\n" + large, SRecordStatus::FormatError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir.write("file.0", c.content);
        SRecordFile file(GetParam());
        ASSERT_TRUE(file.Open(path, SRecordFile::Digest::Content));
        // The file is read twice, once by counting and once by readAll. The digest must still
        // equal one hash of the file and must not be accumulated twice.
        file.CountRecords(); // reads and rewinds
        EXPECT_EQ(readAll(file).back().status, c.last);
        EXPECT_EQ(file.ContentSha256(), Sha256OfFile(path));
    }
}

TEST_P(ReaderTest, HeaderIsTheTextOfAnS0RecordThatComesFirst)
{
    const std::string s0 = encode(0, 0, {'S', 'N', '1', '2'});
    const std::string data = encode(1, 0x100, {1, 2, 3});
    const std::vector<std::pair<std::string, std::string>> cases = {
        {lines({s0, data, kEnd}), "SN12"},
        {"\r\n\n" + lines({s0, data, kEnd}, "\r\n"), "SN12"},
        {lines({data, s0, kEnd}), ""},
        {lines({data, kEnd}), ""},
        {lines({encode(0, 0, {}), s0, kEnd}), ""},
    };
    for (const auto& [content, header] : cases) {
        SCOPED_TRACE(content);
        SRecordFile file(GetParam());
        openText(file, content);
        // The header is only known once the records have been read.
        EXPECT_EQ(file.Header(), "") << "nothing read yet";
        readAll(file);
        EXPECT_EQ(file.Header(), header);
    }
}

TEST(SRecordFileTest, MemoryModeOnlyForFilesThatFit)
{
    TempFolder dir;
    const std::string small = lines({encode(1, 0, bytesFrom(0, 8)), kEnd});
    const std::string large = lines({encode(1, 0, bytesFrom(0, 200)), encode(1, 200, bytesFrom(200, 40)), kEnd});
    // The capacity is exactly the small file's size, and a file of that size is still held in
    // memory.
    SRecordFile file(static_cast<std::uint32_t>(small.size()));
    ASSERT_TRUE(file.Open(dir.write("small.0", small)));
    EXPECT_TRUE(file.InMemory());
    EXPECT_EQ(readOne(file), dataRecord(1, 0, bytesFrom(0, 8)));

    // Opening the same reader again picks the mode anew from the new file's size.
    ASSERT_TRUE(file.Open(dir.write("large.0", large)));
    EXPECT_FALSE(file.InMemory());
    // Counts the 200-byte record and the 40-byte record, both streamed.
    EXPECT_EQ(file.CountRecords(), 2u);
    EXPECT_EQ(readOne(file), dataRecord(1, 0, bytesFrom(0, 200)));

    ASSERT_TRUE(file.Open(dir.path("small.0")));
    EXPECT_TRUE(file.InMemory());
    EXPECT_EQ(readOne(file), dataRecord(1, 0, bytesFrom(0, 8)));

    file.Close();
    EXPECT_FALSE(file.IsOpen());
    // After Close, counting gives 0 and does not fail.
    EXPECT_EQ(file.CountRecords(), 0u);
}

TEST(SRecordFileTest, AStreamedFileIsDigestedOnlyWhenAskedTo)
{
    TempFolder dir;
    const fs::path path = dir.write("file.0", lines({encode(1, 0, bytesFrom(0, 8)), kEnd}));
    SRecordFile file(kStream);
    EXPECT_EQ(file.ContentSha256(), std::nullopt) << "no file open";
    ASSERT_TRUE(file.Open(path));
    readAll(file);
    // A streamed file opened without the digest option has no digest, even after it is read to the
    // end.
    EXPECT_EQ(file.ContentSha256(), std::nullopt);
    ASSERT_TRUE(file.Open(path, SRecordFile::Digest::Content));
    // Asking for the digest reads the rest of the file. Here that is the whole file, because
    // nothing was read before.
    EXPECT_EQ(file.ContentSha256(), Sha256OfFile(path)) << "nothing read before: all of it read now";
    // The records were consumed by digesting, so the first read already returns End.
    EXPECT_EQ(readOne(file), endMarker(SRecordStatus::End)) << "the reader is at the file's end";
}

TEST(SRecordFileTest, OpenFailuresSayWhy)
{
    TempFolder dir;
    fs::create_directory(dir.path("folder.0"));
    for (const std::uint32_t capacity : {kStream, kMemory}) {
        SRecordFile file(capacity);
        EXPECT_FALSE(file.Open(dir.path("missing.0")));
        // The error names the path in quotes and gives the reason after a colon.
        EXPECT_EQ(file.LastError(), "cannot open '" + dir.path("missing.0").string() + "': no such file");
        EXPECT_FALSE(file.Open(dir.path("folder.0")));
        EXPECT_THAT(file.LastError(), HasSubstr("folder.0': is a directory"));

        // Nothing is open after a failure: reading fails, it does not end.
        EXPECT_FALSE(file.IsOpen());
        // Reading with nothing open gives FormatError, not End, so a failed open cannot be
        // mistaken for an empty file.
        EXPECT_EQ(readOne(file), endMarker(SRecordStatus::FormatError));
        EXPECT_EQ(file.LastError(), "no file is open");
        EXPECT_EQ(file.CountRecords(), 0u);
        // Validate and DecodeAll also refuse when no file is open.
        EXPECT_FALSE(file.Validate());
        std::uint8_t buffer[16];
        SRecordImage image{buffer, 0};
        EXPECT_FALSE(file.DecodeAll(image, sizeof buffer));
    }
}

} // namespace
