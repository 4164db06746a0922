// "history" of both command lines, run as a user runs it, over a service log
// of a few lines in a data folder of the test's own.
#include "Process.h"
#include "ServiceHistory.h"
#include "ServiceLog.h"
#include "TempFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Upper bound, in milliseconds, handed to Wait for each program run.
constexpr int kRunLimitMs = 60000;

// One log line's varying fields; LogLines fills in the rest.
struct Job {
    std::string time;
    std::string job;
    std::string serial;
};

// Builds service-log text with one FormatServiceEntry line per job, each ending in a newline.
// Every entry shares the given program, port /dev/ttyUSB0 and a successful outcome, so the tests
// can vary only time, job and serial. An empty list gives an empty string.
std::string LogLines(Program program, const std::vector<Job>& jobs)
{
    std::string text;
    for (const Job& job : jobs) {
        ServiceEntry entry;
        entry.time = job.time;
        entry.program = program;
        entry.job = job.job;
        entry.port = "/dev/ttyUSB0";
        entry.ok = true;
        // The serial is stored in the radio record; the last test reads it back as
        // radio.serial_number in the JSON output.
        entry.record.NoteRadio("serial_number", job.serial);
        text += FormatServiceEntry(entry) + "\n";
    }
    return text;
}

// Dereferences the parse result, so the argument must be a timestamp that parses. The tests treat
// the first ten characters of the result as the day and everything from index 11 on as the time of
// day.
std::string Local(const std::string& utc) { return LocalTimeText(*ParseUtcTimestamp(utc)); }

class HistoryCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Noon UTC: the same day in local time wherever the test runs.
        const std::filesystem::path plugsmith = home.path("data") / "plugsmith";
        // The May 1 and May 3 jobs sit in one file and May 2 in another. A newest-first result
        // therefore needs entries merged across files, not the files simply placed one after
        // another.
        std::filesystem::create_directories(plugsmith);
        std::ofstream(plugsmith / "service-log-bench1.jsonl") << LogLines(
            Program::Plugsmith, {{"2024-05-01T12:00:00Z", "write", "SN1"}, {"2024-05-03T12:00:00Z", "info", "SN2"}});
        std::ofstream(plugsmith / "service-log.jsonl")
            << LogLines(Program::Plugsmith, {{"2024-05-02T12:00:00Z", "read", "SN1"}});
    }

    // args is taken by value, so putting the program path in front as the first argument leaves
    // the caller's vector untouched. Pointing both XDG variables into the temporary home means the
    // program sees only this test's logs and settings.
    proc::ProgramRun Run(const char* program, std::vector<std::string> args) const
    {
        args.insert(args.begin(), program);
        proc::StartedProgram started(
            args, {"XDG_DATA_HOME=" + home.path("data").string(), "XDG_CONFIG_HOME=" + home.path("config").string()});
        return started.Wait(kRunLimitMs);
    }

    // The times of a --json run's array, in order.
    static std::vector<std::string> JsonTimes(const proc::ProgramRun& run)
    {
        std::vector<std::string> times;
        // Parsing with exceptions disabled returns a discarded value on bad output. is_array is
        // then false, so the failure is recorded and an empty list is returned instead of the test
        // throwing. A line without "time" contributes "".
        const nlohmann::json array = nlohmann::json::parse(run.out, nullptr, false);
        EXPECT_TRUE(array.is_array()) << run.out;
        if (array.is_array())
            for (const auto& line : array)
                times.push_back(line.value("time", ""));
        return times;
    }

    TempFolder home;
};

TEST_F(HistoryCommand, PrintsTheMergedLogNewestFirstInEachForm)
{
    const std::vector<std::string> newestFirst{"2024-05-03T12:00:00Z", "2024-05-02T12:00:00Z", "2024-05-01T12:00:00Z"};

    const proc::ProgramRun plain = Run(PLUGSMITH_CLI_PATH, {"history"});
    EXPECT_EQ(plain.status, 0) << plain.err;
    // rfind at position 0 checks that the output begins with the "Time " header.
    EXPECT_EQ(plain.out.rfind("Time ", 0), 0u) << plain.out;
    size_t at = 0;
    for (const std::string& time : newestFirst) {
        // Finds the row by its local date. It must have at least seven columns, and column 1 must
        // be the local time of day.
        const std::vector<std::string> row = proc::TableRow(plain.out, Local(time).substr(0, 10));
        ASSERT_GE(row.size(), 7u) << plain.out;
        EXPECT_EQ(row[1], Local(time).substr(11)) << "local time";
        // Each timestamp must appear after the previous one, which proves the rows are in
        // newest-first order.
        const size_t found = plain.out.find(Local(time));
        EXPECT_GT(found, at) << plain.out;
        at = found;
    }

    EXPECT_EQ(JsonTimes(Run(PLUGSMITH_CLI_PATH, {"history", "--json"})), newestFirst);
    // --json must work whether it comes before or after the subcommand.
    EXPECT_EQ(JsonTimes(Run(PLUGSMITH_CLI_PATH, {"--json", "history"})), newestFirst);

    const proc::ProgramRun csv = Run(PLUGSMITH_CLI_PATH, {"history", "--csv"});
    EXPECT_EQ(csv.status, 0) << csv.err;
    // CSV rows end in CRLF. Model and Files stay empty because the entries set neither, and ok is
    // written as "ok".
    std::string expected = "Time,Program,Job,Port,Model,Serial number,Outcome,Files\r\n";
    for (const auto& [time, job, serial] : std::vector<Job>{
             {newestFirst[0], "info", "SN2"}, {newestFirst[1], "read", "SN1"}, {newestFirst[2], "write", "SN1"}})
        expected += Local(time) + ",Plugsmith," + job + ",/dev/ttyUSB0,," + serial + ",ok,\r\n";
    EXPECT_EQ(csv.out, expected);
}

