#include "PortCommands.h"

#include "JobSession.h"
#include "PortFacts.h"
#include "PortList.h"
#include "PrintableText.h"
#include "SerialPort.h"

#include <cstdio>
#include <cstdlib>

namespace {

void PrintLine(const std::string& text)
{
    std::fprintf(stdout, "%s\n", text.c_str());
    std::fflush(stdout);
}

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

const char* OpenText(OpenResult result)
{
    switch (result) {
    case OpenResult::Ok: return "opens";
    case OpenResult::NotFound: return "does not exist";
    case OpenResult::Busy: return "in use by another program";
    case OpenResult::AccessDenied: return "permission denied";
    case OpenResult::Failed: break;
    }
    return "opens, but is not a serial line";
}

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

// "radio in normal mode at 9600 Bd: model ID = $12 $AB, serial number SN00012345"
std::string RadioText(const PortProbe& probe)
{
    if (!probe.RadioAnswers())
        return "no radio answers";
    std::string text = "radio in " + DescribeRadioMode(probe.radio, probe.radioBaud);
    if (!probe.modelNumber.empty() || !probe.serialNumber.empty())
        text += ": model " + Printable(probe.modelNumber) + ", serial number " + Printable(probe.serialNumber);
    return text;
}

// A radio in bootstrap mode gives one break, as it is switched on: the look
// that saw it took it, and the upgrade needs another.
std::string BreakTaken() { return MessageText(Program::Kindlemark, MessageId::BootstrapBreakTaken); }

// What a probe found, for people: "cable echoes; radio in ..." or why not.
std::string ProbeText(const PortProbe& probe)
{
    if (!probe.Opened())
        return OpenText(probe.open);
    if (!probe.echoChecked)
        return probe.RadioAnswers()
                   ? "its break came through the cable; " + RadioText(probe) + " (sent nothing); " + BreakTaken()
                   : "nothing was sent";
    if (!probe.echoes)
        return probe.RadioAnswers() ? "the cable does not echo; " + RadioText(probe) : "the cable does not echo";
    return "cable echoes; " + RadioText(probe);
}

std::string Describe(const PortDescription& port)
{
    if (IsSimulatedPort(port.name))
        return "the built-in simulated radio";
    std::string text = port.Summary();
    if (!port.serialNumber.empty())
        text += (text.empty() ? "" : ", ") + std::string("serial ") + port.serialNumber;
    if (!port.byId.empty())
        text += (text.empty() ? "" : ", ") + port.byId;
    return text;
}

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
    if (!probe)
        return line;
    line.AddString("open", OpenKey(probe->open));
    // A radio in bootstrap mode is sent nothing: its cable's echo is not known.
    if (probe->echoChecked || !probe->Opened())
        line.AddBool("echo", probe->echoes);
    else
        line.AddNull("echo");
    if (!probe->RadioAnswers())
        return line.AddNull("radio");
    JsonObject radio;
    radio.AddString("mode", ModeKey(probe->radio)).AddNumber("baud", probe->radioBaud);
    if (probe->radio == RadioMode::Normal)
        radio.AddString("model_number", probe->modelNumber).AddString("serial_number", probe->serialNumber);
    return line.AddRaw("radio", radio.Text());
}

// The ports found, then those named that the list lacks; the simulated radio last.
std::vector<PortDescription> PortsToList(const std::vector<std::string>& named, bool withSimulated)
{
    std::vector<PortDescription> ports = ListSerialPortsUnder(SystemRoot());
    for (const std::string& name : named) {
        bool listed = false;
        for (const PortDescription& port : ports)
            listed = listed || port.name == name || (!port.byId.empty() && port.byId == name);
        if (!listed && !IsSimulatedPort(name))
            ports.push_back(DescribePort(name, SystemRoot()));
    }
    if (withSimulated) {
        PortDescription simulated;
        simulated.name = kSimulatedPortName;
        ports.push_back(simulated);
    }
    return ports;
}

