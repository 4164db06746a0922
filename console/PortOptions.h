#pragma once
// The options by which both command lines say where their radios are, and
// how a run goes: --port (once, or more than once for the job that runs on
// several radios at once), --ports auto, --sim, --trace and --json.
#include "CliCommon.h"
#include "JobSession.h"
#include "PortCommands.h"

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

struct PortOptions {
    std::vector<std::string> port; // --port, in the order given
    std::string ports;             // --ports: "auto" or empty
    std::string sim;               // --sim: the simulated radio's settings
    SessionOptions session;        // --trace, --json

    // More than one radio: several --port options, or --ports auto.
    bool Several() const { return port.size() > 1 || !ports.empty(); }
    // The one port of a run (ResolvePort of the first --port, else the
    // stored setting); --port auto takes a radio that take takes.
    PortChoice Port(Program program, const CMessages& messages, const RadioFilter& take = {}) const;
    // The ports of a run on several radios: the --port names, or for
    // --ports auto every port where a radio answers that take takes (none:
    // said so; *passedOver set when one that answers was not taken).
    std::vector<PortChoice> SeveralPorts(Program program, const CMessages& messages, const RadioFilter& take = {},
                                         bool* passedOver = nullptr) const;
};

// Adds the options to app. severalJob names the subcommand that takes
// several radios ("write"); portsHelp says what --ports auto does; simExample
// is an example of --sim settings.
void AddPortOptions(CLI::App& app, PortOptions& options, const std::string& severalJob, const std::string& portsHelp,
                    const std::string& simExample);
