// The bench commands of both command lines as a shop runs them: "ports
// --probe", "--port auto" and "doctor", against radiosim on pseudo-terminals
// made to look like USB adapters (RADIO_SYSTEM_ROOT: a folder whose
// dev/ttyUSB<n> are links to the terminals), and the built-in simulated radio.
#include "AsNobody.h"
#include "Process.h"
#include "RadioConfig.h"
#include "SRecordTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using proc::ProgramRun;
using proc::RadioSim;
using proc::RunProgram;

// The time limit in milliseconds passed to RunProgram for every program run: 60 seconds.
constexpr int kRunLimitMs = 60000;

// Used in failure messages: the exit status, a mark when the run timed out, and both outputs in
// full.
std::string Describe(const ProgramRun& run)
{
    return "status " + std::to_string(run.status) + (run.timedOut ? " (timed out)" : "") + "\nstdout:\n" + run.out +
           "stderr:\n" + run.err;
}

// Counts occurrences that may overlap, since each search restarts one character after the last
// hit. For example, "aa" is found 3 times in "aaaa".
size_t Count(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// A machine whose USB adapters are the given terminals (ttyUSB0, ttyUSB1, ...).
class Bench {
public:
    // Each terminal gets a link root/dev/ttyUSB<i>, in the order given. RADIO_SYSTEM_ROOT points
    // the programs at that folder. The XDG folders inside it give each run empty data and settings
    // folders. The variables are set in this process, for the programs it runs.
    explicit Bench(const std::vector<std::string>& terminals) : root("bench-root-")
    {
        fs::create_directories(root.path("dev"));
        for (size_t i = 0; i < terminals.size(); ++i)
            fs::create_symlink(terminals[i], Port(i));
        ::setenv("RADIO_SYSTEM_ROOT", root.path("").c_str(), 1);
        ::setenv("XDG_DATA_HOME", root.path("data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", root.path("config").c_str(), 1);
    }
    ~Bench() { ::unsetenv("RADIO_SYSTEM_ROOT"); }
    // The path a program lists for adapter index; it exists only for indexes below the number of
    // terminals given.
    std::string Port(size_t index) const { return root.path("dev/ttyUSB" + std::to_string(index)).string(); }
    // The adapter of Port(index) has a latency timer of ms (ftdi_sio's sysfs file).
    void SetLatencyTimer(size_t index, int ms)
    {
        // Mirrors the sysfs path under the bench root. The fix text the tests expect still names
        // the real /sys path.
        const fs::path file = root.path("sys/bus/usb-serial/devices/ttyUSB" + std::to_string(index) + "/latency_timer");
        fs::create_directories(file.parent_path());
        std::ofstream(file) << ms << "\n";
    }

private:
    TempFolder root;
};

// A pseudo-terminal whose far side nobody serves: no echo, no radio.
class SilentLine {
public:
    // If posix_openpt, grantpt or unlockpt fails, path stays empty, which Radios::Started reports.
    SilentLine()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0)
            path = ::ptsname(master);
    }
    ~SilentLine() { ::close(master); }
    std::string path;

private:
    // The master stays open for the object's life, so the slave path stays a live terminal that
    // nobody answers on.
    int master = -1;
};

// Radios on terminals of their own: radiosim settings, one radio each; "-"
// a line nobody serves.
struct Radios {
    // terminals keeps the order of settings, so terminals[i] becomes ttyUSB<i> in a Bench. radios
    // holds only the simulated radios, so its indexes skip the "-" entries.
    explicit Radios(const std::vector<std::string>& settings)
    {
        for (const std::string& s : settings) {
            if (s == "-") {
                silent.push_back(std::make_unique<SilentLine>());
                terminals.push_back(silent.back()->path);
                continue;
            }
            radios.push_back(std::make_unique<RadioSim>(s));
            terminals.push_back(radios.back()->Path());
        }
    }
    // True when every terminal has a path, that is, when each radiosim and each silent line
    // started; an empty list counts as started.
    bool Started() const
    {
        return std::none_of(terminals.begin(), terminals.end(), [](const std::string& t) { return t.empty(); });
    }
    std::vector<std::unique_ptr<RadioSim>> radios;
    std::vector<std::unique_ptr<SilentLine>> silent;
    std::vector<std::string> terminals;
};

// The program path goes first, as argv[0].
ProgramRun RunCli(const char* program, std::vector<std::string> args)
{
    args.insert(args.begin(), program);
    return RunProgram(args, kRunLimitMs);
}

// ---- ports ----

