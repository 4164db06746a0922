// The service log read back: the files of a folder merged newest first, lines
// being written or broken left out, the filter, the CSV; and several writers
// appending into one folder at once.
#include "ServiceHistory.h"
#include "ServiceLog.h"
#include "TempFolder.h"
#include "Utf8Path.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// One log line to write. The defaults give a successful "write" job with no serial number, so a
// brace list holding only a time is a complete line.
struct Job {
    std::string time;
    std::string job = "write";
    std::string serial = {};
    bool ok = true;
};

// Builds the line through FormatServiceEntry, the same formatter the program logs with, always on
// port /dev/ttyUSB0. A serial number is noted only when one is given.
std::string Line(const Job& job)
{
    ServiceEntry entry;
    entry.time = job.time;
    entry.job = job.job;
    entry.port = "/dev/ttyUSB0";
    entry.ok = job.ok;
    if (!job.serial.empty())
        entry.record.NoteRadio("serial_number", job.serial);
    return FormatServiceEntry(entry);
}

// Joins the lines, each ending in "\n", as a log file holds them.
std::string Lines(const std::vector<Job>& jobs)
{
    std::string text;
    for (const Job& job : jobs)
        text += Line(job) + "\n";
    return text;
}

std::vector<std::string> Times(const std::vector<HistoryEntry>& entries)
{
    std::vector<std::string> times;
    for (const HistoryEntry& entry : entries)
        times.push_back(entry.time);
    return times;
}

TEST(ServiceHistory, MergesEveryLogOfTheFolderNewestFirst)
{
    TempFolder folder;
    folder.write("service-log-bench1.jsonl",
                 Lines({{"2024-05-01T08:00:00Z"}, {"2024-05-03T08:00:00Z"}, {"2024-05-05T08:00:00Z"}}));
    folder.write("service-log-bench2.jsonl", Lines({{"2024-05-02T08:00:00Z"}, {"2024-05-04T08:00:00Z"}}));
    folder.write("service-log.jsonl", Lines({{"2024-04-30T08:00:00Z"}})); // before the computers had a file each
    // The next three names are expected to be ignored: notes.jsonl and the .bak file do not count
    // as logs, and a directory is not read even with a log's name. Their 2024-05-06 time is absent
    // from the result.
    folder.write("notes.jsonl", Lines({{"2024-05-06T08:00:00Z"}}));
    folder.write("service-log.jsonl.bak", Lines({{"2024-05-06T08:00:00Z"}}));
    std::filesystem::create_directory(folder.path("service-log-folder.jsonl"));

    // The logs are merged and sorted newest first across all files, not one file after another.
    const ServiceHistory history = ReadServiceHistory(folder.root());

    EXPECT_EQ(Times(history.entries),
              (std::vector<std::string>{"2024-05-05T08:00:00Z", "2024-05-04T08:00:00Z", "2024-05-03T08:00:00Z",
                                        "2024-05-02T08:00:00Z", "2024-05-01T08:00:00Z", "2024-04-30T08:00:00Z"}));
    // The three files read are the two per-computer logs and service-log.jsonl.
    EXPECT_EQ(history.files.size(), 3u);
    EXPECT_EQ(history.skipped, 0);
    EXPECT_TRUE(history.problems.empty());
    // A missing folder gives an empty history rather than a failure.
    EXPECT_TRUE(ReadServiceHistory(folder.path("none")).entries.empty()) << "a folder that is not there";
}

TEST(ServiceHistory, LinesOfOneSecondKeepTheOrderWrittenTheLaterFirst)
{
    TempFolder folder;
    // Both lines share one second. The expected result puts the line written later ("write")
    // first.
    folder.write("service-log-a.jsonl", Lines({{"2024-05-01T08:00:00Z", "read"}, {"2024-05-01T08:00:00Z", "write"}}));
    const ServiceHistory history = ReadServiceHistory(folder.root());
    ASSERT_EQ(history.entries.size(), 2u);
    EXPECT_EQ(history.entries[0].job, "write");
    EXPECT_EQ(history.entries[1].job, "read");
}

