// The command-line programs as a user runs them: plugsmith-cli against
// radiosim on a pseudo-terminal (through the POSIX driver), kindlemark-cli
// against the built-in simulated radio ("--port sim": bootstrap mode needs a
// break, which a pseudo-terminal cannot carry). What a codeplug write left
// in the radio is read from the EEPROM radiosim dumps when it stops.
#include "Process.h"
#include "RadioConfig.h"
#include "SRecordTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using e2e::ProgramRun;
using e2e::RadioSim;
using e2e::RunProgram;

constexpr int kRunLimitMs = 60000;
const RadioConfig kDefaults;

// The programs keep codeplug backups and a service log in the user's data
// folder; the programs run here get a folder of their own.
const srtest::TempDir dataHome;
const bool dataHomeSet = setenv("XDG_DATA_HOME", dataHome.path("").c_str(), 1) == 0;

ProgramRun Plugsmith(const std::string& port, std::vector<std::string> args)
{
    args.insert(args.begin(), {PLUGSMITH_CLI_PATH, "--port", port});
    return RunProgram(args, kRunLimitMs);
}

std::string Describe(const ProgramRun& run)
{
    return "status " + std::to_string(run.status) + (run.timedOut ? " (timed out)" : "") + "\nstdout:\n" +
           run.out + "stderr:\n" + run.err;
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

// The image as S1 records of 30 data bytes from address 0.
std::string CodeplugFile(const Bytes& image)
{
    std::string text;
    for (size_t at = 0; at < image.size(); at += 30) {
        const size_t end = std::min(image.size(), at + 30);
        text += srtest::encode(1, static_cast<uint32_t>(at), Bytes(image.begin() + at, image.begin() + end)) + "\n";
    }
    return text + srtest::encode(9, 0, {}) + "\n";
}

struct WriteCase {
    const char* name;
    std::vector<std::string> flags;
    size_t from; // the image's bytes from..to-1 land at the same addresses
    size_t to;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class PlugsmithWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(PlugsmithWrite, LeavesTheChosenAreasInTheEeprom)
{
    const WriteCase& c = GetParam();
    srtest::TempDir dir;
    const Bytes image = CodeplugImage();
    const auto file = dir.write("codeplug.0", CodeplugFile(image));

    RadioSim radio;
    ASSERT_FALSE(radio.Path().empty()) << "radiosim did not start";
    std::vector<std::string> args = {"write", file.string()};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    const ProgramRun run = Plugsmith(radio.Path(), args);
    ASSERT_EQ(run.status, 0) << Describe(run);
    ASSERT_TRUE(dataHomeSet);
    const std::string saved = "Ready!\nThe EEPROM as it was before the write is saved in " +
                              (dataHome.path("plugsmith") / "backups").string() + "/backup-SN00012345-";
    EXPECT_EQ(run.out.substr(0, saved.size()), saved) << "closing message with the backup's path";

    Bytes expected(kDefaults.eepromSize, kDefaults.eepromFill);
    std::copy(image.begin() + c.from, image.begin() + c.to, expected.begin() + c.from);
    const Bytes eeprom = radio.StopAndDump();
    ASSERT_EQ(eeprom.size(), expected.size()) << "no EEPROM dump";
    for (size_t address = 0; address < eeprom.size(); ++address)
        ASSERT_EQ(eeprom[address], expected[address]) << "first wrong byte at EEPROM address " << address;
}

INSTANTIATE_TEST_SUITE_P(Areas, PlugsmithWrite,
    ::testing::Values(WriteCase{"BothAreasTheWholeImageFromZero", {}, 0, kImageSize},
                      WriteCase{"HardwareOnlyUpTo510", {"--no-application"}, 0, 511},
                      WriteCase{"ApplicationOnlyFrom512", {"--no-hardware"}, 512, kImageSize}),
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
    EXPECT_EQ(run.out,
              "Model Number: ID = $12 $AB\n"
              "Serial Number: SN00000042\n"
              "Software Version: R03.00.01\n"
              "Codeplug Version: CP-02.00\n"
              "Last Programmed: 2025-01-31\n"
              "Codeplug Part No: CPN-1000-B\n"
              "Firmware Part No: FWP-2000-D\n"
              "ESN: 012/03/131088\n"
              "Regional Identifier: Asia\n"
              "Radio IC Versions: $02 $B4 $07 \n");
    EXPECT_EQ(run.err, "");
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

struct StatusCase {
    const char* name;
    std::optional<std::string> radio; // radiosim's settings; none: the port named in args
    std::vector<std::string> args;    // after --port
    int status;
    std::string err;                  // a text standard error holds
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
}

INSTANTIATE_TEST_SUITE_P(Outcomes, PlugsmithStatus,
    ::testing::Values(
        // A refused read of the software version ends the run; the model number's would not.
        StatusCase{"RadioFault", "fault=2:nak", {"info"}, 1, "Error: NAK received from radio.\n"},
        StatusCase{"RegionRefused", "refuse=4", {"region", "set", "EMEA"}, 1,
                   "Error: The Regional ID could not be programmed.\n"},
        StatusCase{"MissingPort", std::nullopt, {"--port", "/dev/e2e-no-such-tty", "info"}, 1,
                   "Error: The serial port /dev/e2e-no-such-tty could not be opened.\n"
                   "It may be in use by another program.\n"},
        StatusCase{"UnknownOption", std::nullopt, {"--port", "sim", "--bogus", "info"}, 2, "--bogus"},
        StatusCase{"UnknownRegion", std::nullopt, {"--port", "sim", "region", "set", "7"}, 2,
                   "unknown Regional ID \"7\""},
        StatusCase{"NoCommand", std::nullopt, {"--port", "sim"}, 2, "A subcommand is required"}),
    [](const ::testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

// ---- kindlemark-cli upgrade (built-in simulated radio) ----

ProgramRun Upgrade(const std::string& firmware)
{
    return RunProgram({KINDLEMARK_CLI_PATH, "--port", "sim", "--rate", "115200", "upgrade", firmware}, kRunLimitMs);
}

TEST(KindlemarkUpgrade, UpgradesTheSimulatedRadioWithTheSampleFirmware)
{
    const ProgramRun run = Upgrade(SAMPLES_DIR "/firmware.0");
    ASSERT_EQ(run.status, 0) << Describe(run);
    EXPECT_EQ(run.out, "Upgrade Successfully done!\n"
                       "Set the flash adapter switch to OFF and turn the radio OFF and then ON again.\n");
    EXPECT_EQ(run.err.find("Error"), std::string::npos) << run.err;
}

TEST(KindlemarkUpgrade, ABrokenFirmwareFileFailsTheUpgrade)
{
    srtest::TempDir dir;
    const auto firmware = dir.write("broken.0", "S2140100GARBAGE\n");
    const ProgramRun run = Upgrade(firmware.string());
    EXPECT_EQ(run.status, 1) << Describe(run);
    const size_t file = run.err.find("Error: Error in Srecord file\n");
    const size_t upgrade = run.err.find("Error: An error occured during the upgrade process.\n");
    ASSERT_NE(file, std::string::npos) << run.err;
    ASSERT_NE(upgrade, std::string::npos) << run.err;
    EXPECT_LT(file, upgrade);
    EXPECT_EQ(run.out, "");
}

} // namespace
