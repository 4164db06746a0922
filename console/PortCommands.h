#pragma once
// The bench commands both command lines share: "ports" (the serial ports with
// what identifies them, and with --probe what answers on each), "--port auto"
// (the one port where a radio answers) and "doctor" (the pre-flight check of
// one port). Each look at a port is a function of the port's name
// (ProbePort, CheckPort), so several ports can be looked at together.
//
// --json lines (see JobSession.h for the conventions):
//   {"schema":1,"event":"port","port":"/dev/ttyUSB0","simulated":false,"description":"...","by_id":"...",
//    "vendor_id":"0403","product_id":"6001","serial":"...","manufacturer":"...","product":"...","driver":"...",
//    "friendly_name":"...",            with --probe also:
//    "open":"ok"|"not_found"|"busy"|"access_denied"|"failed","echo":true,
//    "radio":{"mode":"normal"|"bootstrap"|"loader","baud":9600,"model_number":"...","serial_number":"..."}|null}
//   {"schema":1,"event":"check","check":"echo","ok":false,"text":"...","fix":"..."}   (doctor; a check
//    that passes with advice also has "warning":true)
//   {"schema":1,"event":"outcome","job":"ports"|"doctor","ok":true,"exit":0,...}
#include <CLI/CLI.hpp>
#include "CliCommon.h"
#include "RadioProbe.h"

#include <functional>
#include <string>
#include <vector>

// Where the ports are listed from: "/" on the machine itself; a test's tree
// (root/dev, root/sys) when the environment variable RADIO_SYSTEM_ROOT names one.
std::string SystemRoot();

struct PortsOptions {
    std::vector<std::string> named; // ports to list besides those found (a pseudo-terminal)
    bool probe = false;
    bool json = false;
    RadioConfig simulator; // the built-in simulated radio's settings (--sim)
};
int PortsCommand(Program program, const PortsOptions& options);

// The "ports" and "doctor" subcommands of both command lines; "ports" fills
// options.named and options.probe.
struct BenchCommands {
    CLI::App* ports;
    CLI::App* doctor;
};
BenchCommands AddBenchCommands(CLI::App& app, PortsOptions& options);

// Whether a job takes a radio that a probe found: empty when it does, else
// why not, in a sentence that names the port and says what to do. None: a
// job takes every radio that answers.
using RadioFilter = std::function<std::string(const PortProbe&)>;

// "--port auto": probes every port found (not the simulated radio) at once
// and chooses the one where a radio answers that take takes (its mode and
// rate in the choice); each radio passed over is said on standard error
// ("Left out: " and why). When none or several are taken, the choice is
// empty, missing says so (why each radio was passed over, when one was),
// and the probes were printed on standard error. Kindlemark also asks the
// flash loader at the flash rates.
PortChoice ChooseAutoPort(Program program, const RadioFilter& take = {});
// The --port option when given ("auto": ChooseAutoPort), else the program's
// stored setting, with the platform's ports (ChoosePort).
PortChoice ResolvePort(const std::string& option, Program program, const RadioFilter& take = {});
// "--ports auto": every port found where a radio answers that take takes,
// probed as for --port auto; each radio passed over is said on standard
// error, and *passedOver (when given) set. None taken: empty, after saying
// so with the probes on standard error.
std::vector<PortChoice> ChooseAutoPorts(Program program, const RadioFilter& take = {}, bool* passedOver = nullptr);
// The exit status of a run without a port: 1 after --port auto found none or
// several, else 2 (a usage error: no port is set).
int NoPortStatus(const PortChoice& port);

// One check of the pre-flight check.
struct PortCheck {
    std::string check; // "settings", "open", "exclusive", "rights", "holders", "echo", "radio", "rate", "latency"
    bool ok = true;
    std::string text;     // what was found
    std::string fix;      // what to do; empty when ok without a warning
    bool warning = false; // ok, but costs the jobs time: printed "warn", it does not fail the check
};
// The check "latency" of what the platform read of an adapter's latency: a
// warning above kLatencyWarnMs, with what the timer costs each record of an
// upgrade and the platform's way to set it.
struct AdapterLatency;
constexpr int kLatencyWarnMs = 2;
PortCheck LatencyCheck(const AdapterLatency& latency);
// Every check of port through ports (the platform's, or the simulated
// radio's for "sim"); settingsLine names the settings in use. flashRate:
// Kindlemark's flash rate in use (0 for Plugsmith); a flash loader that
// answers adds the check "rate", which fails when the loader answers at
// another rate.
std::vector<PortCheck> CheckPort(IPortProvider& ports, const std::string& port, const std::string& settingsLine,
                                 int flashRate = 0);
// flashRate: Kindlemark's --rate (0: the stored flash rate).
int DoctorCommand(Program program, const PortChoice& port, IPortProvider& ports, bool json, int flashRate = 0);
