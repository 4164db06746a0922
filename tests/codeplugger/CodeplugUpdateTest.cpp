// The codeplug update against the simulated radio, in virtual time.
#include "CodeplugUpdate.h"
#include "EepromSafety.h"
#include "JobFixture.h"

namespace {
using Bytes = std::vector<uint8_t>;
using Ids = std::vector<unsigned>;

RadioConfig NormalRadio()
{
    RadioConfig config;
    config.eepromSize = 2048;
    config.eepromFill = 0xFF;
    return config;
}

// The update's own steps, without the backup before and the verify after
// them (BackupVerifyTests.cpp has those).
CodeplugOptions Plain(CodeplugOptions options = {})
{
    // Plain turns the backup and the verify off, so the radio log, the boxes and the progress
    // events that tests check hold only the update's own requests.
    options.backup = false;
    options.verify = false;
    return options;
}

// Each Update owns one simulated radio built from config. Run saves image as the codeplug file
// "plug.0" in the fixture's folder, runs the update with Plain applied to the given options and
// returns whether it ended Ok; Eeprom copies the half-open address range [from, to), so Eeprom(0,
// 700) holds 700 bytes.
class Update : public JobFixture {
public:
    explicit Update(RadioConfig config = NormalRadio()) : JobFixture(Program::Plugsmith, config) {}
    bool Run(const Bytes& image, CodeplugOptions options = {})
    {
        return RunCodeplugUpdate(job, WriteFile("plug.0", srtest::codeplugFile(image)), Plain(options)).Ok();
    }
    Bytes Eeprom(size_t from, size_t to) const
    {
        return Bytes(radio.Eeprom().begin() + static_cast<long>(from), radio.Eeprom().begin() + static_cast<long>(to));
    }
};

// With no options both areas are written, so a 700-byte image lands at addresses 0 to 699 and
// address 700 keeps the 0xFF fill. The run shows one Ready box captioned with the program's name,
// sends one reset and detaches the link. The progress positions add up to 3 + 24 + 3 = 30 events.
TEST(CodeplugUpdate, BothAreasWriteTheWholeImageInOnePass)
{
    Update u;
    const Bytes image = Pattern(700, 9);
    ASSERT_TRUE(u.Run(image));
    EXPECT_EQ(u.Eeprom(0, 700), image);
    EXPECT_EQ(u.radio.Eeprom()[700], 0xFF);
    EXPECT_EQ(u.Boxes(), Ids{MessageId::Ready});
    EXPECT_EQ(u.sink.boxes[0].caption, "Plugsmith");
    EXPECT_EQ(u.radio.Resets(), 1u);
    EXPECT_TRUE(u.LinkDetached());
    EXPECT_EQ(u.progress.Values(PM_SET_STATUS),
              (std::vector<long>{MessageId::CheckingRadioData, MessageId::WritingEeprom, MessageId::WritingRadioData,
                                 MessageId::ResettingRadio}));
    EXPECT_EQ(u.progress.Values(PM_SET_POS).size(), 3u + 24u + 3u)
        << "positions 2 to 4 of the checks, 24 pieces, positions 2 to 4 of the restores";
}

// writtenFrom and writtenTo form a half-open range; 0, 0 means that no address may change.
struct AreaCase {
    const char* name;
    bool hardware, application;
    size_t imageSize;
    size_t writtenFrom, writtenTo; // EEPROM range that must hold the image
};

// Address 511 is outside every expected range, so it keeps 0xFF even when the hardware area is
// written. A 500-byte image ends before address 512, so with only the application area chosen
// nothing at all is written. Each case still gets Ready and one reset. The loop checks every
// address below 1024 against the image or the 0xFF fill, so stray writes outside the range are
// caught too.
TEST(CodeplugUpdate, AreasWriteTheirRangesOnly)
{
    const std::vector<AreaCase> cases = {
        {"hardware only", true, false, 700, 0, 511},
        {"application only", false, true, 700, 512, 700},
        {"application only, short image", false, true, 500, 0, 0},
        {"neither", false, false, 700, 0, 0},
    };
    for (const auto& c : cases) {
        Update u;
        const Bytes image = Pattern(c.imageSize, 3);
        ASSERT_TRUE(u.Run(image, Areas(c.hardware, c.application))) << c.name;
        EXPECT_EQ(u.Boxes(), Ids{MessageId::Ready}) << c.name;
        EXPECT_EQ(u.radio.Resets(), 1u) << c.name;
        // The case name and the address go into the failure message, so a single failing byte
        // shows which case and where.
        for (size_t a = 0; a < 1024; ++a) {
            const bool written = a >= c.writtenFrom && a < c.writtenTo;
            const uint8_t expected = written ? image[a] : 0xFF;
            ASSERT_EQ(u.radio.Eeprom()[a], expected) << c.name << " at address " << a;
        }
    }
}

// A 100-byte file with only the hardware area chosen writes addresses 0 to 99, and the 411
// addresses from 100 to 510 keep their fill: nothing is padded out to the end of the area.
TEST(CodeplugUpdate, ShortFileWritesOnlyWhatItHolds)
{
    Update u;
    const Bytes image = Pattern(100, 5);
    ASSERT_TRUE(u.Run(image, Areas(true, false)));
    EXPECT_EQ(u.Eeprom(0, 100), image);
    EXPECT_EQ(u.Eeprom(100, 511), Bytes(411, 0xFF)) << "nothing beyond the file's data";
}

// The record for address 0x0100 comes first and its four bytes land at 0 to 3; the record for
// 0x0000 follows with 5 and 6 at 4 and 5. The address in each record is ignored and the data are
// packed in the order the lines appear. "S9030000FC" is the end record.
TEST(CodeplugUpdate, RecordsAreWrittenInFileOrderWhateverTheirAddresses)
{
    Update u;
    const std::string text = S1(0x0100, {1, 2, 3, 4}) + S1(0x0000, {5, 6}) + "S9030000FC\n";
    ASSERT_TRUE(RunCodeplugUpdate(u.job, u.WriteFile("plug.0", text), Plain()).Ok());
    EXPECT_EQ(u.Eeprom(0, 6), (Bytes{1, 2, 3, 4, 5, 6}));
}

// Items 16, 1 and 2 and EEPROM bytes 21 to 116 (96 bytes, copied in after the radio is built) are
// the radio's own data. With all four keep options set, those 96 bytes survive while 0 to 20 and
// 117 to 599 take the image. The radio also receives three requests with opcode 0x18, in this
// order: 4 followed by item 16's value, 0 followed by the serial number, and 1 followed by the
// five ESN bytes.
TEST(CodeplugUpdate, KeptDataSurviveTheWrite)
{
    RadioConfig config = NormalRadio();
    config.items[16] = {3};
    config.items[1] = {'S', 'N', '0', '0', '0', '0', '0', '0', '4', '2'};
    config.items[2] = {1, 2, 3, 4, 5};
    Update u(config);
    const Bytes own = Pattern(96, 77);
    std::copy(own.begin(), own.end(), u.radio.Eeprom().begin() + 21);
    CodeplugOptions options;
    options.keepHardwareData = options.keepRegionalId = options.keepSerialNumber = options.keepEsn = true;
    const Bytes image = Pattern(600, 1);
    ASSERT_TRUE(u.Run(image, options));
    EXPECT_EQ(u.Boxes(), Ids{MessageId::Ready});
    EXPECT_EQ(u.Eeprom(21, 117), own);
    EXPECT_EQ(u.Eeprom(0, 21), Bytes(image.begin(), image.begin() + 21));
    EXPECT_EQ(u.Eeprom(117, 600), Bytes(image.begin() + 117, image.end()));
    std::vector<Bytes> settings;
    for (const auto& request : u.radio.Log())
        if (request.opcode == 0x18)
            settings.push_back(request.payload);
    EXPECT_EQ(settings,
              (std::vector<Bytes>{{4, 3}, {0, 'S', 'N', '0', '0', '0', '0', '0', '0', '4', '2'}, {1, 1, 2, 3, 4, 5}}));
}

// With neither area chosen the keep options read and restore nothing. The log holds exactly one
// request, opcode 0x10, the reset.
TEST(CodeplugUpdate, KeepOptionsOfAnAreaNotWrittenHaveNoEffect)
{
    Update u;
    CodeplugOptions options = Areas(false, false);
    options.keepHardwareData = options.keepRegionalId = true;
    ASSERT_TRUE(u.Run(Pattern(600, 1), options));
    ASSERT_EQ(u.radio.Log().size(), 1u) << "only the reset is sent";
    EXPECT_EQ(u.radio.Log()[0].opcode, 0x10);
}

// Keeping hardware data makes the update read the radio before it writes. When that read gets no
// answer, no write is sent at all. The boxes come from the read, from the reset that is still
// tried, and then the closing box. The status list stops after CheckingRadioData and goes straight
// to ResettingRadio.
TEST(CodeplugUpdate, SilentRadioWithKeptDataWritesNothing)
{
    RadioConfig config = NormalRadio();
    config.faults.push_back({0, FaultKind::Silence, 0, 100});
    Update u(config);
    CodeplugOptions options;
    options.keepHardwareData = true;
    EXPECT_FALSE(u.Run(Pattern(600, 1), options));
    EXPECT_EQ(u.radio.Writes(), 0u);
    EXPECT_EQ(u.Boxes(), (Ids{MessageId::NoResponse, MessageId::NoResponse, MessageId::NoResponseOrUnsupported}))
        << "the read, the reset, then the closing box";
    EXPECT_EQ(u.progress.Values(PM_SET_STATUS),
              (std::vector<long>{MessageId::CheckingRadioData, MessageId::ResettingRadio}))
        << "no writing stage is announced after the failed read";
}

// A NAK in the middle of the write stops it. The radio counts three writes, and the last logged
// request is the reset (0x10), so the reset comes after the failure. The NAK box is followed by
// CodeplugIncomplete instead of Ready.
TEST(CodeplugUpdate, FailedStepEndsWithTheResetAndNoReady)
{
    Update u;
    u.radio.AddFault({3, FaultKind::Nak});
    EXPECT_FALSE(u.Run(Pattern(300, 1)));
    EXPECT_EQ(u.Boxes(), (Ids{MessageId::NakReceived, MessageId::CodeplugIncomplete}));
    EXPECT_EQ(u.radio.Resets(), 1u);
    EXPECT_EQ(u.radio.Writes(), 3u) << "nothing written after the failed piece";
    EXPECT_EQ(u.radio.Log().back().opcode, 0x10);
    EXPECT_EQ(u.progress.Values(PM_SET_STATUS),
              (std::vector<long>{MessageId::CheckingRadioData, MessageId::WritingEeprom, MessageId::ResettingRadio}));
}

// Each malformed file is rejected while it is being parsed, before anything is sent: BytesFromPc
// stays 0. The box detail names the file in quotes followed by the line.
TEST(CodeplugUpdate, BadFilesNeverReachTheRadio)
{
    struct Case {
        const char* name;
        std::string text;
        Ids boxes;
    };
    const std::vector<Case> cases = {
        {"bad checksum", S1(0, Pattern(10, 1)) + "S10500100102E8\n", {MessageId::SRecordError}},
        {"too large for the image",
         srtest::codeplugFile(Pattern(CodeplugLayout::kImageCapacity + 1, 1)),
         {MessageId::SRecordError}},
        {"a line that begins with S but is no record",
         S1(0, Pattern(10, 1)) + "Serial 42\n",
         {MessageId::SRecordError}},
    };
    for (const auto& c : cases) {
        Update u;
        const std::string path = u.WriteFile("plug.0", c.text);
        EXPECT_FALSE(RunCodeplugUpdate(u.job, path, Plain()).Ok()) << c.name;
        EXPECT_EQ(u.Boxes(), c.boxes) << c.name;
        // Below the box: the file, the line and why.
        ASSERT_FALSE(u.sink.boxes.empty()) << c.name;
        // rfind with position 0 matches only at the start, so this checks that the detail begins
        // with the quoted path and "line ".
        EXPECT_EQ(u.sink.boxes[0].detail.rfind("'" + path + "': line ", 0), 0u) << u.sink.boxes[0].detail;
        EXPECT_EQ(u.line.BytesFromPc(), 0u) << c.name;
    }
    // A missing file gets its own box, OpenEepromFileFailed, and a detail with the system's
    // reason; the line stays silent as well.
    Update u;
    EXPECT_FALSE(RunCodeplugUpdate(u.job, (u.folder / "missing.0").string(), Plain()).Ok());
    EXPECT_EQ(u.Boxes(), Ids{MessageId::OpenEepromFileFailed});
    ASSERT_EQ(u.sink.boxes.size(), 1u);
    EXPECT_EQ(u.sink.boxes[0].detail, "cannot open '" + (u.folder / "missing.0").string() + "': no such file");
    EXPECT_EQ(u.line.BytesFromPc(), 0u);
}

// A codeplug file's data end at its first line that does not begin with "S"
// (no end record; a Ctrl-Z an editor left, a comment): what comes before it
// is written, what follows is not.
TEST(CodeplugUpdate, DataEndAtTheFirstLineThatDoesNotBeginWithS)
{
    // records is the file cut just before its final "S9" end record, so each variant ends on
    // something other than an end record.
    const Bytes image = Pattern(100, 5);
    const std::string file = srtest::codeplugFile(image);
    const std::string records = file.substr(0, file.rfind("S9")); // without the end record
    // In the third variant the record after the comment would land at address 100 if it were read,
    // because addresses are ignored and data are packed in file order. Byte 100 keeping 0xFF
    // therefore shows that the record was skipped.
    const std::vector<std::pair<const char*, std::string>> files = {
        {"Ctrl-Z at the end", records + "\x1A"},
        {"a comment line at the end", records + "; written by the shop\r\n"},
        {"records after a comment", records + "# end\n" + S1(100, Pattern(30, 7)) + "S9030000FC\n"},
    };
    for (const auto& [name, text] : files) {
        SCOPED_TRACE(name);
        Update u;
        ASSERT_TRUE(RunCodeplugUpdate(u.job, u.WriteFile("plug.0", text), Plain()).Ok());
        EXPECT_EQ(u.Boxes(), Ids{MessageId::Ready});
        EXPECT_EQ(u.Eeprom(0, 100), image);
        EXPECT_EQ(u.radio.Eeprom()[100], 0xFF) << "nothing after the line is written";
    }
}

TEST(CodeplugUpdate, FileWithoutDataNeverReachesTheRadio)
{
    // These runs use the default options, backup and verify included, and still send nothing: the
    // empty-file check comes before any radio traffic. In "a comment, then records" the first line
    // ends the data, so the 60 bytes that follow never count.
    const std::vector<std::pair<const char*, std::string>> files = {
        {"empty file", ""},
        {"header and end only", srtest::encode(0, 0, {'x'}) + "\nS9030000FC\n"},
        {"data records without data", S1(0, {}) + S1(0, {}) + "S9030000FC\n"},
        // No line begins with "S": the data end before the first.
        {"garbage", "\x7F"
                    "ELF\x02\x01"},
        {"a comment, then records", "; codeplug\n" + srtest::codeplugFile(Pattern(60, 1))},
    };
    for (const auto& [name, text] : files) {
        SCOPED_TRACE(name);
        Update u;
        const std::string path = u.WriteFile("plug.0", text);
        EXPECT_FALSE(RunCodeplugUpdate(u.job, path, {}).Ok());
        ASSERT_EQ(u.Boxes(), Ids{MessageId::CodeplugEmpty});
        EXPECT_EQ(u.sink.boxes[0].text, "The codeplug file " + path + " holds no data. Nothing was written.");
        EXPECT_EQ(u.line.BytesFromPc(), 0u);
    }
}

// What the programs write names the radio; nothing else does, however like
// it it begins. A backup's time stamp marks its header as the programs'
// even when the serial number holds a blank.
TEST(CodeplugOrigin, OnlyTheHeadersTheProgramsWriteNameARadio)
{
    // OriginSerial returns a serial number only for the exact forms the programs write: "backup
    // <serial> <stamp>" or the read header. The serial may contain a blank ("SN 42") or be empty.
    // Any other text gives nullopt, even a close match. Examples are a capital C, a trailing
    // blank, a stamp in another form, or text after the stamp. "codeplug " yields nullopt while
    // ReadHeader("") yields "", so the read header for an empty serial is not that text.
    const std::vector<std::pair<std::string, std::optional<std::string>>> headers = {
        {BackupHeader("SN00012345", "20240501-123456"), "SN00012345"},
        {ReadHeader("SN00012345"), "SN00012345"},
        {BackupHeader("", "20240501-123456"), ""},
        {ReadHeader(""), ""},
        {"backup SN 42 20240501-123456", "SN 42"},
        {"codeplug rev B", std::nullopt},
        {"codeplug SN00012345 ", std::nullopt},
        {"codeplug ", std::nullopt},
        {"Codeplug SN00012345", std::nullopt},
        {"backup SN00012345", std::nullopt},
        {"backup SN00012345 2024-05-01", std::nullopt},
        {"backup SN00012345 20240501-123456 copy", std::nullopt},
        {"codeplug.0", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [header, serial] : headers) {
        SCOPED_TRACE(header);
        EXPECT_EQ(OriginSerial(header), serial);
    }
}

// A file made from one radio's EEPROM names it in its header; writing it into
// another radio would copy that radio's identity, so it takes the caller's
// leave: the option, or a Yes to the question.
TEST(CodeplugUpdate, FileOfAnotherRadioIsWrittenOnlyWhenAllowed)
{
    // asked means the sink must record one question; answer is what the sink replies. NotAsked
    // stands for a front end that cannot ask, and it is treated as a refusal.
    struct Case {
        const char* name;
        std::string header;    // the file's S0 text, empty: none
        bool radioTellsSerial; // else item 1 is not supported
        bool allowOption;
        Answer answer; // to the question, when asked
        bool asked;
        bool written;
        Ids boxes;
        FrontEnd frontEnd = FrontEnd::CommandLine;
    };
    // The connected radio's item 1 is "SN00000002", so a backup of SN00000001 always names another
    // radio.
    const std::string backupOf1 = "backup SN00000001 20240501-123456";
    const std::vector<Case> cases = {
        {"backup of another radio, no way to ask",
         backupOf1,
         true,
         false,
         Answer::NotAsked,
         true,
         false,
         {MessageId::OtherRadioRefused}},
        // A radio of several in the desktop program: its way is the window's, not an option.
        {"backup of another radio, no way to ask, in the desktop program",
         backupOf1,
         true,
         false,
         Answer::NotAsked,
         true,
         false,
         {MessageId::OtherRadioRefusedBox},
         FrontEnd::Desktop},
        // The user's own choice: an information, not an error.
        {"backup of another radio, the answer is No",
         backupOf1,
         true,
         false,
         Answer::No,
         true,
         false,
         {MessageId::OtherRadioDeclined}},
        {"backup of another radio, the answer is Yes",
         backupOf1,
         true,
         false,
         Answer::Yes,
         true,
         true,
         {MessageId::Ready}},
        {"backup of another radio, the option",
         backupOf1,
         true,
         true,
         Answer::No,
         false,
         true,
         {MessageId::OtherRadioAllowed, MessageId::Ready}},
        {"codeplug read from another radio",
         "codeplug SN00000001",
         true,
         false,
         Answer::NotAsked,
         true,
         false,
         {MessageId::OtherRadioRefused}},
        {"radio that does not tell its serial number",
         backupOf1,
         false,
         false,
         Answer::NotAsked,
         true,
         false,
         {MessageId::OtherRadioRefused}},
        {"backup of this radio",
         "backup SN00000002 20240501-123456",
         true,
         false,
         Answer::No,
         false,
         true,
         {MessageId::Ready}},
        {"codeplug read from this radio",
         "codeplug SN00000002",
         true,
         false,
         Answer::No,
         false,
         true,
         {MessageId::Ready}},
        // A radio that does not tell its serial number may be any radio.
        {"backup of a radio without serial number",
         "backup unknown 20240501-123456",
         true,
         false,
         Answer::NotAsked,
         true,
         false,
         {MessageId::OtherRadioRefused}},
        {"backup of a radio without serial number, the answer is Yes",
         "backup unknown 20240501-123456",
         true,
         false,
         Answer::Yes,
         true,
         true,
         {MessageId::Ready}},
        {"backup of a radio without serial number into another such radio",
         "backup unknown 20240501-123456",
         false,
         false,
         Answer::No,
         false,
         true,
         {MessageId::NeitherRadioKnown, MessageId::Ready}},
        {"header of another program", "codeplug.0", true, false, Answer::No, false, true, {MessageId::Ready}},
        // Made elsewhere, beginning as the programs' headers do.
        {"another program's header that begins like a read's",
         "codeplug rev B",
         true,
         false,
         Answer::No,
         false,
         true,
         {MessageId::Ready}},
        {"another program's header that begins like a backup's",
         "backup of SN00000001",
         true,
         false,
         Answer::No,
         false,
         true,
         {MessageId::Ready}},
        {"no header", "", true, false, Answer::No, false, true, {MessageId::Ready}},
    };
    // The file is an optional S0 header record in front of a 100-byte image. Its outcome is
    // checked three ways: the return value, the boxes, and whether EEPROM 0 to 99 equals the
    // image. Every case still resets the radio once.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RadioConfig config = NormalRadio();
        config.items[1] = {'S', 'N', '0', '0', '0', '0', '0', '0', '0', '2'};
        // Marking item 1 unsupported gives a radio that cannot tell its serial number; the texts
        // then call it "unknown".
        if (!c.radioTellsSerial)
            config.unsupportedItems = {1};
        Update u(config);
        u.sink.answer = c.answer;
        u.job.frontEnd = c.frontEnd;
        const Bytes image = Pattern(100, 4);
        const std::string header =
            c.header.empty() ? "" : srtest::encode(0, 0, Bytes(c.header.begin(), c.header.end())) + "\n";
        CodeplugOptions options = Plain();
        options.allowOtherRadio = c.allowOption;
        EXPECT_EQ(RunCodeplugUpdate(u.job, u.WriteFile("plug.0", header + srtest::codeplugFile(image)), options).Ok(),
                  c.written);
        EXPECT_EQ(u.Boxes(), c.boxes);
        EXPECT_EQ(u.Eeprom(0, 100) == image, c.written);
        EXPECT_EQ(u.radio.Resets(), 1u);
        const std::string radio = c.radioTellsSerial ? "SN00000002" : "unknown";
        // The file's serial in the expected text is "unknown" only for the "backup unknown"
        // headers; the other refused or asked cases all use SN00000001.
        const std::string file = c.header.find("unknown") != std::string::npos ? "unknown" : "SN00000001";
        const std::string both =
            "radio with serial number " + file + ", but the connected radio has serial number " + radio + ".";
        ASSERT_EQ(u.sink.questions.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(u.sink.questions[0].id, MessageId::OtherRadioQuestion);
            EXPECT_EQ(u.sink.questions[0].kind, MSG_QUESTION);
            EXPECT_EQ(u.sink.questions[0].caption, "Plugsmith");
            EXPECT_NE(u.sink.questions[0].text.find(both), std::string::npos) << u.sink.questions[0].text;
        }
        if (!c.written) {
            EXPECT_EQ(u.radio.Writes(), 0u);
            // 43 is the length of "The codeplug file was saved from the radio ", counting the
            // trailing blank.
            EXPECT_EQ(u.sink.boxes[0].text.substr(0, 43), "The codeplug file was saved from the radio ");
        }
        // A No gives an information box that names both serials and says nothing was written, with
        // no hint of how to allow it.
        if (!c.written && c.answer == Answer::No) {
            // Where the user was asked, the box names neither a command-line
            // option nor a failure.
            EXPECT_EQ(u.sink.boxes[0].kind, MSG_INFO);
            EXPECT_EQ(u.sink.boxes[0].text, "The codeplug file was saved from the radio with serial number " + file +
                                                ", not from the connected radio (serial number " + radio +
                                                "). As answered, nothing was written.");
        } else if (!c.written) {
            EXPECT_NE(u.sink.boxes[0].text.find(both + " Nothing was written.\n"), std::string::npos);
            // Each program names its own way: the option, or the window's.
            const bool desktop = c.frontEnd == FrontEnd::Desktop;
            EXPECT_EQ(u.sink.boxes[0].text.find("--allow-other-radio") != std::string::npos, !desktop);
            EXPECT_EQ(u.sink.boxes[0].text.find("Program Codeplug") != std::string::npos, desktop);
        }
        // With the option set, no question is asked, and the first box states that the other
        // radio's file is written as asked; Ready follows it.
        if (c.allowOption) {
            EXPECT_EQ(u.sink.boxes[0].text, "The codeplug file was saved from the radio with serial number "
                                            "SN00000001; it is written into the connected radio, serial number "
                                            "SN00000002, as asked.");
        }
    }
}

// A port that does not open ends the job before any progress event, and its box names the port.
TEST(CodeplugUpdate, PortThatDoesNotOpenIsNamed)
{
    Update u;
    u.job.portName = "COM3";
    EXPECT_FALSE(u.Run(Pattern(100, 1)));
    ASSERT_EQ(u.Boxes(), Ids{MessageId::PortOpenFailed});
    EXPECT_NE(u.sink.boxes[0].text.find("COM3"), std::string::npos);
    EXPECT_TRUE(u.progress.events.empty());
}
} // namespace
