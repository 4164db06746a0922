#pragma once
// Is there a cable, and a radio behind it? One look at one port, made of
// the programs' own exchanges and harmless to a radio in any mode:
//  1. open at 2400 Bd and watch for the break of a radio waiting in
//     bootstrap mode (sending nothing);
//  2. send one byte (0xFF, which neither the framed protocol nor the
//     bootstrap sync takes as a request) and see it come back, as a one-wire
//     programming cable echoes it;
//  3. at 9600 Bd read the model and serial number as Radio Info does (the
//     same requests, then the radio's reset);
//  4. when asked, at each flash rate ask the flash loader (any framed answer
//     counts, "not supported" included).
// A radio found in bootstrap mode is sent nothing after the echo byte.
// Each look uses a link of its own (no global state), so several ports can
// be looked at in parallel.
#include "RadioLink.h"
#include "SerialDriver.h"

#include <string>
#include <vector>

class StopToken;

enum class RadioMode {
    None,      // no radio answered
    Normal,    // the radio's firmware answered at 9600 Bd
    Bootstrap, // a radio waits in bootstrap mode (its break at 2400 Bd)
    Loader,    // the flash loader answered at a flash rate
};

struct RateAnswer {
    unsigned baud = 0;
    RadioMode mode = RadioMode::None; // what was asked at this rate
    bool answered = false;
};

struct PortProbe {
    std::string port;
    OpenResult open = OpenResult::Ok;
    std::string openError; // the driver's reason when it did not open
    bool echoes = false;   // the byte sent came back
    RadioMode radio = RadioMode::None;
    unsigned radioBaud = 0;  // where it answered
    std::string modelNumber; // as Radio Info shows it ("ID = $12 $AB"); normal mode only
    std::string serialNumber;
    std::vector<RateAnswer> rates; // every rate asked, in order

    bool Opened() const { return open == OpenResult::Ok; }
    bool RadioAnswers() const { return radio != RadioMode::None; }
};

struct ProbeOptions {
    // Ask the flash loader at 19,200, 38,400 and 115,200 Bd too when nothing
    // answered at 9600 Bd (the upgrader's radios).
    bool loaderRates = false;
    // Ask at every rate even after an answer (the pre-flight check), except
    // a radio in bootstrap mode.
    bool everyRate = false;
};

// Looks at port name through ports. Costs about half a second where nothing
// echoes, a few seconds where a cable echoes but no radio answers.
PortProbe ProbePort(IPortProvider& ports, const std::string& name, const ProbeOptions& options = {},
                    const StopToken* stop = nullptr);
// ProbePort for every name at the same time (one thread a port), in the
// order of names. ports must allow that (the platform's ports do; the
// simulated radio is one radio and is probed on its own).
std::vector<PortProbe> ProbePorts(IPortProvider& ports, const std::vector<std::string>& names,
                                  const ProbeOptions& options = {}, const StopToken* stop = nullptr);

// "normal mode at 9600 Bd", "bootstrap mode at 2400 Bd", "flash loader at 38400 Bd", "no radio".
std::string DescribeRadioMode(RadioMode mode, unsigned baud);
