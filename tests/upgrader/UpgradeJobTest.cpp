// The firmware upgrade against the simulated radio in bootstrap mode.
#include "BootstrapLoader.h"
#include "JobFixture.h"
#include "JobRecord.h"
#include "LineTraceWriter.h"
#include "UpgradeJob.h"
#include "Utf8Path.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>

namespace {
using Ids = std::vector<unsigned>;
constexpr int kRate = 19200;

// The address of every write request the radio received, as it came on the wire.
std::vector<uint32_t> WriteAddresses(const SimRadio& radio)
{
    std::vector<uint32_t> addresses;
    for (const auto& request : radio.Log())
        if (request.opcode == 0x17)
            addresses.push_back(uint32_t(request.payload[0]) << 16 | uint32_t(request.payload[1]) << 8 |
                                request.payload[2]);
    return addresses;
}

// The closing error box's text: UpgradeFailed as it stands, then the detail lines.
// What a box shows: its text, and its detail on the lines below.
std::string Shown(const BoxContent& box) { return box.detail.empty() ? box.text : box.text + "\n" + box.detail; }

std::string ClosingText(const std::vector<std::string>& detail)
{
    std::string text = MessageText(Program::Kindlemark, MessageId::UpgradeFailed);
    for (const std::string& line : detail)
        text += "\n" + line;
    return text;
}

std::string Text(MessageId::Id id, const std::vector<std::string>& arguments = {})
{
    return TextWith(Program::Kindlemark, id, arguments);
}

class Upgrade : public JobFixture {
public:
    explicit Upgrade(size_t bootcodeSize = 13, RadioConfig config = BootstrapRadio(13))
        : JobFixture(Program::Kindlemark, config), bootcode(LoaderImage(kRate, bootcodeSize))
    {
        WriteFile("ldr19.mot", bootcode);
    }
    bool Run(const std::string& firmwareText)
    {
        const std::string firmware = WriteFile("fw.0", firmwareText);
        return RunUpgrade(job, firmware, folder.string(), kRate).Ok();
    }
    std::string bootcode;
};

const std::string kFirmware = S1(0x0100, Pattern(16, 1)) + S1(0x0200, Pattern(60, 2)) + S1(0x0300, {}) +
                              S1(0x0400, {0x00, 0x11}) + "S9030000FC\n";

TEST(UpgradeJob, WritesEveryRecordIntoFlashAndResets)
{
    Upgrade u;
    ASSERT_TRUE(u.Run(kFirmware));
    EXPECT_EQ(u.Boxes(), Ids{MessageId::UpgradeDone});
    EXPECT_EQ(u.sink.boxes.at(0).caption, "Kindlemark");
    EXPECT_EQ(u.radio.Bootcode().size(), 16u) << "13 bytes travel as two 8-byte blocks";
    EXPECT_EQ(std::string(u.radio.Bootcode().begin(), u.radio.Bootcode().begin() + 13), u.bootcode);
    EXPECT_EQ(u.radio.Erases(), 1u);
    EXPECT_EQ(u.radio.FlashRange(0x0100, 16), Pattern(16, 1));
    EXPECT_EQ(u.radio.FlashRange(0x0200, 60), Pattern(60, 2)) << "a 60-byte record goes as 45 + 15";
    EXPECT_EQ(u.radio.FlashRange(0x0400, 2), (std::vector<uint8_t>{0x00, 0x11}))
        << "a record starting with a zero byte is data, not the end";
    EXPECT_EQ(u.radio.Resets(), 1u);
    EXPECT_TRUE(u.LinkDetached());

    EXPECT_EQ(WriteAddresses(u.radio), (std::vector<uint32_t>{0x400100, 0x400200, 0x40022D, 0x400400}))
        << "bit 22 set, the long record split, the empty record skipped";

    EXPECT_EQ(u.progress.events.front(), (ProgressEvent{PM_OPEN, 3, u.progress.events.front().atMs}));
    EXPECT_EQ(u.progress.events.back().request, unsigned(PM_CLOSE));
    const auto ranges = u.progress.Values(PM_SET_RANGE);
    EXPECT_EQ(ranges, (std::vector<long>{1, 2, 4, 4})) << "stage 1, the blocks, the record count twice";
    const auto statuses = u.progress.Values(PM_SET_STATUS);
    EXPECT_EQ(statuses,
              (std::vector<long>{MessageId::ResettingRadio, MessageId::DownloadingBootcode, MessageId::ErasingFlash,
                                 MessageId::DownloadingFirmware, MessageId::ResettingRadio}));
    const auto positions = u.progress.Values(PM_SET_POS);
    EXPECT_EQ(positions, (std::vector<long>{1, 2, 1, 2, 3, 4}));
    // The erase hides the bar and says how long it may take: 5 s to settle, 30 s for the reply.
    const auto& events = u.progress.events;
    const auto erasing = std::find_if(events.begin(), events.end(), [](const ProgressEvent& e) {
        return e.request == PM_SET_STATUS && e.value == MessageId::ErasingFlash;
    });
    ASSERT_GE(std::distance(erasing, events.end()), 3);
    EXPECT_EQ(erasing[1].request, unsigned(PM_HIDE_BAR));
    EXPECT_EQ(erasing[2].request, unsigned(PM_SET_WAIT));
    EXPECT_EQ(erasing[2].value, 35000);
    EXPECT_EQ(u.progress.Values(PM_SET_WAIT), std::vector<long>{35000}) << "the bootcode's break is not awaited";
}

TEST(UpgradeJob, ARunningLoaderIsUpgradedWithoutTheBootcodeStage)
{
    RadioConfig loader;
    loader.mode = PowerOnMode::FlashLoader;
    loader.flashBaud = kRate;
    Upgrade u(13, loader);
    JobRecord record;
    u.job.record = &record;
    const std::string firmware = u.WriteFile("fw.0", kFirmware);
    ASSERT_TRUE(
        RunUpgrade(u.job, firmware, (u.folder / "no-bootcode-here").string(), kRate, UpgradeStart::LoaderRunning).Ok());
    EXPECT_EQ(record.files, (std::vector<std::pair<std::string, std::string>>{{"firmware", firmware}}))
        << "no bootcode file was used";
    EXPECT_EQ(u.Boxes(), Ids{MessageId::UpgradeDone});
    EXPECT_TRUE(u.radio.Bootcode().empty());
    EXPECT_EQ(u.radio.Erases(), 1u);
    EXPECT_EQ(u.radio.FlashRange(0x0200, 60), Pattern(60, 2));
    EXPECT_EQ(u.radio.Resets(), 1u);
    EXPECT_EQ(u.progress.Values(PM_SET_STATUS),
              (std::vector<long>{MessageId::ErasingFlash, MessageId::DownloadingFirmware, MessageId::ResettingRadio}));
    EXPECT_TRUE(u.LinkDetached());
}

TEST(UpgradeJob, FirmwareWithoutDataIsRefusedBeforeTheRadioIsTouched)
{
    // Erasing the flash and reporting success with nothing written would
    // leave the radio without firmware and the technician told all is well.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"an empty file", ""},
        {"only the end record", "S9030000FC\n"},
        {"header and end record", "S00600004844521B\nS9030000FC\n"},
        {"a data record without data", "S0030000FC\n" + S1(0x0100, {}) + "S9030000FC\n"},
    };
    for (const auto& [name, firmware] : cases) {
        Upgrade u;
        EXPECT_FALSE(u.Run(firmware)) << name;
        EXPECT_EQ(u.Boxes(), (Ids{MessageId::FirmwareWithoutData, MessageId::UpgradeFailed})) << name;
        EXPECT_EQ(u.sink.boxes.at(0).text, Text(MessageId::FirmwareWithoutData, {(u.folder / "fw.0").string()}))
            << name;
        EXPECT_EQ(Shown(u.sink.boxes.at(1)), ClosingText({Text(MessageId::StagePreparing)})) << name;
        EXPECT_EQ(u.line.BytesFromPc(), 0u) << name;
        EXPECT_EQ(u.radio.Erases(), 0u) << name;
    }
}

