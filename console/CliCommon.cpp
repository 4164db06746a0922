/*
 * Holds the parsing rules both command-line programs share, the choice of port for a run together
 * with a description of where that choice came from, and the "Port:" line a text-mode run begins
 * with. ChoosePort takes the --port option first, then the stored settings. When neither gives a
 * port, it leaves the name empty and fills missing with text on how to set one.
 */
#include "CliCommon.h"

#include "PrintableText.h"
#include "Settings.h"

void ConfigureCommandLine(CLI::App& app)
{
    app.fallthrough(true);
    app.allow_windows_style_options(false);
}

std::optional<int> ParseCommandLine(CLI::App& app, int argc, char** argv)
{
    app.require_subcommand(1);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // CLI11's exit prints the help, the version or the error and returns its code. A zero code
        // (help or version) becomes kExitOk; any other code becomes kExitUsage.
        return app.exit(error) == 0 ? kExitOk : kExitUsage;
    }
    return std::nullopt;
}

namespace {
// The store's location, with why it could not be read when that is known.
std::string StoreWhere(const ISettingsStore* store)
{
    // With no store, or a store without a known location, the generic wording is used and the
    // store's problem is not mentioned.
    if (!store || store->Location().empty())
        return "the program's settings";
    std::string where = store->Location();
    if (!store->Problem().empty())
        where += ", which cannot be read: " + store->Problem();
    return where;
}
} // namespace

PortChoice ChoosePort(const std::string& option, Program program, ISettingsStore* store, IPortProvider& ports)
{
    PortChoice choice;
    if (!option.empty()) {
        choice.name = option;
        choice.source = "option";
        choice.origin = "--port";
        return choice;
    }
    PortSettings settings;
    // These values are preset so that, with no store to load from, the switch below reaches the
    // None case.
    settings.source = PortSource::None;
    settings.portIndex = -1;
    if (store)
        settings.Load(*store, ports);
    const std::string where = StoreWhere(store);
    switch (settings.source) {
    case PortSource::Device:
        choice.source = "setting";
        choice.origin = "Device=" + settings.device + " in " + where;
        break;
    case PortSource::Stored:
        choice.source = "setting";
        choice.origin = "SerialPort=" + std::to_string(settings.portIndex) + " in " + where;
        break;
    case PortSource::Probed:
        choice.source = "probe";
        choice.origin = "the first of " + ProbedPortRange() + " that opens; no port is set in " + where;
        break;
    case PortSource::None:
        choice.missing = TextWith(program, MessageId::NoPortForCommandLine,
                                  {where, ProbedPortRange(), ExamplePortName(), ProgramTitle(program)});
        // name stays empty here; callers test name.empty() and then show missing.
        return choice;
    }
    choice.name = settings.PortName();
    return choice;
}

std::string PortLine(const PortChoice& port)
{
    std::string line = "Port: " + Printable(port.name);
    if (IsSimulatedPort(port.name))
        line += ", the built-in simulated radio";
    return line + " (" + Printable(port.origin) + ")";
}
