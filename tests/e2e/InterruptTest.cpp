// Interrupting the command-line programs with real signals: plugsmith-cli
// writing a codeplug into radiosim on a pseudo-terminal, kindlemark-cli
// upgrading the built-in simulated radio. An interrupted job finishes the
// request on the line, ends as a failure ends it (the codeplug write resets
// the radio and names its backup), writes its service-log line and exits 1.
// A closed standard output never stops a job.
#include "Messages.h"
#include "Process.h"
#include "RadioConfig.h"
#include "SRecordTestSupport.h"
#include "ServiceLog.h"
#include "TextLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using proc::ProgramRun;
using proc::RadioSim;
using proc::StartedProgram;

constexpr int kLimitMs = 60000;
constexpr size_t kImageSize = 700; // 24 pieces of at most 30 bytes
const RadioConfig kDefaults;

std::string Describe(const ProgramRun& run)
{
    return "status " + std::to_string(run.status) + (run.timedOut ? " (timed out)" : "") + "\nstdout:\n" + run.out +
           "stderr:\n" + run.err;
}

Bytes CodeplugImage()
{
    Bytes image(kImageSize);
    for (size_t k = 0; k < image.size(); ++k)
        image[k] = static_cast<uint8_t>((k * 7 + 1) % 0xFF); // never the EEPROM's fill
    return image;
}

// The opcode of the last frame the program sent, from its line trace.
std::string LastSentOpcode(const std::filesystem::path& trace)
{
    std::string opcode;
    bool afterTx = false;
    for (const std::string& line : LinesOfFile(trace)) {
        const std::string frame = "  frame: opcode ";
        if (line.rfind(frame, 0) == 0 && afterTx)
            opcode = line.substr(frame.size(), 4);
        afterTx = line.find(" TX ") != std::string::npos;
    }
    return opcode;
}

bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A scratch folder as the programs' data folder (service log, backups).
struct DataHome {
    TempFolder dir{"e2e-interrupt-"};
    std::vector<std::string> Environment() const { return {"XDG_DATA_HOME=" + dir.root().string()}; }
    std::vector<std::string> ServiceLog(const char* program) const
    {
        return LinesOfFile(dir.root() / program / ServiceLogFileName(ComputerName()));
    }
};

class PlugsmithInterrupted : public ::testing::TestWithParam<int> {};

TEST_P(PlugsmithInterrupted, StopsTheWriteResetsTheRadioAndNamesTheBackup)
{
    const int signal = GetParam();
    DataHome home;
    TempFolder dir;
    const Bytes image = CodeplugImage();
    const auto file = dir.write("codeplug.0", srtest::codeplugFile(image));
    const auto trace = dir.path("trace.txt");
    RadioSim radio;
    ASSERT_FALSE(radio.Path().empty()) << "radiosim did not start";

    StartedProgram program(
        {PLUGSMITH_CLI_PATH, "--port", radio.Path(), "--json", "--trace", trace.string(), "write", file.string()},
        home.Environment());
    ASSERT_TRUE(program.WaitForOutput("\"status\":\"Writing EEPROM...\",\"position\":3,", kLimitMs))
        << Describe(program.Wait(0));
    program.Signal(signal);
    // A closed terminal's hang-up comes from the shell and from the system:
    // the second is no "interrupt again".
    if (signal == SIGHUP)
        program.Signal(SIGHUP);
    const ProgramRun run = program.Wait(kLimitMs);

    EXPECT_EQ(run.status, 1) << Describe(run);
    EXPECT_TRUE(Holds(run.err, "Interrupted: stopping after the request on the line")) << run.err;
    EXPECT_TRUE(Holds(run.out, "\"id\":" + std::to_string(MessageId::Interrupted)))
        << "the job says it was interrupted\n"
        << run.out;
    EXPECT_TRUE(Holds(run.out, "\"id\":" + std::to_string(MessageId::CodeplugIncompleteWithBackup)))
        << "the closing box names the backup\n"
        << run.out;
    EXPECT_TRUE(Holds(run.out, "\"event\":\"outcome\",\"job\":\"write\",\"ok\":false,\"exit\":1,"
                               "\"reason\":\"interrupted\""))
        << run.out;
    EXPECT_EQ(LastSentOpcode(trace), "0x10") << "the radio is reset last";

    const std::vector<std::string> log = home.ServiceLog("plugsmith");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(Holds(log[0], "\"outcome\":\"interrupted\"")) << log[0];
    EXPECT_TRUE(Holds(log[0], std::to_string(MessageId::Interrupted))) << log[0];

    // Whole pieces from address 0, up to the one on the line when the signal
    // came, and nothing after: the rest is as it was.
    const Bytes eeprom = radio.StopAndDump();
    ASSERT_EQ(eeprom.size(), kDefaults.eepromSize) << "no EEPROM dump";
    size_t written = 0;
    while (written < image.size() && eeprom[written] == image[written])
        ++written;
    EXPECT_GE(written, 4u * 30) << "the pieces before the signal";
    EXPECT_LT(written, image.size()) << "the write went on to the end";
    EXPECT_EQ(written % 30, 0u) << "a piece was cut";
    for (size_t address = written; address < eeprom.size(); ++address)
        ASSERT_EQ(eeprom[address], kDefaults.eepromFill) << "written after the stop at EEPROM address " << address;
}