// The firmware file as the upgrade checked it, and what becomes of it while
// the flash is being erased.
struct ChangedFileCase {
    const char* name;
    std::string replacement;
    size_t writes; // write requests sent before the change shows
};

TEST(UpgradeJob, AFileChangedAfterItsCheckFailsTheUpgrade)
{
    const std::string checked = S1(0x0100, Pattern(16, 1)) + S1(0x0200, Pattern(16, 2)) + "S9030000FC\n";
    const std::vector<ChangedFileCase> cases = {
        {"emptied", "", 0},
        {"cut after its first record", S1(0x0100, Pattern(16, 1)), 1},
        {"one data byte changed", S1(0x0100, Pattern(16, 1)) + S1(0x0200, Pattern(16, 3)) + "S9030000FC\n", 2},
        {"a record added", checked.substr(0, checked.size() - 11) + S1(0x0300, Pattern(4, 4)) + "S9030000FC\n", 2},
        {"a record broken", S1(0x0100, Pattern(16, 1)) + "S1130200XX\n", 1},
    };
    for (const auto& c : cases) {
        Upgrade u;
        JobRecord record;
        u.job.record = &record;
        const std::string firmware = u.WriteFile("fw.0", checked);
        const std::string checkedDigest = *Sha256OfFile(firmware);
        u.radio.onRequest = [&](const SimRadio::Request& request) {
            if (request.opcode == 0x15) // during the erase
                u.WriteFile("fw.0", c.replacement);
        };
        EXPECT_FALSE(RunUpgrade(u.job, firmware, u.folder.string(), kRate).Ok()) << c.name;
        EXPECT_EQ(u.Boxes(), (Ids{MessageId::FirmwareChanged, MessageId::UpgradeFailed})) << c.name;
        EXPECT_EQ(u.sink.boxes.at(0).text, Text(MessageId::FirmwareChanged, {firmware})) << c.name;
        EXPECT_EQ(Shown(u.sink.boxes.at(1)), ClosingText({Text(MessageId::LoaderRunsSkipOption)}))
            << c.name << ": the box before says what";
        EXPECT_EQ(u.radio.Writes(), c.writes) << c.name;
        EXPECT_EQ(u.radio.Resets(), 0u) << c.name << ": the radio is not told that all went well";
        EXPECT_EQ(record.DigestOf(firmware) ? *record.DigestOf(firmware) : "", checkedDigest)
            << c.name << ": the log names the file as checked";
    }
}