TEST(BenchPorts, ProbeJsonGivesOneRecordPerPortWithTheRadioOnIt)
{
    // Two radios; the second cable gives no echo.
    RadioSim first("serial=SN00000001");
    RadioSim second("serial=SN00000002;echo=off");
    ASSERT_FALSE(first.Path().empty() || second.Path().empty()) << "radiosim did not start";
    SilentLine silent;
    // Only the two radios become adapters; the silent line is named on the command line instead.
    Bench bench({first.Path(), second.Path()});

    const ProgramRun run = RunCli(PLUGSMITH_CLI_PATH, {"ports", "--probe", "--json", silent.path});
    ASSERT_EQ(run.status, 0) << Describe(run);
    // Four port records: the two adapters, the silent terminal named on the command line, and the
    // built-in "sim".
    EXPECT_EQ(Count(run.out, "\"event\":\"port\""), 4u) << run.out; // two adapters, the named pty, sim
    EXPECT_NE(run.out.find("\"port\":\"" + bench.Port(0) + "\",\"simulated\":false"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"open\":\"ok\",\"echo\":true,\"radio\":{\"mode\":\"normal\",\"baud\":9600,"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\"serial_number\":\"SN00000001\""), std::string::npos) << run.out;
    // The radio behind the echo-free cable is never asked, so its serial number must not appear.
    EXPECT_EQ(run.out.find("SN00000002"), std::string::npos) << "a cable without echo carries no request";
    // The echo-free radio and the silent line both give a record with no echo and no radio.
    EXPECT_EQ(Count(run.out, "\"echo\":false,\"radio\":null"), 2u) << run.out;
    EXPECT_NE(run.out.find("\"port\":\"sim\",\"simulated\":true"), std::string::npos) << run.out;
    // The outcome record, with exit 0, must be the last line of standard output.
    const std::string outcome = "{\"schema\":1,\"event\":\"outcome\",\"job\":\"ports\",\"ok\":true,\"exit\":0}\n";
    ASSERT_GE(run.out.size(), outcome.size());
    EXPECT_EQ(run.out.substr(run.out.size() - outcome.size()), outcome) << "the outcome last";
}

// kindlemark-cli looks as its --port auto does: it asks the flash loader at
// the flash rates too.
TEST(BenchPorts, KindlemarkProbeFindsARunningFlashLoader)
{
    // A radio already in its flash loader, answering only at 38400 Bd.
    RadioSim radio("mode=loader;flashbaud=38400");
    ASSERT_FALSE(radio.Path().empty()) << "radiosim did not start";
    Bench bench({radio.Path()});
    const ProgramRun run = RunCli(KINDLEMARK_CLI_PATH, {"ports", "--probe"});
    ASSERT_EQ(run.status, 0) << Describe(run);
    EXPECT_NE(run.out.find("  " + bench.Port(0) + "  cable echoes; radio in flash loader at 38400 Bd\n"),
              std::string::npos)
        << run.out;
}

TEST(BenchPorts, TextListingNamesPortsWithoutProbing)
{
    // /dev/null stands in as the only adapter; without --probe it is only listed, so no echo
    // result may appear.
    Bench bench({"/dev/null"});
    const ProgramRun run = RunCli(KINDLEMARK_CLI_PATH, {"ports"});
    ASSERT_EQ(run.status, 0) << Describe(run);
    EXPECT_NE(run.out.find("Serial ports:\n  " + bench.Port(0)), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("sim"), std::string::npos);
    EXPECT_NE(run.out.find("the built-in simulated radio"), std::string::npos);
    EXPECT_EQ(run.out.find("echo"), std::string::npos) << "no look at the ports without --probe";
}

// ---- --port auto ----

struct AutoCase {
    // One --port auto run: the lines on the bench, the exit status expected and a text that must
    // appear.
    const char* name;
    std::vector<std::string> radios; // radiosim settings, one radio each; "-" a line nobody serves
    int status;
    const char* says; // on standard output (success) or standard error
};

// Gives googletest the case name to print in failure messages.
void PrintTo(const AutoCase& c, std::ostream* os) { *os << c.name; }

class BenchAuto : public ::testing::TestWithParam<AutoCase> {};

TEST_P(BenchAuto, UsesTheOnePortWhereARadioAnswers)
{
    const AutoCase& c = GetParam();
    Radios lines(c.radios);
    ASSERT_TRUE(lines.Started()) << "radiosim did not start";
    const std::vector<std::string>& terminals = lines.terminals;
    auto& radios = lines.radios;
    Bench bench(terminals);
    TempFolder dir;
    // 600 bytes of 0x5A: after a refused run, no 0x5A byte in a radio's EEPROM shows nothing was
    // written to it.
    const auto codeplug = dir.write("codeplug.0", srtest::codeplugFile(std::vector<uint8_t>(600, 0x5A)));

    // --no-backup lets the write start without taking a backup first.
    const ProgramRun run = RunCli(PLUGSMITH_CLI_PATH, {"--port", "auto", "write", codeplug.string(), "--no-backup"});
    EXPECT_EQ(run.status, c.status) << Describe(run);
    EXPECT_NE((c.status == 0 ? run.out : run.err).find(c.says), std::string::npos) << Describe(run);
    // In the one successful case the answering radio is the last line, after the silent line and
    // the echo-free one, so the chosen port must be the last adapter.
    if (c.status == 0) {
        EXPECT_NE(run.err.find("Port: " + bench.Port(terminals.size() - 1) +
                               " (--port auto: the one port where a "
                               "radio in normal mode at 9600 Bd"),
                  std::string::npos)
            << run.err;
        return;
    }
    // When the choice fails, every port the bench has is named on standard error.
    for (size_t i = 0; i < terminals.size(); ++i)
        EXPECT_NE(run.err.find(bench.Port(i)), std::string::npos) << "every port listed\n" << run.err;
    EXPECT_NE(run.err.find("Nothing was changed."), std::string::npos);
    // Each simulated radio is stopped and dumped; a dump without any 0x5A byte means the codeplug
    // never reached it.
    for (auto& radio : radios) {
        const std::vector<uint8_t> eeprom = radio->StopAndDump();
        ASSERT_FALSE(eeprom.empty());
        EXPECT_EQ(std::count(eeprom.begin(), eeprom.end(), 0x5A), 0) << "nothing written";
    }
}

