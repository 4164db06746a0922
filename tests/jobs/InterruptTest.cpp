// Jobs asked to stop (an interrupt) at a chosen point, in virtual time: the
// simulated radio asks for the stop as the chosen request or bootcode block
// reaches it. The request on the line is finished, nothing is sent after it
// but the closing reset (where the job resets), and the job ends as a failure
// ends it, saying first that it was interrupted.
#include "CodeplugRead.h"
#include "CodeplugUpdate.h"
#include "JobFixture.h"
#include "JobRecord.h"
#include "RadioInfo.h"
#include "RegionalId.h"
#include "StopToken.h"
#include "UpgradeJob.h"

#include <algorithm>
#include <functional>

namespace {
using Bytes = std::vector<uint8_t>;
using Ids = std::vector<unsigned>;
constexpr int kRate = 19200;
// All bits set: no request or block index reaches it, so a case with kNever has the simulator ask
// for no stop.
constexpr size_t kNever = static_cast<size_t>(-1);

RadioConfig CodeplugRadio()
{
    RadioConfig config;
    config.eepromSize = 2048;
    config.eepromFill = 0xFF;
    return config;
}

// A radio that powers on with the flash loader running at kRate, for upgrades that start at the
// erase rather than at the bootcode.
RadioConfig LoaderRadio()
{
    RadioConfig config;
    config.mode = PowerOnMode::FlashLoader;
    config.flashBaud = kRate;
    return config;
}

// Three records of firmware, one longer than a write request: four writes.
const std::string kFirmware =
    S1(0x0100, Pattern(16, 1)) + S1(0x0200, Pattern(60, 2)) + S1(0x0400, {0x00, 0x11}) + "S9030000FC\n";
const Bytes kImage = Pattern(300, 9); // ten pieces of 30

// Fixture whose job carries a stop token and a job record, so a case can ask for the stop and read
// the files the job recorded.
class Stopped : public JobFixture {
public:
    Stopped(Program program, const RadioConfig& config) : JobFixture(program, config)
    {
        job.stop = &stop;
        job.record = &record;
    }
    // Asks for the stop when request number exchange (0-based) reaches the radio.
    void StopAtRequest(size_t exchange)
    {
        radio.onRequest = [this, exchange](const SimRadio::Request&) {
            // The request is already in the log when onRequest runs, so exchange 0 stops on the
            // first request: log size 1 equals 0 + 1.
            if (radio.Log().size() == exchange + 1)
                stop.Request();
        };
    }
    void StopAtBlock(size_t block)
    {
        // `at` is the index of the bootcode block being sent; the stop is asked for as block
        // `block` goes out.
        radio.OnBootcodeBlock([this, block](size_t at) {
            if (at == block)
                stop.Request();
        });
    }
    StopToken stop;
    JobRecord record;
};

struct StopCase {
    std::string name;
    Program program;
    RadioConfig config;
    size_t stopAtRequest = kNever; // the request that is on the line when the stop comes
    size_t stopAtBlock = kNever;   // or the bootcode block
    std::function<JobOutcome(Stopped&)> run;
    bool succeeds; // a stop during the last request changes nothing
    Ids boxes;
    size_t requests; // framed requests the radio received, the closing reset included
    bool resetLast;  // the last of them is the reset
    // Extra checks for the case, given the fixture and the case name; empty when there are none.
    std::function<void(const Stopped&, const std::string&)> check = {};
};

JobOutcome WriteCodeplug(Stopped& s)
{
    CodeplugOptions options;
    options.backupFolder = (s.folder / "backups").string();
    // Default options, so the backup before the write and the verify after it both run, which the
    // request numbers below count on.
    return RunCodeplugUpdate(s.job, s.WriteFile("plug.0", srtest::codeplugFile(kImage)), options);
}

JobOutcome Upgrade(Stopped& s, UpgradeStart start)
{
    s.WriteFile("ldr19.mot", LoaderImage(kRate, 40)); // five blocks
    // The start point chooses whether the bootcode is sent first or the loader is taken to be
    // running already.
    return RunUpgrade(s.job, s.WriteFile("fw.0", kFirmware), s.folder.string(), kRate, start);
}

JobOutcome Info(Stopped& s)
{
    RadioInfo info;
    return RunRadioInfo(s.job, info);
}

// The codeplug write with backup and verify into an erased radio: 3
// identity reads and 9 backup reads of 37 bytes (0..11), 10 writes (12..21),
// 9 verify reads (22..30), the reset (31).
constexpr size_t kFirstWrite = 12;
constexpr size_t kFirstVerify = 22;
// Nine verify reads at 22..30 put the closing reset at 31.
constexpr size_t kCodeplugReset = 31;

// The second file in the job record is the backup, and the closing box's text contains its
// recorded name.
void BackupNamed(const Stopped& s, const std::string& name)
{
    ASSERT_EQ(s.record.files.size(), 2u) << name;
    EXPECT_EQ(s.record.files[1].first, "backup") << name;
    EXPECT_NE(s.sink.boxes.back().text.find(s.record.files[1].second), std::string::npos)
        << name << ": the closing box names the backup";
}

std::vector<StopCase> Cases()
{
    // Builds a codeplug-write case that stops at request `at`; its check proves that exactly
    // `writes` pieces of 30 bytes reached the EEPROM and that the rest of the image's range is
    // still 0xFF.
    const auto codeplug = [](std::string name, size_t at, Ids boxes, size_t requests, size_t writes) {
        return StopCase{"codeplug write, " + name,
                        Program::Plugsmith,
                        CodeplugRadio(),
                        at,
                        kNever,
                        WriteCodeplug,
                        false,
                        std::move(boxes),
                        requests,
                        true,
                        [writes](const Stopped& s, const std::string& n) {
                            EXPECT_EQ(s.radio.Writes(), writes) << n << ": nothing is written after the stop";
                            // Ten writes of 30 cover the whole 300-byte image, so the count is
                            // capped at its size; three writes leave bytes 0..89 written and
                            // 90..299 at 0xFF.
                            const size_t written = std::min<size_t>(writes * 30, kImage.size());
                            EXPECT_TRUE(std::equal(kImage.begin(), kImage.begin() + static_cast<long>(written),
                                                   s.radio.Eeprom().begin()))
                                << n;
                            EXPECT_EQ(Bytes(s.radio.Eeprom().begin() + static_cast<long>(written),
                                            s.radio.Eeprom().begin() + static_cast<long>(kImage.size())),
                                      Bytes(kImage.size() - written, 0xFF))
                                << n << ": the rest is as it was";
                        }};
    };
    // Request counts: a stop during request 5 lets it finish, then the reset is request 6, so 7
    // requests; a stop at 14 leaves writes 12, 13 and 14 and a reset at 15, so 16; a stop at 23
    // comes after all 10 writes, so 25. A stop during the closing reset 31 changes nothing and the
    // job succeeds with 32 requests.
    std::vector<StopCase> cases = {
        codeplug("during the backup read", 5, {MessageId::Interrupted, MessageId::StoppedBeforeWrite}, 7, 0),
        codeplug("during the EEPROM write", kFirstWrite + 2,
                 {MessageId::Interrupted, MessageId::CodeplugIncompleteWithBackup}, kFirstWrite + 4, 3),
        codeplug("during the verify", kFirstVerify + 1,
                 {MessageId::Interrupted, MessageId::CodeplugIncompleteWithBackup}, kFirstVerify + 3, 10),
        {"codeplug write, during the closing reset",
         Program::Plugsmith,
         CodeplugRadio(),
         kCodeplugReset,
         kNever,
         WriteCodeplug,
         true,
         {MessageId::ReadyBackupSaved},
         kCodeplugReset + 1,
         true},

        {"upgrade, during the bootcode",
         Program::Kindlemark,
         BootstrapRadio(40),
         kNever,
         1,
         [](Stopped& s) { return Upgrade(s, UpgradeStart::Bootstrap); },
         false,
         {MessageId::Interrupted, MessageId::StoppedInBootcode, MessageId::UpgradeFailed},
         0,
         false,
         [](const Stopped& s, const std::string& n) {
             EXPECT_EQ(s.radio.Bootcode().size(), 16u) << n << ": the block on the line, and no other";
         }},
        // The loader is said to run, but nothing has asked it yet: that it
        // runs is not claimed.
        {"upgrade, before the erase (the loader not yet asked)",
         Program::Kindlemark,
         LoaderRadio(),
         kNever,
         kNever,
         [](Stopped& s) {
             // The stop is asked for before the job starts, so the upgrade ends before its first
             // request to the loader.
             s.stop.Request();
             return Upgrade(s, UpgradeStart::LoaderRunning);
         },
         false,
         {MessageId::Interrupted, MessageId::StoppedBeforeLoaderAnswered, MessageId::UpgradeFailed},
         0,
         false},
        {"upgrade, during an erase that nothing answers",
         Program::Kindlemark,
         [] {
             RadioConfig silent = LoaderRadio();
             // The loader answers nothing from the first request on, so the erase stays on the
             // line until the stop ends it; no reset follows, one request in all.
             silent.faults.push_back({0, FaultKind::Silence});
             return silent;
         }(),
         0,
         kNever,
         [](Stopped& s) { return Upgrade(s, UpgradeStart::LoaderRunning); },
         false,
         {MessageId::Interrupted, MessageId::StoppedBeforeLoaderAnswered, MessageId::UpgradeFailed},
         1,
         false},
        {"upgrade, during the erase",
         Program::Kindlemark,
         LoaderRadio(),
         0,
         kNever,
         [](Stopped& s) { return Upgrade(s, UpgradeStart::LoaderRunning); },
         false,
         {MessageId::Interrupted, MessageId::StoppedAfterErase, MessageId::UpgradeFailed},
         1,
         false,
         [](const Stopped& s, const std::string& n) {
             EXPECT_EQ(s.radio.Erases(), 1u) << n << ": the erase is finished";
             EXPECT_EQ(s.radio.Writes(), 0u) << n;
         }},
        {"upgrade, during the record writes",
         Program::Kindlemark,
         LoaderRadio(),
         2,
         kNever,
         [](Stopped& s) { return Upgrade(s, UpgradeStart::LoaderRunning); },
         false,
         {MessageId::Interrupted, MessageId::StoppedAfterErase, MessageId::UpgradeFailed},
         3,
         false,
         [](const Stopped& s, const std::string& n) { EXPECT_EQ(s.radio.Writes(), 2u) << n; }},
        {"upgrade from the desktop, during the record writes",
         Program::Kindlemark,
         LoaderRadio(),
         2,
         kNever,
         [](Stopped& s) {
             // From the desktop front end the stop after the erase is reported with the box
             // variant, and its text names no command-line option.
             s.job.frontEnd = FrontEnd::Desktop;
             return Upgrade(s, UpgradeStart::LoaderRunning);
         },
         false,
         {MessageId::Interrupted, MessageId::StoppedAfterEraseBox, MessageId::UpgradeFailed},
         3,
         false,
         [](const Stopped& s, const std::string& n) {
             EXPECT_EQ(s.sink.boxes.at(1).text.find("--"), std::string::npos) << n << ": no command-line option";
         }},
        {"upgrade from the desktop, as the last bootcode block goes: the loader answers, no erase",
         Program::Kindlemark,
         BootstrapRadio(40),
         kNever,
         4,
         [](Stopped& s) {
             // A stop as block 4, the last of five, goes out: the loader still answers, but no
             // erase is sent.
             s.job.frontEnd = FrontEnd::Desktop;
             return Upgrade(s, UpgradeStart::Bootstrap);
         },
         false,
         {MessageId::Interrupted, MessageId::StoppedBeforeEraseBox, MessageId::UpgradeFailed},
         0,
         false,
         [](const Stopped& s, const std::string& n) { EXPECT_EQ(s.radio.Erases(), 0u) << n; }},

        {"radio info, during the third item",
         Program::Plugsmith,
         RadioConfig{},
         2,
         kNever,
         Info,
         false,
         {MessageId::Interrupted},
         4,
         true},
        {"regional ID read, during its only request",
         Program::Plugsmith,
         RadioConfig{},
         0,
         kNever,
         [](Stopped& s) {
             // A stop during the only request changes nothing: the read finishes, no box is shown
             // and the reset makes the second request.
             RegionalIdReading reading;
             return RunRegionalIdRead(s.job, reading);
         },
         true,
         {},
         2,
         true},
        {"regional ID read, before it",
         Program::Plugsmith,
         RadioConfig{},
         kNever,
         kNever,
         [](Stopped& s) {
             // Stopped before the read starts, only the closing reset reaches the radio.
             s.stop.Request();
             RegionalIdReading reading;
             return RunRegionalIdRead(s.job, reading);
         },
         false,
         {MessageId::Interrupted},
         1,
         true},
        {"regional ID program, before it",
         Program::Plugsmith,
         RadioConfig{},
         kNever,
         kNever,
         [](Stopped& s) {
             // Stopped before it starts, the program sends only the reset and writes no setting.
             s.stop.Request();
             return RunRegionalIdProgram(s.job, 3);
         },
         false,
         {MessageId::Interrupted, MessageId::RegionalIdNotProgrammed},
         1,
         true,
         [](const Stopped& s, const std::string& n) { EXPECT_EQ(s.radio.SettingWrites(), 0u) << n; }},
        {"codeplug read, during the EEPROM read",
         Program::Plugsmith,
         CodeplugRadio(),
         4,
         kNever,
         [](Stopped& s) { return RunCodeplugRead(s.job, (s.folder / "out.0").string(), 300); },
         false,
         {MessageId::Interrupted, MessageId::CodeplugNotRead},
         6,
         true,
         [](const Stopped& s, const std::string& n) {
             // A read that is stopped leaves no output file behind.
             EXPECT_FALSE(std::filesystem::exists(s.folder / "out.0")) << n;
         }},
    };
    return cases;
}

TEST(Interrupt, EveryJobEndsAsAFailureAfterTheRequestOnTheLine)
{
    // Each case gets a fresh fixture, so no stop or fault carries from one case to the next.
    for (const StopCase& c : Cases()) {
        Stopped s(c.program, c.config);
        if (c.stopAtRequest != kNever)
            s.StopAtRequest(c.stopAtRequest);
        if (c.stopAtBlock != kNever)
            s.StopAtBlock(c.stopAtBlock);
        EXPECT_EQ(c.run(s).status, c.succeeds ? JobStatus::Succeeded : JobStatus::Interrupted) << c.name;
        EXPECT_EQ(s.Boxes(), c.boxes) << c.name;
        EXPECT_EQ(s.radio.Log().size(), c.requests) << c.name;
        for (size_t i = 0; i < s.radio.Log().size(); ++i) {
            // The reset may only be the last request, and only in cases that expect one: no
            // request follows a stop except that reset.
            const bool last = i + 1 == s.radio.Log().size();
            EXPECT_EQ(s.radio.Log()[i].opcode == RadioOp::kReset, last && c.resetLast) << c.name << ": request " << i;
        }
        // Whatever the case, the PC side of the line ends closed and the link detached.
        EXPECT_FALSE(s.line.PcIsOpen()) << c.name;
        EXPECT_TRUE(s.LinkDetached()) << c.name;
        const auto& events = s.progress.events;
        // Only jobs that sent PM_OPEN are held to ending with PM_CLOSE.
        if (std::any_of(events.begin(), events.end(), [](const ProgressEvent& e) { return e.request == PM_OPEN; })) {
            EXPECT_EQ(events.back().request, unsigned(PM_CLOSE)) << c.name;
        }
        if (c.check)
            c.check(s, c.name);
    }
}

TEST(Interrupt, TheBackupIsNamedWhenTheWriteIsStopped)
{
    Stopped s(Program::Plugsmith, CodeplugRadio());
    // The stop lands on the first EEPROM write, after the backup is saved.
    s.StopAtRequest(kFirstWrite);
    EXPECT_EQ(WriteCodeplug(s).status, JobStatus::Interrupted);
    BackupNamed(s, "stopped during the write");
}

TEST(Interrupt, TheNextJobIsNotStopped)
{
    // The link keeps the job's stop request only for that job.
    {
        Stopped s(Program::Plugsmith, RadioConfig{});
        // This job is stopped before it starts; the next fixture's job, with no stop asked for,
        // must run to success with no box.
        s.stop.Request();
        RegionalIdReading reading;
        EXPECT_EQ(RunRegionalIdRead(s.job, reading).status, JobStatus::Interrupted);
    }
    // A new fixture with its own link and no stop token set on its job.
    JobFixture next(Program::Plugsmith, RadioConfig{});
    RegionalIdReading reading;
    EXPECT_EQ(RunRegionalIdRead(next.job, reading).status, JobStatus::Succeeded);
    EXPECT_EQ(next.Boxes(), Ids{});
}

} // namespace