// Probes the real ports together, then the simulated radio (one radio, on its own).
std::vector<PortProbe> ProbeAll(const std::vector<PortDescription>& ports, const RadioConfig& simulator,
                                const ProbeOptions& options)
{
    std::vector<std::string> names;
    for (const PortDescription& port : ports)
        if (!IsSimulatedPort(port.name))
            names.push_back(port.name);
    std::vector<PortProbe> real = ProbePorts(PlatformPorts(), names, options);
    std::vector<PortProbe> probes;
    size_t next = 0;
    for (const PortDescription& port : ports) {
        if (!IsSimulatedPort(port.name)) {
            probes.push_back(real[next++]);
            continue;
        }
        PortFactory simulated(PlatformPorts(), simulator);
        probes.push_back(ProbePort(simulated, port.name, options));
    }
    return probes;
}

// Column width of the port names.
size_t NameWidth(const std::vector<PortDescription>& ports)
{
    size_t width = 4;
    for (const PortDescription& port : ports)
        width = std::max(width, Printable(port.name).size());
    return width;
}

std::string Padded(const std::string& text, size_t width)
{
    return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

void PrintPorts(FILE* to, const std::vector<PortDescription>& ports, const std::vector<PortProbe>* probes)
{
    const size_t width = NameWidth(ports);
    for (size_t i = 0; i < ports.size(); ++i) {
        std::string line = "  " + Padded(Printable(ports[i].name), width);
        const std::string description = Describe(ports[i]);
        if (!description.empty())
            line += "  " + Printable(description);
        if (probes)
            line += (description.empty() ? "  " : "; ") + ProbeText((*probes)[i]);
        std::fprintf(to, "%s\n", line.c_str());
    }
    std::fflush(to);
}

// A flash loader that answers at another rate than the upgrade would use
// fails every upgrade that begins with the erase.
PortCheck LoaderRateCheck(unsigned loaderBaud, int flashRate)
{
    const std::string loader = std::to_string(loaderBaud);
    if (loaderBaud == static_cast<unsigned>(flashRate))
        return {"rate", true, "the flash loader answers at the flash rate set, " + loader + " Bd", {}};
    return {"rate", false,
            "the flash loader answers at " + loader + " Bd, but the flash rate set is " + std::to_string(flashRate) +
                " Bd",
            "give --rate " + loader + ", or choose " + loader + " Bd in Kindlemark's Configuration dialog"};
}

std::string JoinNames(const std::vector<std::string>& names)
{
    std::string text;
    for (size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : ", ") + Printable(names[i]);
    return text;
}

} // namespace

std::string SystemRoot()
{
    const char* root = std::getenv("RADIO_SYSTEM_ROOT");
    return root && *root ? root : "/";
}

int PortsCommand(Program program, const PortsOptions& options)
{
    const std::vector<PortDescription> ports = PortsToList(options.named, true);
    std::vector<PortProbe> probes;
    // Kindlemark looks as its --port auto does: a running flash loader too.
    ProbeOptions look;
    look.loaderRates = program == Program::Kindlemark;
    if (options.probe)
        probes = ProbeAll(ports, options.simulator, look);
    if (!options.json) {
        std::fprintf(stdout, "%s\n", options.probe ? "Serial ports, and what answers on them:" : "Serial ports:");
        PrintPorts(stdout, ports, options.probe ? &probes : nullptr);
        return kExitOk;
    }
    for (size_t i = 0; i < ports.size(); ++i)
        PrintLine(PortJson(ports[i], options.probe ? &probes[i] : nullptr).Text());
    PrintLine(
        JobSession::Event("outcome").AddString("job", "ports").AddBool("ok", true).AddNumber("exit", kExitOk).Text());
    return kExitOk;
}

namespace {

// Every port found (not the simulated radio), looked at all at once; for
// Kindlemark the flash loader is asked at the flash rates too.
struct RadioSearch {
    std::vector<PortDescription> ports;
    std::vector<PortProbe> probes;
    std::vector<size_t> answering;       // the probes where a radio answers that the job takes
    std::vector<std::string> passedOver; // why each other radio that answers is not taken