// OneRadio has a silent line and an echo-free cable before the one radio that answers, and neither
// may be taken. TwoRadios is refused because the choice would be ambiguous.
INSTANTIATE_TEST_SUITE_P(Radios, BenchAuto,
                         ::testing::Values(AutoCase{"NoRadio", {"-"}, 1, "No radio answers on any serial port."},
                                           AutoCase{"NoPortAtAll", {}, 1, "No radio answers on any serial port."},
                                           AutoCase{"OneRadio", {"-", "echo=off", "serial=SN00000042"}, 0, "Ready!"},
                                           AutoCase{"TwoRadios",
                                                    {"serial=SN00000001", "serial=SN00000002"},
                                                    1,
                                                    "A radio answers on more than one serial port: "}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- --ports auto ----

struct AutoPortsCase {
    const char* name;
    std::vector<std::string> radios; // as AutoCase's
    int status;
    // Indexes into radios, which are also the ttyUSB numbers; each one must have a table row
    // reading "ok".
    std::vector<size_t> written; // the ports whose radios are written, in the table as "ok"
};

void PrintTo(const AutoPortsCase& c, std::ostream* os) { *os << c.name; }

class BenchAutoPorts : public ::testing::TestWithParam<AutoPortsCase> {};

TEST_P(BenchAutoPorts, WritesEveryRadioThatAnswers)
{
    const AutoPortsCase& c = GetParam();
    Radios lines(c.radios);
    ASSERT_TRUE(lines.Started()) << "radiosim did not start";
    Bench bench(lines.terminals);
    TempFolder dir;
    const auto codeplug = dir.write("codeplug.0", srtest::codeplugFile(std::vector<uint8_t>(600, 0x5A)));

    const ProgramRun run = RunCli(PLUGSMITH_CLI_PATH, {"--ports", "auto", "write", codeplug.string(), "--no-backup"});
    EXPECT_EQ(run.status, c.status) << Describe(run);
    // With nothing written, the run must fail at the search: the error, the "Nothing was changed."
    // line, and no table at all.
    if (c.written.empty()) {
        EXPECT_NE(run.err.find("Error: --ports auto: No radio answers on any serial port."), std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("Nothing was changed."), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "") << "no table";
    }
    // Index into lines.radios, which has no entries for "-" lines; it advances only for real
    // radios, in step with i.
    size_t radio = 0;
    for (size_t i = 0; i < c.radios.size(); ++i) {
        const bool written = std::count(c.written.begin(), c.written.end(), i) != 0;
        // Empty when the table has no row for the port; row[2] is the column that must read "ok"
        // for a written radio.
        const std::vector<std::string> row = proc::TableRow(run.out, bench.Port(i));
        if (written) {
            ASSERT_GE(row.size(), 3u) << run.out;
            EXPECT_EQ(row[2], "ok") << run.out;
        } else {
            EXPECT_TRUE(row.empty()) << "a port without a radio has no job\n" << run.out;
        }
        if (c.written.empty()) {
            EXPECT_NE(run.err.find(bench.Port(i)), std::string::npos) << "every port probed is listed\n" << run.err;
        }
        if (c.radios[i] == "-")
            continue;
        const std::vector<uint8_t> eeprom = lines.radios[radio++]->StopAndDump();
        ASSERT_GE(eeprom.size(), 600u);
        // Exactly all 600 written bytes are 0x5A on a written radio, and none on a radio that was
        // left alone.
        EXPECT_EQ(std::count(eeprom.begin(), eeprom.begin() + 600, 0x5A), written ? 600 : 0) << "port " << i;
    }
}

// In TwoRadios a silent line sits between the radios, so ports 0 and 2 are written and port 1 has
// no row.
INSTANTIATE_TEST_SUITE_P(
    Radios, BenchAutoPorts,
    ::testing::Values(AutoPortsCase{"NoRadio", {"-", "echo=off"}, 1, {}}, AutoPortsCase{"NoPortAtAll", {}, 1, {}},
                      AutoPortsCase{"OneRadio", {"-", "serial=SN00000042"}, 0, {1}},
                      AutoPortsCase{"TwoRadios", {"serial=SN00000001", "-", "serial=SN00000002"}, 0, {0, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

// Each misuse is a usage error, exit status 2, with its own message, unlike the failed jobs and
// checks that exit with 1.
TEST(BenchAutoPorts, IsForWriteAndNotWithPort)
{
    Bench bench({});
    const std::vector<std::pair<std::vector<std::string>, std::string>> refused = {
        {{"--ports", "auto", "info"}, "Error: several --port options, and --ports, are for write, without --trace"},
        {{"--ports", "auto", "--port", "sim", "write", "x.0"}, "--port excludes --ports"},
        {{"--ports", "sim", "write", "x.0"}, "--ports: sim not in {auto}"},
    };
    // Each refused combination is run as its own program.
    for (const auto& [args, says] : refused) {
        const ProgramRun run = RunCli(PLUGSMITH_CLI_PATH, args);
        EXPECT_EQ(run.status, 2) << says << "\n" << Describe(run);
        EXPECT_NE(run.err.find(says), std::string::npos) << run.err;
    }
}

// ---- doctor ----

TEST(BenchDoctor, AllChecksPassForARadioOnAGoodCable)
{
    // A radio with radiosim's default settings, named by its terminal path; the bench has no
    // adapters.
    RadioSim radio;
    ASSERT_FALSE(radio.Path().empty());
    Bench bench({});
    const ProgramRun run = RunCli(PLUGSMITH_CLI_PATH, {"doctor", "--port", radio.Path()});
    EXPECT_EQ(run.status, 0) << Describe(run);
    // Each check must print its line as "pass  " followed by its name.
    for (const char* check : {"settings:", "open:", "rights:", "holders:", "echo:", "radio:", "latency:"})
        EXPECT_NE(run.out.find(std::string("pass  ") + check), std::string::npos) << check << "\n" << run.out;
    EXPECT_NE(run.out.find("radio in normal mode at 9600 Bd: model "), std::string::npos) << run.out;
    // A normal-mode radio answers at 9600 Bd, and the probe at 2400 Bd finds nothing. The
    // assertion message says the loader's rates are not asked.
    EXPECT_NE(run.out.find("; no answer at 2400 Bd\n"), std::string::npos) << "not asked at the loader's rates\n"
                                                                           << run.out;
    EXPECT_EQ(run.out.find("FAIL"), std::string::npos);
}

// An adapter at its default latency timer costs every record of an upgrade
// time: doctor warns with the cost and how to set it, and still passes.
TEST(BenchDoctor, SlowAdapterTimerIsAWarningNotAFailure)
{
    RadioSim radio;
    ASSERT_FALSE(radio.Path().empty());
    Bench bench({radio.Path()});
    // 16 ms is above the 2 ms limit, so the latency check turns into a warning.
    bench.SetLatencyTimer(0, 16);
    const std::string text = "latency timer 16 ms: about 16 ms more for each record of an upgrade (the adapter holds "
                             "the echo and the radio's answers until the line has been quiet that long)";
    const std::string fix = "echo 1 | sudo tee /sys/bus/usb-serial/devices/ttyUSB0/latency_timer";

    ProgramRun run = RunCli(PLUGSMITH_CLI_PATH, {"doctor", "--port", bench.Port(0)});
    EXPECT_EQ(run.status, 0) << Describe(run);
    // The warning line joins the text, ". To fix: " and the command. The radio check still passes,
    // so the exit status stays 0.
    EXPECT_NE(run.out.find("\nwarn  latency:  " + text + ". To fix: " + fix + "\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("pass  radio:    radio in normal mode"), std::string::npos) << run.out;

    // The same check from kindlemark-cli as JSON: ok stays true, with warning set and the fix
    // given.
    run = RunCli(KINDLEMARK_CLI_PATH, {"doctor", "--port", bench.Port(0), "--json"});
    EXPECT_NE(run.out.find("{\"schema\":1,\"event\":\"check\",\"check\":\"latency\",\"ok\":true,\"text\":\"" + text +
                           "\",\"warning\":true,\"fix\":\"" + fix + "\"}"),
              std::string::npos)
        << run.out;

    // At 1 ms the check passes with only the timer value, and no fix.
    bench.SetLatencyTimer(0, 1);
    run = RunCli(PLUGSMITH_CLI_PATH, {"doctor", "--port", bench.Port(0)});
    EXPECT_EQ(run.status, 0) << Describe(run);
    EXPECT_NE(run.out.find("\npass  latency:  latency timer 1 ms\n"), std::string::npos) << run.out;
}

TEST(BenchDoctor, CableWithoutEchoFailsWithWhatToDo)
{
    // An echo-free cable fails the echo check, and the whole run exits with 1.
    RadioSim radio("echo=off");
    ASSERT_FALSE(radio.Path().empty());
    Bench bench({});
    const ProgramRun run = RunCli(KINDLEMARK_CLI_PATH, {"doctor", "--port", radio.Path(), "--json"});
    EXPECT_EQ(run.status, 1) << Describe(run);
    EXPECT_NE(run.out.find("{\"schema\":1,\"event\":\"check\",\"check\":\"echo\",\"ok\":false,"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\"fix\":\"use the one-wire programming cable"), std::string::npos) << run.out;
    // The settings check passes anyway, naming the port and the flash rate of 19200 Bd that
    // applies without --rate.
    EXPECT_NE(run.out.find("\"check\":\"settings\",\"ok\":true,\"text\":\"" + radio.Path() +
                           " (--port); flash rate 19200 Bd\""),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\"event\":\"outcome\",\"job\":\"doctor\",\"ok\":false,\"exit\":1"), std::string::npos);
}

// Another program holds the port (its lock, as these programs take it):
// doctor names it by its process number.
TEST(BenchDoctor, BusyPortNamesTheProcessHoldingIt)
{
    RadioSim radio;
    ASSERT_FALSE(radio.Path().empty());
    Bench bench({});
    // The child writes one byte once it holds the lock, so doctor runs only after the port is
    // locked.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    // The child takes an exclusive flock on the terminal and reports "y" or "n". pause() then
    // keeps it alive, holding the lock, until the parent kills it.
    if (holder == 0) {
        const int fd = ::open(radio.Path().c_str(), O_RDWR | O_NOCTTY);
        const bool locked = fd >= 0 && ::flock(fd, LOCK_EX) == 0;
        (void)!::write(ready[1], locked ? "y" : "n", 1);
        ::pause();
        ::_exit(0);
    }
    char locked = 0;
    ASSERT_EQ(::read(ready[0], &locked, 1), 1);
    ASSERT_EQ(locked, 'y');
    // The holder is killed and reaped only after doctor has finished.
    const ProgramRun run = RunCli(PLUGSMITH_CLI_PATH, {"doctor", "--port", radio.Path()});
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    EXPECT_EQ(run.status, 1) << Describe(run);
    EXPECT_NE(run.out.find("FAIL  open:     in use by another program"), std::string::npos) << run.out;
    // The process is named both by its PID and in the kill command offered as the fix.
    EXPECT_NE(run.out.find("(PID " + std::to_string(holder) + ")"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("kill " + std::to_string(holder)), std::string::npos) << run.out;
}

// A user outside the device's group: doctor, run as nobody, gives the
// command that adds the user to it.
TEST(BenchDoctor, PortWithoutPermissionGivesTheCommandThatFixesIt)
{
    // chown and dropping to nobody need root; without it the test is skipped.
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to give the terminal to the dialout group and drop to nobody";
    const group* dialout = ::getgrnam("dialout");
    if (!dialout)
        GTEST_SKIP() << "this system has no dialout group";
    RadioSim radio;
    ASSERT_FALSE(radio.Path().empty());
    // The terminal becomes root:dialout with mode 0660, so a user outside dialout cannot open it.
    ASSERT_EQ(::chown(radio.Path().c_str(), 0, dialout->gr_gid), 0);
    ASSERT_EQ(::chmod(radio.Path().c_str(), 0660), 0);
    // The scratch folder is opened to everyone, so the child running as nobody can create out.txt
    // and run the copied program.
    TempFolder scratch("bench-nobody-");
    ::chmod(scratch.path("").c_str(), 0777);
    const std::string out = scratch.path("out.txt").string();
    // The build tree may lie in a folder that nobody cannot enter: a copy of
    // the program runs.
    const std::string program = scratch.path("plugsmith-cli").string();
    std::filesystem::copy_file(PLUGSMITH_CLI_PATH, program);
    ::chmod(program.c_str(), 0755);

    // The child exits with 126 when it cannot drop to nobody, which the parent turns into a skip,
    // and with 127 when exec fails. Its standard output goes to out.txt, and HOME points at a
    // folder that does not exist.
    const pid_t child = ::fork();
    if (child == 0) {
        if (!proc::DropToNobody())
            ::_exit(126);
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, 1);
        ::setenv("HOME", "/nonexistent", 1);
        ::execl(program.c_str(), program.c_str(), "doctor", "--port", radio.Path().c_str(), nullptr);
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 126)
        GTEST_SKIP() << "cannot drop to nobody here";
    std::ifstream in(out);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << text;
    EXPECT_NE(text.find("FAIL  open:     permission denied"), std::string::npos) << text;
    // The rights line gives the mode string, the owner and group, the reason, and the usermod
    // command with the note about logging in again.
    EXPECT_NE(text.find("FAIL  rights:   you may not use it (crw-rw---- root:dialout; nobody is not in dialout). "
                        "To fix: sudo usermod -aG dialout $USER, then log out and log in again"),
              std::string::npos)
        << text;
}

// Without a port there is nothing to look at: the settings check fails (the
// run is a failed check, not a usage error), saying how to set one.
TEST(BenchDoctor, AnAutoChoiceThatFindsNoRadioIsAFailedSettingsCheck)
{
    // With no adapters, --port auto finds nothing; rfind at 0 requires the output to start with
    // the failed settings line.
    Bench bench({}); // a machine without serial ports
    const ProgramRun run = RunCli(PLUGSMITH_CLI_PATH, {"doctor", "--port", "auto"});
    EXPECT_EQ(run.status, 1) << Describe(run);
    EXPECT_EQ(run.out.rfind("FAIL  settings: --port auto: No radio answers on any serial port.", 0), 0u) << run.out;
}

TEST(BenchDoctor, NoPortSetIsAFailedSettingsCheck)
{
    Bench bench({}); // an empty settings folder
    const ProgramRun run = RunCli(PLUGSMITH_CLI_PATH, {"doctor"});
    // On a machine whose own serial port opens, doctor takes it as the port, so this case cannot
    // be seen there.
    if (run.out.find("the first of") != std::string::npos)
        GTEST_SKIP() << "a built-in serial port opens on this machine, and is taken as the port";
    EXPECT_EQ(run.status, 1) << Describe(run);
    EXPECT_EQ(run.out.rfind("FAIL  settings: No serial port is set in ", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("Give the port with --port PORT"), std::string::npos) << run.out;
}

// A path that is no serial device is named for what it is.
TEST(BenchDoctor, APathThatIsNoDeviceSaysWhatItIs)
{
    // A folder and a named pipe given as ports; each must be named for what it is, not reported
    // with the generic text.
    TempFolder dir;
    const std::string fifo = dir.path("fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string port;
        std::string open;
        std::string rights;
    } cases[] = {
        {dir.root().string(), "FAIL  open:     it is a folder, not a serial device",
         "FAIL  rights:   it is a folder, not a serial device (d"},
        {fifo, "FAIL  open:     it is a named pipe (FIFO), not a serial device",
         "FAIL  rights:   it is a named pipe (FIFO), not a serial device (p"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = RunCli(PLUGSMITH_CLI_PATH, {"doctor", "--port", c.port});
        EXPECT_EQ(run.status, 1) << Describe(run);
        EXPECT_NE(run.out.find(c.open), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("is not a serial line"), std::string::npos) << run.out;
        // The rights line quotes the mode string, whose first letter ("d" or "p") names the kind
        // of file.
        EXPECT_NE(run.out.find(c.rights), std::string::npos) << "the mode says what it is too: " << run.out;
    }
}

// A flash loader at another rate than the one an upgrade would use fails
// every upgrade that begins with the erase: doctor says so.
TEST(BenchDoctor, KindlemarkComparesTheLoadersRateWithTheFlashRate)
{
    // The loader answers at 38400 Bd. Without --rate the flash rate is 19200 Bd, so the rate check
    // fails with exit 1; with --rate 38400 it passes.
    RadioSim radio("mode=loader;flashbaud=38400");
    ASSERT_FALSE(radio.Path().empty()) << "radiosim did not start";
    Bench bench({});
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{},
         "FAIL  rate:     the flash loader answers at 38400 Bd, but the flash rate set is 19200 Bd. To fix: give "
         "--rate 38400, or choose 38400 Bd in Kindlemark's Configuration dialog\n"},
        {{"--rate", "38400"}, "pass  rate:     the flash loader answers at the flash rate set, 38400 Bd\n"},
    };
    for (const auto& [options, line] : cases) {
        std::vector<std::string> args = {"doctor", "--port", radio.Path()};
        args.insert(args.end(), options.begin(), options.end());
        const ProgramRun run = RunCli(KINDLEMARK_CLI_PATH, args);
        EXPECT_EQ(run.status, options.empty() ? 1 : 0) << Describe(run);
        EXPECT_NE(run.out.find(line), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("pass  radio:    radio in flash loader at 38400 Bd"), std::string::npos) << run.out;
    }
}

// A look at a port (doctor, ports --probe) leaves the radio ready for the
// job that follows: radiosim keeps a half-received request however long the
// line is quiet, as a radio does, so a stray byte or a garbled request left
// behind would swallow the job's first request.
struct LookThenJobCase {
    // One look at the radio and one job after it; each may be from either program.
    const char* name;
    const char* radio;
    const char* lookProgram;
    std::vector<std::string> look; // "{P}": the radio's port
    const char* jobProgram;
    std::vector<std::string> job;
};

void PrintTo(const LookThenJobCase& c, std::ostream* os) { *os << c.name; }

class BenchLookThenJob : public ::testing::TestWithParam<LookThenJobCase> {};

TEST_P(BenchLookThenJob, TheJobAfterTheLookWorks)
{
    const LookThenJobCase& c = GetParam();
    RadioSim radio(c.radio);
    ASSERT_FALSE(radio.Path().empty()) << "radiosim did not start";
    Bench bench({});
    // Replaces every argument that is exactly "{P}" with the radio's path; args is a copy, so the
    // case itself stays unchanged.
    const auto withPort = [&](std::vector<std::string> args) {
        for (std::string& arg : args)
            if (arg == "{P}")
                arg = radio.Path();
        return args;
    };
    // Both runs must succeed. A byte the look left behind would make the job's first request fail,
    // as the comment above the case struct says.
    const ProgramRun look = RunCli(c.lookProgram, withPort(c.look));
    EXPECT_EQ(look.status, 0) << Describe(look);
    const ProgramRun job = RunCli(c.jobProgram, withPort(c.job));
    EXPECT_EQ(job.status, 0) << Describe(job);
}

// The sample firmware's header, its first eight records and its end record:
// an upgrade from the erase that takes a second, not the whole sample's ten.
const std::string& SmallFirmware()
{
    // Both statics live until the test program ends, so the file stays for every case, and the
    // path is built only on the first call.
    static const TempFolder folder("bench-firmware-");
    static const std::string path = [] {
        std::istringstream sample(ReadText(RADIO_SAMPLES_DIR "/firmware.0"));
        std::string small, line, last;
        for (int n = 0; std::getline(sample, line); ++n) {
            if (n <= 8)
                small += line + "\n";
            last = line;
        }
        return folder.write("firmware.0", small + last + "\n").string();
    }();
    return path;
}
// Defined above the instantiation below, so it is set before the case values copy it during static
// initialization.
const std::string kFirmware = SmallFirmware();

INSTANTIATE_TEST_SUITE_P(
    Radios, BenchLookThenJob,
    ::testing::Values(LookThenJobCase{"DoctorThenInfo",
                                      "",
                                      PLUGSMITH_CLI_PATH,
                                      {"doctor", "--port", "{P}"},
                                      PLUGSMITH_CLI_PATH,
                                      {"--port", "{P}", "info"}},
                      LookThenJobCase{"KindlemarkDoctorThenInfo",
                                      "",
                                      KINDLEMARK_CLI_PATH,
                                      {"doctor", "--port", "{P}"},
                                      PLUGSMITH_CLI_PATH,
                                      {"--port", "{P}", "info"}},
                      LookThenJobCase{"ProbeThenInfo",
                                      "",
                                      PLUGSMITH_CLI_PATH,
                                      {"ports", "--probe", "{P}"},
                                      PLUGSMITH_CLI_PATH,
                                      {"--port", "{P}", "info"}},
                      LookThenJobCase{"DoctorThenUpgradeOfALoaderAt19200",
                                      "mode=loader;flashbaud=19200;erasetime=10",
                                      KINDLEMARK_CLI_PATH,
                                      {"doctor", "--port", "{P}", "--rate", "19200"},
                                      KINDLEMARK_CLI_PATH,
                                      {"--port", "{P}", "--rate", "19200", "upgrade", kFirmware, "--skip-bootcode"}},
                      LookThenJobCase{"DoctorThenUpgradeOfALoaderAt38400",
                                      "mode=loader;flashbaud=38400;erasetime=10",
                                      KINDLEMARK_CLI_PATH,
                                      {"doctor", "--port", "{P}", "--rate", "38400"},
                                      KINDLEMARK_CLI_PATH,
                                      {"--port", "{P}", "--rate", "38400", "upgrade", kFirmware, "--skip-bootcode"}},
                      LookThenJobCase{"ProbeThenUpgradeOfALoaderAt115200",
                                      "mode=loader;flashbaud=115200;erasetime=10",
                                      KINDLEMARK_CLI_PATH,
                                      {"ports", "--probe", "{P}"},
                                      KINDLEMARK_CLI_PATH,
                                      {"--port", "{P}", "--rate", "115200", "upgrade", kFirmware, "--skip-bootcode"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The built-in "sim" passes the settings check; it has no device file, so no rights line appears.
TEST(BenchDoctor, BuiltInSimulatedRadio)
{
    Bench bench({});
    const ProgramRun run = RunCli(PLUGSMITH_CLI_PATH, {"doctor", "--port", "sim"});
    EXPECT_EQ(run.status, 0) << Describe(run);
    EXPECT_NE(run.out.find("pass  settings: sim, the built-in simulated radio (--port)"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("rights:"), std::string::npos) << "no device behind it";
}

} // namespace

namespace {

// kindlemark-cli's upgrade takes a radio in bootstrap mode or in its flash
// loader, never one in normal mode, and runs at the rate the loader answered
// at. "{0}", "{1}": the ports of the first and second radio.
struct AutoUpgradeCase {
    // One kindlemark-cli upgrade with --port auto: the lines on the bench, the options added, the
    // exit status, and the texts that must appear on standard error.
    const char* name;
    std::vector<std::string> radios;  // radiosim settings, one radio each; "-" a line nobody serves
    std::vector<std::string> options; // after --port auto upgrade FIRMWARE
    int status;
    std::vector<std::string> says; // on standard error
};

void PrintTo(const AutoUpgradeCase& c, std::ostream* os) { *os << c.name; }

class BenchAutoUpgradeChoice : public ::testing::TestWithParam<AutoUpgradeCase> {};

TEST_P(BenchAutoUpgradeChoice, TakesARadioThatCanBeUpgradedAtItsRate)
{
    const AutoUpgradeCase& c = GetParam();
    Radios lines(c.radios);
    ASSERT_TRUE(lines.Started()) << "radiosim did not start";
    Bench bench(lines.terminals);
    // The whole sample firmware, not SmallFirmware; the successful cases run the full upgrade.
    std::vector<std::string> args = {"--port", "auto", "upgrade", RADIO_SAMPLES_DIR "/firmware.0"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ProgramRun run = RunCli(KINDLEMARK_CLI_PATH, args);
    EXPECT_EQ(run.status, c.status) << Describe(run);
    // Each text is copied, then the first "{0}" and the first "{1}" in it are replaced with
    // adapter paths; replace takes the 3 characters of the placeholder.
    for (std::string says : c.says) {
        for (size_t i = 0; i < 2; ++i)
            if (const size_t at = says.find("{" + std::to_string(i) + "}"); at != std::string::npos)
                says.replace(at, 3, bench.Port(i));
        EXPECT_NE(run.err.find(says), std::string::npos) << says << "\n" << Describe(run);
    }
    // A refused upgrade must say nothing was changed, and must never reach the erase.
    if (c.status != 0) {
        EXPECT_NE(run.err.find("Nothing was changed."), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("Erasing"), std::string::npos) << "no erase was sent\n" << run.err;
    }
}

const std::string kLoader38 = "mode=loader;flashbaud=38400;erasetime=10";
// The cases that use it put the loader on the second line, so {1} names its port.
const std::string kAutoLoader = "Port: {1} (--port auto: the one port where a radio in flash loader at 38400 Bd)";

// Besides a failed choice, a normal-mode radio next to a loader is left out with a message, and
// the upgrade goes to the loader.
INSTANTIATE_TEST_SUITE_P(
    Radios, BenchAutoUpgradeChoice,
    ::testing::Values(
        AutoUpgradeCase{
            "LoaderAtTheRateGiven", {"-", kLoader38}, {"--rate", "38400", "--skip-bootcode"}, 0, {kAutoLoader}},
        AutoUpgradeCase{"LoaderAtItsOwnRateWithoutRate", {"-", kLoader38}, {"--skip-bootcode"}, 0, {kAutoLoader}},
        AutoUpgradeCase{"LoaderWithoutSkipBootcode",
                        {"-", kLoader38},
                        {},
                        0,
                        {kAutoLoader, "The flash loader already runs on {1} at 38400 Bd: the bootcode is skipped, "
                                      "the upgrade begins with the erase."}},
        AutoUpgradeCase{"LoaderAtAnotherRateThanGiven",
                        {"-", kLoader38},
                        {"--rate", "19200", "--skip-bootcode"},
                        1,
                        {"Error: --port auto: The flash loader on {1} answers at 38400 Bd, but --rate asks for "
                         "19200 Bd. Give --rate 38400"}},
        AutoUpgradeCase{"RadioInNormalMode",
                        {"-", "serial=SN00000001"},
                        {"--skip-bootcode"},
                        1,
                        {"Error: --port auto: The radio on {1} answers in normal mode: it cannot be upgraded so. Set "
                         "the flash adapter switch to ON"}},
        AutoUpgradeCase{"NormalModeBesideALoader",
                        {"serial=SN00000001", kLoader38},
                        {"--skip-bootcode"},
                        0,
                        {"Left out: The radio on {0} answers in normal mode", kAutoLoader}}),
    [](const auto& info) { return std::string(info.param.name); });

// The shop's bench of the fault report: two radios in normal mode and one in
// its flash loader. Only the loader is upgraded, at its rate; the others
// get no job (no erase) and are named with what to do, and the run fails.
TEST(BenchAutoUpgrade, PortsAutoLeavesOutRadiosInNormalMode)
{
    // Two normal-mode radios on ports 0 and 1, and the loader on port 2.
    Radios lines({"serial=SN00000001", "serial=SN00000002", kLoader38});
    ASSERT_TRUE(lines.Started()) << "radiosim did not start";
    Bench bench(lines.terminals);
    const ProgramRun run =
        RunCli(KINDLEMARK_CLI_PATH, {"--ports", "auto", "upgrade", RADIO_SAMPLES_DIR "/firmware.0", "--skip-bootcode"});
    EXPECT_EQ(run.status, 1) << Describe(run);
    const std::vector<std::string> row = proc::TableRow(run.out, bench.Port(2));
    ASSERT_GE(row.size(), 3u) << run.out;
    EXPECT_EQ(row[2], "ok") << run.out;
    // The normal-mode radios get no table row, and each is named on standard error with what to
    // do.
    for (const size_t port : {0u, 1u}) {
        EXPECT_TRUE(proc::TableRow(run.out, bench.Port(port)).empty()) << run.out;
        EXPECT_NE(run.err.find("Left out: The radio on " + bench.Port(port) + " answers in normal mode"),
                  std::string::npos)
            << run.err;
    }
    // The loader was upgraded, so the message about a loader that still runs must not appear.
    EXPECT_EQ(run.err.find("The flash loader still runs"), std::string::npos) << run.err;
}

// --ports auto on kindlemark-cli: the radios whose flash loader answers.
TEST(BenchAutoUpgrade, PortsAutoUpgradesEveryLoaderFound)
{
    // Two loaders with a silent line between them: ports 0 and 2 must be upgraded, and port 1 gets
    // no row.
    Radios lines({"mode=loader;flashbaud=38400;erasetime=10", "-", "mode=loader;flashbaud=38400;erasetime=10"});
    ASSERT_TRUE(lines.Started()) << "radiosim did not start";
    Bench bench(lines.terminals);
    const ProgramRun run = RunCli(KINDLEMARK_CLI_PATH, {"--ports", "auto", "--rate", "38400", "upgrade",
                                                        RADIO_SAMPLES_DIR "/firmware.0", "--skip-bootcode"});
    EXPECT_EQ(run.status, 0) << Describe(run);
    for (const size_t port : {0u, 2u}) {
        const std::vector<std::string> row = proc::TableRow(run.out, bench.Port(port));
        ASSERT_GE(row.size(), 3u) << run.out;
        EXPECT_EQ(row[2], "ok");
    }
    EXPECT_TRUE(proc::TableRow(run.out, bench.Port(1)).empty()) << run.out;
}

} // namespace
