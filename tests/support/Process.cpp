/*
 * Starts the programs under test as child processes and waits for them within time limits.
 * StartedProgram builds the argument and environment arrays before forking; the child points
 * standard input at /dev/null, sends its output to scratch files or a pipe with no reader,
 * optionally drops to nobody, then executes. WaitForText polls an output file while the child
 * runs, and Wait reaps it through Reap, which kills it at the limit, before reading both files.
 * RadioSim starts radiosim with an EEPROM dump file and takes its first output line as the
 * terminal path. StopAndDump reads that dump only after a zero exit status.
 */
#include "Process.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace proc {

namespace {

using Clock = std::chrono::steady_clock;

// A new empty file under the temporary directory; its path.
std::string ScratchFile(const char* stem)
{
    // An unset or empty TMPDIR falls back to /tmp; mkstemp replaces the six X characters in place,
    // so the string's own buffer is passed.
    const char* dir = std::getenv("TMPDIR");
    std::string name = std::string(dir && *dir ? dir : "/tmp") + "/" + stem + "-XXXXXX";
    const int fd = mkstemp(name.data());
    if (fd < 0)
        return {};
    // Only the name is kept; the child reopens it later with O_TRUNC.
    close(fd);
    return name;
}

// A file that cannot be opened reads as an empty string.
std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The pointers point into the strings in args, so args must outlive the result; the trailing
// nullptr ends the array for exec.
std::vector<char*> ArgvOf(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Waits for pid to end; kills it at the limit. True when it ended by itself.
bool Reap(pid_t pid, int limitMs, int& waitStatus)
{
    const auto end = Clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        // WNOHANG lets the loop check the deadline every 5 ms; a negative result means pid is no
        // longer a child that can be waited for.
        const pid_t done = waitpid(pid, &waitStatus, WNOHANG);
        if (done == pid)
            return true;
        if (done < 0)
            return false;
        if (Clock::now() >= end) {
            kill(pid, SIGKILL);
            // The blocking wait after SIGKILL collects the status, so no zombie is left.
            waitpid(pid, &waitStatus, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// A program ended by a signal gives -1.
int ExitStatus(int waitStatus) { return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1; }

} // namespace

ProgramRun RunProgram(const std::vector<std::string>& args, int limitMs, Output output, bool asNobody)
{
    StartedProgram program(args, {}, output, asNobody);
    return program.Wait(limitMs);
}

StartedProgram::StartedProgram(const std::vector<std::string>& args, const std::vector<std::string>& environment,
                               Output output, bool asNobody)
{
    outPath = ScratchFile("e2e-out");
    errPath = ScratchFile("e2e-err");
    int pipeEnds[2] = {-1, -1};
    if (output == Output::ClosedPipe && pipe2(pipeEnds, O_CLOEXEC) != 0)
        return;

    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable = *entry;
        // The name keeps its '=', so "PATH=" matches an override "PATH=/x" but not "PATHX=1"; an
        // entry without '=' gives an empty name, which matches any override.
        const std::string name = variable.substr(0, variable.find('=') + 1);
        if (std::none_of(environment.begin(), environment.end(),
                         [&](const std::string& e) { return e.rfind(name, 0) == 0; }))
            variables.push_back(variable);
    }
    // Overrides are added after the inherited variables they replace were dropped.
    variables.insert(variables.end(), environment.begin(), environment.end());
    std::vector<char*> argv = ArgvOf(args);
    std::vector<char*> envp = ArgvOf(variables);
    // Everything the child needs is made before the fork: after it, a child
    // of a threaded process only opens, duplicates and executes.
    const char* errTarget = output == Output::Interleaved ? nullptr : errPath.c_str();
    pid = fork();
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        // In ClosedPipe mode this is the write end; the parent closes both ends after the fork, so
        // the child's writes find no reader.
        const int out = output == Output::ClosedPipe ? pipeEnds[1] : open(outPath.c_str(), O_WRONLY | O_TRUNC);
        const int err = errTarget ? open(errTarget, O_WRONLY | O_TRUNC) : out;
        if (in < 0 || out < 0 || err < 0 || dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0 ||
            dup2(err, STDERR_FILENO) < 0)
            _exit(127);
        // Exit status 126 marks a refused drop of root and 127 a failed set-up or exec, as in
        // RunAsNobody.
        if (asNobody && !DropToNobody())
            _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // The reader goes at once: the program writes into a pipe nobody reads.
    for (int end : pipeEnds)
        if (end >= 0)
            close(end);
}

StartedProgram::~StartedProgram()
{
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    unlink(outPath.c_str());
    unlink(errPath.c_str());
}

bool StartedProgram::WaitForOutput(const std::string& text, int limitMs) const
{
    return WaitForText(outPath, text, limitMs);
}

bool StartedProgram::WaitForErrorOutput(const std::string& text, int limitMs) const
{
    return WaitForText(errPath, text, limitMs);
}

bool StartedProgram::WaitForText(const std::string& file, const std::string& text, int limitMs) const
{
    const auto end = Clock::now() + std::chrono::milliseconds(limitMs);
    // The file is read before the end check, so text is still found when it was written just
    // before the program exited.
    while (pid > 0 && Clock::now() < end) {
        if (ReadWhole(file).find(text) != std::string::npos)
            return true;
        siginfo_t ended{};
        // WNOWAIT sees the end without reaping the child, so Wait can still collect its status.
        if (waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == pid)
            return ReadWhole(file).find(text) != std::string::npos; // it ended (and is still to be reaped)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

std::vector<std::string> TableRow(const std::string& table, const std::string& first)
{
    std::istringstream lines(table);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::vector<std::string> columns;
        for (std::string word; words >> word;)
            columns.push_back(word);
        if (!columns.empty() && columns[0] == first)
            return columns;
    }
    return {};
}

void StartedProgram::Signal(int signal) const
{
    if (pid > 0)
        kill(pid, signal);
}

// On a timeout the status stays -1; clearing pid keeps the destructor from signalling a reaped
// process.
ProgramRun StartedProgram::Wait(int limitMs)
{
    ProgramRun run;
    if (pid > 0) {
        int waitStatus = 0;
        run.timedOut = !Reap(pid, limitMs, waitStatus);
        run.status = run.timedOut ? -1 : ExitStatus(waitStatus);
        pid = -1;
    }
    // The files are read even when no child was started, and then give whatever they hold.
    run.out = ReadWhole(outPath);
    run.err = ReadWhole(errPath);
    return run;
}

RadioSim::RadioSim(const std::string& settings, const std::string& link)
{
    dumpPath = ScratchFile("e2e-eeprom");
    int out[2];
    if (dumpPath.empty() || pipe2(out, O_CLOEXEC) != 0)
        return;
    std::vector<std::string> args = {RADIOSIM_PATH, "--dump-eeprom", dumpPath};
    if (!settings.empty())
        args.insert(args.end(), {"--set", settings});
    if (!link.empty())
        args.insert(args.end(), {"--link", link});
    std::vector<char*> argv = ArgvOf(args);
    pid = fork();
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        // Standard error is not redirected and goes wherever the test's own goes.
        if (in < 0 || dup2(in, STDIN_FILENO) < 0 || dup2(out[1], STDOUT_FILENO) < 0)
            _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);

    // The first line is the terminal's path; the server serves it from then on.
    std::string line;
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (pid > 0 && Clock::now() < end) {
        pollfd p{out[0], POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        // The extra millisecond keeps a remainder that rounds down to 0 from turning into a poll
        // that returns at once; a timeout or end of file leaves path empty.
        if (poll(&p, 1, static_cast<int>(left.count()) + 1) <= 0)
            break;
        char c = 0;
        if (read(out[0], &c, 1) != 1)
            break;
        if (c == '\n') {
            path = line;
            break;
        }
        line += c;
    }
    close(out[0]);
}

RadioSim::~RadioSim()
{
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (!dumpPath.empty())
        unlink(dumpPath.c_str());
}

std::vector<uint8_t> RadioSim::StopAndDump()
{
    if (pid <= 0)
        return {};
    kill(pid, SIGTERM);
    int waitStatus = 0;
    // The server gets 5 s after SIGTERM and is then killed.
    const bool stopped = Reap(pid, 5000, waitStatus);
    pid = -1;
    // The dump is read only when the server exited by itself with status 0.
    if (!stopped || ExitStatus(waitStatus) != 0)
        return {};
    const std::string bytes = ReadWhole(dumpPath);
    return {bytes.begin(), bytes.end()};
}

} // namespace proc
