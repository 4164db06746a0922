// "ports": the serial ports with what identifies them, and with --probe what
// answers on each.
//
// --json lines (see JobSession.h for the conventions):
//   {"schema":1,"event":"port","port":"/dev/ttyUSB0","simulated":false,"description":"...","by_id":"...",
//    "vendor_id":"0403","product_id":"6001","serial":"...","manufacturer":"...","product":"...","driver":"...",
//    "friendly_name":"...",            with --probe also:
//    "open":"ok"|"not_found"|"busy"|"access_denied"|"failed","echo":true,
//    "radio":{"mode":"normal"|"bootstrap"|"loader","baud":9600,"model_number":"...","serial_number":"..."}|null}
//   {"schema":1,"event":"outcome","job":"ports","ok":true,"exit":0}
#include "CommandLine.h"
#include "Console.h"
#include "JobSession.h"

#include <cstdio>

namespace {

// Maps each OpenResult to the key the --json "open" field carries. Failed, and any value outside
// the listed cases, leaves the switch and gets "failed".
const char* OpenKey(OpenResult result)
{
    switch (result) {
    case OpenResult::Ok: return "ok";
    case OpenResult::NotFound: return "not_found";
    case OpenResult::Busy: return "busy";
    case OpenResult::AccessDenied: return "access_denied";
    case OpenResult::Failed: break;
    }
    return "failed";
}

// Maps the mode to the key of the "radio" object's "mode" field. None, and any unlisted value,
// gives "none".
const char* ModeKey(RadioMode mode)
{
    switch (mode) {
    case RadioMode::Normal: return "normal";
    case RadioMode::Bootstrap: return "bootstrap";
    case RadioMode::Loader: return "loader";
    case RadioMode::None: break;
    }
    return "none";
}

// Builds one "port" event. The identification fields are always present. With a probe the line
// also gets "open", "echo" and "radio", in that order.
JsonObject PortJson(const PortDescription& port, const PortProbe* probe)
{
    JsonObject line = JobSession::Event("port");
    line.AddString("port", port.name)
        .AddBool("simulated", IsSimulatedPort(port.name))
        .AddString("description", Describe(port))
        .AddString("by_id", port.byId)
        .AddString("vendor_id", port.vendorId)
        .AddString("product_id", port.productId)
        .AddString("serial", port.serialNumber)
        .AddString("manufacturer", port.manufacturer)
        .AddString("product", port.product)
        .AddString("driver", port.driver)
        .AddString("friendly_name", port.friendlyName);
    // Without --probe the caller passes null, so the line ends after the identification fields.
    if (!probe)
        return line;
    line.AddString("open", OpenKey(probe->open));
    // A radio in bootstrap mode is sent nothing: its cable's echo is not known.
    if (probe->echoChecked || !probe->Opened())
        line.AddBool("echo", probe->echoes);
    else
        line.AddNull("echo");
    // When RadioAnswers() is false, "radio" is JSON null and no mode or baud is written.
    if (!probe->RadioAnswers())
        return line.AddNull("radio");
    // The radio fields go into a JsonObject of their own and are inserted raw, so that "radio"
    // nests as an object and not as a quoted string.
    JsonObject radio;
    radio.AddString("mode", ModeKey(probe->radio)).AddNumber("baud", probe->radioBaud);
    // Only a radio in normal mode reports model and serial number. In bootstrap or loader mode
    // only the mode and baud are written.
    if (probe->radio == RadioMode::Normal)
        radio.AddString("model_number", probe->modelNumber).AddString("serial_number", probe->serialNumber);
    return line.AddRaw("radio", radio.Text());
}

class PortsCommand final : public Command {
public:
    // Registers "ports". CLI fills named and probe during parsing, before Run reads them.
    CLI::App* Add(CLI::App& app, CommandLine&) override
    {
        CLI::App* ports = app.add_subcommand(
            "ports", "List the serial ports with what identifies them (and the built-in simulated radio, sim)");
        ports->add_option("PORT", named, "Also list these ports (a pseudo-terminal is listed only when named)");
        ports->add_flag("--probe", probe,
                        "Look at each port: does the cable echo, does a radio answer (its model and serial number)");
        return ports;
    }

    int Run(CommandLine& line) override
    {
        // When SimulatedRadio gives no config, the command stops with kExitUsage before any port
        // is listed. Otherwise its config goes to ProbeAll.
        const std::optional<RadioConfig> simulator = line.SimulatedRadio();
        if (!simulator)
            return kExitUsage;
        const std::vector<PortDescription> ports = PortsToList(named, true);
        std::vector<PortProbe> probes;
        // Kindlemark looks as its --port auto does: a running flash loader too.
        ProbeOptions look;
        // Flash-loader rates are looked at only for the one program whose --port auto also looks
        // for a running loader.
        look.loaderRates = line.program == Program::Kindlemark;
        // Without --probe, probes stays empty. The JSON loop below indexes probes by port
        // position, so it relies on one probe per port, in the same order.
        if (probe)
            probes = ProbeAll(ports, *simulator, look);
        // In text mode, a heading is printed followed by the PortLines block. The heading changes
        // with --probe. Stdout is flushed before the exit code is returned.
        if (!line.Json()) {
            std::fprintf(stdout, "%s\n%s", probe ? "Serial ports, and what answers on them:" : "Serial ports:",
                         PortLines(ports, probe ? &probes : nullptr).c_str());
            std::fflush(stdout);
            return kExitOk;
        }
        // In JSON mode, one port line is printed per port, followed by an outcome line. On this
        // path the outcome is always ok with exit kExitOk.
        for (size_t i = 0; i < ports.size(); ++i)
            PrintLine(PortJson(ports[i], probe ? &probes[i] : nullptr).Text());
        PrintLine(JobSession::Event("outcome")
                      .AddString("job", "ports")
                      .AddBool("ok", true)
                      .AddNumber("exit", kExitOk)
                      .Text());
        return kExitOk;
    }

private:
    // Named ports are added to those found. A pseudo-terminal is listed only through here.
    std::vector<std::string> named; // ports to list besides those found (a pseudo-terminal)
    bool probe = false;
};

} // namespace

std::unique_ptr<Command> MakePortsCommand() { return std::make_unique<PortsCommand>(); }
