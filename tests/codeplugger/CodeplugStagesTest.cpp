// The stages of the codeplug update one by one, against the simulated radio
// in virtual time: what each does after the stages before it succeeded, and
// what it leaves alone after one of them failed.
#include "CodeplugStages.h"
#include "EepromSafety.h"
#include "JobFixture.h"

namespace {
using Bytes = std::vector<uint8_t>;
using Ids = std::vector<unsigned>;
using namespace CodeplugStage;

constexpr uint8_t kSetting = 0x18; // the request that writes an identity item

// A run as the stages see it, on a connection to a radio with 2 KiB of
// erased EEPROM.
class Stages : public JobFixture {
public:
    // Members are initialised in the order they are declared, so options and connection exist
    // before run takes references to them. The last argument, 700, is where the both-areas write
    // ends in the WriteAreas test.
    explicit Stages(CodeplugOptions runOptions = {}, RadioConfig config = Erased())
        : JobFixture(Program::Plugsmith, config), options(runOptions), connection(job, CodeplugLayout::kUpdateBaud),
          run(job, connection, options, Pattern(CodeplugLayout::kImageCapacity, 11), 700)
    {}
    // Filling with 0xFF lets a test tell bytes a stage wrote from bytes it left alone, as the
    // WriteAreas test does address by address.
    static RadioConfig Erased()
    {
        RadioConfig config;
        config.eepromSize = 2048;
        config.eepromFill = 0xFF;
        return config;
    }
    // Copies the half-open range [from, to), so Eeprom(21, 117) gives the 96 bytes from 21 to 116.
    Bytes Eeprom(size_t from, size_t to) const
    {
        return Bytes(radio.Eeprom().begin() + static_cast<long>(from), radio.Eeprom().begin() + static_cast<long>(to));
    }
    // Collects payloads in the order the radio logged them, so comparing with a list also checks
    // the order of the restore's requests.
    std::vector<Bytes> Settings() const
    {
        std::vector<Bytes> settings;
        for (const auto& request : radio.Log())
            if (request.opcode == kSetting)
                settings.push_back(request.payload);
        return settings;
    }

