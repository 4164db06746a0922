#include "DoctorCommand.h"

#include "CommandLine.h"
#include "Console.h"
#include "JobSession.h"
#include "PortFacts.h"
#include "PrintableText.h"
#include "SerialPort.h"

namespace {

// "settings": the port and the settings in use.
PortCheck SettingsCheck(const std::string& settingsLine) { return {"settings", true, settingsLine, {}}; }

// "open": the port opens, and exclusively: a second open must be refused.
PortCheck OpenCheck(IPortProvider& ports, const std::string& name, bool simulated)
{
    PortCheck open{"open", true, {}, {}};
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
    return open;
}

// "rights": whether the user may read and write the device.
PortCheck RightsCheck(const std::string& name)
{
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
    return access;
}

// "holders": the other processes that have the port open.
PortCheck HoldersCheck(const std::string& name)
{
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
            held.text +=
                (i == 0 ? " " : ", ") + Printable(holders[i].program) + " (PID " + std::to_string(holders[i].pid) + ")";
        held.fix = "close that program (or: kill " + std::to_string(holders.front().pid) + "), then check again";
    }
    return held;
}

// "echo": the one-wire cable echoes what is sent.
PortCheck EchoCheck(const PortProbe& probe)
{
    PortCheck echo{"echo", probe.echoes || !probe.echoChecked, {}, {}};
    if (!probe.echoChecked)
        echo.text = "not checked: a radio waiting in bootstrap mode is sent nothing (its break came through "
                    "the cable)";
    else
        echo.text = probe.echoes ? "the cable echoes what is sent (a one-wire programming cable)"
                                 : "nothing came back of the request sent";
    if (!probe.echoes)
        echo.fix = "use the one-wire programming cable, plugged into the radio and the adapter";
    return echo;
}

// "radio": a radio answers, in which mode and at which rate.
PortCheck RadioCheck(const PortProbe& probe)
{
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
    return radio;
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

} // namespace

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
    // (measured: benchmarks/measure.sh adapters, 15.7 ms a record at 16 ms). A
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
    const bool simulated = IsSimulatedPort(name);
    std::vector<PortCheck> checks{SettingsCheck(settingsLine), OpenCheck(ports, name, simulated)};
    const bool opensExclusively = checks.back().ok;
    if (!simulated) {
        checks.push_back(RightsCheck(name));
        checks.push_back(HoldersCheck(name));
    }
    if (opensExclusively) {
        ProbeOptions options;
        options.loaderRates = true;
        const PortProbe probe = ProbePort(ports, name, options);
        checks.push_back(EchoCheck(probe));
        checks.push_back(RadioCheck(probe));
        if (flashRate != 0)
            for (const RateAnswer& rate : probe.rates)
                if (rate.mode == RadioMode::Loader && rate.answered)
                    checks.push_back(LoaderRateCheck(rate.baud, flashRate));
    }
    if (!simulated)
        checks.push_back(LatencyCheck(ReadAdapterLatency(name, SystemRoot())));
    return checks;
}

namespace {

void PrintCheck(const PortCheck& check, bool json)
{
    if (json) {
        JsonObject line = JobSession::Event("check");
        line.AddString("check", check.check).AddBool("ok", check.ok).AddString("text", check.text);
        if (check.warning)
            line.AddBool("warning", true);
        if (!check.fix.empty())
            line.AddString("fix", check.fix);
        PrintLine(line.Text());
        return;
    }
    const char* verdict = !check.ok ? "FAIL  " : check.warning ? "warn  " : "pass  ";
    std::string line = verdict + Padded(check.check + ":", 10) + check.text;
    if (!check.fix.empty())
        line += ". To fix: " + check.fix;
    PrintLine(line);
}

class DoctorCommand final : public Command {
public:
    CLI::App* Add(CLI::App& app, CommandLine&) override
    {
        return app.add_subcommand("doctor", "Check the port before a job: opening it exclusively, the rights to "
                                            "it, other programs holding it, the cable's echo, the radio at each "
                                            "rate, the adapter's latency, the settings in use");
    }

    int Run(CommandLine& line) override
    {
        if (!line.OneRadio())
            return kExitUsage;
        const PortChoice port = line.Port();
        const std::optional<RadioConfig> simulator = line.SimulatedRadio();
        if (!simulator)
            return kExitUsage;
        PortFactory ports(PlatformPorts(), *simulator);
        std::vector<PortCheck> checks;
        if (port.name.empty()) {
            // No port to look at: the settings check fails, saying how to set one.
            checks.push_back({"settings", false, port.missing.empty() ? "no port" : port.missing, {}});
        } else {
            std::string settings = PortLine(port).substr(6); // without "Port: "
            int rate = 0;
            if (line.program == Program::Kindlemark) {
                rate = line.FlashRate();
                settings += "; flash rate " + std::to_string(rate) + " Bd" + (line.rate != 0 ? " (--rate)" : "");
            }
            checks = CheckPort(ports, port.name, settings, rate);
        }
        bool ok = true;
        for (const PortCheck& check : checks) {
            ok = ok && check.ok;
            PrintCheck(check, line.Json());
        }
        const int status = ok ? kExitOk : kExitFailed;
        if (line.Json())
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
};

} // namespace

std::unique_ptr<Command> MakeDoctorCommand() { return std::make_unique<DoctorCommand>(); }