TEST(UpgradeJob, TheLogNamesTheFirmwareAndLoaderByWhatWasUsed)
{
    Upgrade u;
    JobRecord record;
    u.job.record = &record;
    std::ostringstream traceText;
    LineTraceWriter trace(traceText, 0);
    TracedPorts traced(u.ports, trace);
    std::vector<std::string> used;
    JobContext job{traced, u.link, u.messages, u.progress, "COM1", &record};
    job.fileUsed = [&](const std::string& role, const std::string& path, const std::string& sha256) {
        used.push_back(role + " " + path + " " + sha256);
    };
    const std::string firmware = u.WriteFile("fw.0", kFirmware);
    const std::string bootcode = (u.folder / "ldr19.mot").string();
    ASSERT_TRUE(RunUpgrade(job, firmware, u.folder.string(), kRate).Ok());
    // Replaced once the job is over: the log keeps what was used.
    u.WriteFile("fw.0", "S9030000FC\n");
    u.WriteFile("ldr19.mot", "other");

    const std::string firmwareDigest = Sha256::HexOf(kFirmware.data(), kFirmware.size());
    const std::string bootcodeDigest = Sha256::HexOf(u.bootcode.data(), u.bootcode.size());
    ASSERT_NE(record.DigestOf(firmware), nullptr);
    ASSERT_NE(record.DigestOf(bootcode), nullptr);
    EXPECT_EQ(*record.DigestOf(firmware), firmwareDigest);
    EXPECT_EQ(*record.DigestOf(bootcode), bootcodeDigest);
    EXPECT_EQ(used, (std::vector<std::string>{"firmware " + firmware + " " + firmwareDigest,
                                              "bootcode " + bootcode + " " + bootcodeDigest}));
    trace.Flush();
    EXPECT_NE(traceText.str().find("-- bootcode " + bootcode + ", SHA-256 " + bootcodeDigest + "\n"), std::string::npos)
        << traceText.str();
}

// A folder whose name is not ASCII ("Zo\u00EB", as the command line and the
// dialogs give it: UTF-8) holds the firmware and the loader: both are read
// from it, and the job names them by that folder.
TEST(UpgradeJob, FilesInAFolderWithANonAsciiNameAreFoundAndNamed)
{
    Upgrade u;
    const std::filesystem::path where = u.folder / std::filesystem::path(u8"Zo\u00EB");
    std::filesystem::create_directory(where);
    std::ofstream(where / "fw.0", std::ios::binary) << kFirmware;
    std::ofstream(where / "ldr19.mot", std::ios::binary) << u.bootcode;
    const std::string folder = Utf8FromPath(where);
    std::vector<std::string> used;
    u.job.fileUsed = [&](const std::string& role, const std::string& path, const std::string&) {
        used.push_back(role + " " + path);
    };
    ASSERT_TRUE(RunUpgrade(u.job, Utf8FromPath(where / "fw.0"), folder, kRate).Ok())
        << (u.sink.boxes.empty() ? "" : Shown(u.sink.boxes[0]));
    EXPECT_EQ(u.Boxes(), Ids{MessageId::UpgradeDone});
    EXPECT_EQ(used, (std::vector<std::string>{"firmware " + Utf8FromPath(where / "fw.0"),
                                              "bootcode " + Utf8FromPath(where / "ldr19.mot")}));
    EXPECT_NE(used.at(0).find("Zo\u00EB"), std::string::npos) << used.at(0);
}

