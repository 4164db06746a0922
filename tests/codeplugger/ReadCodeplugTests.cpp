// Read Codeplug: the radio's EEPROM from address 0 into a codeplug file that
// reads back as those bytes and can be written into a radio again.
#include "CodeplugRead.h"
#include "CodeplugUpdate.h"
#include "JobFixture.h"
#include "SRecord.h"

#include <random>
#include <sstream>

namespace {
using Bytes = std::vector<uint8_t>;
using Ids = std::vector<unsigned>;

class Read : public JobFixture {
public:
    // The EEPROM is filled from an mt19937 seeded with 11, so every Read fixture starts with the
    // same bytes and a read can be compared against them. Each job's service log goes into record.
    Read() : JobFixture(Program::Plugsmith, Config())
    {
        std::mt19937 random(11);
        for (auto& b : radio.Eeprom())
            b = static_cast<uint8_t>(random());
        job.record = &record;
    }
    static RadioConfig Config()
    {
        RadioConfig config;
        config.eepromSize = 2048;
        return config;
    }
    // Decoded reads the file back through SRecordFile into a 20000-byte buffer and shrinks it to
    // the decoded length.
    Bytes Decoded(const std::string& path) const
    {
        Bytes image(20000);
        SRecordFile reader(20000);
        EXPECT_TRUE(reader.Open(path));
        SRecordImage decoded{image.data(), 0};
        EXPECT_TRUE(reader.DecodeAll(decoded, 20000));
        image.resize(decoded.length);
        return image;
    }
    Bytes Eeprom(size_t count) const
    {
        return Bytes(radio.Eeprom().begin(), radio.Eeprom().begin() + static_cast<long>(count));
    }
    JobRecord record;
};

TEST(ReadCodeplug, SavesTheEepromFromAddressZero)
{
    // The sizes run from one byte to the whole 2048-byte EEPROM.
    for (int size : {1, 30, 700, 2048}) {
        SCOPED_TRACE(size);
        Read r;
        const std::string path = (r.folder / "read.0").string();
        ASSERT_TRUE(RunCodeplugRead(r.job, path, size).Ok());
        EXPECT_EQ(r.Decoded(path), r.Eeprom(static_cast<size_t>(size)));
        ASSERT_EQ(r.Boxes(), Ids{MessageId::CodeplugReadSaved});
        EXPECT_EQ(r.sink.boxes[0].text, "The codeplug was read from the radio and saved in " + path);
        EXPECT_EQ(r.sink.boxes[0].caption, "Plugsmith");
        EXPECT_EQ(r.radio.Resets(), 1u);
        EXPECT_EQ(r.radio.Writes(), 0u);
        size_t reads = 0;
        for (const auto& request : r.radio.Log()) {
            if (request.opcode == 0x11) {
                EXPECT_LE(request.payload[0], 37);
                ++reads;
            }
        }
        // Each read asks for at most 37 bytes, so a read of n bytes takes (n + 36) / 37 requests:
        // 700 bytes take 19 and 2048 bytes take 56. The last progress position equals that count.
        EXPECT_EQ(reads, static_cast<size_t>((size + 36) / 37)) << "37 bytes a read, the most one carries";
        EXPECT_EQ(r.record.files, (std::vector<std::pair<std::string, std::string>>{{"output", path}}));
        EXPECT_EQ(r.record.radio.at(0), (std::pair<std::string, std::string>{"serial_number", "SN00012345"}));
        EXPECT_EQ(r.progress.Values(PM_SET_STATUS),
                  (std::vector<long>{MessageId::ReadingEeprom, MessageId::ResettingRadio}));
        EXPECT_EQ(r.progress.Values(PM_SET_POS).back(), (size + 36) / 37) << "the bar ends full";
    }
}

TEST(ReadCodeplug, FileWritesBackIntoAnotherRadio)
{
    Read source;
    const std::string path = (source.folder / "read.0").string();
    // The target is erased to 0xFF and updated with the default options, backup and verify
    // included. Its backup goes into its own folder, and its first 900 bytes must then equal the
    // source's.
    ASSERT_TRUE(RunCodeplugRead(source.job, path, 900).Ok());
    Read target;
    target.radio.Eeprom().assign(2048, 0xFF);
    CodeplugOptions options;
    options.backupFolder = (target.folder / "backups").string();
    ASSERT_TRUE(RunCodeplugUpdate(target.job, path, options).Ok());
    EXPECT_EQ(target.Eeprom(900), source.Eeprom(900));
}

TEST(ReadCodeplug, FailedReadLeavesNoFile)
{
    struct Case {
        const char* name;
        std::optional<Fault> fault;
        int size;
        Ids boxes;
    };
    // Asking for 2049 bytes from a 2048-byte EEPROM makes the radio NAK at the end, so this case
    // needs no injected fault.
    const std::vector<Case> cases = {
        {"a piece is refused", Fault{5, FaultKind::Nak}, 300, {MessageId::NakReceived, MessageId::CodeplugNotRead}},
        {"beyond the radio's EEPROM",
         std::nullopt,
         2049,
         {MessageId::NakReceived, MessageId::CodeplugNotRead}}, // the radio NAKs past its end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Read r;
        const std::string path = r.WriteFile("read.0", "old content");
        if (c.fault)
            r.radio.AddFault(*c.fault);
        EXPECT_FALSE(RunCodeplugRead(r.job, path, c.size).Ok());
        EXPECT_EQ(r.Boxes(), c.boxes);
        // A failed read must leave the file that was already there untouched, still reset the
        // radio once and record no output file.
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ(text.str(), "old content") << "a file already there is left alone";
        EXPECT_EQ(r.radio.Resets(), 1u);
        EXPECT_TRUE(r.record.files.empty());
    }
}

TEST(ReadCodeplug, FileThatCannotBeWrittenIsNamed)
{
    // The folder does not exist, so the file cannot be created. The detail starts with "Reason:
    // cannot write <path>: " and must go on past that with the system's reason.
    Read r;
    const std::string path = (r.folder / "missing-folder" / "read.0").string();
    EXPECT_FALSE(RunCodeplugRead(r.job, path, 60).Ok());
    ASSERT_EQ(r.Boxes(), Ids{MessageId::CodeplugFileNotWritten});
    EXPECT_EQ(r.sink.boxes[0].text, "The codeplug file " + path + " could not be written.");
    const std::string reason = "Reason: cannot write " + path + ": ";
    EXPECT_EQ(r.sink.boxes[0].detail.substr(0, reason.size()), reason);
    EXPECT_GT(r.sink.boxes[0].detail.size(), reason.size()) << "the system's reason follows";
}

TEST(ReadCodeplug, SizeOutsideTheImageTouchesNoRadio)
{
    // Sizes of 0 or less, and sizes above the image capacity, are refused before any byte is sent,
    // with only a CodeplugNotRead box.
    for (int size : {0, -1, CodeplugLayout::kImageCapacity + 1}) {
        Read r;
        EXPECT_FALSE(RunCodeplugRead(r.job, (r.folder / "read.0").string(), size).Ok());
        EXPECT_EQ(r.Boxes(), Ids{MessageId::CodeplugNotRead});
        EXPECT_EQ(r.line.BytesFromPc(), 0u);
    }
}
} // namespace
