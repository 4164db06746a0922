// The codeplug update against the simulated radio, in virtual time.
#include "CodeplugUpdate.h"
#include "JobFixture.h"

namespace {
using Bytes = std::vector<uint8_t>;
using Ids = std::vector<unsigned>;

// A 2048-byte EEPROM of 0xFF, so any byte the update did not touch still reads 0xFF in the checks
// below.
RadioConfig NormalRadio()
{
    RadioConfig config;
    config.eepromSize = 2048;
    config.eepromFill = 0xFF;
    return config;
}

// The update's own steps, without the backup before and the verify after
// them (tests/safety has those).
CodeplugOptions Plain(CodeplugOptions options = {})
{
    options.backup = false;
    options.verify = false;
    return options;
}

// Plugsmith fixture whose Run saves the image as plug.0 in codeplug file form and updates with
// backup and verify turned off, whatever options are passed.
class Update : public JobFixture {
public:
    explicit Update(RadioConfig config = NormalRadio()) : JobFixture(Program::Plugsmith, config) {}
    bool Run(const Bytes& image, CodeplugOptions options = {})
    {
        return RunCodeplugUpdate(job, WriteFile("plug.0", srtest::codeplugFile(image)), Plain(options));
    }
    // Copy of the simulated EEPROM from `from` up to but not including `to`.
    Bytes Eeprom(size_t from, size_t to) const
    {
        return Bytes(radio.Eeprom().begin() + static_cast<long>(from), radio.Eeprom().begin() + static_cast<long>(to));
    }
};

CodeplugOptions Areas(bool hardware, bool application)
{
    CodeplugOptions options;
    options.writeHardware = hardware;
    options.writeApplication = application;
    return options;
}

TEST(CodeplugUpdate, BothAreasWriteTheWholeImageInOnePass)
{
    Update u;
    const Bytes image = Pattern(700, 9);
    ASSERT_TRUE(u.Run(image));
    EXPECT_EQ(u.Eeprom(0, 700), image);
    // The first byte past the 700-byte image is still erased: nothing is written beyond the file's
    // data.
    EXPECT_EQ(u.radio.Eeprom()[700], 0xFF);
    EXPECT_EQ(u.Boxes(), Ids{20134});
    EXPECT_EQ(u.sink.boxes[0].caption, "Plugsmith");
    EXPECT_EQ(u.radio.Resets(), 1u);
    EXPECT_TRUE(u.LinkDetached());
    EXPECT_EQ(u.progress.Values(PM_SET_STATUS), (std::vector<long>{20143, 20144, 20145, 20135}));
    // 700 bytes in pieces of 30 make 23 full pieces and one of 10, hence 24 write positions.
    EXPECT_EQ(u.progress.Values(PM_SET_POS).size(), 3u + 24u + 3u)
        << "positions 2 to 4 of the checks, 24 pieces, positions 2 to 4 of the restores";
}

// writtenFrom and writtenTo are a half-open range; equal values mean no byte may change.
struct AreaCase {
    const char* name;
    bool hardware, application;
    size_t imageSize;
    size_t writtenFrom, writtenTo; // EEPROM range that must hold the image
};

TEST(CodeplugUpdate, AreasWriteTheirRangesOnly)
{
    // Hardware only changes addresses 0 to 510 and application only 512 up to the image's end; a
    // 500-byte image ends before 512, so writing only the application area changes nothing.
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
        EXPECT_EQ(u.Boxes(), Ids{20134}) << c.name;
        EXPECT_EQ(u.radio.Resets(), 1u) << c.name;
        // The first 1024 addresses cover both areas and the bytes past the 700-byte image, all of
        // which must stay 0xFF unless inside the case's range.
        for (size_t a = 0; a < 1024; ++a) {
            const bool written = a >= c.writtenFrom && a < c.writtenTo;
            const uint8_t expected = written ? image[a] : 0xFF;
            ASSERT_EQ(u.radio.Eeprom()[a], expected) << c.name << " at address " << a;
        }
    }
}

TEST(CodeplugUpdate, ShortFileWritesOnlyWhatItHolds)
{
    Update u;
    const Bytes image = Pattern(100, 5);
    ASSERT_TRUE(u.Run(image, Areas(true, false)));
    EXPECT_EQ(u.Eeprom(0, 100), image);
    EXPECT_EQ(u.Eeprom(100, 511), Bytes(411, 0xFF)) << "nothing beyond the file's data";
}

TEST(CodeplugUpdate, RecordsAreWrittenInFileOrderWhateverTheirAddresses)
{
    Update u;
    // The record for 0x0100 comes first, so its four bytes land at 0..3 and the two of the 0x0000
    // record at 4..5: the addresses in the records do not place the data.
    const std::string text = S1(0x0100, {1, 2, 3, 4}) + S1(0x0000, {5, 6}) + "S9030000FC\n";
    ASSERT_TRUE(RunCodeplugUpdate(u.job, u.WriteFile("plug.0", text), Plain()));
    EXPECT_EQ(u.Eeprom(0, 6), (Bytes{1, 2, 3, 4, 5, 6}));
}

