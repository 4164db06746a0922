#pragma once
// Pieces both command-line programs share: which port, which ports provider
// (the platform's, or the built-in simulated radio for "sim"), and the exit
// statuses.
#include "PortFactory.h"
#include "Messages.h"
#include "RadioProbe.h"
#include "Settings.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <optional>
#include <string>

enum ExitStatus : int { kExitOk = 0, kExitFailed = 1, kExitUsage = 2 };

// The parser rules both command lines share; call it before adding the
// subcommands, which inherit them:
//  - an option of the program (--port, --json, ...) is taken after a
//    subcommand too ("plugsmith-cli info --port sim");
//  - no argument is an option for starting with "/" (the parser's Windows
//    default): "/dir/file.0" is a file.
void ConfigureCommandLine(CLI::App& app);
// Parses the command line, which must name one subcommand. A status when
// the run ends here: kExitOk after --help or --version, kExitUsage after
// saying what is wrong.
std::optional<int> ParseCommandLine(CLI::App& app, int argc, char** argv);

// The port a run uses and where that choice came from.
struct PortChoice {
    std::string name; // empty: no port is set (missing says so)
    std::string
        source; // "option", "setting", "probe" or "auto": the --json outcome's and the service log's port_source
    std::string origin;  // the same for a person: "--port", "Device=... in ~/.config/plugsmith/settings.ini", ...
    std::string missing; // when name is empty: that no port is set, and how to set one
    // What --port auto or --ports auto found there (None for a port named or
    // stored): the radio's mode and the rate it answered at.
    RadioMode radio = RadioMode::None;
    unsigned baud = 0;
};

// "--port auto": the one port where a radio answers (PortCommands.h).
inline constexpr const char* kAutoPort = "auto";

// The --port option when given (not "auto": ResolvePort in PortCommands.h
// handles that), else the program's stored setting in store (none: no store; a
// port number outside 0 to 3 probes the built-in ports of ports, as the
// desktop does).
PortChoice ChoosePort(const std::string& option, Program program, ISettingsStore* store, IPortProvider& ports);
// "Port: /dev/ttyUSB0 (--port)", "Port: sim, the built-in simulated radio
// (--port)": the line a run in text mode begins with, without a line end.
std::string PortLine(const PortChoice& port);

// The directory of the running program.
std::string ProgramDirectory();