    CodeplugOptions options;
    CRadioConnection connection;
    // Declared last because its constructor takes the job, connection and options above.
    CodeplugRun run;
};

TEST(CodeplugStage, ClosingBoxSaysHowTheRunEnded)
{
    struct Case {
        const char* name;
        bool ok, reset, resetAnswered, stoppedBeforeWrite, stopRequested, backupSaved;
        std::optional<Closing> box;
    };
    // A saved backup turns each failure message into its backup-naming variant and sets the last
    // field. A stop before the write with no stop requested gives no box at all.
    const std::vector<Case> cases = {
        {"done", true, true, true, false, false, false, Closing{MSG_INFO, MessageId::Ready, false}},
        {"done with a backup", true, true, true, false, false, true,
         Closing{MSG_INFO, MessageId::ReadyBackupSaved, true}},
        {"done but no reset", true, false, false, false, false, false,
         Closing{MSG_ERROR, MessageId::NoResponseOrUnsupported, false}},
        {"failed write", false, true, true, false, false, false,
         Closing{MSG_ERROR, MessageId::CodeplugIncomplete, false}},
        {"failed write, backup", false, true, true, false, false, true,
         Closing{MSG_ERROR, MessageId::CodeplugIncompleteWithBackup, true}},
        {"failed, reset refused, backup", false, false, true, false, false, true,
         Closing{MSG_ERROR, MessageId::NoResetWithBackup, true}},
        {"failed, radio silent since, backup", false, false, false, false, false, true,
         Closing{MSG_ERROR, MessageId::NoAnswerPartlyWritten, true}},
        {"done, reset not answered, backup", true, false, false, false, false, true,
         Closing{MSG_ERROR, MessageId::NoResetWithBackup, true}},
        {"refused before the write", false, true, true, true, false, false, std::nullopt},
        {"interrupted before the write", false, true, true, true, true, false,
         Closing{MSG_ERROR, MessageId::StoppedBeforeWrite, false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClosingBox(c.ok, c.reset, c.resetAnswered, c.stoppedBeforeWrite, c.stopRequested, c.backupSaved),
                  c.box)
            << c.name;
}

// Each case checks three things: the run's ok flag is left as it was; exactly [writtenFrom,
// writtenTo) holds the image; and everything else in the first 1024 bytes is still 0xFF. With
// hardware alone, byte 511 is never written.
TEST(CodeplugStage, WriteAreasWritesTheChosenRangesOnlyAfterGoodStages)
{
    struct Case {
        const char* name;
        bool earlierStagesOk, hardware, application;
        size_t writtenFrom, writtenTo;
    };
    const std::vector<Case> cases = {
        {"both areas: the image from 0 in one pass", true, true, true, 0, 700},
        {"hardware: up to 510", true, true, false, 0, 511},
        {"application: from 512", true, false, true, 512, 700},
        {"after a failed stage: nothing", false, true, true, 0, 0},
    };
    for (const auto& c : cases) {
        Stages s(Areas(c.hardware, c.application));
        s.run.ok = c.earlierStagesOk;
        WriteAreas(s.run);
        EXPECT_EQ(s.run.ok, c.earlierStagesOk) << c.name;
        // ASSERT ends the case at the first wrong address, so one bad range reports a single line.
        for (size_t a = 0; a < 1024; ++a) {
            const bool written = a >= c.writtenFrom && a < c.writtenTo;
            ASSERT_EQ(s.radio.Eeprom()[a], written ? s.run.image[a] : 0xFF) << c.name << " at address " << a;
        }
        const auto status = s.progress.Values(PM_SET_STATUS);
        // When the stage runs, the two statuses appear in this order; after a failed stage there
        // are none.
        const std::vector<long> shown = {MessageId::WritingEeprom, MessageId::WritingRadioData};
        EXPECT_EQ(status, c.earlierStagesOk ? shown : std::vector<long>{})
            << c.name << ": the status shows only when the stage runs, and then the radio's own data's";
    }
}

// What is read before the write goes back after it, and only what the
// options keep: the radio's items are changed in between, as a codeplug with
// other identity values would.
TEST(CodeplugStage, KeptIdentityIsReadBeforeAndWrittenBackAfter)
{
    struct Case {
        const char* name;
        bool regionalId, serialNumber, esn;
        std::vector<Bytes> settings; // the setting requests of the restore
    };
    const Bytes serial = {'S', 'N', '0', '0', '0', '0', '0', '0', '4', '2'};
    const Bytes esn = {1, 2, 3, 4, 5};
    Bytes serialSetting = {0};
    serialSetting.insert(serialSetting.end(), serial.begin(), serial.end());
    Bytes esnSetting = {1};
    esnSetting.insert(esnSetting.end(), esn.begin(), esn.end());
    const std::vector<Case> cases = {
        {"nothing kept", false, false, false, {}},
        {"Regional ID", true, false, false, {{4, 3}}},
        {"serial number and ESN", false, true, true, {serialSetting, esnSetting}},
        {"all three", true, true, true, {{4, 3}, serialSetting, esnSetting}},
    };
    // The radio starts with its own values in items 16, 1 and 2. These are changed after the read,
    // so only a restore from what was read can produce the expected settings.
    for (const auto& c : cases) {
        RadioConfig config = Stages::Erased();
        config.items[16] = {3};
        config.items[1] = serial;
        config.items[2] = esn;
        CodeplugOptions options;
        options.keepRegionalId = c.regionalId;
        options.keepSerialNumber = c.serialNumber;
        options.keepEsn = c.esn;
        Stages s(options, config);
        ReadKeptItems(s.run);
        ASSERT_TRUE(s.run.ok) << c.name;
        // Stands in for a codeplug that carries other identity values. The restore must still send
        // the values read before.
        s.radio.SetItem(16, {9});
        s.radio.SetItem(1, Bytes(10, 'X'));
        s.radio.SetItem(2, Bytes(5, 0xEE));
        ASSERT_TRUE(s.Settings().empty()) << c.name << ": nothing is written while reading";
        RestoreKeptIdentity(s.run);
        EXPECT_TRUE(s.run.ok) << c.name;
        EXPECT_EQ(s.Settings(), c.settings) << c.name;
        // The same six positions are expected even when nothing is kept, so the bar moves alike
        // whatever the options keep.
        EXPECT_EQ(s.progress.Values(PM_SET_POS), (std::vector<long>{2, 3, 4, 2, 3, 4})) << c.name;
    }
}

// The radio's own hardware data go into the image as they are read, so the
// write puts them back where they were: never the file's bytes there.
TEST(CodeplugStage, KeptHardwareDataGoIntoTheImageBeforeTheWrite)
{
    CodeplugOptions options;
    options.keepHardwareData = true;
    Stages s(options);
    // 96 bytes at 21 fill 21..116, the span the kept hardware data occupy.
    const Bytes own = Pattern(96, 77);
    std::copy(own.begin(), own.end(), s.radio.Eeprom().begin() + 21);
    ReadKeptItems(s.run);
    ASSERT_TRUE(s.run.ok);
    EXPECT_EQ(Bytes(s.run.image.begin() + 21, s.run.image.begin() + 117), own);
    WriteAreas(s.run);
    ASSERT_TRUE(s.run.ok);
    EXPECT_EQ(s.Eeprom(21, 117), own);
    // Verify compares against the image, which now holds the radio's own bytes, so it passes even
    // though the file's bytes at 21..116 were never written.
    Verify(s.run);
    EXPECT_TRUE(s.run.ok) << "the verify expects the kept data";
    EXPECT_TRUE(s.Boxes().empty());
}

TEST(CodeplugStage, VerifyNamesTheFirstDifferenceAndFailsTheRun)
{
    // Two bytes are corrupted; the box must name the lower one, 0x123, and the run must fail.
    Stages s(Areas(true, true));
    WriteAreas(s.run);
    ASSERT_TRUE(s.run.ok);
    s.radio.Eeprom()[0x123] ^= 0xFF;
    s.radio.Eeprom()[0x200] ^= 0xFF;
    Verify(s.run);
    EXPECT_FALSE(s.run.ok);
    ASSERT_EQ(s.Boxes(), Ids{MessageId::VerifyFailedAt});
    EXPECT_NE(s.sink.boxes[0].text.find(EepromAddressText(0x123)), std::string::npos) << s.sink.boxes[0].text;
}

TEST(CodeplugStage, VerifyReadsNothingWhenOffOrAfterAFailure)
{
    // Each pass stops the verify for one reason only: with failedBefore false, verify is off on a
    // good run; with it true, verify is on but the run has already failed. Neither may exchange
    // anything, change ok or touch the progress bar.
    for (const bool failedBefore : {false, true}) {
        CodeplugOptions options;
        options.verify = failedBefore;
        Stages s(options);
        s.run.ok = !failedBefore;
        const size_t before = s.radio.Exchanges();
        Verify(s.run);
        EXPECT_EQ(s.radio.Exchanges(), before) << "failed before: " << failedBefore;
        EXPECT_EQ(s.run.ok, !failedBefore);
        EXPECT_TRUE(s.progress.events.empty());
    }
}

TEST(CodeplugStage, ResetFollowsAFailureAndTheClosingBoxNamesTheBackup)
{
    // This failing run with a saved backup matches the "failed write, backup" case of ClosingBox.
    // Reset therefore returns false, resets the radio once, and puts the backup path into the box
    // text.
    Stages s;
    s.run.ok = false;
    s.run.backupPath = "/backups/backup-SN00012345.0";
    EXPECT_FALSE(Reset(s.run));
    EXPECT_EQ(s.radio.Resets(), 1u);
    ASSERT_EQ(s.Boxes(), Ids{MessageId::CodeplugIncompleteWithBackup});
    EXPECT_NE(s.sink.boxes[0].text.find(s.run.backupPath), std::string::npos) << s.sink.boxes[0].text;
    EXPECT_EQ(s.progress.Values(PM_SET_STATUS), std::vector<long>{MessageId::ResettingRadio});
}
} // namespace