// SIGHUP: the terminal was closed.
INSTANTIATE_TEST_SUITE_P(Signals, PlugsmithInterrupted, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGINT    ? "SIGINT"
                                                : info.param == SIGTERM ? "SIGTERM"
                                                                        : "SIGHUP");
                         });

// The same with a radio on each of two ports: every job stops as the one
// above, each radio gets its reset and its service-log line, and the table
// says which were interrupted; also when the terminal is closed.
class PlugsmithInterruptedOnSeveralPorts : public ::testing::TestWithParam<int> {};

TEST_P(PlugsmithInterruptedOnSeveralPorts, EveryRadiosWriteStopsAsASingleOneDoes)
{
    DataHome home;
    TempFolder dir;
    const Bytes image = CodeplugImage();
    const auto file = dir.write("codeplug.0", srtest::codeplugFile(image));
    RadioSim first;
    RadioSim second;
    ASSERT_FALSE(first.Path().empty() || second.Path().empty()) << "radiosim did not start";
    const std::vector<std::string> ports = {first.Path(), second.Path()};

    StartedProgram program({PLUGSMITH_CLI_PATH, "write", file.string(), "--port", ports[0], "--port", ports[1]},
                           home.Environment());
    // The progress board on a pipe: "PORT  status" when a radio's status changes.
    const size_t width = std::max(ports[0].size(), ports[1].size());
    for (const std::string& port : ports)
        ASSERT_TRUE(
            program.WaitForErrorOutput(port + std::string(width - port.size(), ' ') + "  Writing EEPROM...", kLimitMs))
            << port << "\n"
            << Describe(program.Wait(0));
    program.Signal(GetParam());
    const ProgramRun run = program.Wait(kLimitMs);

    EXPECT_EQ(run.status, 1) << Describe(run);
    EXPECT_TRUE(Holds(run.err, "Interrupted: stopping after the request on the line")) << run.err;
    const std::string incomplete = MessageText(Program::Plugsmith, MessageId::CodeplugIncompleteWithBackup);
    const std::string reset = incomplete.substr(0, incomplete.find("%s"));
    const std::vector<std::string> log = home.ServiceLog("plugsmith");
    ASSERT_EQ(log.size(), 2u);
    for (size_t i = 0; i < ports.size(); ++i) {
        const std::string& port = ports[i];
        const std::vector<std::string> row = proc::TableRow(run.out, port);
        ASSERT_GE(row.size(), 3u) << run.out;
        EXPECT_EQ(row[2], "interrupted") << run.out;
        EXPECT_TRUE(Holds(run.err, port + ": Error: " + MessageText(Program::Plugsmith, MessageId::Interrupted)))
            << run.err;
        EXPECT_TRUE(Holds(run.err, port + ": Error: " + reset)) << "the radio was reset, its backup named\n" << run.err;
        const auto line = std::find_if(log.begin(), log.end(), [&](const std::string& l) { return Holds(l, port); });
        ASSERT_NE(line, log.end()) << port;
        EXPECT_TRUE(Holds(*line, "\"outcome\":\"interrupted\"")) << *line;
        EXPECT_TRUE(Holds(*line, std::to_string(MessageId::Interrupted))) << *line;

        const Bytes eeprom = (i == 0 ? first : second).StopAndDump();
        ASSERT_EQ(eeprom.size(), kDefaults.eepromSize) << "no EEPROM dump";
        size_t written = 0;
        while (written < image.size() && eeprom[written] == image[written])
            ++written;
        EXPECT_LT(written, image.size()) << port << ": the write went on to the end";
        EXPECT_EQ(written % 30, 0u) << port << ": a piece was cut";
        for (size_t address = written; address < eeprom.size(); ++address)
            ASSERT_EQ(eeprom[address], kDefaults.eepromFill) << port << ": written after the stop at " << address;
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, PlugsmithInterruptedOnSeveralPorts, ::testing::Values(SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGINT ? "SIGINT" : "SIGHUP");
                         });

