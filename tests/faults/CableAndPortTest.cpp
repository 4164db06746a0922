// A pulled cable, a port another program holds and a port the user may not
// open, through real pseudo-terminals: the jobs on the platform's driver, and
// the command-line programs against the radio server.
#include "CodeplugUpdate.h"
#include "JobFixture.h"
#include "LinkAttachment.h"
#include "Process.h"
#include "TempFolder.h"
#include "PtyRadio.h"
#include "RadioInfo.h"
#include "SerialPort.h"
#include "posix/PosixSerialDriver.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using Ids = std::vector<unsigned>;

long long MsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

// CPU time (user + system) of the calling thread, in milliseconds.
long long ThreadCpuMs()
{
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000LL +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

// A command line run to its end, its standard output and error in one text
// as a user sees them.
proc::ProgramRun RunInterleaved(const std::vector<std::string>& argv, bool asNobody = false)
{
    return proc::RunProgram(argv, 60000, proc::Output::Interleaved, asNobody);
}

// A folder of the test's own, with a stable port name in it: a symbolic link
// that is pointed at whichever terminal plays the radio's cable now, as a USB
// adapter comes back under its old name.
class Bench {
public:
    Bench() : scratch("cabletest-"), folder(scratch.root()), port((folder / "ttyRADIO").string()) {}
    void PlugInto(const std::string& terminal) const
    {
        std::error_code error;
        std::filesystem::remove(port, error);
        std::filesystem::create_symlink(terminal, port);
    }
    // A copy of the program in the folder, for a user who cannot reach the
    // build tree (a clone in a private folder).
    std::string CopyOf(const std::string& program) const
    {
        const auto copy = folder / std::filesystem::path(program).filename();
        std::filesystem::copy_file(program, copy, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::permissions(copy, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                               std::filesystem::perms::group_exec |
                                               std::filesystem::perms::others_read |
                                               std::filesystem::perms::others_exec);
        return copy.string();
    }
    std::string Write(const std::string& name, const std::string& content) const
    {
        const auto path = folder / name;
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }

private:
    TempFolder scratch;

public:
    std::filesystem::path folder;
    std::string port;
};

// A job of one program on the platform's ports, with its boxes recorded.
struct PlatformJob {
    explicit PlatformJob(Program program, const std::string& port)
        : messages(program, sink), job{PlatformPorts(), link, messages, progress, port}
    {}
    RecordingSink sink;
    CMessages messages;
    RecordingProgress progress;
    CRadioLink link;
    JobContext job;
};

// What a run after a pulled cable must show: the job ended soon after the
// pull, and waited without spinning. The figures are printed for the record.
void ExpectEndedSoonAfterThePull(const char* what, const PtyRadio& radio, Clock::time_point start, long long cpuAtStart)
{
    const auto end = Clock::now();
    const long long cpu = ThreadCpuMs() - cpuAtStart;
    const long long wall = MsBetween(start, end);
    ASSERT_TRUE(radio.Pulled()) << what;
    const long long afterPull = MsBetween(radio.PulledAt(), end);
    std::printf("pulled cable, %s: the job ended %lld ms after the pull; job thread CPU %lld ms over %lld ms\n", what,
                afterPull, cpu, wall);
    EXPECT_LT(afterPull, 2000) << what;
    EXPECT_LT(cpu * 2, wall) << what << ": the job's waits spin";
}

TEST(PulledCable, RadioInfoSaysTheConnectionIsLostAndTheNextRunWorks)
{
    Bench bench;
    {
        PtyRadio radio(RadioConfig{}, 3);
        ASSERT_FALSE(radio.Path().empty());
        bench.PlugInto(radio.Path());
        PlatformJob run(Program::Plugsmith, bench.port);
        RadioInfo info;
        const auto start = Clock::now();
        const long long cpu = ThreadCpuMs();
        EXPECT_FALSE(RunRadioInfo(run.job, info).Ok());
        EXPECT_FALSE(info.read);
        ExpectEndedSoonAfterThePull("radio info", radio, start, cpu);
        EXPECT_EQ(run.sink.Ids(), Ids{MessageId::ConnectionLost});
        EXPECT_EQ(run.link.GetPort(), nullptr);
    }
    PtyRadio radio(RadioConfig{});
    bench.PlugInto(radio.Path());
    PlatformJob run(Program::Plugsmith, bench.port);
    RadioInfo info;
    EXPECT_TRUE(RunRadioInfo(run.job, info).Ok());
    EXPECT_TRUE(run.sink.Ids().empty());
    EXPECT_EQ(info.values[1], "SN00012345");
}

TEST(PulledCable, CodeplugUpdateEndsAtOnceAndTheNextRunWorks)
{
    Bench bench;
    const std::string codeplug = bench.Write("plug.0", srtest::codeplugFile(Pattern(300, 7)));
    CodeplugOptions options;
    options.backupFolder = bench.folder.string();
    // Three identity reads and ten backup reads come first: the cable goes
    // in the middle of the write.
    {
        PtyRadio radio(RadioConfig{}, 16);
        bench.PlugInto(radio.Path());
        PlatformJob run(Program::Plugsmith, bench.port);
        const auto start = Clock::now();
        const long long cpu = ThreadCpuMs();
        EXPECT_FALSE(RunCodeplugUpdate(run.job, codeplug, options).Ok());
        ExpectEndedSoonAfterThePull("codeplug update", radio, start, cpu);
        EXPECT_EQ(run.sink.Ids(), (Ids{MessageId::ConnectionLost, MessageId::NoAnswerPartlyWritten}))
            << "the reset cannot be sent either";
        EXPECT_NE(run.sink.boxes.back().text.find("saved in " + bench.folder.string() + "/backup-"), std::string::npos)
            << "the half-written radio's backup is named";
        EXPECT_EQ(run.progress.events.back().request, unsigned(PM_CLOSE));
    }
    PtyRadio radio(RadioConfig{});
    bench.PlugInto(radio.Path());
    PlatformJob run(Program::Plugsmith, bench.port);
    EXPECT_TRUE(RunCodeplugUpdate(run.job, codeplug, options).Ok());
    EXPECT_EQ(run.sink.Ids(), Ids{MessageId::ReadyBackupSaved}) << "Ready, with the backup";
}

TEST(PulledCable, EraseStopsWaitingWhenTheDeviceGoes)
{
    // The loader acknowledges an erase only after the erase time; a cable
    // pulled meanwhile must not leave the upgrader waiting it out.
    RadioConfig config;
    config.mode = PowerOnMode::FlashLoader;
    config.flashBaud = 19200;
    PtyRadio radio(config, 1, 300);
    RecordingSink sink;
    const CMessages messages(Program::Kindlemark, sink);
    CRadioLink link;
    link.SetEnvironment(&messages, &SystemClock());
    CSerialPort port(PlatformPorts());
    ASSERT_TRUE(port.Open(radio.Path(), 19200)) << port.LastError();
    {
        CLinkAttachment attached(link, port);
        const auto start = Clock::now();
        const long long cpu = ThreadCpuMs();
        EXPECT_FALSE(link.EraseFlash(false));
        ExpectEndedSoonAfterThePull("erase", radio, start, cpu);
    }
    EXPECT_EQ(sink.Ids(), Ids{MessageId::ConnectionLost});
}

// ---- the command lines ----

TEST(CommandLine, PulledCableIsSaidAndTheNextRunWorksOnceThePortIsBack)
{
    Bench bench;
    const std::string codeplug = bench.Write("plug.0", srtest::codeplugFile(Pattern(600, 3)));
    {
        // After the three identity and twenty backup reads: in the write.
        proc::RadioSim server("fault=26:unplug", bench.port);
        ASSERT_FALSE(server.Path().empty());
        const auto run = RunInterleaved(
            {PLUGSMITH_CLI_PATH, "--port", bench.port, "write", codeplug, "--backup-dir", bench.folder.string()});
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_NE(run.out.find("The connection to the radio was lost (the serial device disappeared)."),
                  std::string::npos)
            << run.out;
        EXPECT_EQ(run.out.find("Ready!"), std::string::npos) << run.out;
    }
    proc::RadioSim server("", bench.port);
    const auto run = RunInterleaved({PLUGSMITH_CLI_PATH, "--port", bench.port, "info"});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("Serial Number: SN00012345"), std::string::npos) << run.out;
}

// A pseudo-terminal with nobody at its far end: enough for opening the port.
class Terminal {
public:
    Terminal()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0)
            path = ::ptsname(master);
    }
    ~Terminal()
    {
        if (master >= 0)
            ::close(master);
    }
    int master = -1;
    std::string path;
};