TEST_F(HistoryCommand, SerialNumberAndDayNarrowIt)
{
    // The cases show four things. Serial matching ignores case, since "sn2" finds SN2. --since
    // keeps the given day itself. Two filters must both hold. A filter that matches nothing still
    // exits 0, with an empty array and a stderr message containing "matches".
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> times;
    } cases[] = {
        {{"--serial", "SN1"}, {"2024-05-02T12:00:00Z", "2024-05-01T12:00:00Z"}},
        {{"--serial", "sn2"}, {"2024-05-03T12:00:00Z"}},
        {{"--since", "2024-05-02"}, {"2024-05-03T12:00:00Z", "2024-05-02T12:00:00Z"}},
        {{"--serial", "SN1", "--since", "2024-05-02"}, {"2024-05-02T12:00:00Z"}},
        {{"--since", "2030-01-01"}, {}},
        {{"--serial", "SN9"}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"history", "--json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const proc::ProgramRun run = Run(PLUGSMITH_CLI_PATH, args);
        // c.args[1] labels a failure with the filter's value.
        EXPECT_EQ(run.status, 0) << c.args[1] << "\n" << run.err;
        EXPECT_EQ(JsonTimes(run), c.times) << c.args[1];
        if (c.times.empty()) {
            EXPECT_NE(run.err.find("matches"), std::string::npos) << run.err;
        }
    }
}

TEST_F(HistoryCommand, ABadDateOrTwoFormsIsAUsageError)
{
    // Each case must exit with status 2 and print nothing on stdout. 2024-02-30 has the right
    // shape but is not a real date, and it is rejected too.
    struct Case {
        const char* program;
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {PLUGSMITH_CLI_PATH, {"history", "--since", "2024-5-1"}, "give it as YYYY-MM-DD"},
        {KINDLEMARK_CLI_PATH, {"history", "--since", "yesterday"}, "give it as YYYY-MM-DD"},
        {PLUGSMITH_CLI_PATH, {"history", "--since", "2024-02-30"}, "give it as YYYY-MM-DD"},
        {KINDLEMARK_CLI_PATH, {"history", "--json", "--csv"}, "--json and --csv"},
    };
    for (const Case& c : cases) {
        const proc::ProgramRun run = Run(c.program, c.args);
        EXPECT_EQ(run.status, 2) << c.args.back();
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "") << c.args.back();
    }
}

TEST_F(HistoryCommand, AnEmptyLogIsNoError)
{
    // SetUp writes no kindlemark folder, so this log is absent.
    const std::string folder = (home.path("data") / "kindlemark").string();
    const proc::ProgramRun plain = Run(KINDLEMARK_CLI_PATH, {"history"});
    EXPECT_EQ(plain.status, 0);
    // Plain output reports the empty log on stdout and names the folder it looked in.
    EXPECT_EQ(plain.out, "No jobs in the service log (" + folder + ").\n");
    const proc::ProgramRun json = Run(KINDLEMARK_CLI_PATH, {"history", "--json"});
    EXPECT_EQ(json.status, 0);
    // In JSON form the message goes to stderr, so stdout stays a valid empty array.
    EXPECT_EQ(json.out, "[]\n");
    EXPECT_NE(json.err.find("No jobs in the service log"), std::string::npos) << json.err;
}

// With a service-log folder set, a job appends to this computer's file there
// and "history" reads every computer's file of it.
TEST_F(HistoryCommand, AJobAndTheHistoryUseTheFolderOfTheSetting)
{
    // The folder name contains a space.
    const std::filesystem::path shared = home.path("shared logs");
    std::filesystem::create_directories(shared);
    std::ofstream(shared / "service-log-bench2.jsonl")
        << LogLines(Program::Plugsmith, {{"2024-05-01T12:00:00Z", "write", "SN7"}});
    std::filesystem::create_directories(home.path("config") / "plugsmith");
    // The setting is written where XDG_CONFIG_HOME points the program.
    std::ofstream(home.path("config") / "plugsmith" / "settings.ini")
        << "[Options]\nServiceLogFolder=" << shared.string() << "\n";

    // A simulated port whose radio reports serial SN8; the info job appends one entry to the log.
    const proc::ProgramRun job = Run(PLUGSMITH_CLI_PATH, {"--port", "sim", "--sim", "serial=SN8", "info"});
    ASSERT_EQ(job.status, 0) << job.err;
    EXPECT_TRUE(std::filesystem::is_regular_file(shared / ServiceLogFileName(ComputerName())));
    // The new file is named after this computer and must land only in the configured folder.
    EXPECT_FALSE(std::filesystem::exists(home.path("data") / "plugsmith" / ServiceLogFileName(ComputerName())));

    const proc::ProgramRun run = Run(PLUGSMITH_CLI_PATH, {"history", "--json"});
    EXPECT_EQ(run.status, 0) << run.err;
    const nlohmann::json lines = nlohmann::json::parse(run.out, nullptr, false);
    ASSERT_TRUE(lines.is_array()) << run.out;
    // Exactly two entries are expected, bench2's SN7 and the new job, so the three SetUp entries
    // in the data folder are not read. The new job is dated at run time, later than 2024, so it
    // comes first.
    ASSERT_EQ(lines.size(), 2u) << run.out;
    EXPECT_EQ(lines[0]["job"], "info");
    EXPECT_EQ(lines[0]["radio"]["serial_number"], "SN8");
    EXPECT_EQ(lines[1]["radio"]["serial_number"], "SN7");
}

} // namespace