    // Why nothing was taken: no radio answers, or why each was passed over.
    std::string NoneTaken(Program program) const
    {
        if (passedOver.empty())
            return MessageText(program, MessageId::NoRadioFound);
        std::string why;
        for (const std::string& one : passedOver)
            why += (why.empty() ? "" : "\n") + one;
        return why;
    }
    // Says each radio passed over on standard error, when some was taken.
    void SayPassedOver() const
    {
        for (const std::string& why : passedOver)
            std::fprintf(stderr, "Left out: %s\n", why.c_str());
    }
};

RadioSearch SearchRadios(Program program, const RadioFilter& take)
{
    RadioSearch search;
    search.ports = PortsToList({}, false);
    ProbeOptions options;
    options.loaderRates = program == Program::Kindlemark;
    search.probes = ProbeAll(search.ports, {}, options);
    for (size_t i = 0; i < search.probes.size(); ++i) {
        const PortProbe& probe = search.probes[i];
        if (!probe.RadioAnswers())
            continue;
        std::string why = take ? take(probe) : std::string();
        if (why.empty())
            search.answering.push_back(i);
        else
            search.passedOver.push_back(std::move(why));
    }
    return search;
}

PortChoice FoundChoice(const PortProbe& found, const std::string& origin)
{
    PortChoice choice{found.port, "auto", origin + RadioText(found), {}};
    choice.radio = found.radio;
    choice.baud = found.radioBaud;
    return choice;
}

// An auto choice that chose nothing: says why on standard error, with every
// port probed and what answered on it.
PortChoice RefusedChoice(const std::string& option, const std::string& why, const RadioSearch& search)
{
    PortChoice choice;
    choice.source = "auto";
    choice.missing = option + " auto: " + why + "\nNothing was changed. The ports:";
    std::fprintf(stderr, "Error: %s\n", choice.missing.c_str());
    if (search.ports.empty())
        std::fprintf(stderr, "  (none found)\n");
    PrintPorts(stderr, search.ports, &search.probes);
    return choice;
}

} // namespace

PortChoice ChooseAutoPort(Program program, const RadioFilter& take)
{
    const RadioSearch search = SearchRadios(program, take);
    if (search.answering.size() == 1) {
        search.SayPassedOver();
        return FoundChoice(search.probes[search.answering.front()], "--port auto: the one port where a ");
    }
    std::vector<std::string> names;
    for (const size_t i : search.answering)
        names.push_back(search.probes[i].port);
    return RefusedChoice("--port",
                         names.empty() ? search.NoneTaken(program)
                                       : TextWith(program, MessageId::RadioOnSeveralPorts, {JoinNames(names)}),
                         search);
}

PortChoice ResolvePort(const std::string& option, Program program, const RadioFilter& take)
{
    if (option == kAutoPort)
        return ChooseAutoPort(program, take);
    if (!option.empty())
        return ChoosePort(option, program, nullptr, PlatformPorts());
    const std::unique_ptr<ISettingsStore> store = OpenUserSettings(ProgramTitle(program));
    return ChoosePort(option, program, store.get(), PlatformPorts());
}

std::vector<PortChoice> ChooseAutoPorts(Program program, const RadioFilter& take, bool* passedOver)
{
    const RadioSearch search = SearchRadios(program, take);
    if (passedOver)
        *passedOver = !search.passedOver.empty();
    if (search.answering.empty()) {
        RefusedChoice("--ports", search.NoneTaken(program), search);
        return {};
    }
    search.SayPassedOver();
    std::vector<PortChoice> chosen;
    for (const size_t i : search.answering)
        chosen.push_back(FoundChoice(search.probes[i], "--ports auto: a "));
    return chosen;
}

int NoPortStatus(const PortChoice& port)
{
    if (port.source == "auto")
        return kExitFailed;
    std::fprintf(stderr, "Error: %s\n", port.missing.c_str());
    return kExitUsage;
}