struct SampleLoaderCase {
    const char* port;
    bool sent;
    FrontEnd frontEnd = FrontEnd::CommandLine;
    MessageId::Id refusal = MessageId::SampleLoaderRefused;
};

TEST(UpgradeJob, ASampleLoaderGoesOnlyToTheSimulatedRadio)
{
    const std::string sample = std::string("SAMPLE LOADER 19200 BD") + '\0' + LoaderImage(kRate, 11);
    for (const SampleLoaderCase& c :
         {SampleLoaderCase{"COM1", false}, SampleLoaderCase{"sim", true},
          SampleLoaderCase{"COM1", false, FrontEnd::Desktop, MessageId::SampleLoaderRefusedBox}}) {
        Upgrade u(sample.size(), BootstrapRadio(sample.size()));
        u.ports.AddPort("sim", u.line);
        u.job.portName = c.port;
        u.job.frontEnd = c.frontEnd;
        const std::string bootcode = u.WriteFile("ldr19.mot", sample);
        EXPECT_EQ(u.Run(kFirmware), c.sent) << c.port;
        if (c.sent) {
            EXPECT_EQ(u.Boxes(), Ids{MessageId::UpgradeDone}) << c.port;
            EXPECT_EQ(u.radio.Writes(), 4u) << c.port;
            continue;
        }
        EXPECT_EQ(u.Boxes(), (Ids{c.refusal, MessageId::UpgradeFailed})) << c.port;
        EXPECT_EQ(u.sink.boxes.at(0).text, Text(c.refusal, {bootcode})) << c.port;
        // Each program names its own way to give the loader files.
        EXPECT_EQ(u.sink.boxes.at(0).text.find("--bootcode-dir") == std::string::npos, c.frontEnd == FrontEnd::Desktop)
            << u.sink.boxes.at(0).text;
        EXPECT_EQ(Shown(u.sink.boxes.at(1)), ClosingText({Text(MessageId::StagePreparing)})) << c.port;
        EXPECT_EQ(u.line.BytesFromPc(), 0u) << c.port << ": nothing is sent";
        EXPECT_EQ(u.radio.SyncAttempts(), 0u) << c.port;
        EXPECT_FALSE(u.line.PcIsOpen()) << c.port;
    }
}

TEST(UpgradeJob, AddressWithBit22AlreadySetKeepsIt)
{
    Upgrade u;
    ASSERT_TRUE(u.Run("S208400010010203049D\nS9030000FC\n"));
    EXPECT_EQ(WriteAddresses(u.radio), (std::vector<uint32_t>{0x400010})) << "ORed, not added (0x800010)";
    EXPECT_EQ(u.radio.FlashRange(0x000010, 4), (std::vector<uint8_t>{1, 2, 3, 4}));
}

struct AddressCase {
    uint32_t address;
    std::optional<uint32_t> sent; // the request's address; none: the file is refused
};

TEST(UpgradeJob, EveryAddressThat24BitsCarryIsWritten)
{
    const AddressCase cases[] = {
        {0x7FFFFF, 0x7FFFFF}, {0x800000, 0xC00000},      {0xBFFFFF, 0xFFFFFF},
        {0xFFFFFF, 0xFFFFFF}, {0x1000000, std::nullopt},
    };
    for (const AddressCase& c : cases) {
        Upgrade u;
        const bool ok = u.Run(srtest::encode(3, c.address, {0x5A}) + "\nS9030000FC\n");
        EXPECT_EQ(ok, c.sent.has_value()) << std::hex << c.address;
        if (!c.sent) {
            EXPECT_EQ(u.Boxes(), (Ids{MessageId::SRecordError, MessageId::UpgradeFailed})) << std::hex << c.address;
            EXPECT_EQ(u.line.BytesFromPc(), 0u) << std::hex << c.address;
            continue;
        }
        EXPECT_EQ(WriteAddresses(u.radio), std::vector<uint32_t>{*c.sent}) << std::hex << c.address;
        EXPECT_EQ(u.radio.FlashByte(*c.sent), 0x5A) << std::hex << c.address;
    }
}