TEST(PlugsmithOutputClosed, AClosedStandardOutputDoesNotStopTheWrite)
{
    DataHome home;
    TempFolder dir;
    const Bytes image = CodeplugImage();
    const auto file = dir.write("codeplug.0", srtest::codeplugFile(image));
    RadioSim radio;
    ASSERT_FALSE(radio.Path().empty()) << "radiosim did not start";

    StartedProgram program({PLUGSMITH_CLI_PATH, "--port", radio.Path(), "--json", "write", file.string()},
                           home.Environment(), proc::Output::ClosedPipe);
    const ProgramRun run = program.Wait(kLimitMs);
    EXPECT_EQ(run.status, 0) << Describe(run);

    const std::vector<std::string> log = home.ServiceLog("plugsmith");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(Holds(log[0], "\"outcome\":\"ok\"")) << log[0];
    const Bytes eeprom = radio.StopAndDump();
    ASSERT_EQ(eeprom.size(), kDefaults.eepromSize) << "no EEPROM dump";
    EXPECT_EQ(Bytes(eeprom.begin(), eeprom.begin() + static_cast<long>(image.size())), image);
}

std::vector<std::string> UpgradeArgs()
{
    return {
        KINDLEMARK_CLI_PATH, "--port", "sim", "--rate", "115200", "--json", "upgrade", RADIO_SAMPLES_DIR "/firmware.0"};
}

TEST(KindlemarkInterrupted, DuringTheEraseSaysTheLoaderRunsAndTheFlashIsErased)
{
    DataHome home;
    TempFolder dir;
    const auto trace = dir.path("trace.txt");
    std::vector<std::string> args = UpgradeArgs();
    args.insert(args.begin() + 1, {"--trace", trace.string()});
    StartedProgram program(args, home.Environment());
    ASSERT_TRUE(program.WaitForOutput("\"status\":\"Erasing Flash ROM...\"", kLimitMs)) << Describe(program.Wait(0));
    // The status shows just before the erase goes out: on a busy machine the
    // signal could come between the two. The trace says when it is on the line.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLimitMs);
    while (LastSentOpcode(trace) != "0x15" && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(LastSentOpcode(trace), "0x15") << Describe(program.Wait(0));
    program.Signal(SIGINT);
    const ProgramRun run = program.Wait(kLimitMs);

    EXPECT_EQ(run.status, 1) << Describe(run);
    EXPECT_TRUE(Holds(run.out, "\"id\":" + std::to_string(MessageId::Interrupted))) << run.out;
    EXPECT_TRUE(Holds(run.out, "upgrade again with --skip-bootcode to continue from the erase")) << run.out;
    EXPECT_EQ(LastSentOpcode(trace), "0x15") << "the erase was finished, and nothing sent after it";
    EXPECT_TRUE(Holds(run.out, "\"reason\":\"interrupted\"")) << run.out;
    const std::vector<std::string> log = home.ServiceLog("kindlemark");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(Holds(log[0], "\"outcome\":\"interrupted\"")) << log[0];
}

TEST(KindlemarkInterrupted, ASecondInterruptEndsAtOnceAndSaysSo)
{
    DataHome home;
    StartedProgram program(UpgradeArgs(), home.Environment());
    ASSERT_TRUE(program.WaitForOutput("\"status\":\"Erasing Flash ROM...\"", kLimitMs)) << Describe(program.Wait(0));
    program.Signal(SIGINT);
    program.Signal(SIGTERM);
    // The erase takes seconds; ending at once does not wait for it.
    const auto start = std::chrono::steady_clock::now();
    const ProgramRun run = program.Wait(kLimitMs);
    const auto tookMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();

    EXPECT_EQ(run.status, 1) << Describe(run);
    EXPECT_TRUE(Holds(run.err, "Interrupted again: stopped at once.")) << run.err;
    EXPECT_FALSE(Holds(run.out, "\"event\":\"outcome\"")) << run.out;
    EXPECT_TRUE(home.ServiceLog("kindlemark").empty()) << "the stopped job has no line";
    EXPECT_LT(tookMs, 4000) << "it waited for the erase";
}

} // namespace