// A line another computer is still appending is no fault and is never shown;
// a broken line before the last one is counted.
TEST(ServiceHistory, LeavesOutLinesItCannotRead)
{
    // Only the time is given, so both are successful "write" lines.
    const std::string a = Line({"2024-05-01T08:00:00Z"});
    const std::string b = Line({"2024-05-02T08:00:00Z"});
    // Cases: entries is how many lines are kept, skipped is how many are counted as broken. A
    // broken or unended last line is dropped without being counted, even when it is a whole line.
    // A bad line followed by another line is counted.
    struct Case {
        const char* what;
        std::string text;
        size_t entries;
        int skipped;
    } cases[] = {
        {"a last line without its end", a + "\n" + b.substr(0, 40), 1, 0},
        {"a whole last line without its end", a + "\n" + b, 1, 0},
        {"a last line that is not whole JSON", a + "\n" + b.substr(0, 40) + "\n", 1, 0},
        {"a line cut short in the middle", a.substr(0, 40) + "\n" + b + "\n", 1, 1},
        {"a line that is no JSON", "garbage\n" + a + "\n" + b + "\n", 2, 1},
        {"a line without a time", "{\"job\":\"write\"}\n" + a + "\n", 1, 1},
        {"a line with a time of another form", "{\"time\":\"2024-05-01 08:00\"}\n" + a + "\n", 1, 1},
        {"a JSON value that is no object", "[1,2]\n" + a + "\n", 1, 1},
        {"blank lines and CR LF ends", a + "\r\n\n" + b + "\r\n", 2, 0},
        {"an empty file", "", 0, 0},
    };
    for (const Case& c : cases) {
        ServiceHistory history;
        // ReadServiceLines only parses text, and each case starts from a fresh history so its
        // counts stand alone.
        ReadServiceLines(c.text, history);
        EXPECT_EQ(history.entries.size(), c.entries) << c.what;
        EXPECT_EQ(history.skipped, c.skipped) << c.what;
        for (const HistoryEntry& entry : history.entries)
            EXPECT_TRUE(entry.line == a || entry.line == b) << c.what << ": " << entry.line;
    }
}

