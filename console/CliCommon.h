#pragma once
// Pieces both command-line programs share: which port, which ports provider
// (the platform's, or the built-in simulated radio for "sim"), and the exit
// statuses.
#include "BuiltInRadio.h"
#include "Messages.h"

#include <memory>
#include <string>

enum ExitStatus : int { kExitOk = 0, kExitFailed = 1, kExitUsage = 2 };

// The --port option when given, else the program's stored setting.
std::string ResolvePort(const std::string& option, Program program);

// The ports a run uses: the built-in simulated radio when port is "sim"
// (configured by simConfig, the radio's "key=value;..." settings), else the
// platform's. Returns nullptr (after printing why) for a bad simConfig.
class RunPorts {
public:
    RunPorts(const std::string& port, RadioConfig config);
    IPortProvider& Get() { return simulated ? *simulated : PlatformPorts(); }
    SimRadio* Radio() { return simulated ? &simulated->Radio() : nullptr; }

private:
    std::unique_ptr<BuiltInRadioPorts> simulated;
};

// Parses the --sim settings into config; prints the error and returns false.
bool ParseSimulatorOption(const std::string& text, RadioConfig& config);

// The directory of the running program.
std::string ProgramDirectory();
