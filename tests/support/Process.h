#pragma once
// The programs under test run as a user runs them: separate processes with
// arguments, their output captured. Every wait has a limit, so a program that
// hangs fails its test instead of stopping the suite. Linux only.
#include "AsNobody.h"

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace proc {

struct ProgramRun {
    int status = -1;       // exit status; -1 when it did not start or was killed
    bool timedOut = false; // killed after the limit
    std::string out;       // standard output (with standard error when interleaved)
    std::string err;       // standard error
};

// Where a program's output goes: standard output and standard error each to
// a scratch file; both into one, in the order written; or standard output
// into a pipe whose reader has gone (a script that stopped reading: every
// write to it fails).
enum class Output { Captured, Interleaved, ClosedPipe };

// A program started in the background, for tests that act on it while it
// runs (send it a signal). Standard input is /dev/null.
class StartedProgram {
public:
    // environment: "NAME=value" entries that replace or add to the test's own.
    // asNobody: the program runs as the unprivileged user (status 126 when
    // root cannot be dropped).
    explicit StartedProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {},
                            Output output = Output::Captured, bool asNobody = false);
    ~StartedProgram(); // kills the program if it still runs
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    bool Started() const { return pid > 0; }
    // Waits until standard output holds text; false after limitMs or when the
    // program ended without it.
    bool WaitForOutput(const std::string& text, int limitMs) const;
    // The same for standard error.
    bool WaitForErrorOutput(const std::string& text, int limitMs) const;
    void Signal(int signal) const;
    // Waits for the end (killed after limitMs) and collects the output.
    ProgramRun Wait(int limitMs);

private:
    bool WaitForText(const std::string& file, const std::string& text, int limitMs) const;

    pid_t pid = -1;
    std::string outPath;
    std::string errPath;
};

// Runs argv[0] (a path) with the other arguments to its end (killed after
// limitMs).
ProgramRun RunProgram(const std::vector<std::string>& argv, int limitMs, Output output = Output::Captured,
                      bool asNobody = false);

// The row of a table a program printed (columns apart by spaces) whose first
// column is first, as its words; empty when there is none.
std::vector<std::string> TableRow(const std::string& table, const std::string& first);

// radiosim (RADIOSIM_PATH) on a pseudo-terminal of its own. settings, when
// not empty, go to --set; link, when not empty, is a symbolic link to the
// terminal (--link). The EEPROM is dumped to a scratch file on Stop.
class RadioSim {
public:
    explicit RadioSim(const std::string& settings = {}, const std::string& link = {});
    ~RadioSim();
    RadioSim(const RadioSim&) = delete;
    RadioSim& operator=(const RadioSim&) = delete;

    // The terminal's path; empty when the server did not come up within 5 s.
    const std::string& Path() const { return path; }
    // Stops the server (SIGTERM) and returns its EEPROM, address 0 first.
    // Empty when it does not stop within 5 s or leaves no dump.
    std::vector<uint8_t> StopAndDump();

private:
    pid_t pid = -1;
    std::string path;
    std::string dumpPath;
};

} // namespace proc
