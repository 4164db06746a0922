// The command-line programs as a user runs them: plugsmith-cli against
// radiosim on a pseudo-terminal (through the POSIX driver), kindlemark-cli
// against the built-in simulated radio ("--port sim": bootstrap mode needs a
// break, which a pseudo-terminal cannot carry). What a codeplug write left
// in the radio is read from the EEPROM radiosim dumps when it stops.
#include "Messages.h"
#include "Process.h"
#include "RadioConfig.h"
#include "RadioVersion.h"
#include "SRecordTestSupport.h"
#include "ServiceLog.h"
#include "Sha256.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Bytes = std::vector<uint8_t>;
using proc::ProgramRun;
using proc::RadioSim;
using proc::RunProgram;

constexpr int kRunLimitMs = 60000;
const RadioConfig kDefaults;

// The programs keep codeplug backups and a service log in the user's data
// folder; the programs run here get a folder of their own.
const TempFolder dataHome;
const bool dataHomeSet = setenv("XDG_DATA_HOME", dataHome.path("").c_str(), 1) == 0;

ProgramRun Plugsmith(const std::string& port, std::vector<std::string> args)
{
    args.insert(args.begin(), {PLUGSMITH_CLI_PATH, "--port", port});
    return RunProgram(args, kRunLimitMs);
}

std::string Describe(const ProgramRun& run)
{
    return "status " + std::to_string(run.status) + (run.timedOut ? " (timed out)" : "") + "\nstdout:\n" + run.out +
           "stderr:\n" + run.err;
}

// ---- plugsmith-cli write ----

// 700 bytes: both areas, quick to write. No byte equals the EEPROM's fill, so
// a byte written where it should not be is always seen.
constexpr size_t kImageSize = 700;

Bytes CodeplugImage()
{
    Bytes image(kImageSize);
    for (size_t k = 0; k < image.size(); ++k)
        image[k] = static_cast<uint8_t>((k * 7 + 1) % 0xFF);
    return image;
}

// What the program sent, from its line trace: the opcode of every frame it
// sent and, for the identity settings (0x18), the setting's selector.
struct SentFrames {
    std::vector<std::string> opcodes; // "0x11", ...
    Bytes settings;
    size_t Count(const std::string& opcode) const
    {
        return static_cast<size_t>(std::count(opcodes.begin(), opcodes.end(), opcode));
    }
};

SentFrames ReadTrace(const std::filesystem::path& trace)
{
    SentFrames sent;
    std::ifstream in(trace);
    std::string line, lastTx;
    bool afterTx = false;
    while (std::getline(in, line)) {
        const std::string frame = "  frame: opcode ";
        if (line.rfind(frame, 0) == 0) {
            if (afterTx) {
                const std::string opcode = line.substr(frame.size(), 4);
                sent.opcodes.push_back(opcode);
                // "+000010.316 TX F3 18 04 01 EF": the selector follows the opcode.
                if (opcode == "0x18" && lastTx.size() >= 26)
                    sent.settings.push_back(static_cast<uint8_t>(std::stoi(lastTx.substr(21, 2), nullptr, 16)));
            }
            afterTx = false;
            continue;
        }
        afterTx = line.find(" TX ") != std::string::npos;
        if (afterTx)
            lastTx = line;
    }
    return sent;
}