TEST(ServiceHistory, ReadsEveryFieldOfALine)
{
    ServiceEntry written;
    written.time = "2024-05-01T12:34:56Z";
    written.program = Program::Plugsmith;
    written.job = "write";
    written.port = "/dev/ttyUSB0";
    written.record.NoteRadio("model_number", "SIM-R4");
    written.record.NoteRadio("serial_number", "SN00012345");
    written.record.NoteFile("codeplug", "/codeplugs/fleet, \"A\".0");
    // The digest is noted against the codeplug's path, and it is expected back as that file's
    // sha256.
    written.record.NoteDigest("/codeplugs/fleet, \"A\".0", std::string(64, 'a'));
    written.record.NoteFile("backup", "/backups/SN00012345.0");
    written.record.detail = "Stopped at the verify.";
    // The interrupted flag is expected to read back as the outcome "interrupted".
    written.interrupted = true;
    BoxContent box;
    box.kind = MSG_ERROR;
    box.caption = "Error";
    box.text = "No response from radio.";
    written.messages.push_back(box);
    written.warnings.push_back("the line trace is incomplete");

    // The log names a file by its absolute path ("Z:\\codeplugs\\..." under Wine).
    const auto logged = [](const std::string& path) {
        // The expected paths go through the same absolute-path conversion, so the check holds on
        // any platform or working folder.
        return Utf8FromPath(std::filesystem::absolute(PathFromUtf8(path)));
    };
    const std::optional<HistoryEntry> read = ParseServiceLine(FormatServiceEntry(written));

    ASSERT_TRUE(read);
    EXPECT_EQ(read->time, "2024-05-01T12:34:56Z");
    // when is the UTC time as seconds since the epoch, for 2024-05-01T12:34:56Z.
    EXPECT_EQ(read->when, 1714566896);
    EXPECT_EQ(read->program, "Plugsmith");
    EXPECT_EQ(read->job, "write");
    EXPECT_EQ(read->port, "/dev/ttyUSB0");
    EXPECT_EQ(read->model, "SIM-R4");
    EXPECT_EQ(read->serialNumber, "SN00012345");
    EXPECT_EQ(read->outcome, "interrupted");
    EXPECT_EQ(read->detail, "Stopped at the verify.");
    ASSERT_EQ(read->files.size(), 2u);
    EXPECT_EQ(read->files[0].role, "codeplug");
    EXPECT_EQ(read->files[0].path, logged("/codeplugs/fleet, \"A\".0"));
    EXPECT_EQ(read->files[0].sha256, std::string(64, 'a'));
    // The path noted with the "backup" role also fills the separate backup field, while files
    // keeps both entries.
    EXPECT_EQ(read->backup, logged("/backups/SN00012345.0"));
    ASSERT_EQ(read->messages.size(), 1u);
    EXPECT_EQ(read->messages[0].kind, "error");
    EXPECT_EQ(read->messages[0].text, "No response from radio.");
    EXPECT_EQ(read->warnings, std::vector<std::string>{"the line trace is incomplete"});

    // A line from before the schema: other names of the radio's keys.
    const std::optional<HistoryEntry> older =
        ParseServiceLine(R"({"time":"2023-01-02T03:04:05Z","program":"Kindlemark","job":"upgrade","port":"COM1",)"
                         R"("radio":{"serial":"SN7","model":"M1"},"files":[],"outcome":"ok","messages":[]})");
    ASSERT_TRUE(older);
    EXPECT_EQ(older->serialNumber, "SN7");
    EXPECT_EQ(older->model, "M1");
    EXPECT_TRUE(older->backup.empty());
}

TEST(ServiceHistory, TheRecordTextHoldsTheWholeLine)
{
    HistoryEntry entry;
    entry.time = "2024-05-01T12:34:56Z";
    entry.when = *ParseUtcTimestamp(entry.time);
    entry.job = "write";
    // The ESC and BEL bytes are expected to be shown escaped as \x1B and \x07, so the text cannot
    // carry raw control bytes.
    entry.serialNumber = "SN\x1b]0;x\x07";
    entry.outcome = "failed";
    entry.detail = "Stopped at the verify.\nWrite the backup back.";
    // A file whose sha256 is empty is shown as "(the file could not be read)" instead of a digest.
    entry.files = {{"codeplug", "/a.0", std::string(64, 'c')}, {"backup", "/b.0", ""}};
    entry.backup = "/b.0";
    entry.messages = {{"info", "Plugsmith", "Ready!\nThe backup is /b.0", "", ""},
                      {"question", "Plugsmith", "Write it anyway?", "", "No"}};

    // A multi-line detail continues with two-space indents, and a message continues with four. The
    // message's kind is not shown, and a non-empty last field is added in brackets, as in [No].
    EXPECT_EQ(EntryText(entry), "Time: " + LocalTimeText(entry.when) +
                                    " (2024-05-01T12:34:56Z)\n"
                                    "Job: write\n"
                                    "Serial number: SN\\x1B]0;x\\x07\n"
                                    "Outcome: failed\n"
                                    "Where it stopped: Stopped at the verify.\n"
                                    "  Write the backup back.\n"
                                    "Files:\n"
                                    "  codeplug: /a.0\n"
                                    "    SHA-256: " +
                                    std::string(64, 'c') +
                                    "\n"
                                    "  backup: /b.0\n"
                                    "    SHA-256: (the file could not be read)\n"
                                    "Backup: /b.0\n"
                                    "Messages:\n"
                                    "  Plugsmith: Ready!\n"
                                    "    The backup is /b.0\n"
                                    "  Plugsmith: Write it anyway? [No]\n");
}

