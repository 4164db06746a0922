// The codeplug update's backup before and verify after the write, against the
// simulated radio: a restored backup puts the EEPROM back byte for byte, and a
// radio that stores a byte wrongly is caught with the address.
#include "CodeplugUpdate.h"
#include "EepromSafety.h"
#include "JobFixture.h"
#include "SRecord.h"
#include "TestPlatform.h"
#include "Utf8Path.h"

#include <functional>
#include <random>
#include <regex>
#include <set>
#include <thread>

namespace {
using Bytes = std::vector<uint8_t>;
using Ids = std::vector<unsigned>;

RadioConfig RadioWithContents()
{
    RadioConfig config;
    config.eepromSize = 2048;
    return config;
}

class Update : public JobFixture {
public:
    explicit Update(RadioConfig config = RadioWithContents()) : JobFixture(Program::Plugsmith, config)
    {
        std::mt19937 random(7);
        for (auto& b : radio.Eeprom())
            b = static_cast<uint8_t>(random());
        job.record = &record;
    }
    CodeplugOptions Options(bool hardware, bool application)
    {
        CodeplugOptions options;
        options.writeHardware = hardware;
        options.writeApplication = application;
        options.backupFolder = (folder / "backups").string();
        return options;
    }
    bool Write(const std::string& path, const CodeplugOptions& options)
    {
        record = {};
        sink.boxes.clear();
        return RunCodeplugUpdate(job, path, options).Ok();
    }
    std::string Backup() const
    {
        for (const auto& [role, path] : record.files)
            if (role == "backup")
                return path;
        return {};
    }
    size_t Requests(uint8_t opcode) const
    {
        size_t n = 0;
        for (const auto& request : radio.Log())
            n += request.opcode == opcode;
        return n;
    }
    JobRecord record;
};

TEST(Backup, RestoringTheBackupPutsTheEepromBackByteForByte)
{
    struct Case {
        const char* name;
        bool writeHardware, writeApplication;     // the write
        bool restoreHardware, restoreApplication; // writing its backup
        size_t backupSize;
    };
    const std::vector<Case> cases = {
        {"both areas", true, true, true, true, 700},
        {"hardware only", true, false, true, false, 511},
        {"application only", false, true, false, true, 700},
        {"application only, restored with both areas", false, true, true, true, 700},
        {"hardware only, restored with both areas", true, false, true, true, 511},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Update u;
        const Bytes before = u.radio.Eeprom();
        const Bytes image = Pattern(700, 3);
        ASSERT_TRUE(u.Write(u.WriteFile("plug.0", srtest::codeplugFile(image)),
                            u.Options(c.writeHardware, c.writeApplication)));
        ASSERT_NE(u.radio.Eeprom(), before) << "the write changed the radio";
        const std::string backup = u.Backup();
        ASSERT_FALSE(backup.empty());
        EXPECT_TRUE(std::regex_match(std::filesystem::path(backup).filename().string(),
                                     std::regex(R"(backup-SN00012345-\d{8}-\d{6}\.0)")))
            << backup;
        ASSERT_EQ(u.Boxes(), Ids{MessageId::ReadyBackupSaved});
        EXPECT_EQ(u.sink.boxes[0].text, "Ready!\nThe EEPROM as it was before the write is saved in " + backup);

        // The backup is a codeplug file of the bytes at their addresses from 0.
        Bytes decoded(20000);
        SRecordFile reader(20000);
        ASSERT_TRUE(reader.Open(backup));
        SRecordImage read{decoded.data(), 0};
        ASSERT_TRUE(reader.DecodeAll(read, 20000));
        ASSERT_EQ(read.length, c.backupSize);
        EXPECT_TRUE(std::equal(decoded.begin(), decoded.begin() + static_cast<long>(c.backupSize), before.begin()));

        ASSERT_TRUE(u.Write(backup, u.Options(c.restoreHardware, c.restoreApplication)));
        EXPECT_EQ(u.radio.Eeprom(), before);
    }
}

TEST(Backup, ReadsTheRangeAboutToBeWrittenBeforeTheFirstWrite)
{
    // A radio that pads its identity texts with blanks: the log keeps the texts.
    RadioConfig blanks = RadioWithContents();
    ASSERT_TRUE(ParseRadioConfig(blanks, "pad=blank"));
    ASSERT_EQ(blanks.items[3].back(), ' ');
    Update u(blanks);
    ASSERT_TRUE(u.Write(u.WriteFile("plug.0", srtest::codeplugFile(Pattern(100, 1))), u.Options(true, true)));
    std::vector<uint8_t> opcodes;
    for (const auto& request : u.radio.Log())
        if (opcodes.empty() || opcodes.back() != request.opcode)
            opcodes.push_back(request.opcode);
    EXPECT_EQ(opcodes, (std::vector<uint8_t>{0x23, 0x11, 0x17, 0x11, 0x10}))
        << "identity, backup reads, writes, verify reads, reset";
    EXPECT_EQ(u.progress.Values(PM_SET_STATUS),
              (std::vector<long>{MessageId::CheckingRadioData, MessageId::SavingBackup, MessageId::WritingEeprom,
                                 MessageId::WritingRadioData, MessageId::VerifyingEeprom, MessageId::ResettingRadio}));
    EXPECT_EQ(u.record.radio, (std::vector<std::pair<std::string, std::string>>{{"serial_number", "SN00012345"},
                                                                                {"software_version", "R02.10.04"},
                                                                                {"codeplug_version", "CP-01.07"}}));
}

// One box says what went wrong and that nothing was written; no closing box
// follows to contradict it (the reset still runs).
TEST(Backup, NothingIsWrittenWhenTheBackupFails)
{
    struct Case {
        const char* name;
        std::optional<Fault> fault; // exchanges 0 to 2 read the identity, 3 on the EEPROM
        bool folderIsAFile;
        Ids boxes;
    };
    const std::vector<Case> cases = {
        {"a backup read is refused",
         Fault{5, FaultKind::Nak},
         false,
         {MessageId::NakReceived, MessageId::BackupReadsRefused}},
        {"the radio does not support memory reads",
         Fault{3, FaultKind::NotSupported, 2, 1000},
         false,
         {MessageId::BackupReadsRefused}},
        {"a backup read is not answered",
         Fault{4, FaultKind::Silence},
         false,
         {MessageId::NoResponse, MessageId::BackupUnreadable}},
        {"the serial number read fails",
         Fault{0, FaultKind::OtherOpcode, 2},
         false,
         {MessageId::UnexpectedResponse, MessageId::BackupUnreadable}},
        {"the folder cannot be made", std::nullopt, true, {MessageId::BackupNotSaved}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Update u;
        if (c.fault)
            u.radio.AddFault(*c.fault);
        CodeplugOptions options = u.Options(true, true);
        if (c.folderIsAFile)
            options.backupFolder = u.WriteFile("file", "x");
        const Bytes before = u.radio.Eeprom();
        EXPECT_FALSE(u.Write(u.WriteFile("plug.0", srtest::codeplugFile(Pattern(300, 1))), options));
        EXPECT_EQ(u.Boxes(), c.boxes);
        EXPECT_EQ(u.radio.Writes(), 0u);
        EXPECT_EQ(u.radio.Eeprom(), before);
        EXPECT_EQ(u.radio.Resets(), 1u) << "the radio is reset all the same";
        EXPECT_TRUE(u.Backup().empty());
    }
}

// A radio that will not give its memory can only be written without a
// backup: the box says so and names the way to do it in the program that
// runs the write, never the other program's.
TEST(Backup, RadioThatRefusesReadsNamesTheWayOut)
{
    struct Case {
        FrontEnd frontEnd;
        MessageId::Id box;
        const char* way;      // the way out the box names
        const char* otherWay; // what it must not name
    };
    const Case cases[] = {
        {FrontEnd::CommandLine, MessageId::BackupReadsRefused, "plugsmith-cli write --no-backup", "Codeplug Update"},
        {FrontEnd::Desktop, MessageId::BackupReadsRefusedBox,
         "clear \"Save a backup of the EEPROM before writing\" in the Codeplug Update window", "--"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        Update u;
        u.job.frontEnd = c.frontEnd;
        // The first backup read, and the reset after it (which has no second reply).
        u.radio.AddFault({3, FaultKind::NotSupported, 2, 2});
        CodeplugOptions options = u.Options(true, true);
        const std::string file = u.WriteFile("plug.0", srtest::codeplugFile(Pattern(300, 1)));
        EXPECT_FALSE(u.Write(file, options));
        ASSERT_EQ(u.Boxes(), Ids{c.box});
        const std::string& text = u.sink.boxes[0].text;
        for (const char* wanted : {"does not allow its EEPROM to be read", "Nothing was written.", c.way})
            EXPECT_NE(text.find(wanted), std::string::npos) << wanted << " in " << text;
        EXPECT_EQ(text.find(c.otherWay), std::string::npos) << text;

        options.backup = false;
        options.verify = false; // the read-back would be refused as well
        EXPECT_TRUE(u.Write(file, options)) << "the way out works";
        EXPECT_EQ(u.Boxes(), Ids{MessageId::Ready});
        EXPECT_EQ(u.Requests(0x11), 1u) << "the refused read only";
    }
}

// Why the backup could not be saved is the box's second line: a file in the
// way, a full disk (the backup's partial file points at the platform's full
// device, where it has one).
TEST(Backup, BoxSaysWhyTheBackupCouldNotBeSaved)
{
    struct Case {
        const char* name;
        // Makes the backup folder: its path and the reason line expected (or a part of it).
        std::function<std::pair<std::string, std::string>(Update&)> prepare;
    };
    std::vector<Case> cases = {
        {"a file in the way",
         [](Update& u) {
             const std::string file = u.WriteFile("file", "x");
             return std::make_pair(file, file + " is a file, not a folder");
         }},
    };
    if (const auto full = testplatform::FullDevice()) {
        cases.push_back(
            {"the disk is full", [full](Update& u) {
                 const auto folder = u.folder / "backups";
                 std::filesystem::create_directories(folder);
                 // The backup's name holds the second it is saved in: cover a few.
                 const std::time_t now = std::time(nullptr);
                 for (std::time_t t = now; t < now + 10; ++t)
                     std::filesystem::create_symlink(*full, folder / (BackupFileName("SN00012345", t) + ".partial"));
                 return std::make_pair(folder.string(), std::make_error_code(std::errc::no_space_on_device).message());
             }});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Update u;
        const auto [folder, reason] = c.prepare(u);
        CodeplugOptions options = u.Options(true, true);
        options.backupFolder = folder;
        EXPECT_FALSE(u.Write(u.WriteFile("plug.0", srtest::codeplugFile(Pattern(300, 1))), options));
        ASSERT_EQ(u.Boxes(), Ids{MessageId::BackupNotSaved});
        EXPECT_EQ(u.sink.boxes[0].text,
                  "The backup of the EEPROM could not be saved in " + folder + ". Nothing was written.");
        const std::string& detail = u.sink.boxes[0].detail;
        ASSERT_EQ(detail.substr(0, 8), "Reason: ");
        EXPECT_NE(detail.find(reason), std::string::npos) << detail;
        EXPECT_EQ(detail.find('\n'), std::string::npos) << "one line of reason";
        EXPECT_EQ(u.radio.Writes(), 0u);
        if (std::filesystem::is_directory(folder)) {
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                EXPECT_NE(entry.path().extension(), ".0") << "no half backup is left: " << entry.path();
        }
    }
}

// However a run fails once the backup is saved, its closing box names the
// backup and how to put it back: a half-written radio is when it is needed.
TEST(Backup, EveryFailureAfterTheBackupNamesIt)
{
    struct Case {
        const char* name;
        Fault fault; // exchanges: 3 identity items, 9 backup reads of 300 bytes, then the writes
        Ids boxes;
    };
    const std::vector<Case> cases = {
        // Silent since: the closing box says the codeplug may be partly
        // written, and claims no unsupported radio.
        {"the cable is pulled while writing",
         {15, FaultKind::Unplug},
         {MessageId::ConnectionLost, MessageId::NoAnswerPartlyWritten}},
        {"the radio stops answering while writing",
         {15, FaultKind::Silence, 0, 1000},
         {MessageId::NoResponse, MessageId::NoResponse, MessageId::NoAnswerPartlyWritten}},
        {"one write is not answered",
         {15, FaultKind::Silence},
         {MessageId::NoResponse, MessageId::CodeplugIncompleteWithBackup}},
        {"a write is refused", {15, FaultKind::Nak}, {MessageId::NakReceived, MessageId::CodeplugIncompleteWithBackup}},
        {"the verify finds a wrong byte",
         {15, FaultKind::CorruptWrite},
         {MessageId::VerifyFailedAt, MessageId::CodeplugIncompleteWithBackup}},
        {"the reset is not answered",
         {3 + 9 + 10 + 9, FaultKind::Silence},
         {MessageId::NoResponse, MessageId::NoResetWithBackup}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Update u;
        u.radio.AddFault(c.fault);
        EXPECT_FALSE(u.Write(u.WriteFile("plug.0", srtest::codeplugFile(Pattern(300, 1))), u.Options(true, true)));
        ASSERT_EQ(u.Boxes(), c.boxes);
        const std::string backup = u.Backup();
        ASSERT_FALSE(backup.empty());
        ASSERT_TRUE(std::filesystem::exists(backup));
        const std::string& closing = u.sink.boxes.back().text;
        EXPECT_NE(closing.find("The EEPROM as it was before the write is saved in " + backup + ": writ"),
                  std::string::npos)
            << closing;
    }
}

TEST(Backup, RadioWithoutSerialNumberIsUnknown)
{
    RadioConfig config = RadioWithContents();
    config.unsupportedItems = {1, 3, 4};
    Update u(config);
    ASSERT_TRUE(u.Write(u.WriteFile("plug.0", srtest::codeplugFile(Pattern(60, 1))), u.Options(true, true)));
    EXPECT_EQ(u.Boxes(), Ids{MessageId::ReadyBackupSaved}) << "no box for the items it lacks";
    EXPECT_EQ(std::filesystem::path(u.Backup()).filename().string().substr(0, 15), "backup-unknown-");
    EXPECT_TRUE(u.record.radio.empty());
}

// A folder that cannot be made says why, in the system's words.
TEST(Backup, AFolderThatCannotBeMadeSaysTheRealReason)
{
    Update u;
    std::filesystem::create_directories(u.folder);
    std::ofstream(u.folder / "file") << "x";
    const Bytes bytes = Pattern(40, 1);
    std::filesystem::path path;
    std::string error;
    EXPECT_FALSE(
        SaveBackup(u.folder / "file" / "backups", {"SN1", "", ""}, 0, bytes.data(), bytes.size(), path, &error));
    EXPECT_EQ(error.find("cannot make the folder "), 0u) << error;
    EXPECT_EQ(error.find("Success"), std::string::npos) << error;
    EXPECT_NE(error.find(std::make_error_code(std::errc::not_a_directory).message()), std::string::npos) << error;
}

TEST(Backup, TwoBackupsInOneSecondKeepBothFiles)
{
    const std::time_t when = 1714566896;
    Update u;
    const Bytes first = Pattern(40, 1), second = Pattern(40, 2);
    std::filesystem::path a, b;
    ASSERT_TRUE(SaveBackup(u.folder, {"SN/1 2", "", ""}, when, first.data(), first.size(), a));
    ASSERT_TRUE(SaveBackup(u.folder, {"SN/1 2", "", ""}, when, second.data(), second.size(), b));
    EXPECT_EQ(a.filename().string(), BackupFileName("SN/1 2", when));
    EXPECT_EQ(a.filename().string().substr(0, 15), "backup-SN_1_2-2");
    EXPECT_EQ(b.filename().string(), a.stem().string() + "-2.0");
}

// The codeplug and the backup folder under a folder whose name is not ASCII
// ("Zo\u00EB", as the command line and the dialogs give it: UTF-8): the file
// is read and the backup saved there, named by that folder.
TEST(Backup, FolderWithANonAsciiNameKeepsTheBackup)
{
    Update u;
    const std::filesystem::path where = u.folder / std::filesystem::path(u8"Zo\u00EB");
    std::filesystem::create_directory(where);
    std::ofstream(where / "plug.0", std::ios::binary) << srtest::codeplugFile(Pattern(300, 1));
    CodeplugOptions options = u.Options(true, true);
    options.backupFolder = Utf8FromPath(where / "backups");
    ASSERT_TRUE(u.Write(Utf8FromPath(where / "plug.0"), options))
        << (u.sink.boxes.empty() ? "" : u.sink.boxes[0].text + " " + u.sink.boxes[0].detail);
    std::vector<std::filesystem::path> saved;
    for (const auto& entry : std::filesystem::directory_iterator(where / "backups"))
        saved.push_back(entry.path());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(u.Backup(), Utf8FromPath(saved[0]));
    EXPECT_NE(u.Backup().find("Zo\u00EB"), std::string::npos) << u.Backup();
}

TEST(Backup, JobsOnSeveralRadiosAtOnceEachKeepTheirOwnFile)
{
    // Radios of one serial number, backed up into one folder in one second
    // by jobs running side by side.
    const std::time_t when = 1714566896;
    Update u;
    constexpr size_t kJobs = 8;
    std::vector<std::filesystem::path> paths(kJobs);
    std::vector<char> saved(kJobs); // not vector<bool>: its elements share words
    std::vector<std::thread> jobs;
    for (size_t i = 0; i < kJobs; ++i)
        jobs.emplace_back([&, i] {
            const Bytes bytes = Pattern(40, static_cast<uint8_t>(i));
            saved[i] = SaveBackup(u.folder, {"SN1", "", ""}, when, bytes.data(), bytes.size(), paths[i]);
        });
    for (auto& job : jobs)
        job.join();
    std::set<std::filesystem::path> distinct(paths.begin(), paths.end());
    EXPECT_EQ(distinct.size(), kJobs);
    for (size_t i = 0; i < kJobs; ++i) {
        ASSERT_TRUE(saved[i]) << i;
        const DecodedCodeplug backup = DecodeCodeplugFile(paths[i]);
        ASSERT_TRUE(backup.ok) << paths[i];
        EXPECT_EQ(Bytes(backup.image.begin(), backup.image.begin() + 40), Pattern(40, static_cast<uint8_t>(i)))
            << paths[i];
    }
}

TEST(Backup, OffMeansNoReadsAndNoFile)
{
    Update u;
    CodeplugOptions options = u.Options(true, true);
    options.backup = false;
    options.verify = false;
    ASSERT_TRUE(u.Write(u.WriteFile("plug.0", srtest::codeplugFile(Pattern(300, 1))), options));
    EXPECT_EQ(u.Boxes(), Ids{MessageId::Ready});
    EXPECT_EQ(u.Requests(0x11), 0u);
    EXPECT_EQ(u.Requests(0x23), 0u);
    EXPECT_FALSE(std::filesystem::exists(options.backupFolder));
}

TEST(Verify, CorruptedByteIsCaughtWithItsAddress)
{
    struct Case {
        const char* name;
        bool backup, hardware, application, keepHardwareData;
        size_t corruptExchange; // the write request the radio stores wrongly
        const char* address;
    };
    // Exchanges: with the backup, 3 identity reads and 19 reads of 700 bytes
    // come first; keeping the hardware data reads 4 pieces before the writes,
    // and the 24 pieces of the image carry them.
    const std::vector<Case> cases = {
        {"a piece of the image", false, true, true, false, 5, "0x0096"},
        {"after the backup", true, true, true, false, 3 + 19, "0x0000"},
        {"the application area", false, false, true, false, 2, "0x023C"},
        {"the hardware area", false, true, false, false, 16, "0x01E0"},
        {"a piece with the kept hardware data", false, true, true, true, 4 + 1, "0x001E"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Update u;
        u.radio.AddFault({c.corruptExchange, FaultKind::CorruptWrite});
        CodeplugOptions options = u.Options(c.hardware, c.application);
        options.backup = c.backup;
        options.keepHardwareData = c.keepHardwareData;
        EXPECT_FALSE(u.Write(u.WriteFile("plug.0", srtest::codeplugFile(Pattern(700, 1))), options));
        const unsigned closing = c.backup ? MessageId::CodeplugIncompleteWithBackup : MessageId::CodeplugIncomplete;
        ASSERT_EQ(u.Boxes(), (Ids{MessageId::VerifyFailedAt, closing}));
        EXPECT_EQ(u.sink.boxes[0].text, std::string("Verify failed at EEPROM address ") + c.address + ".");
        if (c.backup) {
            EXPECT_NE(u.sink.boxes[1].text.find("saved in " + u.Backup() + ": write that file"), std::string::npos)
                << "the way back is named";
        }
        EXPECT_EQ(u.radio.Resets(), 1u);
        EXPECT_EQ(u.radio.Log().back().opcode, 0x10) << "the reset still runs";
    }
}

TEST(Verify, ReadsBackEveryWrittenByteAndNothingElse)
{
    struct Case {
        const char* name;
        bool hardware, application;
        size_t readBytes;
    };
    const std::vector<Case> cases = {
        {"both", true, true, 700}, {"hardware", true, false, 511}, {"application", false, true, 188}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Update u;
        CodeplugOptions options = u.Options(c.hardware, c.application);
        options.backup = false;
        ASSERT_TRUE(u.Write(u.WriteFile("plug.0", srtest::codeplugFile(Pattern(700, 1))), options));
        size_t read = 0, reads = 0;
        for (const auto& request : u.radio.Log())
            if (request.opcode == 0x11) {
                EXPECT_LE(request.payload[0], 37) << "pieces of at most 37 bytes";
                read += request.payload[0];
                ++reads;
            }
        EXPECT_EQ(read, c.readBytes);
        EXPECT_EQ(reads, (c.readBytes + 36) / 37) << "37 bytes a read, the most one carries";
    }
}

// The kept identity settings are written after the read-back, which compares
// the image (with the kept hardware data in it) and nothing the settings
// change; then the radio is reset.
TEST(Verify, KeptIdentityIsWrittenAfterTheReadBackAndBeforeTheReset)
{
    Update u;
    CodeplugOptions options = u.Options(true, true);
    options.keepHardwareData = options.keepRegionalId = options.keepSerialNumber = options.keepEsn = true;
    ASSERT_TRUE(u.Write(u.WriteFile("plug.0", srtest::codeplugFile(Pattern(700, 1))), options));
    EXPECT_EQ(u.Boxes(), Ids{MessageId::ReadyBackupSaved});
    std::vector<uint8_t> opcodes;
    for (const auto& request : u.radio.Log())
        if (opcodes.empty() || opcodes.back() != request.opcode)
            opcodes.push_back(request.opcode);
    EXPECT_EQ(opcodes, (std::vector<uint8_t>{0x11, 0x23, 0x11, 0x17, 0x11, 0x18, 0x10}))
        << "kept hardware data, kept identity and backup identity, backup reads, writes, read-back, "
           "identity settings, reset";
    EXPECT_EQ(u.Requests(0x18), 3u) << "Regional ID, serial number, ESN";
    EXPECT_EQ(u.progress.Values(PM_SET_STATUS),
              (std::vector<long>{MessageId::CheckingRadioData, MessageId::SavingBackup, MessageId::WritingEeprom,
                                 MessageId::WritingRadioData, MessageId::VerifyingEeprom, MessageId::WritingRadioData,
                                 MessageId::ResettingRadio}));
}

TEST(Verify, FailedReadBackFailsTheRun)
{
    Update u;
    CodeplugOptions options = u.Options(true, true);
    options.backup = false;
    u.radio.AddFault({3, FaultKind::Nak}); // 2 writes of 30 bytes, then the second read-back
    EXPECT_FALSE(u.Write(u.WriteFile("plug.0", srtest::codeplugFile(Pattern(60, 1))), options));
    EXPECT_EQ(u.Boxes(), (Ids{MessageId::NakReceived, MessageId::CodeplugIncomplete}));
}
} // namespace