struct WriteCase {
    const char* name;
    std::vector<std::string> flags;
    size_t from; // the image's bytes from..to-1 land at the same addresses
    size_t to;
    size_t reads;        // EEPROM reads (0x11): the kept hardware data, the backup, the read-back
    Bytes settings;      // the identity settings written (0x18), by selector
    size_t keptFrom = 0; // the radio's own bytes keptFrom..keptTo-1 stay
    size_t keptTo = 0;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class PlugsmithWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(PlugsmithWrite, LeavesTheChosenAreasInTheEeprom)
{
    const WriteCase& c = GetParam();
    TempFolder dir;
    const Bytes image = CodeplugImage();
    const auto file = dir.write("codeplug.0", srtest::codeplugFile(image));

    RadioSim radio;
    ASSERT_FALSE(radio.Path().empty()) << "radiosim did not start";
    const auto trace = dir.path("trace.txt");
    std::vector<std::string> args = {"--trace", trace.string(), "write", file.string()};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    const ProgramRun run = Plugsmith(radio.Path(), args);
    ASSERT_EQ(run.status, 0) << Describe(run);
    ASSERT_TRUE(dataHomeSet);
    const std::string saved = "Ready!\nThe EEPROM as it was before the write is saved in " +
                              (dataHome.path("plugsmith") / "backups").string() + "/backup-SN00012345-";
    EXPECT_EQ(run.out.substr(0, saved.size()), saved) << "closing message with the backup's path";

    const SentFrames sent = ReadTrace(trace);
    EXPECT_EQ(sent.Count("0x11"), c.reads);
    EXPECT_EQ(sent.settings, c.settings);

    Bytes expected(kDefaults.eepromSize, kDefaults.eepromFill);
    std::copy(image.begin() + c.from, image.begin() + c.to, expected.begin() + c.from);
    std::fill(expected.begin() + c.keptFrom, expected.begin() + c.keptTo, kDefaults.eepromFill);
    const Bytes eeprom = radio.StopAndDump();
    ASSERT_EQ(eeprom.size(), expected.size()) << "no EEPROM dump";
    for (size_t address = 0; address < eeprom.size(); ++address)
        ASSERT_EQ(eeprom[address], expected[address]) << "first wrong byte at EEPROM address " << address;
}

INSTANTIATE_TEST_SUITE_P(
    Areas, PlugsmithWrite,
    // Reads of 37 bytes: the backup reads from 0 to the image's end (the
    // hardware area alone: to 510), the read-back what was written (every
    // piece: an erased radio holds none of them); the kept hardware data in
    // the four pieces of the radio's own data.
    ::testing::Values(
        WriteCase{"BothAreasTheWholeImageFromZero", {}, 0, kImageSize, 19 + 19, {}},
        WriteCase{"HardwareOnlyUpTo510", {"--no-application"}, 0, 511, 14 + 14, {}},
        WriteCase{"ApplicationOnlyFrom512", {"--no-hardware"}, 512, kImageSize, 19 + 6, {}},
        WriteCase{"NoVerifyReadsOnlyTheBackup", {"--no-verify"}, 0, kImageSize, 19, {}},
        WriteCase{"KeepHardwareDataLeaves21To116", {"--keep-hardware-data"}, 0, kImageSize, 4 + 19 + 19, {}, 21, 117},
        // Selectors: 4 the Regional ID, 0 the serial number, 1 the ESN.
        WriteCase{"KeepRegionalIdAndEsn", {"--keep-regional-id", "--keep-esn"}, 0, kImageSize, 19 + 19, {4, 1}},
        WriteCase{"KeepSerialNumber", {"--keep-serial-number"}, 0, kImageSize, 19 + 19, {0}}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

// ---- plugsmith-cli info and region ----

TEST(PlugsmithInfo, PrintsTheTenRowsOfTheRadio)
{
    RadioSim radio("model=hex:12 AB; serial=SN00000042; software=R03.00.01; codeplug=CP-02.00;"
                   "date=2025-01-31; cpn=CPN-1000-B; fpn=FWP-2000-D; esn=hex:0C 32 00 10 07;"
                   "region=4; ic=hex:02 B4 07");
    ASSERT_FALSE(radio.Path().empty()) << "radiosim did not start";
    const ProgramRun run = Plugsmith(radio.Path(), {"info"});
    ASSERT_EQ(run.status, 0) << Describe(run);
    EXPECT_EQ(run.out, "Model Number: ID = $12 $AB\n"
                       "Serial Number: SN00000042\n"
                       "Software Version: R03.00.01\n"
                       "Codeplug Version: CP-02.00\n"
                       "Last Programmed: 2025-01-31\n"
                       "Codeplug Part No: CPN-1000-B\n"
                       "Firmware Part No: FWP-2000-D\n"
                       "ESN: 012/03/131088\n"
                       "Regional Identifier: Asia\n"
                       "Radio IC Versions: $02 $B4 $07 \n");
    EXPECT_EQ(run.err, "Port: " + radio.Path() + " (--port)\n");
}

// A radio's answers hold any bytes: on the terminal they are escaped, in JSON
// quoted; every JSON line has its schema and the items have fixed keys.
TEST(PlugsmithInfo, ControlBytesFromTheRadioAreEscapedJsonHasStableKeys)
{
    const std::string radio = "serial=hex:53 4E 1B 5D 30 3B 78 07 1B 5B 32 4A; software=hex:52 30 31 0D 0A 46 61 6B 65";
    ProgramRun run = RunProgram({PLUGSMITH_CLI_PATH, "info", "--port", "sim", "--sim", radio}, kRunLimitMs);
    ASSERT_EQ(run.status, 0) << Describe(run);
    EXPECT_NE(run.out.find("Serial Number: SN\\x1B]0;x\\x07\\x1B[2J\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Software Version: R01\\r\\nFake\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find('\x1B'), std::string::npos);
    EXPECT_EQ(run.out.find('\r'), std::string::npos);

    run = RunProgram({PLUGSMITH_CLI_PATH, "--json", "info", "--port", "sim", "--sim", radio}, kRunLimitMs);
    ASSERT_EQ(run.status, 0) << Describe(run);
    EXPECT_EQ(run.err, "");
    size_t lines = 0;
    for (size_t at = 0; at < run.out.size(); at = run.out.find('\n', at) + 1, ++lines)
        EXPECT_EQ(run.out.compare(at, 11, "{\"schema\":1"), 0) << run.out.substr(at);
    EXPECT_EQ(lines, 2u) << run.out;
    for (const char* item :
         {"\"items\":{\"model_number\":\"SIM-R4\",\"serial_number\":\"SN\\u001b]0;x\\u0007",
          "\"esn\":\"138/05/074565\"", "\"regional_id\":\"North America\"", "\"radio_ic_versions\":\"$01 $A3 \"",
          "\"codeplug_part_number\":", "\"firmware_part_number\":", "\"last_programmed\":",
          "\"software_version\":\"R01\\r\\nFake\"", "\"port\":\"sim\",\"port_source\":\"option\",\"simulated\":true"})
        EXPECT_NE(run.out.find(item), std::string::npos) << item << "\n" << run.out;
}

// A radio pads its fixed-length identity items with NUL bytes: the text
// and the JSON show each text item up to its first NUL, not the padding.
TEST(PlugsmithInfo, PaddedItemsShowTheirTextUpToTheFirstNul)
{
    const std::string radio = "serial=hex:53 4E 31 32 33 00 00 00 00 00; software=hex:52 30 32 00 00 00;"
                              "model=hex:53 49 4D 00 00 00 00 00";
    ProgramRun run = RunProgram({PLUGSMITH_CLI_PATH, "info", "--port", "sim", "--sim", radio}, kRunLimitMs);
    ASSERT_EQ(run.status, 0) << Describe(run);
    for (const char* line : {"Model Number: SIM\n", "Serial Number: SN123\n", "Software Version: R02\n"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out;
    EXPECT_EQ(run.out.find("\\x00"), std::string::npos) << run.out;

    run = RunProgram({PLUGSMITH_CLI_PATH, "--json", "info", "--port", "sim", "--sim", radio}, kRunLimitMs);
    ASSERT_EQ(run.status, 0) << Describe(run);
    EXPECT_NE(
        run.out.find("\"items\":{\"model_number\":\"SIM\",\"serial_number\":\"SN123\",\"software_version\":\"R02\","),
        std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("\\u0000"), std::string::npos) << run.out;
}

// The port comes from the settings when --port is not given, and the run
// says so; the built-in simulated radio is named as such.
TEST(PlugsmithInfo, NamesThePortFromTheSettingsAndSaysWhenItIsTheSimulatedRadio)
{
    TempFolder config;
    std::filesystem::create_directories(config.path("plugsmith"));
    const auto settings = config.write("plugsmith/settings.ini", "[Options]\nDevice=sim\n");
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    const std::string before = saved ? saved : "";
    setenv("XDG_CONFIG_HOME", config.root().c_str(), 1);
    const ProgramRun run = RunProgram({PLUGSMITH_CLI_PATH, "info"}, kRunLimitMs);
    if (saved)
        setenv("XDG_CONFIG_HOME", before.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    ASSERT_EQ(run.status, 0) << Describe(run);
    EXPECT_EQ(run.err, "Port: sim, the built-in simulated radio (Device=sim in " + settings.string() + ")\n");

    std::ifstream log(dataHome.path("plugsmith") / ServiceLogFileName(ComputerName()));
    std::string line, last;
    while (std::getline(log, line))
        last = line;
    EXPECT_NE(last.find("\"port\":\"sim\",\"port_source\":\"setting\",\"simulated\":true"), std::string::npos) << last;
}

TEST(PlugsmithRegion, ShowsTheRegionAndProgramsANewOne)
{
    RadioSim radio("region=2");
    ASSERT_FALSE(radio.Path().empty()) << "radiosim did not start";
    ProgramRun run = Plugsmith(radio.Path(), {"region"});
    ASSERT_EQ(run.status, 0) << Describe(run);
    EXPECT_EQ(run.out, "Regional ID: Latin America (2)\n");

    run = Plugsmith(radio.Path(), {"region", "set", "3"});
    ASSERT_EQ(run.status, 0) << Describe(run);
    EXPECT_EQ(run.out, "The Regional ID was successfully programmed.\n");

    run = Plugsmith(radio.Path(), {"region"});
    ASSERT_EQ(run.status, 0) << Describe(run);
    EXPECT_EQ(run.out, "Regional ID: EMEA (3)\n");
}

// ---- exit statuses ----

// Codeplug files the rows below write: a backup of the radio SN00000001, and
// a file without data.
const TempFolder codeplugs;
std::string WithHeader(const std::string& header, const std::string& records)
{
    return srtest::encode(0, 0, Bytes(header.begin(), header.end())) + "\n" + records;
}
const std::string otherRadiosBackup =
    codeplugs
        .write("backup-SN00000001-20240501-123456.0",
               WithHeader("backup SN00000001 20240501-123456", srtest::codeplugFile(Bytes(60, 0x5A))))
        .string();
const std::string emptyCodeplug = codeplugs.write("empty.0", "S9030000FC\n").string();
// A codeplug made elsewhere whose header begins as a read's does.
const std::string revisionB =
    codeplugs.write("rev-b.0", WithHeader("codeplug rev B", srtest::codeplugFile(Bytes(60, 0x5A)))).string();
const std::string unknownRadiosBackup =
    codeplugs
        .write("backup-unknown-20240501-123456.0",
               WithHeader("backup unknown 20240501-123456", srtest::codeplugFile(Bytes(60, 0x5A))))
        .string();
// Names that are no file, for a read's output and a line trace.
std::string MadeFifo(const std::filesystem::path& path)
{
    return ::mkfifo(path.c_str(), 0600) == 0 ? path.string() : std::string("mkfifo failed");
}
const std::string fifo = MadeFifo(codeplugs.path("fifo"));
std::string Linked(const std::filesystem::path& link, const std::string& target)
{
    std::filesystem::create_symlink(target, link);
    return link.string();
}
const std::string linkToNull = Linked(codeplugs.path("null.0"), "/dev/null");

struct StatusCase {
    const char* name;
    std::optional<std::string> radio; // radiosim's settings; none: the port named in args
    std::vector<std::string> args;    // after --port
    int status;
    std::string err;    // a text standard error holds
    std::string notErr; // a text it must not hold (empty: none)
};

void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

class PlugsmithStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(PlugsmithStatus, ExitsWithTheStatusOfTheOutcome)
{
    const StatusCase& c = GetParam();
    std::optional<RadioSim> radio;
    std::vector<std::string> args = c.args;
    if (c.radio) {
        radio.emplace(*c.radio);
        ASSERT_FALSE(radio->Path().empty()) << "radiosim did not start";
        args.insert(args.begin(), {"--port", radio->Path()});
    }
    args.insert(args.begin(), PLUGSMITH_CLI_PATH);
    const ProgramRun run = RunProgram(args, kRunLimitMs);
    EXPECT_EQ(run.status, c.status) << Describe(run);
    EXPECT_NE(run.err.find(c.err), std::string::npos) << Describe(run);
    if (!c.notErr.empty()) {
        EXPECT_EQ(run.err.find(c.notErr), std::string::npos) << Describe(run);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, PlugsmithStatus,
    ::testing::Values(
        // A refused read of the software version ends the run; the model number's would not.
        StatusCase{"RadioFault", "fault=2:nak", {"info"}, 1, "Error: NAK received from radio.\n", ""},
        StatusCase{"RegionRefused",
                   "refuse=4",
                   {"region", "set", "EMEA"},
                   1,
                   "Error: The Regional ID could not be programmed.\n",
                   ""},
        StatusCase{"MissingPort",
                   std::nullopt,
                   {"--port", "/dev/e2e-no-such-tty", "info"},
                   1,
                   "Error: The serial port /dev/e2e-no-such-tty could not be opened.\n"
                   "It may be in use by another program.\n",
                   ""},
        // A device that opens but is no serial line: its box, and nothing after it.
        StatusCase{"NotASerialLine",
                   std::nullopt,
                   {"--port", "/dev/null", "info"},
                   1,
                   "could not be set up as a serial line",
                   "No serial port assigned."},
        // All ten values read, then the cable is pulled at the closing reset.
        StatusCase{"CablePulledAtTheReset",
                   std::nullopt,
                   {"--port", "sim", "--sim", "fault=10:unplug", "info"},
                   1,
                   "Error: The connection to the radio was lost",
                   ""},
        StatusCase{"OptionsAfterTheCommand",
                   std::nullopt,
                   {"info", "--port", "sim", "--sim", "region=3"},
                   0,
                   "Port: sim, the built-in simulated radio (--port)\n",
                   "Error"},
        StatusCase{"OptionsAfterANestedCommand",
                   std::nullopt,
                   {"region", "set", "EMEA", "--port", "sim"},
                   0,
                   "Port: sim",
                   "Error"},
        StatusCase{"UnknownOption", std::nullopt, {"--port", "sim", "--bogus", "info"}, 2, "--bogus", ""},
        StatusCase{
            "UnknownRegion", std::nullopt, {"--port", "sim", "region", "set", "7"}, 2, "unknown Regional ID \"7\"", ""},
        StatusCase{"NoCommand", std::nullopt, {"--port", "sim"}, 2, "A subcommand is required", ""},
        // A backup of one radio is not written into another unless asked for.
        StatusCase{"BackupOfAnotherRadio",
                   "serial=SN00000002",
                   {"write", otherRadiosBackup},
                   1,
                   "Error: The codeplug file was saved from the radio with serial number SN00000001, but the "
                   "connected radio has serial number SN00000002. Nothing was written.\n",
                   ""},
        StatusCase{"BackupOfAnotherRadioAllowed",
                   "serial=SN00000002",
                   {"write", otherRadiosBackup, "--allow-other-radio", "--no-backup"},
                   0,
                   "",
                   ""},
        StatusCase{"BackupOfThisRadio", "serial=SN00000001", {"write", otherRadiosBackup, "--no-backup"}, 0, "", ""},
        // Only a header the programs write names a radio.
        StatusCase{"CodeplugMadeElsewhere",
                   "serial=SN00000002",
                   {"write", revisionB, "--no-backup"},
                   0,
                   "",
                   "saved from the radio"},
        // A backup of a radio that does not tell its serial number may be of any radio.
        StatusCase{"BackupOfAnUnknownRadio",
                   "serial=SN00000002",
                   {"write", unknownRadiosBackup},
                   1,
                   "Error: The codeplug file was saved from the radio with serial number unknown, but the "
                   "connected radio has serial number SN00000002. Nothing was written.\n",
                   ""},
        // A script's empty "$PORT" never falls back on the stored port.
        StatusCase{"EmptyPort", std::nullopt, {"--port", "", "info"}, 2, "the port name is empty", "Port:"},
        StatusCase{"EmptyPortAmongSeveral",
                   std::nullopt,
                   {"--port", "sim", "--port", "", "write", emptyCodeplug},
                   2,
                   "the port name is empty",
                   "Port:"},
        // An output that is no file is refused before the radio is read
        // (the pulled cable would show if it were).
        StatusCase{"ReadIntoAPipe",
                   std::nullopt,
                   {"--port", "sim", "--sim", "fault=0:unplug", "read", fifo, "--size", "100"},
                   1,
                   "it is a named pipe (FIFO), not a file",
                   "connection to the radio was lost"},
        StatusCase{"ReadIntoADevice",
                   std::nullopt,
                   {"--port", "sim", "--sim", "fault=0:unplug", "read", linkToNull, "--size", "100"},
                   1,
                   "it is a device, not a file",
                   "connection to the radio was lost"},
        StatusCase{"ReadIntoAFolder",
                   std::nullopt,
                   {"--port", "sim", "--sim", "fault=0:unplug", "read", codeplugs.root().string(), "--size", "100"},
                   1,
                   "it is a folder, not a file",
                   "connection to the radio was lost"},
        StatusCase{"TraceIntoAPipe",
                   std::nullopt,
                   {"--port", "sim", "--trace", fifo, "info"},
                   1,
                   "Error: --trace: cannot write " + fifo + ": it is a named pipe (FIFO), not a file",
                   "Model"},
        StatusCase{"CodeplugWithoutData",
                   std::nullopt,
                   {"--port", "sim", "write", emptyCodeplug},
                   1,
                   "holds no data. Nothing was written.\n",
                   ""}),
    [](const ::testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

// A port that does not open: in JSON too the box's text is the table's,
// and the port and what to do about it are its detail.
TEST(CliJson, PortOpenBoxesKeepTheirTextAndGiveTheRestAsDetail)
{
    const std::string port = "/dev/e2e-no-such-tty";
    const std::string missing = "The device does not exist: check the port name and that the adapter is plugged in.";
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{PLUGSMITH_CLI_PATH, "--json", "--port", port, "info"},
         "\"id\":20001,\"caption\":\"Error\",\"text\":\"The serial port " + port +
             " could not be opened.\\nIt may be in use by another program.\",\"detail\":\"" + missing + "\"}"},
        {{KINDLEMARK_CLI_PATH, "--json", "--port", port, "upgrade", RADIO_SAMPLES_DIR "/firmware.0", "--skip-bootcode"},
         "\"id\":20110,\"caption\":\"Error\",\"text\":\"Open Com Port failed\",\"detail\":\"Port: " + port + "\\n" +
             missing + "\"}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const ProgramRun run = RunProgram(c.args, kRunLimitMs);
        EXPECT_EQ(run.status, 1) << Describe(run);
        EXPECT_NE(run.out.find(c.message), std::string::npos) << c.message << "\n" << run.out;
    }
}

// ---- errors before a job ----

// An error that stops a command before its job: "Error: " and its text on
// standard error, or with --json one "message" line of its id on standard
// output (which carries JSON Lines only), and the same exit status.
struct RefusalCase {
    const char* name;
    std::vector<std::string> args; // the program and its arguments, without --json
    unsigned id;
    std::string text; // the box's text holds it
    int status;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class PreJobError : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(PreJobError, IsAnErrorLineOnTheTerminalAndAMessageLineUnderJson)
{
    const RefusalCase& c = GetParam();
    const ProgramRun text = RunProgram(c.args, kRunLimitMs);
    EXPECT_EQ(text.status, c.status) << Describe(text);
    EXPECT_NE(text.err.find("Error: " + c.text), std::string::npos) << Describe(text);
    EXPECT_EQ(text.out, "") << Describe(text);

    std::vector<std::string> args = c.args;
    args.insert(args.begin() + 1, "--json");
    const ProgramRun json = RunProgram(args, kRunLimitMs);
    EXPECT_EQ(json.status, c.status) << Describe(json);
    EXPECT_EQ(json.err.find("Error: "), std::string::npos) << Describe(json);
    std::vector<nlohmann::json> messages;
    std::istringstream lines(json.out);
    for (std::string line; std::getline(lines, line);) {
        const nlohmann::json event = nlohmann::json::parse(line, nullptr, false);
        ASSERT_FALSE(event.is_discarded()) << "not JSON: " << line;
        if (event.value("event", "") == "message")
            messages.push_back(event);
    }
    ASSERT_EQ(messages.size(), 1u) << Describe(json);
    EXPECT_EQ(messages[0].value("kind", ""), "error");
    EXPECT_EQ(messages[0].value("id", 0u), c.id);
    EXPECT_EQ(messages[0].value("caption", ""), "Error");
    EXPECT_NE(messages[0].value("text", "").find(c.text), std::string::npos) << json.out;
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, PreJobError,
    ::testing::Values(
        RefusalCase{"ReadWithoutASize",
                    {PLUGSMITH_CLI_PATH, "--port", "sim", "read", codeplugs.path("out.0").string()},
                    MessageId::ReadSizeMissing,
                    "read: say how much to read: --size N, or --size-of CODEPLUG for the size of the codeplug about "
                    "to be written",
                    2},
        RefusalCase{"SizeOfAFileThatDoesNotExist",
                    {PLUGSMITH_CLI_PATH, "--port", "sim", "read", codeplugs.path("out.0").string(), "--size-of",
                     codeplugs.path("none.0").string()},
                    MessageId::SizeOfUnreadable,
                    "--size-of: ",
                    2},
        RefusalCase{
            "SizeOfAFileWithoutData",
            {PLUGSMITH_CLI_PATH, "--port", "sim", "read", codeplugs.path("out.0").string(), "--size-of", emptyCodeplug},
            MessageId::SizeOfEmpty,
            "--size-of: " + emptyCodeplug + " holds no data",
            2},
        RefusalCase{"UnknownRegion",
                    {PLUGSMITH_CLI_PATH, "--port", "sim", "region", "set", "7"},
                    MessageId::RegionalIdUnknown,
                    "unknown Regional ID \"7\" (use 0 to 4, 255 or a region name)",
                    2},
        RefusalCase{"BadSimulatorSettings",
                    {PLUGSMITH_CLI_PATH, "--port", "sim", "--sim", "bogus=1", "info"},
                    MessageId::SimSettingsRefused,
                    "--sim: ",
                    2},
        RefusalCase{
            "BadSimulatorSettingsForAnUpgrade",
            {KINDLEMARK_CLI_PATH, "--port", "sim", "--sim", "fault=x", "upgrade", RADIO_SAMPLES_DIR "/firmware.0"},
            MessageId::SimSettingsRefused,
            "--sim: ",
            2},
        RefusalCase{"SeveralPortsForInfo",
                    {PLUGSMITH_CLI_PATH, "--port", "sim", "--port", "sim2", "info"},
                    MessageId::SeveralPortsOnlyFor,
                    "several --port options, and --ports, are for write, without --trace",
                    2},
        RefusalCase{"SeveralPortsForDoctor",
                    {KINDLEMARK_CLI_PATH, "--port", "sim", "--port", "sim2", "doctor"},
                    MessageId::SeveralPortsOnlyFor,
                    "several --port options, and --ports, are for upgrade, without --trace",
                    2},
        RefusalCase{"SeveralPortsWithATrace",
                    {PLUGSMITH_CLI_PATH, "--port", "sim", "--port", "sim2", "--trace", codeplugs.path("t.txt").string(),
                     "write", emptyCodeplug},
                    MessageId::SeveralPortsOnlyFor,
                    "several --port options, and --ports, are for write, without --trace",
                    2},
        RefusalCase{"APortGivenTwice",
                    {PLUGSMITH_CLI_PATH, "--port", "sim", "--port", "sim", "write", emptyCodeplug},
                    MessageId::PortGivenTwice,
                    "--port sim is given twice",
                    2},
        RefusalCase{
            "AutoAmongSeveralPorts",
            {KINDLEMARK_CLI_PATH, "--port", "auto", "--port", "sim", "upgrade", RADIO_SAMPLES_DIR "/firmware.0"},
            MessageId::AutoAmongSeveralPorts,
            "--port auto takes the one port where a radio answers; name the ports of several radios one by "
            "one, or give --ports auto for every port where a radio answers",
            2},
        RefusalCase{"TraceIntoAPipe",
                    {PLUGSMITH_CLI_PATH, "--port", "sim", "--trace", fifo, "info"},
                    MessageId::TraceNotWritten,
                    "--trace: cannot write " + fifo + ": it is a named pipe (FIFO), not a file",
                    1}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// ---- --version ----

// Both command lines print the build's one version: the project's, and
// "+g" with the commit when built from a checkout.
TEST(CliVersion, BothProgramsPrintTheBuildVersion)
{
    const std::string version = RadioVersion();
    EXPECT_TRUE(version == RADIO_PROJECT_VERSION || version.rfind(RADIO_PROJECT_VERSION "+g", 0) == 0) << version;
    for (const std::string program : {PLUGSMITH_CLI_PATH, KINDLEMARK_CLI_PATH}) {
        const ProgramRun run = RunProgram({program, "--version"}, kRunLimitMs);
        EXPECT_EQ(run.status, 0) << Describe(run);
        EXPECT_EQ(run.out, std::filesystem::path(program).filename().string() + " " + version + "\n");
    }
}

// ---- kindlemark-cli upgrade (built-in simulated radio) ----

ProgramRun Upgrade(const std::string& firmware, std::vector<std::string> flags = {})
{
    std::vector<std::string> args = {KINDLEMARK_CLI_PATH, "--port", "sim", "--rate", "115200", "upgrade", firmware};
    args.insert(args.end(), flags.begin(), flags.end());
    return RunProgram(args, kRunLimitMs);
}

struct UpgradeCase {
    const char* name;
    std::vector<std::string> flags;
    bool noBootcodeFiles; // --bootcode-dir names an empty folder
    std::string stages;   // standard error: the stages announced
    bool bootcodeSent;
};

// "Role: PATH (SHA-256 ...)", the line that names a file the upgrade uses.
std::string UsedLine(const std::string& role, const std::string& path)
{
    return role + ": " + path + " (SHA-256 " + Sha256OfFile(path).value_or("?") + ")\n";
}

void PrintTo(const UpgradeCase& c, std::ostream* os) { *os << c.name; }

class KindlemarkUpgrade : public ::testing::TestWithParam<UpgradeCase> {};

TEST_P(KindlemarkUpgrade, UpgradesTheSimulatedRadioWithTheSampleFirmware)
{
    const UpgradeCase& c = GetParam();
    TempFolder empty;
    std::vector<std::string> flags = c.flags;
    if (c.noBootcodeFiles)
        flags.insert(flags.end(), {"--bootcode-dir", empty.root().string()});
    const ProgramRun run = Upgrade(RADIO_SAMPLES_DIR "/firmware.0", flags);
    ASSERT_EQ(run.status, 0) << Describe(run);
    // Nothing is beside the program: the simulated radio gets the sample loader.
    const std::string bootcode =
        c.bootcodeSent ? UsedLine("Bootcode", RADIO_SAMPLES_DIR "/bootcode/ldr115.mot") : std::string();
    EXPECT_EQ(run.out, UsedLine("Firmware", RADIO_SAMPLES_DIR "/firmware.0") + bootcode +
                           "Upgrade Successfully done!\n"
                           "Set the flash adapter switch to OFF and turn the radio OFF and then ON again.\n");
    EXPECT_EQ(run.err.find("Error"), std::string::npos) << run.err;
    EXPECT_EQ(run.err, c.stages);
}

INSTANTIATE_TEST_SUITE_P(
    Starts, KindlemarkUpgrade,
    ::testing::Values(
        UpgradeCase{"FromBootstrapMode",
                    {},
                    false,
                    "Port: sim, the built-in simulated radio (--port)\nResetting radio...\nDownloading Bootcode...\n"
                    "Erasing Flash ROM...\nDownloading Firmware...\nResetting radio...\n",
                    true},
        // The loader runs already: no bootcode file is needed, none is sent.
        UpgradeCase{"SkipBootcodeBeginsWithTheErase",
                    {"--skip-bootcode"},
                    true,
                    "Port: sim, the built-in simulated radio (--port)\nErasing Flash ROM...\nDownloading Firmware...\n"
                    "Resetting radio...\n",
                    false}),
    [](const ::testing::TestParamInfo<UpgradeCase>& info) { return std::string(info.param.name); });

TEST(KindlemarkUpgradeFile, ABrokenFirmwareFileFailsTheUpgrade)
{
    TempFolder dir;
    const auto firmware = dir.write("broken.0", "S2140100GARBAGE\n");
    const ProgramRun run = Upgrade(firmware.string());
    EXPECT_EQ(run.status, 1) << Describe(run);
    // The box's text, then where: the file and its line, and why.
    const size_t file = run.err.find("Error: Error in Srecord file\n'" + firmware.string() + "': line 1: ");
    const size_t upgrade = run.err.find("Error: An error occured during the upgrade process.\n");
    ASSERT_NE(file, std::string::npos) << run.err;
    ASSERT_NE(upgrade, std::string::npos) << run.err;
    EXPECT_LT(file, upgrade);
    EXPECT_EQ(run.out, "");
}

// A pseudo-terminal with nobody at its far end: a real port, as far as the
// program can tell, whose every byte sent the test can read.
class Terminal {
public:
    Terminal()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0)
            path = ::ptsname(master);
    }
    ~Terminal()
    {
        if (master >= 0)
            ::close(master);
    }
    size_t BytesSent() const
    {
        char buffer[256];
        size_t total = 0;
        ssize_t n;
        while ((n = ::read(master, buffer, sizeof buffer)) > 0)
            total += static_cast<size_t>(n);
        return total;
    }
    int master = -1;
    std::string path;
};

TEST(KindlemarkUpgradeFile, ASampleLoaderIsRefusedOnARealPort)
{
    Terminal terminal;
    ASSERT_FALSE(terminal.path.empty());
    const std::filesystem::path log = dataHome.path("kindlemark") / ServiceLogFileName(ComputerName());
    std::filesystem::remove(log);
    const std::string loader = RADIO_SAMPLES_DIR "/bootcode/ldr19.mot";
    const ProgramRun run =
        RunProgram({KINDLEMARK_CLI_PATH, "--port", terminal.path, "--rate", "19200", "upgrade",
                    RADIO_SAMPLES_DIR "/firmware.0", "--bootcode-dir", RADIO_SAMPLES_DIR "/bootcode"},
                   kRunLimitMs);
    EXPECT_EQ(run.status, 1) << Describe(run);
    EXPECT_NE(run.out.find(UsedLine("Bootcode", loader)), std::string::npos) << Describe(run);
    EXPECT_NE(run.err.find("Error: The bootcode file " + loader +
                           " is a sample loader for the simulated radio, "
                           "not a loader for a real radio. It was not sent.\n"),
              std::string::npos)
        << Describe(run);
    EXPECT_NE(run.err.find("Error: An error occured during the upgrade process.\n"
                           "Stage: preparing the upgrade (files and port). Nothing was sent to the radio.\n"),
              std::string::npos)
        << Describe(run);
    EXPECT_EQ(terminal.BytesSent(), 0u);

    std::ifstream in(log);
    std::string line;
    ASSERT_TRUE(std::getline(in, line)) << log;
    EXPECT_NE(
        line.find("\"role\":\"bootcode\",\"path\":\"" + loader + "\",\"sha256\":\"" + *Sha256OfFile(loader) + "\""),
        std::string::npos)
        << line;
    EXPECT_NE(line.find("\"detail\":\"Stage: preparing the upgrade"), std::string::npos) << line;
}

} // namespace