struct BadFileCase {
    const char* name;
    std::string firmware;
    Ids boxes;
};

TEST(UpgradeJob, BadFirmwareFileNeverReachesTheRadio)
{
    const std::vector<BadFileCase> cases = {
        {"bad checksum in the last record",
         S1(0, Pattern(8, 3)) + "S10500100102E8\nS9030000FC\n",
         {MessageId::SRecordError, MessageId::UpgradeFailed}},
        {"not hexadecimal", "S1050010XX02E7\n", {MessageId::SRecordError, MessageId::UpgradeFailed}},
        {"binary garbage", std::string("\x01\xFF\x00garbage", 10), {MessageId::SRecordError, MessageId::UpgradeFailed}},
    };
    for (const auto& c : cases) {
        Upgrade u;
        EXPECT_FALSE(u.Run(c.firmware)) << c.name;
        EXPECT_EQ(u.Boxes(), c.boxes) << c.name;
        // Below the first box: the file, the line and why.
        ASSERT_FALSE(u.sink.boxes.empty()) << c.name;
        EXPECT_NE(u.sink.boxes[0].detail.find("': line "), std::string::npos) << u.sink.boxes[0].detail;
        EXPECT_EQ(u.line.BytesFromPc(), 0u) << c.name;
        EXPECT_EQ(u.radio.Erases(), 0u) << c.name;
    }
    Upgrade missing;
    EXPECT_FALSE(RunUpgrade(missing.job, (missing.folder / "none.0").string(), missing.folder.string(), kRate).Ok());
    EXPECT_EQ(missing.Boxes(), (Ids{MessageId::OpenFirmwareFailed, MessageId::UpgradeFailed}));
    EXPECT_EQ(missing.line.BytesFromPc(), 0u);
}

TEST(UpgradeJob, BootcodeProblemsStopBeforeAnythingIsSent)
{
    {
        Upgrade u(5001);
        EXPECT_FALSE(u.Run(kFirmware));
        EXPECT_EQ(u.Boxes(), (Ids{MessageId::BootcodeTooLarge, MessageId::UpgradeFailed}));
        EXPECT_EQ(u.line.BytesFromPc(), 0u);
    }
    {
        Upgrade u;
        std::filesystem::remove(u.folder / "ldr19.mot");
        EXPECT_FALSE(u.Run(kFirmware));
        EXPECT_EQ(u.Boxes(), (Ids{MessageId::OpenBootcodeFailed, MessageId::UpgradeFailed}));
        EXPECT_EQ(u.line.BytesFromPc(), 0u);
        EXPECT_FALSE(u.line.PcIsOpen()) << "the port is closed again";
    }
    {
        Upgrade u(5000, BootstrapRadio(5000));
        EXPECT_TRUE(u.Run(kFirmware)) << "a loader of exactly 5000 bytes fits";
    }
}

TEST(UpgradeJob, PortThatDoesNotExistFailsTheFirstStage)
{
    Upgrade u;
    u.job.portName = "COM4";
    EXPECT_FALSE(u.Run(kFirmware));
    EXPECT_EQ(u.Boxes(), (Ids{MessageId::OpenComPortFailed, MessageId::UpgradeFailed}));
    EXPECT_EQ(u.progress.events.back().request, unsigned(PM_CLOSE));
}

struct FaultCase {
    const char* name;
    Fault fault;
    Ids boxes;
    size_t erases;
    size_t resets;
    std::vector<std::string> detail; // the closing error box's lines below its text
};

