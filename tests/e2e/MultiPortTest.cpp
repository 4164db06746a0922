// Several radios at once: plugsmith-cli write with one --port per radio,
// against radiosim servers on pseudo-terminals of their own. What each write
// left in its radio is read from the EEPROM its server dumps when it stops.
#include "Process.h"
#include "RadioConfig.h"
#include "SRecordTestSupport.h"
#include "ServiceLog.h"
#include "Sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <system_error>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using proc::ProgramRun;
using proc::RadioSim;
using proc::RunProgram;
using proc::TableRow;

// Bounds each RunProgram call below in milliseconds: 120000 is two minutes, enough for four radios
// written side by side.
constexpr int kRunLimitMs = 120000;
// Codeplug size in bytes; the fault comment in OneOfFourFailingMidJobLeavesTheOthersWritten counts
// 24 pieces and 24 backup reads for it.
constexpr size_t kImageSize = 700;

// The user's data folder, where the backups and the service log go: CliTest.cpp
// gives the programs run by this test binary a scratch one.
std::filesystem::path DataHome()
{
    // getenv gives null when the variable is unset, which becomes an empty path; the tests that
    // read the service log assert it is not empty first.
    const char* folder = std::getenv("XDG_DATA_HOME");
    return folder ? folder : "";
}

// Deterministic bytes, so the file written in Bench and the comparison in HoldsTheImage build the
// same image: byte i is i*7+1 cut to 8 bits, e.g. i=37 gives 260, stored as 4.
Bytes Image()
{
    Bytes image(kImageSize);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 7 + 1);
    return image;
}

// Text for failure messages: exit status, whether the run timed out, and both output streams.
std::string Describe(const ProgramRun& run)
{
    return "status " + std::to_string(run.status) + (run.timedOut ? " (timed out)" : "") + "\nstdout:\n" + run.out +
           "stderr:\n" + run.err;
}

// One simulated radio per settings string, with ports[k] the pseudo-terminal of radios[k], so an
// index names the same radio in both; an empty port means that radiosim did not start.
struct Bench {
    // dir is declared before the other members and is constructed before this body runs, so
    // dir.write can be used here.
    explicit Bench(const std::vector<std::string>& settings)
    {
        for (const std::string& s : settings) {
            radios.push_back(std::make_unique<RadioSim>(s));
            ports.push_back(radios.back()->Path());
        }
        file = dir.write("codeplug.0", srtest::codeplugFile(Image())).string();
    }
    // Options go before the subcommand, then one --port per radio in bench order, e.g. {"--json"}
    // with ports A and B runs: cli --json write codeplug.0 --port A --port B.
    ProgramRun Write(std::vector<std::string> options = {}) const
    {
        std::vector<std::string> args = {PLUGSMITH_CLI_PATH};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), {"write", file});
        for (const std::string& port : ports)
            args.insert(args.end(), {"--port", port});
        return RunProgram(args, kRunLimitMs);
    }
    // StopAndDump stops the radio, so call this only after the write, at most once per radio; it
    // compares just the first image.size() bytes, and a shorter dump is false.
    bool HoldsTheImage(size_t radio) const
    {
        const Bytes eeprom = radios[radio]->StopAndDump();
        const Bytes image = Image();
        return eeprom.size() >= image.size() && std::equal(image.begin(), image.end(), eeprom.begin());
    }

    TempFolder dir;
    std::vector<std::unique_ptr<RadioSim>> radios;
    std::vector<std::string> ports;
    std::string file;
};