PortCheck LatencyCheck(const AdapterLatency& latency)
{
    // An upgrade writes each firmware record with one request (a record
    // longer than a request's data: one per piece) and then waits for bytes
    // from the radio (CRadioLink::KindlemarkWriteMemory): the request's echo,
    // the loader's ACK, and its reply once the record is in flash. They come
    // back to back, fewer than the 62 bytes that make the adapter pass them on
    // at once, so the adapter holds them together until the line has been
    // quiet for its timer:
    //   added ms per record = LatencyTimer
    // (measured: bench/measure.sh adapters, 15.7 ms a record at 16 ms). A
    // radio that paused longer than the timer between them would cost up to
    // three timers. The request itself goes out at once: the timer holds only
    // received bytes.
    PortCheck check{"latency", true, {}, {}};
    if (!latency.known) {
        check.text = "no latency timer (not a USB serial adapter that has one)";
        return check;
    }
    const std::string timer = "latency timer " + std::to_string(latency.timerMs) + " ms";
    if (latency.lowLatency) {
        // ftdi_sio runs its timer at 1 ms while the flag is set.
        check.text =
            latency.timerMs >= 0 ? timer + ", low_latency set (1 ms while the port is open)" : "low_latency set";
        return check;
    }
    if (latency.timerMs < 0) {
        check.text = "no latency timer (not a USB serial adapter that has one)";
        return check;
    }
    check.text = timer;
    if (latency.timerMs <= kLatencyWarnMs)
        return check;
    check.warning = true;
    check.text += ": about " + std::to_string(latency.timerMs) +
                  " ms more for each record of an upgrade (the adapter holds the echo and the radio's answers until "
                  "the line has been quiet that long)";
    check.fix = latency.fix;
    return check;
}

std::vector<PortCheck> CheckPort(IPortProvider& ports, const std::string& name, const std::string& settingsLine,
                                 int flashRate)
{
    std::vector<PortCheck> checks;
    checks.push_back({"settings", true, settingsLine, {}});
    const bool simulated = IsSimulatedPort(name);

    // Open, and exclusively: a second open must be refused.
    PortCheck open{"open", true, {}, {}};
    {
        CSerialPort first(ports);
        if (first.Open(name, 9600)) {
            CSerialPort second(ports);
            const bool shared = second.Open(name, 9600);
            open.ok = !shared;
            open.text = shared ? "opens, but not exclusively: a second program could open it too"
                               : "opens, exclusively (a second open is refused)";
            if (shared)
                open.fix = "use a serial device that can be locked";
        } else if (const std::string kind = simulated ? std::string() : NotADevice(name); !kind.empty()) {
            open.ok = false;
            open.text = "it is " + kind + ", not a serial device";
            open.fix = "name the serial device (the ports command lists them)";
        } else {
            open.ok = false;
            open.text = std::string(OpenText(first.LastOpenResult())) +
                        (first.LastError().empty() ? "" : " (" + first.LastError() + ")");
            if (const char* hint = PortOpenHint(first.LastOpenResult()))
                open.fix = hint;
        }
    }
    checks.push_back(open);

    if (!simulated) {
        const DeviceRights rights = CheckDeviceRights(name);
        PortCheck access{"rights", true, {}, {}};
        if (!rights.known) {
            access.text = "no device rights to check here";
        } else if (const std::string kind = NotADevice(name); !kind.empty()) {
            access.ok = false;
            access.text = "it is " + kind + ", not a serial device (" + rights.why + ")";
            access.fix = "name the serial device (the ports command lists them)";
        } else {
            access.ok = rights.allowed;
            access.text = (rights.allowed ? "you may read and write it (" : "you may not use it (") + rights.why + ")";
            access.fix = rights.fix;
        }
        checks.push_back(access);

        const PortHolders found = ProcessesHolding(name);
        const std::vector<PortHolder>& holders = found.holders;
        PortCheck held{"holders", holders.empty(), {}, {}};
        if (!found.known) {
            held.text = "which programs have it open cannot be seen here";
        } else if (holders.empty() && found.unseen > 0) {
            held.text = "none of the processes that can be looked at has it open; " +
                        CountOf(found.unseen, "process", "processes") +
                        " of other users could not be looked at (run the check as root to see them)";
        } else if (holders.empty()) {
            held.text = "no other process has it open";
        } else {
            held.text = "held open by";
            for (size_t i = 0; i < holders.size(); ++i)
                held.text += (i == 0 ? " " : ", ") + Printable(holders[i].program) + " (PID " +
                             std::to_string(holders[i].pid) + ")";
            held.fix = "close that program (or: kill " + std::to_string(holders.front().pid) + "), then check again";
        }
        checks.push_back(held);
    }

    if (open.ok) {
        ProbeOptions options;
        options.loaderRates = true;
        const PortProbe probe = ProbePort(ports, name, options);
        PortCheck echo{"echo", probe.echoes || !probe.echoChecked, {}, {}};
        if (!probe.echoChecked)
            echo.text = "not checked: a radio waiting in bootstrap mode is sent nothing (its break came through "
                        "the cable)";
        else
            echo.text = probe.echoes ? "the cable echoes what is sent (a one-wire programming cable)"
                                     : "nothing came back of the request sent";
        if (!probe.echoes)
            echo.fix = "use the one-wire programming cable, plugged into the radio and the adapter";
        checks.push_back(echo);

        PortCheck radio{"radio", probe.RadioAnswers(), {}, {}};
        std::string silent;
        for (const RateAnswer& rate : probe.rates)
            if (!rate.answered)
                silent += (silent.empty() ? "" : ", ") + std::to_string(rate.baud);
        radio.text = RadioText(probe);
        if (!silent.empty())
            radio.text += "; no answer at " + silent + " Bd";
        if (probe.radio == RadioMode::Bootstrap)
            radio.text += "; " + BreakTaken();
        if (!probe.RadioAnswers())
            radio.fix = probe.echoes ? "turn the radio on (for an upgrade: in bootstrap mode), check that the cable "
                                       "sits in the radio's connector"
                                     : "connect the cable first";
        checks.push_back(radio);
        if (flashRate != 0)
            for (const RateAnswer& rate : probe.rates)
                if (rate.mode == RadioMode::Loader && rate.answered)
                    checks.push_back(LoaderRateCheck(rate.baud, flashRate));
    }

    if (!simulated)
        checks.push_back(LatencyCheck(ReadAdapterLatency(name, SystemRoot())));
    return checks;
}