TEST(UpgradeJob, RadioFaultsEndWithTheGeneralErrorBoxAndWhereItStopped)
{
    const std::string restart = Text(MessageId::StageBootcode, {"19200"});
    const std::string goOn = Text(MessageId::LoaderRunsSkipOption);
    // Framed exchanges in the flash loader: 0 erase, 1.. writes, last reset.
    // kFirmware's records: 0x0100 (16 bytes), 0x0200 (60: two writes), 0x0300 (none), 0x0400 (2).
    const std::vector<FaultCase> cases = {
        {"no P after the download",
         {0, FaultKind::NoP},
         {MessageId::AckTimeout, MessageId::UpgradeFailed},
         0,
         0,
         {restart}},
        {"another byte for P",
         {0, FaultKind::WrongP},
         {MessageId::AckTimeout, MessageId::UpgradeFailed},
         0,
         0,
         {restart}},
        {"no break",
         {0, FaultKind::NoBreak},
         {MessageId::NotInBootstrapMode, MessageId::UpgradeFailed},
         0,
         0,
         {restart}},
        {"endless break",
         {0, FaultKind::EndlessBreak},
         {MessageId::NotInBootstrapMode, MessageId::UpgradeFailed},
         0,
         0,
         {restart}},
        {"wrong sync answers",
         {0, FaultKind::WrongSyncAnswer, 0, 3},
         {MessageId::SyncFailed, MessageId::UpgradeFailed},
         0,
         0,
         {restart}},
        {"one wrong sync answer", {0, FaultKind::WrongSyncAnswer, 0, 1}, {MessageId::UpgradeDone}, 1, 1, {}},
        {"wrong block echo",
         {1, FaultKind::WrongBlockEcho},
         {MessageId::BootcodeVerifyFailed, MessageId::UpgradeFailed},
         0,
         0,
         {restart}},
        {"short block echo",
         {0, FaultKind::ShortBlockEcho},
         {MessageId::BootcodeVerifyFailed, MessageId::UpgradeFailed},
         0,
         0,
         {restart}},
        {"erase refused", {0, FaultKind::Nak}, {MessageId::UpgradeFailed}, 0, 0, {Text(MessageId::StageErasing), goOn}},
        {"write NAKed five times",
         {1, FaultKind::Nak, 1, 5},
         {MessageId::UpgradeFailed},
         1,
         0,
         {Text(MessageId::StageWriting, {"1", "4", "0x000100"}), goOn}},
        {"second piece of the second record refused",
         {3, FaultKind::Nak, 1, 5},
         {MessageId::UpgradeFailed},
         1,
         0,
         {Text(MessageId::StageWriting, {"2", "4", "0x000200"}), goOn}},
        {"write NAKed four times", {1, FaultKind::Nak, 1, 4}, {MessageId::UpgradeDone}, 1, 1, {}},
        {"reset not answered",
         {5, FaultKind::Silence},
         {MessageId::UpgradeFailed},
         1,
         0,
         {Text(MessageId::StageResetting), goOn}},
    };
    for (const auto& c : cases) {
        Upgrade u;
        JobRecord record;
        u.job.record = &record;
        u.radio.AddFault(c.fault);
        EXPECT_EQ(u.Run(kFirmware), c.boxes.back() == MessageId::UpgradeDone) << c.name;
        EXPECT_EQ(u.Boxes(), c.boxes) << c.name;
        EXPECT_EQ(u.radio.Erases(), c.erases) << c.name;
        EXPECT_EQ(u.radio.Resets(), c.resets) << c.name;
        EXPECT_TRUE(u.LinkDetached()) << c.name;
        EXPECT_FALSE(u.line.PcIsOpen()) << c.name;
        if (c.detail.empty())
            continue;
        EXPECT_EQ(Shown(u.sink.boxes.back()), ClosingText(c.detail)) << c.name;
        std::string detail = c.detail.front();
        for (size_t i = 1; i < c.detail.size(); ++i)
            detail += "\n" + c.detail[i];
        EXPECT_EQ(record.detail, detail) << c.name << ": the service log and the JSON outcome carry it";
    }
}

// The loader in ldr19.mot must be one built for 19200 Bd: one for another
// rate announces itself where the program does not listen, one without a
// rate does not run. Either way the radio gets no erase.
TEST(UpgradeJob, ALoaderForAnotherRateFailsAsOnARadio)
{
    const std::string restart = Text(MessageId::StageBootcode, {"19200"});
    const std::pair<const char*, std::string> cases[] = {
        {"a 38400 Bd loader", LoaderImage(38400, 13)},
        {"a 115200 Bd loader", LoaderImage(115200, 13)},
        {"a loader without its rate", std::string(13, '\x5A')},
    };
    for (const auto& [name, image] : cases) {
        Upgrade u;
        u.WriteFile("ldr19.mot", image);
        EXPECT_FALSE(u.Run(kFirmware)) << name;
        EXPECT_EQ(u.Boxes(), (Ids{MessageId::AckTimeout, MessageId::UpgradeFailed})) << name;
        EXPECT_EQ(Shown(u.sink.boxes.back()), ClosingText({restart})) << name;
        EXPECT_EQ(u.radio.Erases(), 0u) << name;
        EXPECT_FALSE(u.line.PcIsOpen()) << name;
    }
}

