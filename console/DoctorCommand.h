#pragma once
// "doctor": the pre-flight check of one port, a check at a time.
//
// --json lines (see JobSession.h for the conventions):
//   {"schema":1,"event":"check","check":"echo","ok":false,"text":"...","fix":"..."}   (a check that passes
//    with advice also has "warning":true)
//   {"schema":1,"event":"outcome","job":"doctor","ok":true,"exit":0,"port":...,"port_source":...,"simulated":...}
#include "SerialDriver.h"

#include <string>
#include <vector>

// One check of the pre-flight check.
struct PortCheck {
    std::string check; // "settings", "open", "rights", "holders", "echo", "radio", "rate", "latency"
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