struct CliCase {
    const char* name;
    std::vector<std::string> arguments; // after the program and --port PORT
    bool kindlemark;
};

std::vector<std::string> CommandOf(const CliCase& c, const std::string& port)
{
    std::vector<std::string> argv = {c.kindlemark ? KINDLEMARK_CLI_PATH : PLUGSMITH_CLI_PATH, "--port", port};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    return argv;
}

// Every command of both programs, with the files they need.
std::vector<CliCase> EveryCommand(const Bench& bench)
{
    const std::string firmware = bench.Write("fw.0", S1(0x0100, Pattern(16, 1)) + "S9030000FC\n");
    const std::string codeplug = bench.Write("plug.0", srtest::codeplugFile(Pattern(100, 1)));
    bench.Write("ldr19.mot", LoaderImage(19200, 13));
    return {
        {"upgrade", {"--rate", "19200", "upgrade", firmware, "--bootcode-dir", bench.folder.string()}, true},
        {"write", {"write", codeplug, "--backup-dir", bench.folder.string()}, false},
        {"info", {"info"}, false},
        {"region", {"region"}, false},
        {"region set", {"region", "set", "3"}, false},
    };
}

// The open failure as each program says it: PortOpenFailed naming the port, or OpenComPortFailed
// followed by the port's name; then the line on what to do.
void ExpectPortMessage(const proc::ProgramRun& run, const CliCase& c, const std::string& port, const std::string& hint)
{
    EXPECT_EQ(run.status, 1) << c.name << "\n" << run.out;
    const std::string opened = c.kindlemark ? "Error: Open Com Port failed\nPort: " + port + "\n"
                                            : "Error: The serial port " + port + " could not be opened.\n";
    EXPECT_NE(run.out.find(opened), std::string::npos) << c.name << "\n" << run.out;
    EXPECT_NE(run.out.find(hint), std::string::npos) << c.name << "\n" << run.out;
}