TEST(SeveralRadios, TwoRadiosAreWrittenAtOnceEachWithItsBackup)
{
    // The service log checked below lives under this folder, so the test needs it set.
    ASSERT_FALSE(DataHome().empty());
    Bench bench({"serial=SN00000001", "serial=SN00000002"});
    for (const std::string& port : bench.ports)
        ASSERT_FALSE(port.empty()) << "radiosim did not start";
    const ProgramRun run = bench.Write();
    ASSERT_EQ(run.status, 0) << Describe(run);

    // The header row is found by its first cell, "Port"; radio rows are found by their port name.
    const std::vector<std::string> header = TableRow(run.out, "Port");
    EXPECT_EQ(header, (std::vector<std::string>{"Port", "Serial", "Result", "Time", "Backup"})) << run.out;
    for (size_t i = 0; i < 2; ++i) {
        const std::vector<std::string> row = TableRow(run.out, bench.ports[i]);
        ASSERT_EQ(row.size(), 6u) << run.out; // the time is "12.3 s"
        EXPECT_EQ(row[1], "SN0000000" + std::to_string(i + 1));
        EXPECT_EQ(row[2], "ok");
        // The backup path in the last cell must name the radio's serial, and the file must exist.
        EXPECT_NE(row[5].find("/backup-SN0000000" + std::to_string(i + 1) + "-"), std::string::npos) << row[5];
        EXPECT_TRUE(std::filesystem::exists(row[5])) << row[5];
        EXPECT_TRUE(bench.HoldsTheImage(i)) << "radio " << i;
    }
    // Read the whole log at once; each port only has to appear somewhere in it.
    std::ifstream file(DataHome() / "plugsmith" / ServiceLogFileName(ComputerName()));
    const std::string log((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    for (const std::string& port : bench.ports)
        EXPECT_NE(log.find(port), std::string::npos) << "each radio has its line in the service log";
}

TEST(SeveralRadios, OneOfFourFailingMidJobLeavesTheOthersWritten)
{
    // The third radio goes silent in the middle of the write (after the 3
    // identity reads and the 24 backup reads, at the 14th of 24 pieces).
    Bench bench(
        {"serial=SN00000001", "serial=SN00000002", "serial=SN00000003;fault=40:silence:1:1000", "serial=SN00000004"});
    for (const std::string& port : bench.ports)
        ASSERT_FALSE(port.empty()) << "radiosim did not start";
    const ProgramRun run = bench.Write();
    // One failed radio makes the whole run exit 1, while the others still report ok.
    EXPECT_EQ(run.status, 1) << Describe(run);
    for (size_t i = 0; i < 4; ++i) {
        const std::vector<std::string> row = TableRow(run.out, bench.ports[i]);
        ASSERT_GE(row.size(), 3u) << run.out;
        EXPECT_EQ(row[2], i == 2 ? "failed" : "ok") << run.out;
        // Only the radios that finished are expected to hold the full image.
        if (i != 2) {
            EXPECT_TRUE(bench.HoldsTheImage(i)) << "radio " << i;
        }
    }
    EXPECT_NE(run.err.find(bench.ports[2] + ": Error: "), std::string::npos)
        << "the failed radio's boxes are named by its port\n"
        << run.err;
}

TEST(SeveralRadios, JsonGivesOneOutcomePerRadio)
{
    Bench bench({"serial=SN00000001", "serial=SN00000002;fault=0:silence:1:1000"});
    const ProgramRun run = bench.Write({"--json"});
    EXPECT_EQ(run.status, 1) << Describe(run);
    std::istringstream lines(run.out);
    std::vector<std::string> outcomes;
    // Every stdout line must be an outcome event, so with --json the two outcomes are all that
    // stdout carries.
    for (std::string line; std::getline(lines, line);) {
        EXPECT_EQ(line.rfind("{\"schema\":1,\"event\":\"outcome\",\"job\":\"write\",", 0), 0u) << line;
        outcomes.push_back(line);
    }
    ASSERT_EQ(outcomes.size(), 2u) << run.out;
    for (size_t i = 0; i < 2; ++i) {
        const std::string& port = bench.ports[i];
        // Outcomes are matched by port, not by position, so their order does not matter.
        const auto it = std::find_if(outcomes.begin(), outcomes.end(), [&](const std::string& o) {
            return o.find("\"port\":\"" + port + "\"") != std::string::npos;
        });
        ASSERT_NE(it, outcomes.end()) << port << "\n" << run.out;
        EXPECT_NE(it->find(i == 0 ? "\"ok\":true,\"exit\":0" : "\"ok\":false,\"exit\":1"), std::string::npos) << *it;
        EXPECT_NE(it->find("\"ms\":"), std::string::npos) << *it;
        // Only the faulty second radio (i == 1) may carry error boxes in its outcome.
        EXPECT_EQ(it->find("\"kind\":\"error\"") != std::string::npos, i == 1) << "the boxes ride along: " << *it;
        const size_t codeplug = it->find("\"role\":\"codeplug\"");
        ASSERT_NE(codeplug, std::string::npos) << *it;
        // value_or("?") gives a digest that cannot match, so a failed hash fails the check instead
        // of throwing.
        const std::string digest = "\"sha256\":\"" + Sha256OfFile(bench.file).value_or("?") + "\"";
        // The search starts at the codeplug role, so the digest must come after it in the same
        // outcome.
        EXPECT_NE(it->find(digest, codeplug), std::string::npos)
            << "the file's digest, as the service log has it: " << *it;
    }
}

// The table is the one place on the terminal that names the backups: when it
// cannot be written, standard error and every radio's service-log line say so.
TEST(SeveralRadios, ATableThatCannotBeWrittenIsAWarning)
{
    ASSERT_FALSE(DataHome().empty());
    Bench bench({"serial=SN00000011", "serial=SN00000012"});
    // Paths are single-quoted for bash, and exec replaces the shell, so the exit status is
    // plugsmith-cli's own.
    std::string command = std::string("exec '") + PLUGSMITH_CLI_PATH + "' write '" + bench.file + "'";
    for (const std::string& port : bench.ports)
        command += " --port '" + port + "'";
    // Writes to /dev/full fail with ENOSPC, so the warning text is built from no_space_on_device's
    // message.
    const ProgramRun run = RunProgram({"/bin/bash", "-c", command + " >/dev/full"}, kRunLimitMs);
    EXPECT_EQ(run.status, 0) << "the radios were written\n" << Describe(run);
    const std::string warning = "Warning: the table of results could not be written to standard output: " +
                                std::make_error_code(std::errc::no_space_on_device).message();
    EXPECT_NE(run.err.find(warning), std::string::npos) << run.err;
    std::ifstream file(DataHome() / "plugsmith" / ServiceLogFileName(ComputerName()));
    int noted = 0;
    // "SN0000001" is a prefix of both SN00000011 and SN00000012, so the count covers both radios:
    // two lines, one per radio.
    for (std::string line; std::getline(file, line);)
        if (line.find("SN0000001") != std::string::npos &&
            line.find("\"warnings\":[\"the table of results could not be written") != std::string::npos)
            ++noted;
    EXPECT_EQ(noted, 2) << "each radio's line notes it";
}

TEST(SeveralRadios, TwoFlashLoadersAreUpgradedAtOnce)
{
    // A pseudo-terminal carries no break: the radios' loaders run already.
    RadioSim first("mode=loader;flashbaud=38400;erasetime=10");
    RadioSim second("mode=loader;flashbaud=38400;erasetime=10");
    ASSERT_FALSE(first.Path().empty() || second.Path().empty()) << "radiosim did not start";
    // --rate 38400 matches the simulators' flashbaud=38400, and --skip-bootcode fits radios whose
    // loaders already run.
    const ProgramRun run =
        RunProgram({KINDLEMARK_CLI_PATH, "--rate", "38400", "upgrade", RADIO_SAMPLES_DIR "/firmware.0",
                    "--skip-bootcode", "--port", first.Path(), "--port", second.Path()},
                   kRunLimitMs);
    EXPECT_EQ(run.status, 0) << Describe(run);
    for (const std::string& port : {first.Path(), second.Path()}) {
        const std::vector<std::string> row = TableRow(run.out, port);
        ASSERT_GE(row.size(), 3u) << run.out;
        EXPECT_EQ(row[2], "ok") << run.out;
    }
}

TEST(SeveralRadios, SeveralPortsAreForWriteAndMustDiffer)
{
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    // Each refused command must exit 2 and print its error to stderr.
    const std::vector<Case> refused = {
        {{PLUGSMITH_CLI_PATH, "info", "--port", "sim", "--port", "sim2"}, "Error: "},
        {{PLUGSMITH_CLI_PATH, "write", "x.0", "--port", "sim", "--port", "sim"}, "Error: --port sim is given twice"},
        {{PLUGSMITH_CLI_PATH, "write", "x.0", "--port", "auto", "--port", "sim"}, "or give --ports auto"},
        // One device under two names: the second job would blame another program.
        {{PLUGSMITH_CLI_PATH, "write", "x.0", "--port", "/dev/null", "--port", "/dev//null"},
         "Error: --port /dev/null and --port /dev//null are the same port"},
    };
    for (const Case& c : refused) {
        const ProgramRun run = RunProgram(c.args, kRunLimitMs);
        // Every case has at least six arguments, so args[1] and args[5] stay in range.
        EXPECT_EQ(run.status, 2) << c.args[1] << " " << c.args[5] << "\n" << Describe(run);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
}

} // namespace