TEST(ServiceHistory, FiltersByTextSerialNumberAndDate)
{
    ServiceHistory history;
    // The write job logs ok=false, so its outcome is "failed". The upgrade job has no serial
    // number.
    ReadServiceLines(Lines({{"2024-05-01T08:00:00Z", "read", "SN00000001"},
                            {"2024-05-02T08:00:00Z", "write", "SN00000002", false},
                            {"2024-05-03T08:00:00Z", "info", "SN00000010"},
                            {"2024-05-04T08:00:00Z", "upgrade"}}),
                     history);
    // The date filter is a point in time, and only entries from it on are kept: May 3 08:00 and
    // May 4.
    const std::time_t may3 = *ParseUtcTimestamp("2024-05-03T00:00:00Z");
    struct Case {
        HistoryFilter filter;
        std::vector<std::string> jobs;
    } cases[] = {
        {{}, {"read", "write", "info", "upgrade"}},
        {{"sn00000001", "", {}}, {"read"}},
        {{"SN0000001", "", {}}, {"info"}},
        {{"FAILED", "", {}}, {"write"}},
        {{"ttyUSB0", "", {}}, {"read", "write", "info", "upgrade"}},
        {{"", "sn00000001", {}}, {"read"}},
        {{"", "SN0000000", {}}, {}}, // a serial number is the whole number
        {{"", "", may3}, {"info", "upgrade"}},
        {{"SN", "", may3}, {"info"}},
        {{"nothing like it", "", {}}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> jobs;
        // Only ReadServiceLines was used, so the entries keep the order of the text and Filtered
        // keeps that order.
        for (const HistoryEntry& entry : Filtered(history.entries, c.filter))
            jobs.push_back(entry.job);
        EXPECT_EQ(jobs, c.jobs) << "text \"" << c.filter.text << "\", serial \"" << c.filter.serial << "\"";
    }
}

TEST(ServiceHistory, DatesAndTimes)
{
    EXPECT_EQ(ParseUtcTimestamp("1970-01-01T00:00:00Z"), 0);
    // This is the 2024 leap day, the last second before March, which must be accepted.
    EXPECT_EQ(ParseUtcTimestamp("2024-02-29T23:59:59Z"), 1709251199);
    // Only the exact form YYYY-MM-DDTHH:MM:SSZ with a real date and time is accepted. Feb 30, hour
    // 24, a missing Z, an offset, a bare date and a one-digit month are all refused.
    for (const char* bad : {"2024-02-30T00:00:00Z", "2024-05-01T24:00:00Z", "2024-05-01T12:34:56", "2024-05-01",
                            "2024-5-01T12:34:56Z", "2024-05-01T12:34:56+02:00", ""})
        EXPECT_EQ(ParseUtcTimestamp(bad), std::nullopt) << bad;

    // The date is read as local midnight, which is why LocalTimeText shows 00:00:00 whatever the
    // time zone.
    const std::optional<std::time_t> day = ParseLocalDate("2024-05-03");
    ASSERT_TRUE(day);
    EXPECT_EQ(LocalTimeText(*day), "2024-05-03 00:00:00");
    // 2023 is no leap year, so Feb 29 is refused. Other date forms and trailing text are refused
    // too.
    for (const char* bad : {"2024-13-01", "2023-02-29", "03.05.2024", "2024-5-3", "2024-05-03x", "yesterday", ""})
        EXPECT_EQ(ParseLocalDate(bad), std::nullopt) << bad;
}

TEST(ServiceHistory, CsvQuotesWhatNeedsIt)
{
    HistoryEntry plain;
    plain.when = *ParseUtcTimestamp("2024-05-01T08:00:00Z");
    plain.program = "Plugsmith";
    plain.job = "write";
    plain.port = "COM1";
    plain.serialNumber = "SN1";
    plain.outcome = "ok";
    HistoryEntry awkward = plain;
    awkward.port = "/dev/serial/by-id/usb-Cable, \"2\"";
    awkward.model = "line\nbreak";
    awkward.files = {{"codeplug", "/a.0", ""}, {"backup", "/b.0", ""}};

    const std::string time = LocalTimeText(plain.when);
    // Rows end in CRLF. Fields with a comma, quote or newline are quoted, with quotes doubled, and
    // the newline inside stays a bare LF. An empty model is an empty field, and files are joined
    // as "role: path; role: path".
    EXPECT_EQ(HistoryCsv({plain, awkward}),
              "Time,Program,Job,Port,Model,Serial number,Outcome,Files\r\n" + time +
                  ",Plugsmith,write,COM1,,SN1,ok,\r\n" + time +
                  ",Plugsmith,write,\"/dev/serial/by-id/usb-Cable, \"\"2\"\"\",\"line\nbreak\",SN1,ok,"
                  "codeplug: /a.0; backup: /b.0\r\n");
}

// Each byte that is not a letter, digit, '-' or '.' becomes '_'. The two bytes above 0x7F in
// "Zo\xC3\xAB" become two underscores. An empty computer name gives service-log.jsonl, with no
// dash.
TEST(ServiceLogName, EachComputerItsOwnFileNameSafeForAFolder)
{
    const std::pair<std::string, std::string> cases[] = {
        {"BENCH-2", "service-log-BENCH-2.jsonl"},
        {"bench.workshop.local", "service-log-bench.workshop.local.jsonl"},
        {"a/b\\c:d e*?", "service-log-a_b_c_d_e__.jsonl"},
        {"Zo\xC3\xAB", "service-log-Zo__.jsonl"},
        {"", "service-log.jsonl"},
    };
    for (const auto& [computer, name] : cases)
        EXPECT_EQ(ServiceLogFileName(computer), name) << computer;
    // The log path a program writes to is named after this computer.
    EXPECT_EQ(ServiceLogPath(Program::Plugsmith).filename(), ServiceLogFileName(ComputerName()));
}

// Two benches append into one folder at the same time: each into its own file,
// and both into one file (a folder shared by a program that predates the
// files of their own). Every line reads back whole.
TEST(ServiceHistory, TwoWritersAppendingAtOnceLoseNoLine)
{
    TempFolder folder;
    constexpr int kJobs = 300;
    // A failed ASSERT inside the lambda ends only that thread's loop, not the test.
    auto writer = [&](const std::string& bench) {
        for (int n = 0; n < kJobs; ++n) {
            ServiceEntry entry;
            entry.time = "2024-05-01T08:00:00Z";
            entry.job = bench + " " + std::to_string(n);
            entry.port = std::string(200, 'p'); // long lines: a torn write would show
            entry.ok = true;
            // Each entry goes first to the bench's own file, then to the shared file.
            ASSERT_TRUE(AppendServiceEntry(folder.path(ServiceLogFileName(bench)), entry));
            ASSERT_TRUE(AppendServiceEntry(folder.path("service-log.jsonl"), entry));
        }
    };
    std::thread first(writer, "bench1");
    std::thread second(writer, "bench2");
    first.join();
    second.join();

    const ServiceHistory history = ReadServiceHistory(folder.root());
    EXPECT_EQ(history.skipped, 0);
    // Each bench writes 300 lines to its own file and 300 to the shared one: 2 × 300 + 2 × 300 =
    // 1200 lines, none of which may be skipped.
    ASSERT_EQ(history.entries.size(), 4u * kJobs);
    std::multiset<std::string> jobs;
    for (const HistoryEntry& entry : history.entries)
        jobs.insert(entry.job);
    for (const char* bench : {"bench1", "bench2"})
        for (int n = 0; n < kJobs; ++n)
            EXPECT_EQ(jobs.count(std::string(bench) + " " + std::to_string(n)), 2u) << bench << " " << n;
}

} // namespace
