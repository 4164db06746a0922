#pragma once
// One job on each of several ports at the same time ("write CODEPLUG --port A
// --port B"): each runs on a thread of its own over a link of its own
// (RunRadioJob), with its own boxes, progress and service-log line. A radio
// that fails never stops the others; an interrupt stops every job as it
// stops a single one (Interrupt.h).
//
// Text mode: standard error shows one progress line per radio (redrawn in
// place on a terminal, a line per status change otherwise), then each
// radio's error boxes, then a table on standard output:
//   Port        Serial      Result  Time    Backup
//   /dev/pts/3  SN00012345  ok      12.4 s  /home/u/.local/share/plugsmith/backups/backup-SN00012345-...
// --json: each radio's outcome as JobSession prints it (its "port" says
// which) when that radio's job ends, with "ms" (how long it ran) and
// "messages" (its boxes, as the "message" events carry them) added.
#include "CliCommon.h"
#include "JobContext.h"

#include <functional>
#include <string>
#include <vector>

struct PortRun {
    PortChoice port;
    IPortProvider* ports; // where this port's job opens it
};

// Runs job (named jobName in the log and the outcome) on every port of runs
// at once; the exit status is kExitOk only when every job succeeded.
int RunOnPorts(Program program, const std::string& jobName, const std::vector<PortRun>& runs, bool json,
               const JobFunction& job);

// RunOnPorts on ports, each opened through a PortFactory of its own (the
// built-in simulated radio, configured by simulator, for "sim").
int RunOnChosenPorts(Program program, const std::string& jobName, const std::vector<PortChoice>& ports,
                     const RadioConfig& simulator, bool json, const JobFunction& job);

// The ports of several --port options, each as its option chose it.
std::vector<PortChoice> OptionPorts(const std::vector<std::string>& names);

// The ports of a command line's --port options: none or one leave the
// single-port path; several must differ, and none may be "auto". False after
// saying why (an error box of messages).
bool CheckSeveralPorts(const std::vector<std::string>& names, const CMessages& messages);
