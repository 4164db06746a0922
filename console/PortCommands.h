#pragma once
// The looks at ports both command lines share: the ports listed with what
// identifies them and what answers on them (the "ports" command), "--port
// auto" (the one port where a radio answers) and "--ports auto". Each look
// at a port is a function of the port's name (ProbePort), so several ports
// can be looked at together.
#include "CliCommon.h"
#include "PortList.h"
#include "RadioProbe.h"

#include <functional>
#include <string>
#include <vector>

// Where the ports are listed from: "/" on the machine itself; a test's tree
// (root/dev, root/sys) when the environment variable RADIO_SYSTEM_ROOT names one.
std::string SystemRoot();

// "opens", "does not exist", ...: what opening a port gave, for people.
const char* OpenText(OpenResult result);
// "radio in normal mode at 9600 Bd: model ..., serial number ...", or "no radio answers".
std::string RadioText(const PortProbe& probe);
// A radio in bootstrap mode gives one break, as it is switched on: the look
// that saw it took it, and the upgrade needs another.
std::string BreakTaken();
// What identifies a port: "the built-in simulated radio", or its adapter, serial and by-id name.
std::string Describe(const PortDescription& port);
// The ports found, then those named that the list lacks; the simulated radio last.
std::vector<PortDescription> PortsToList(const std::vector<std::string>& named, bool withSimulated);
// Probes the real ports together, then the simulated radio (one radio, on its own).
std::vector<PortProbe> ProbeAll(const std::vector<PortDescription>& ports, const RadioConfig& simulator,
                                const ProbeOptions& options);
// The ports as indented lines, a line each ("\n" after each), with what
// each probe found when probes are given.
std::string PortLines(const std::vector<PortDescription>& ports, const std::vector<PortProbe>* probes);
// text with blanks after it up to width.
std::string Padded(const std::string& text, size_t width);

// Whether a job takes a radio that a probe found: empty when it does, else
// why not, in a sentence that names the port and says what to do. None: a
// job takes every radio that answers.
using RadioFilter = std::function<std::string(const PortProbe&)>;

// "--port auto": probes every port found (not the simulated radio) at once
// and chooses the one where a radio answers that take takes (its mode and
// rate in the choice); each radio passed over is said on standard error
// ("Left out: " and why). When none or several are taken, the choice is
// empty, missing says so (why each radio was passed over, when one was),
// and an error box of messages said it with the probes. Kindlemark also
// asks the flash loader at the flash rates.
PortChoice ChooseAutoPort(Program program, const CMessages& messages, const RadioFilter& take = {});
// The --port option when given ("auto": ChooseAutoPort), else the program's
// stored setting, with the platform's ports (ChoosePort).
PortChoice ResolvePort(const std::string& option, Program program, const CMessages& messages,
                       const RadioFilter& take = {});
// "--ports auto": every port found where a radio answers that take takes,
// probed as for --port auto; each radio passed over is said on standard
// error, and *passedOver (when given) set. None taken: empty, after an
// error box that says so with the probes.
std::vector<PortChoice> ChooseAutoPorts(Program program, const CMessages& messages, const RadioFilter& take = {},
                                        bool* passedOver = nullptr);
