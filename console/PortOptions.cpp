/*
 * Registers the port and run options on a CLI11 app and turns them into port choices. Port
 * resolves a run's single port from the first --port or the stored setting. SeveralPorts gives the
 * --port names as given, or the ports found by --ports auto.
 */
#include "PortOptions.h"

#include "MultiPort.h"
#include "PortCommands.h"

void AddPortOptions(CLI::App& app, PortOptions& options, const std::string& severalJob, const std::string& portsHelp,
                    const std::string& simExample)
{
    // expected(1) with TakeAll keeps every --port occurrence, one name each, in the order given;
    // the validator rejects an empty name.
    auto* port =
        app.add_option("--port", options.port,
                       "Serial port: COM1 (Windows), a device such as /dev/ttyUSB0 (Linux), 'sim' for the built-in "
                       "simulated radio, or 'auto' for the one port where a radio answers. Default: the port stored by "
                       "the desktop program. " +
                           severalJob + " takes it more than once: one radio on each port, all at the same time")
            ->expected(1)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
            // An empty name (a script's unset "$PORT") never falls back on
            // the stored port: that would talk to the configured radio.
            ->check(CLI::Validator(
                [](const std::string& name) {
                    return name.empty() ? std::string("the port name is empty; name a port, or leave --port out to "
                                                      "use the stored one")
                                        : std::string();
                },
                "PORT", "NonEmpty"));
    // --ports accepts only "auto" and cannot be combined with --port.
    app.add_option("--ports", options.ports, portsHelp)->check(CLI::IsMember({std::string(kAutoPort)}))->excludes(port);
    app.add_option("--sim", options.sim, "Settings of the simulated radio, e.g. \"" + simExample + "\"");
    app.add_option("--trace", options.session.traceFile,
                   "Write every byte sent and received, with times and the decoded frames, to this file");
    app.add_flag("--json", options.session.json,
                 "Print progress, messages and the outcome as JSON Lines on standard output");
}

PortChoice PortOptions::Port(Program program, const CMessages& messages, const RadioFilter& take) const
{
    // Later --port names are ignored here; with no --port the empty name makes ResolvePort use the
    // stored setting.
    return ResolvePort(port.empty() ? std::string() : port.front(), program, messages, take);
}

std::vector<PortChoice> PortOptions::SeveralPorts(Program program, const CMessages& messages, const RadioFilter& take,
                                                  bool* passedOver) const
{
    // An empty --ports uses the --port names without probing anything.
    return ports.empty() ? OptionPorts(port) : ChooseAutoPorts(program, messages, take, passedOver);
}
