#pragma once
// The programs under test run as a user runs them: separate processes with
// arguments, their output captured. Every wait has a limit, so a program that
// hangs fails its test instead of stopping the suite.
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace e2e {

struct ProgramRun {
    int status = -1;          // exit status; -1 when it did not start or was killed
    bool timedOut = false;    // killed after the limit
    std::string out;          // standard output
    std::string err;          // standard error
};

// Runs argv[0] (a path) with the other arguments and standard input from
// /dev/null; kills it after limitMs.
ProgramRun RunProgram(const std::vector<std::string>& argv, int limitMs);

// A program started in the background, for tests that act on it while it
// runs (send it a signal). Standard input is /dev/null; standard error goes
// to a scratch file, and standard output too, or into a pipe whose reader has
// gone (a script that stopped reading: every write to it fails).
class StartedProgram {
public:
    enum class Output { Captured, ClosedPipe };
    // environment: "NAME=value" entries that replace or add to the test's own.
    explicit StartedProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {},
                            Output output = Output::Captured);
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

// The row of a table a program printed (columns apart by spaces) whose first
// column is first, as its words; empty when there is none.
std::vector<std::string> TableRow(const std::string& table, const std::string& first);

// radiosim (RADIOSIM_PATH) on a pseudo-terminal of its own. settings, when
// not empty, go to --set. The EEPROM is dumped to a scratch file on Stop.
class RadioSim {
public:
    explicit RadioSim(const std::string& settings = {});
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

} // namespace e2e