TEST(CodeplugUpdate, KeptDataSurviveTheWrite)
{
    RadioConfig config = NormalRadio();
    config.items[16] = {3};
    config.items[1] = {'S', 'N', '0', '0', '0', '0', '0', '0', '4', '2'};
    config.items[2] = {1, 2, 3, 4, 5};
    Update u(config);
    const Bytes own = Pattern(96, 77);
    // The radio's own hardware data: 96 bytes at addresses 21 to 116, which the keep options must
    // leave in place while the image fills the rest.
    std::copy(own.begin(), own.end(), u.radio.Eeprom().begin() + 21);
    CodeplugOptions options;
    options.keepHardwareData = options.keepRegionalId = options.keepSerialNumber = options.keepEsn = true;
    const Bytes image = Pattern(600, 1);
    ASSERT_TRUE(u.Run(image, options));
    EXPECT_EQ(u.Boxes(), Ids{20134});
    EXPECT_EQ(u.Eeprom(21, 117), own);
    EXPECT_EQ(u.Eeprom(0, 21), Bytes(image.begin(), image.begin() + 21));
    EXPECT_EQ(u.Eeprom(117, 600), Bytes(image.begin() + 117, image.end()));
    std::vector<Bytes> settings;
    // Opcode 0x18 requests carry the kept items back to the radio; each payload is a leading byte
    // and then the item's value, as the expected list shows.
    for (const auto& request : u.radio.Log())
        if (request.opcode == 0x18)
            settings.push_back(request.payload);
    EXPECT_EQ(settings, (std::vector<Bytes>{{4, 3}, {0, 'S', 'N', '0', '0', '0', '0', '0', '0', '4', '2'}, {1, 1, 2, 3, 4, 5}}));
}

TEST(CodeplugUpdate, KeepOptionsOfAnAreaNotWrittenHaveNoEffect)
{
    Update u;
    CodeplugOptions options = Areas(false, false);
    options.keepHardwareData = options.keepRegionalId = true;
    ASSERT_TRUE(u.Run(Pattern(600, 1), options));
    // With neither area written the keep options do nothing: no item is read or written, and the
    // closing reset (opcode 0x10) is the only request.
    ASSERT_EQ(u.radio.Log().size(), 1u) << "only the reset is sent";
    EXPECT_EQ(u.radio.Log()[0].opcode, 0x10);
}

TEST(CodeplugUpdate, SilentRadioWithKeptDataWritesNothing)
{
    RadioConfig config = NormalRadio();
    // The radio stays silent from its first request, so the read of the data to keep fails before
    // any write.
    config.faults.push_back({0, FaultKind::Silence, 0, 100});
    Update u(config);
    CodeplugOptions options;
    options.keepHardwareData = true;
    EXPECT_FALSE(u.Run(Pattern(600, 1), options));
    EXPECT_EQ(u.radio.Writes(), 0u);
    EXPECT_EQ(u.Boxes(), (Ids{20104, 20104, 20147})) << "the read, the reset, then the closing box";
    EXPECT_EQ(u.progress.Values(PM_SET_STATUS), (std::vector<long>{20143, 20135}))
        << "no writing stage is announced after the failed read";
}

TEST(CodeplugUpdate, FailedStepEndsWithTheResetAndNoReady)
{
    Update u;
    // The radio refuses request number 3 (0-based); the update stops there and still sends the
    // closing reset.
    u.radio.AddFault({3, FaultKind::Nak});
    EXPECT_FALSE(u.Run(Pattern(300, 1)));
    EXPECT_EQ(u.Boxes(), (Ids{20105, kCodeplugIncomplete}));
    EXPECT_EQ(u.radio.Resets(), 1u);
    EXPECT_EQ(u.radio.Writes(), 3u) << "nothing written after the failed piece";
    EXPECT_EQ(u.radio.Log().back().opcode, 0x10);
    EXPECT_EQ(u.progress.Values(PM_SET_STATUS), (std::vector<long>{20143, 20144, 20135}));
}

TEST(CodeplugUpdate, BadFilesNeverReachTheRadio)
{
    struct Case {
        const char* name;
        std::string text;
        Ids boxes;
    };
    const std::vector<Case> cases = {
        {"bad checksum", S1(0, Pattern(10, 1)) + "S10500100102E8\n", {20111}},
        {"too large for the image", srtest::codeplugFile(Pattern(20001, 1)), {20111}},
        {"garbage", "\x7F" "ELF\x02\x01", {20111}},
    };
    for (const auto& c : cases) {
        Update u;
        const std::string path = u.WriteFile("plug.0", c.text);
        EXPECT_FALSE(RunCodeplugUpdate(u.job, path, Plain())) << c.name;
        EXPECT_EQ(u.Boxes(), c.boxes) << c.name;
        // Below the box: the file, the line and why.
        ASSERT_FALSE(u.sink.boxes.empty()) << c.name;
        // The box's detail begins with the quoted path and ': line ', placing the error in the
        // file.
        EXPECT_EQ(u.sink.boxes[0].detail.rfind("'" + path + "': line ", 0), 0u) << u.sink.boxes[0].detail;
        // No byte was sent from the PC side: the file is checked in full before anything goes to
        // the radio.
        EXPECT_EQ(u.line.BytesFromPc(), 0u) << c.name;
    }
    Update u;
    EXPECT_FALSE(RunCodeplugUpdate(u.job, (u.folder / "missing.0").string(), Plain()));
    EXPECT_EQ(u.Boxes(), Ids{20152});
    ASSERT_EQ(u.sink.boxes.size(), 1u);
    EXPECT_EQ(u.sink.boxes[0].detail, "cannot open '" + (u.folder / "missing.0").string() + "': no such file");
    EXPECT_EQ(u.line.BytesFromPc(), 0u);
}

TEST(CodeplugUpdate, PortThatDoesNotOpenIsNamed)
{
    Update u;
    u.job.portName = "COM3";
    EXPECT_FALSE(u.Run(Pattern(100, 1)));
    ASSERT_EQ(u.Boxes(), Ids{20001});
    EXPECT_NE(u.sink.boxes[0].text.find("COM3"), std::string::npos);
    // The port fails before any progress event, so nothing, PM_OPEN included, reaches the progress
    // target.
    EXPECT_TRUE(u.progress.events.empty());
}
} // namespace