int DoctorCommand(Program program, const PortChoice& port, IPortProvider& ports, bool json, int flashRate)
{
    std::vector<PortCheck> checks;
    if (port.name.empty()) {
        // No port to look at: the settings check fails, saying how to set one.
        checks.push_back({"settings", false, port.missing.empty() ? "no port" : port.missing, {}});
    } else {
        std::string settings = PortLine(port).substr(6); // without "Port: "
        int rate = 0;
        if (program == Program::Kindlemark) {
            PortSettings stored;
            if (auto store = OpenUserSettings(ProgramTitle(program)))
                stored.Load(*store, PlatformPorts());
            rate = flashRate != 0 ? flashRate : stored.flashRate;
            settings += "; flash rate " + std::to_string(rate) + " Bd" + (flashRate != 0 ? " (--rate)" : "");
        }
        checks = CheckPort(ports, port.name, settings, rate);
    }
    bool ok = true;
    for (const PortCheck& check : checks) {
        ok = ok && check.ok;
        if (json) {
            JsonObject line = JobSession::Event("check");
            line.AddString("check", check.check).AddBool("ok", check.ok).AddString("text", check.text);
            if (check.warning)
                line.AddBool("warning", true);
            if (!check.fix.empty())
                line.AddString("fix", check.fix);
            PrintLine(line.Text());
            continue;
        }
        const char* verdict = !check.ok ? "FAIL  " : check.warning ? "warn  " : "pass  ";
        std::string line = verdict + Padded(check.check + ":", 10) + check.text;
        if (!check.fix.empty())
            line += ". To fix: " + check.fix;
        PrintLine(line);
    }
    const int status = ok ? kExitOk : kExitFailed;
    if (json)
        PrintLine(JobSession::Event("outcome")
                      .AddString("job", "doctor")
                      .AddBool("ok", ok)
                      .AddNumber("exit", status)
                      .AddString("port", port.name)
                      .AddString("port_source", port.source)
                      .AddBool("simulated", IsSimulatedPort(port.name))
                      .Text());
    return status;
}

BenchCommands AddBenchCommands(CLI::App& app, PortsOptions& options)
{
    CLI::App* ports = app.add_subcommand(
        "ports", "List the serial ports with what identifies them (and the built-in simulated radio, sim)");
    ports->add_option("PORT", options.named, "Also list these ports (a pseudo-terminal is listed only when named)");
    ports->add_flag("--probe", options.probe,
                    "Look at each port: does the cable echo, does a radio answer (its model and serial number)");
    CLI::App* doctor =
        app.add_subcommand("doctor", "Check the port before a job: opening it exclusively, the rights to "
                                     "it, other programs holding it, the cable's echo, the radio at each "
                                     "rate, the adapter's latency, the settings in use");
    return {ports, doctor};
}
