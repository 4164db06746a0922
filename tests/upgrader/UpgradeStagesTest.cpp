// The upgrade's two stages one by one, against the simulated radio in
// virtual time: the bootcode download in bootstrap mode, and the erase and
// the firmware's records through the running flash loader.
#include "JobFixture.h"
#include "UpgradeJob.h"

namespace {
using Ids = std::vector<unsigned>;
constexpr int kRate = 19200;
constexpr uint8_t kWrite = 0x17;

// A radio with the flash loader already running at the flash rate.
RadioConfig LoaderRunning()
{
    RadioConfig config = BootstrapRadio();
    config.mode = PowerOnMode::FlashLoader;
    return config;
}

class Stages : public JobFixture {
public:
    explicit Stages(const RadioConfig& config)
        : JobFixture(Program::Kindlemark, config), upgrade(folder, folder / "fw.0", kRate), flasher(upgrade, job, kRate)
    {}
    size_t Writes() const
    {
        size_t writes = 0;
        for (const auto& request : radio.Log())
            writes += request.opcode == kWrite;
        return writes;
    }

    UpgradeJob upgrade;
    Flasher flasher;
};

TEST(UpgradeStage, BootcodeIsSentWholeOrNotAtAll)
{
    struct Case {
        const char* name;
        std::optional<size_t> loaderSize; // none: no loader file
        bool ok;
        Ids boxes;
        UpgradeStage stage;
    };
    const std::vector<Case> cases = {
        {"a loader that fits", 13, true, {}, UpgradeStage::Bootcode},
        {"no loader file", std::nullopt, false, {MessageId::OpenBootcodeFailed}, UpgradeStage::Preparing},
        {"a loader larger than the buffer",
         UpgradeLimits::kBootcodeBuffer + 1,
         false,
         {MessageId::BootcodeTooLarge},
         UpgradeStage::Preparing},
    };
    for (const auto& c : cases) {
        Stages s(BootstrapRadio(c.loaderSize.value_or(13)));
        if (c.loaderSize)
            s.WriteFile("ldr19.mot", LoaderImage(19200, *c.loaderSize));
        EXPECT_EQ(s.flasher.DownloadBootcode(), c.ok) << c.name;
        EXPECT_EQ(s.Boxes(), c.boxes) << c.name;
        EXPECT_EQ(s.flasher.Stage(), c.stage) << c.name;
        if (c.ok) {
            const std::string image = LoaderImage(19200, 13);
            std::vector<uint8_t> blocks(image.begin(), image.end()); // in blocks of 8, the last one filled up
            blocks.resize(16, 0xFF);
            EXPECT_EQ(s.radio.Bootcode(), blocks) << c.name;
            EXPECT_EQ(s.radio.CurrentMode(), SimRadio::Mode::FlashLoader) << c.name;
        } else {
            EXPECT_EQ(s.line.BytesFromPc(), 0u) << c.name << ": not a byte before the loader is known good";
        }
    }
}

TEST(UpgradeStage, FirmwareIsErasedThenWrittenRecordByRecord)
{
    Stages s(LoaderRunning());
    const std::string firmware = s.WriteFile("fw.0", S1(0x1000, {1, 2, 3, 4}) + S1(0x2000, {5, 6}) + "S9030000FC\n");
    CheckedFirmware checked;
    ASSERT_TRUE(CheckFirmware(s.job, firmware, checked));
    ASSERT_TRUE(s.flasher.DownloadFirmware(checked));
    EXPECT_TRUE(s.Boxes().empty());
    EXPECT_TRUE(s.flasher.EraseSent());
    EXPECT_EQ(s.flasher.Stage(), UpgradeStage::Write);
    EXPECT_EQ(s.flasher.RecordNumber(), 2u);
    EXPECT_EQ(s.flasher.RecordAddress(), 0x2000u);
    EXPECT_EQ(s.radio.FlashRange(0x1000, 4), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(s.radio.FlashRange(0x2000, 2), (std::vector<uint8_t>{5, 6}));
    EXPECT_EQ(s.radio.Erases(), 1u);
    EXPECT_EQ(s.progress.Values(PM_SET_POS), (std::vector<long>{1, 2}));
}

// The file is read again for the write: one that changed since its check is
// not what the technician chose, and the write stops at the difference.
TEST(UpgradeStage, FirmwareChangedSinceItsCheckStopsTheWrite)
{
    struct Case {
        const char* name;
        std::string changedTo;
        size_t writes; // records written before the change shows
    };
    const std::string first = S1(0x1000, {1, 2, 3, 4});
    const std::vector<Case> cases = {
        {"a record more", first + S1(0x2000, {5, 6}) + S1(0x3000, {7}) + "S9030000FC\n", 2},
        {"a record less", first + "S9030000FC\n", 1},
        {"other data", first + S1(0x2000, {5, 9}) + "S9030000FC\n", 2},
    };
    for (const auto& c : cases) {
        Stages s(LoaderRunning());
        const std::string firmware = s.WriteFile("fw.0", first + S1(0x2000, {5, 6}) + "S9030000FC\n");
        CheckedFirmware checked;
        ASSERT_TRUE(CheckFirmware(s.job, firmware, checked)) << c.name;
        s.WriteFile("fw.0", c.changedTo);
        EXPECT_FALSE(s.flasher.DownloadFirmware(checked)) << c.name;
        EXPECT_EQ(s.Boxes(), Ids{MessageId::FirmwareChanged}) << c.name;
        EXPECT_EQ(s.flasher.Stage(), UpgradeStage::Compare) << c.name;
        EXPECT_EQ(s.Writes(), c.writes) << c.name;
    }
}
} // namespace
