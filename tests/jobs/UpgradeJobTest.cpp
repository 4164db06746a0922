// The firmware upgrade against the simulated radio in bootstrap mode.
#include "JobFixture.h"
#include "JobRecord.h"
#include "UpgradeJob.h"

#include <filesystem>
#include <fstream>
#include <random>

namespace {
using Ids = std::vector<unsigned>;
// The flash rate used for every run in this file; it matches the loader file name ldr19.mot that
// the fixture writes.
constexpr int kRate = 19200;

// Each instance writes a loader of bootcodeSize bytes, all 0x5A, into its own folder. The default
// radio is set up for a 13-byte loader, so tests that use another size and expect success pass a
// matching radio.
class Upgrade : public JobFixture {
public:
    explicit Upgrade(size_t bootcodeSize = 13, RadioConfig config = BootstrapRadio(13))
        : JobFixture(Program::Kindlemark, config), bootcode(bootcodeSize, '\x5A')
    {
        WriteFile("ldr19.mot", bootcode);
    }
    // Overwrites fw.0 on each call and passes the fixture's folder as the bootcode directory, so
    // the loader written in the constructor is the one used.
    bool Run(const std::string& firmwareText)
    {
        const std::string firmware = WriteFile("fw.0", firmwareText);
        return RunUpgrade(job, firmware, folder.string(), kRate);
    }
    std::string bootcode;
};

// Four data records and then the end record: 16 bytes, 60 bytes (more than one write can carry),
// an empty record, and two bytes whose first byte is zero.
const std::string kFirmware = S1(0x0100, Pattern(16, 1)) + S1(0x0200, Pattern(60, 2)) + S1(0x0300, {}) +
                              S1(0x0400, {0x00, 0x11}) + "S9030000FC\n";

TEST(UpgradeJob, WritesEveryRecordIntoFlashAndResets)
{
    Upgrade u;
    ASSERT_TRUE(u.Run(kFirmware));
    EXPECT_EQ(u.Boxes(), Ids{20154});
    EXPECT_EQ(u.sink.boxes.at(0).caption, "Kindlemark");
    // The 13 bytes are padded up to two 8-byte blocks; only the first 13 are compared with the
    // file.
    EXPECT_EQ(u.radio.Bootcode().size(), 16u) << "13 bytes travel as two 8-byte blocks";
    EXPECT_EQ(std::string(u.radio.Bootcode().begin(), u.radio.Bootcode().begin() + 13), u.bootcode);
    EXPECT_EQ(u.radio.Erases(), 1u);
    EXPECT_EQ(u.radio.FlashRange(0x0100, 16), Pattern(16, 1));
    EXPECT_EQ(u.radio.FlashRange(0x0200, 60), Pattern(60, 2)) << "a 60-byte record goes as 45 + 15";
    EXPECT_EQ(u.radio.FlashRange(0x0400, 2), (std::vector<uint8_t>{0x00, 0x11}))
        << "a record starting with a zero byte is data, not the end";
    EXPECT_EQ(u.radio.Resets(), 1u);
    EXPECT_TRUE(u.LinkDetached());

    // Rebuilds each write request's address from the first three bytes of its payload, most
    // significant byte first.
    std::vector<uint32_t> writeAddresses;
    for (const auto& request : u.radio.Log())
        if (request.opcode == 0x17)
            writeAddresses.push_back(request.payload[0] << 16 | request.payload[1] << 8 | request.payload[2]);
    // 0x0200 + 45 = 0x022D is where the second part of the split record goes; 0x400000 is bit 22.
    EXPECT_EQ(writeAddresses, (std::vector<uint32_t>{0x400100, 0x400200, 0x40022D, 0x400400}))
        << "bit 22 set, the long record split, the empty record skipped";

    EXPECT_EQ(u.progress.events.front(), (ProgressEvent{PM_OPEN, 3, u.progress.events.front().atMs}));
    EXPECT_EQ(u.progress.events.back().request, unsigned(PM_CLOSE));
    const auto ranges = u.progress.Values(PM_SET_RANGE);
    // The four records counted here include the empty one, even though nothing is written for it.
    EXPECT_EQ(ranges, (std::vector<long>{1, 2, 4, 4})) << "stage 1, the blocks, the record count twice";
    const auto statuses = u.progress.Values(PM_SET_STATUS);
    EXPECT_EQ(statuses, (std::vector<long>{20135, 20127, 20129, 20128, 20135}));
    const auto positions = u.progress.Values(PM_SET_POS);
    // After the two bootcode blocks, the positions restart and climb once per record, from 1 to 4.
    EXPECT_EQ(positions, (std::vector<long>{1, 2, 1, 2, 3, 4}));
}

// The bootcode directory given here does not exist, so a successful run shows the loader stage is
// skipped entirely. The statuses also lack the two bootcode ones seen in the full run, 20135 and
// 20127.
TEST(UpgradeJob, ARunningLoaderIsUpgradedWithoutTheBootcodeStage)
{
    RadioConfig loader;
    loader.mode = PowerOnMode::FlashLoader;
    loader.flashBaud = kRate;
    Upgrade u(13, loader);
    JobRecord record;
    // With a record attached, the job lists the files it used, and that list must hold the
    // firmware alone.
    u.job.record = &record;
    const std::string firmware = u.WriteFile("fw.0", kFirmware);
    ASSERT_TRUE(RunUpgrade(u.job, firmware, (u.folder / "no-bootcode-here").string(), kRate,
                           UpgradeStart::LoaderRunning));
    EXPECT_EQ(record.files, (std::vector<std::pair<std::string, std::string>>{{"firmware", firmware}}))
        << "no bootcode file was used";
    EXPECT_EQ(u.Boxes(), Ids{20154});
    EXPECT_TRUE(u.radio.Bootcode().empty());
    EXPECT_EQ(u.radio.Erases(), 1u);
    EXPECT_EQ(u.radio.FlashRange(0x0200, 60), Pattern(60, 2));
    EXPECT_EQ(u.radio.Resets(), 1u);
    EXPECT_EQ(u.progress.Values(PM_SET_STATUS), (std::vector<long>{20129, 20128, 20135}));
    EXPECT_TRUE(u.LinkDetached());
}

// An image with no data still goes through the erase and the reset, with no writes between them.
TEST(UpgradeJob, FirmwareWithOnlyAnEndRecordStillErasesAndResets)
{
    Upgrade u;
    ASSERT_TRUE(u.Run("S9030000FC\n"));
    EXPECT_EQ(u.radio.Erases(), 1u);
    EXPECT_EQ(u.radio.Writes(), 0u);
    EXPECT_EQ(u.radio.Resets(), 1u);
    EXPECT_EQ(u.Boxes(), Ids{20154});
}

// The S2 record gives a 24-bit address, 0x400010, that already has bit 22 set; its four bytes must
// land at 0x000010 of the modelled flash.
TEST(UpgradeJob, AddressWithBit22AlreadySetKeepsIt)
{
    Upgrade u;
    std::string text = "S208400010010203049D\n";
    ASSERT_TRUE(u.Run(text + "S9030000FC\n"));
    ASSERT_FALSE(u.radio.Log().empty());
    EXPECT_EQ(u.radio.FlashRange(0x000010, 4), (std::vector<uint8_t>{1, 2, 3, 4}));
}

struct BadFileCase {
    const char* name;
    std::string firmware;
    Ids boxes;
};

// Each case runs in a fresh fixture. The file is rejected before the port sees a single byte or
// the flash is erased, and the general box 20146 follows the file error box.
TEST(UpgradeJob, BadFirmwareFileNeverReachesTheRadio)
{
    const std::vector<BadFileCase> cases = {
        {"bad checksum in the last record", S1(0, Pattern(8, 3)) + "S10500100102E8\nS9030000FC\n", {20111, 20146}},
        {"not hexadecimal", "S1050010XX02E7\n", {20111, 20146}},
        {"binary garbage", std::string("\x01\xFF\x00garbage", 10), {20111, 20146}},
    };
    for (const auto& c : cases) {
        Upgrade u;
        EXPECT_FALSE(u.Run(c.firmware)) << c.name;
        EXPECT_EQ(u.Boxes(), c.boxes) << c.name;
        // Below the first box: the file, the line and why.
        ASSERT_FALSE(u.sink.boxes.empty()) << c.name;
        // The detail names the file in quotes, followed by the line number of the bad record.
        EXPECT_NE(u.sink.boxes[0].detail.find("': line "), std::string::npos) << u.sink.boxes[0].detail;
        EXPECT_EQ(u.line.BytesFromPc(), 0u) << c.name;
        EXPECT_EQ(u.radio.Erases(), 0u) << c.name;
    }
    // A firmware path that does not exist gives box 20114 in place of the file error.
    Upgrade missing;
    EXPECT_FALSE(RunUpgrade(missing.job, (missing.folder / "none.0").string(), missing.folder.string(), kRate));
    EXPECT_EQ(missing.Boxes(), (Ids{20114, 20146}));
    EXPECT_EQ(missing.line.BytesFromPc(), 0u);
}

TEST(UpgradeJob, BootcodeProblemsStopBeforeAnythingIsSent)
{
    {
        // 5001 bytes is one over the limit; the 5000-byte case below shows that 5000 still fits.
        Upgrade u(5001);
        EXPECT_FALSE(u.Run(kFirmware));
        EXPECT_EQ(u.Boxes(), (Ids{kBootcodeTooLarge, 20146}));
        EXPECT_EQ(u.line.BytesFromPc(), 0u);
    }
    {
        Upgrade u;
        // Removing the loader after the fixture has written it tests a missing file; the port must
        // end closed, with nothing sent.
        std::filesystem::remove(u.folder / "ldr19.mot");
        EXPECT_FALSE(u.Run(kFirmware));
        EXPECT_EQ(u.Boxes(), (Ids{20109, 20146}));
        EXPECT_EQ(u.line.BytesFromPc(), 0u);
        EXPECT_FALSE(u.line.PcIsOpen()) << "the port is closed again";
    }
    {
        // Here the radio is also set up for 5000 bytes, since this case must succeed.
        Upgrade u(5000, BootstrapRadio(5000));
        EXPECT_TRUE(u.Run(kFirmware)) << "a loader of exactly 5000 bytes fits";
    }
}

TEST(UpgradeJob, PortThatDoesNotExistFailsTheFirstStage)
{
    Upgrade u;
    // COM4 was never added to the simulated ports, so opening it fails; the progress display must
    // still be closed at the end.
    u.job.portName = "COM4";
    EXPECT_FALSE(u.Run(kFirmware));
    EXPECT_EQ(u.Boxes(), (Ids{20110, 20146}));
    EXPECT_EQ(u.progress.events.back().request, unsigned(PM_CLOSE));
}

struct FaultCase {
    const char* name;
    Fault fault;
    Ids boxes;
    size_t erases;
    size_t resets;
};

// Each fault starts with the number of the exchange it hits; with kFirmware's four writes,
// exchange 5 is the reset. The job survives one wrong sync answer but not three, and survives four
// NAKs on a write but not five.
TEST(UpgradeJob, RadioFaultsEndWithTheGeneralErrorBox)
{
    // Framed exchanges in the flash loader: 0 erase, 1.. writes, last reset.
    const std::vector<FaultCase> cases = {
        {"no P after the download", {0, FaultKind::NoP}, {20113, 20146}, 0, 0},
        {"no break", {0, FaultKind::NoBreak}, {20124, 20146}, 0, 0},
        {"endless break", {0, FaultKind::EndlessBreak}, {20124, 20146}, 0, 0},
        {"wrong sync answers", {0, FaultKind::WrongSyncAnswer, 0, 3}, {20122, 20146}, 0, 0},
        {"one wrong sync answer", {0, FaultKind::WrongSyncAnswer, 0, 1}, {20154}, 1, 1},
        {"wrong block echo", {1, FaultKind::WrongBlockEcho}, {20125, 20146}, 0, 0},
        {"short block echo", {0, FaultKind::ShortBlockEcho}, {20125, 20146}, 0, 0},
        {"erase refused", {0, FaultKind::Nak}, {20146}, 0, 0},
        {"write NAKed five times", {1, FaultKind::Nak, 1, 5}, {20146}, 1, 0},
        {"write NAKed four times", {1, FaultKind::Nak, 1, 4}, {20154}, 1, 1},
        {"reset not answered", {5, FaultKind::Silence}, {20146}, 1, 0},
    };
    for (const auto& c : cases) {
        Upgrade u;
        u.radio.AddFault(c.fault);
        // Success is expected exactly when the last box is the done box, 20154.
        EXPECT_EQ(u.Run(kFirmware), c.boxes.back() == 20154) << c.name;
        EXPECT_EQ(u.Boxes(), c.boxes) << c.name;
        EXPECT_EQ(u.radio.Erases(), c.erases) << c.name;
        EXPECT_EQ(u.radio.Resets(), c.resets) << c.name;
        // In every case, whether the run failed or not, the link ends detached and the port
        // closed.
        EXPECT_TRUE(u.LinkDetached()) << c.name;
        EXPECT_FALSE(u.line.PcIsOpen()) << c.name;
    }
}

// DefaultBootcodeDirectory takes the program folder and a rate. It returns the program folder when
// that folder holds the loader file for the rate, or when neither place holds it. It returns the
// installed folder under share when only that folder holds the file.
TEST(UpgradeJob, BootcodeIsLookedForBesideTheProgramThenWhereItIsInstalled)
{
    namespace fs = std::filesystem;
    fs::path root;
    std::random_device random;
    // Loops until create_directory makes a new folder, so a name that is already taken is never
    // reused.
    do
        root = fs::temp_directory_path() / ("bootcode-" + std::to_string(random()));
    while (!fs::create_directory(root));
    const fs::path program = root / "bin";
    const fs::path installed = root / "share" / "kindlemark" / "bootcode";
    fs::create_directories(program);
    fs::create_directories(installed);
    // Each file holds only an end record; only the file's name matters here.
    const auto put = [](const fs::path& file) { std::ofstream(file) << "S9030000FC\n"; };

    EXPECT_EQ(DefaultBootcodeDirectory(program, 38400), program) << "nowhere: the program's folder";
    put(installed / "ldr38.mot");
    EXPECT_EQ(DefaultBootcodeDirectory(program, 38400), installed);
    EXPECT_EQ(DefaultBootcodeDirectory(program, 19200), program) << "only the rate's own file counts";
    put(program / "ldr38.mot");
    EXPECT_EQ(DefaultBootcodeDirectory(program, 38400), program) << "beside the program comes first";
    fs::remove_all(root);
}
} // namespace