TEST(CommandLine, APortHeldByAnotherProgramIsSaidSo)
{
    Bench bench;
    Terminal terminal;
    ASSERT_FALSE(terminal.path.empty());
    PosixSerialDriver other(SystemClock());
    ASSERT_EQ(other.Open(terminal.path, 9600), OpenResult::Ok) << other.LastError();
    for (const CliCase& c : EveryCommand(bench)) {
        const auto run = RunInterleaved(CommandOf(c, terminal.path));
        ExpectPortMessage(run, c, terminal.path, "Another program is using it: close that program, then try again.");
    }
}

TEST(CommandLine, APortTheUserMayNotOpenNamesTheDialoutGroup)
{
    Bench bench;
    Terminal terminal;
    ASSERT_FALSE(terminal.path.empty());
    ASSERT_EQ(::chmod(terminal.path.c_str(), 0), 0);
    // Root opens anything: the programs run as nobody then.
    const bool asNobody = ::getuid() == 0;
    std::error_code error;
    std::filesystem::permissions(bench.folder, std::filesystem::perms::all, error);
    for (const CliCase& c : EveryCommand(bench)) {
        std::vector<std::string> argv = CommandOf(c, terminal.path);
        if (asNobody)
            argv[0] = bench.CopyOf(argv[0]);
        const auto run = RunInterleaved(argv, asNobody);
        if (run.status == 126 || run.status == 127)
            GTEST_SKIP() << "cannot run the programs as an unprivileged user here: " << run.out;
        ExpectPortMessage(run, c, terminal.path,
                          "You do not have permission to use this device. Add yourself to the \"dialout\" group, "
                          "then log out and log in again.");
    }
}

TEST(CommandLine, WhatIsNoSerialPortIsSaidSo)
{
    Bench bench;
    const CliCase info{"info", {"info"}, false};
    const auto missing = RunInterleaved(CommandOf(info, "/dev/no-such-radio-port"));
    ExpectPortMessage(missing, info, "/dev/no-such-radio-port", "The device does not exist: check the port name");
    const auto notATerminal = RunInterleaved(CommandOf(info, "/dev/null"));
    ExpectPortMessage(notATerminal, info, "/dev/null",
                      "The device could not be set up as a serial line; check that it is a serial port.");
}

} // namespace