// A radio in bootstrap mode gives one break, as it is switched on. After a
// look at the port took it (a search, ports --probe, doctor), an upgrade
// that looks for the break finds none and says what to do; one that waits
// for the next break (the search's upgrade) asks the technician to switch
// the radio off and on again and, with the port held open, upgrades it once
// it is.
TEST(UpgradeJob, ARadioWhoseBreakALookTookIsUpgradedOnlyOnceSwitchedOnAgain)
{
    struct Case {
        const char* name;
        UpgradeStart start;
        bool switchedOnWhenAsked; // as the job says it waits for the break
        Ids boxes;
    };
    const std::vector<Case> cases = {
        {"looked for at once",
         UpgradeStart::Bootstrap,
         false,
         {MessageId::NotInBootstrapMode, MessageId::UpgradeFailed}},
        {"waited for, switched on", UpgradeStart::AwaitBreak, true, {MessageId::UpgradeDone}},
        {"waited for, never switched on",
         UpgradeStart::AwaitBreak,
         false,
         {MessageId::NotInBootstrapMode, MessageId::UpgradeFailed}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Upgrade u;
        {
            CSerialPort look(u.ports);
            ASSERT_TRUE(look.Open("COM1", 2400));
            ASSERT_TRUE(SeesBootstrapBreak(look));
        }
        if (c.switchedOnWhenAsked)
            u.progress.onSend = [&](unsigned request, long value) {
                if (request == PM_SET_STATUS && value == MessageId::WaitingForBootstrapBreak)
                    u.radio.PowerOn(PowerOnMode::Bootstrap);
            };
        const std::string firmware = u.WriteFile("fw.0", kFirmware);
        const uint64_t started = u.clock.NowMs();
        EXPECT_EQ(RunUpgrade(u.job, firmware, u.folder.string(), kRate, c.start).Ok(), c.switchedOnWhenAsked);
        EXPECT_EQ(u.Boxes(), c.boxes);
        EXPECT_EQ(u.radio.FlashRange(0x0200, 60) == Pattern(60, 2), c.switchedOnWhenAsked);
        const auto statuses = u.progress.Values(PM_SET_STATUS);
        EXPECT_EQ(std::count(statuses.begin(), statuses.end(), long{MessageId::WaitingForBootstrapBreak}),
                  c.start == UpgradeStart::AwaitBreak ? 1 : 0);
        if (c.boxes.front() == MessageId::NotInBootstrapMode) {
            EXPECT_EQ(u.sink.boxes.front().detail, Text(MessageId::NotInBootstrapModeDetail, {"COM1"}));
            EXPECT_EQ(u.radio.SyncAttempts(), 0u) << "no sync code without a break";
        }
        if (c.start == UpgradeStart::AwaitBreak && !c.switchedOnWhenAsked) {
            EXPECT_GE(u.clock.NowMs() - started, uint64_t{BootTiming::kAwaitBreakMs});
        }
        EXPECT_FALSE(u.line.PcIsOpen());
    }
}

// An upgrade that begins with the erase (--skip-bootcode, or the dialog's
// box) has only the technician's word that a flash loader runs. Its closing
// words say the loader still runs only when one answered; a port that did
// not open, or a line where nothing answers the erase, is said as such, with
// what to check.
struct SkipCase {
    const char* name;
    const char* radio; // the simulated radio's settings
    const char* port;  // where the upgrade goes (the radio is on COM1)
    bool busy;         // another program holds COM1
    FrontEnd frontEnd;
    Ids boxes;
    std::vector<std::string> detail; // the closing error box's lines below its text
};

TEST(UpgradeJob, TheClosingWordsClaimARunningLoaderOnlyWhenOneAnswered)
{
    const auto cli = FrontEnd::CommandLine;
    const auto desktop = FrontEnd::Desktop;
    const Ids failed = {MessageId::UpgradeFailed};
    const Ids notOpened = {MessageId::OpenComPortFailed, MessageId::UpgradeFailed};
    const std::string erasing = Text(MessageId::StageErasing);
    const std::string nothing = Text(MessageId::NothingAnswersSkipOption, {"COM1", "19200"});
    const std::string runs = Text(MessageId::LoaderRunsSkipOption);
    const std::vector<SkipCase> cases = {
        {"port held by another program",
         "mode=loader",
         "COM1",
         true,
         cli,
         notOpened,
         {Text(MessageId::StagePortNotOpened, {"COM1", "19200"})}},
        {"port that does not exist",
         "mode=loader",
         "COM4",
         false,
         cli,
         notOpened,
         {Text(MessageId::StagePortNotOpened, {"COM4", "19200"})}},
        {"radio in normal mode", "mode=normal", "COM1", false, cli, failed, {erasing, nothing}},
        {"radio in bootstrap mode", "mode=bootstrap", "COM1", false, cli, failed, {erasing, nothing}},
        {"flash loader at another rate", "mode=loader;flashbaud=38400", "COM1", false, cli, failed, {erasing, nothing}},
        {"flash loader that never answers",
         "mode=loader;fault=0:silence",
         "COM1",
         false,
         cli,
         failed,
         {erasing, nothing}},
        {"flash loader that refuses the erase", "mode=loader;fault=0:nak", "COM1", false, cli, failed, {erasing, runs}},
        {"flash loader silent after acknowledging the erase",
         "mode=loader;fault=0:silence:2",
         "COM1",
         false,
         cli,
         failed,
         {erasing, runs}},
        {"radio in bootstrap mode, from the desktop",
         "mode=bootstrap",
         "COM1",
         false,
         desktop,
         failed,
         {erasing, Text(MessageId::NothingAnswersSkipBox, {"COM1", "19200"})}},
        {"flash loader that refuses the erase, from the desktop",
         "mode=loader;fault=0:nak",
         "COM1",
         false,
         desktop,
         failed,
         {erasing, Text(MessageId::LoaderRunsSkipBox)}},
    };
    for (const SkipCase& c : cases) {
        RadioConfig config;
        ASSERT_TRUE(ParseRadioConfig(config, c.radio)) << c.name;
        Upgrade u(13, config);
        JobRecord record;
        u.job.record = &record;
        u.job.portName = c.port;
        if (c.busy)
            u.ports.SetBusy("COM1");
        u.job.frontEnd = c.frontEnd;
        const std::string firmware = u.WriteFile("fw.0", kFirmware);
        EXPECT_FALSE(RunUpgrade(u.job, firmware, u.folder.string(), kRate, UpgradeStart::LoaderRunning).Ok()) << c.name;
        EXPECT_EQ(u.Boxes(), c.boxes) << c.name;
        EXPECT_EQ(Shown(u.sink.boxes.back()), ClosingText(c.detail)) << c.name;
        EXPECT_EQ(record.detail, c.detail.size() == 1 ? c.detail[0] : c.detail[0] + "\n" + c.detail[1]) << c.name;
        EXPECT_EQ(u.radio.Writes(), 0u) << c.name;
        EXPECT_TRUE(u.LinkDetached()) << c.name;
        if (c.boxes == notOpened) {
            EXPECT_EQ(u.line.BytesFromPc(), 0u) << c.name;
        }
    }
    EXPECT_NE(Text(MessageId::LoaderRunsSkipBox).find("\"The flash loader already runs (skip the bootcode)\""),
              std::string::npos);
    EXPECT_NE(Text(MessageId::LoaderRunsSkipOption).find("--skip-bootcode"), std::string::npos);
}

TEST(UpgradeJob, BootcodeIsLookedForBesideTheProgramThenWhereItIsInstalled)
{
    namespace fs = std::filesystem;
    const TempFolder scratch("bootcode-");
    const fs::path& root = scratch.root();
    const fs::path program = root / "bin";
    const fs::path installed = root / "share" / "kindlemark" / "bootcode";
    fs::create_directories(program);
    fs::create_directories(installed);
    const auto put = [](const fs::path& file) { std::ofstream(file) << "S9030000FC\n"; };

    EXPECT_EQ(DefaultBootcodeDirectory(program, 38400), program) << "nowhere: the program's folder";
    // The sample loaders, for the simulated radio only.
    const fs::path samples = root / "share" / "kindlemark" / "samples" / "bootcode";
    fs::create_directories(samples);
    put(samples / "ldr38.mot");
    EXPECT_EQ(DefaultBootcodeDirectory(program, 38400), program) << "a real radio never gets a sample";
    EXPECT_EQ(DefaultBootcodeDirectory(program, 38400, true), samples);
    fs::create_directories(program / "samples" / "bootcode");
    put(program / "samples" / "bootcode" / "ldr38.mot");
    EXPECT_EQ(DefaultBootcodeDirectory(program, 38400, true), program / "samples" / "bootcode")
        << "the samples in the program's folder come first (Windows)";

    put(installed / "ldr38.mot");
    EXPECT_EQ(DefaultBootcodeDirectory(program, 38400), installed);
    EXPECT_EQ(DefaultBootcodeDirectory(program, 38400, true), installed) << "a real loader before a sample";
    EXPECT_EQ(DefaultBootcodeDirectory(program, 19200), program) << "only the rate's own file counts";
    put(program / "ldr38.mot");
    EXPECT_EQ(DefaultBootcodeDirectory(program, 38400), program) << "beside the program comes first";
}
} // namespace
