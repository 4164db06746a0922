#pragma once
// Is there a cable, and a radio behind it? One look at one port, made of
// the programs' own exchanges: a radio is sent only whole, well-formed
// requests it may answer, never a stray byte.
//  1. open at 2400 Bd and watch for the break of a radio waiting in
//     bootstrap mode (sending nothing). A radio found there is sent nothing
//     at all: a byte that reached it as its sync code would start a
//     bootcode download;
//  2. at 9600 Bd read the model and serial number as Radio Info does (the
//     same requests, then the radio's reset). The echo of that first
//     request is the cable's check: a one-wire programming cable returns
//     every byte of it;
//  3. when asked, and only when no radio answered at 9600 Bd, ask the flash
//     loader at each flash rate in turn (any framed answer counts, "not
//     supported" included), up to the first that answers. A loader hears
//     what was sent at the other rates garbled, which can leave it inside a
//     request that never was; it is asked again at its rate until it answers
//     a request as sent, so it waits for the next job between requests.
// A radio that answered is not asked at any other rate.
// Each look uses a link of its own (no global state), so several ports can
// be looked at in parallel.
#include "RadioLink.h"
#include "SerialDriver.h"

#include <functional>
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
    std::string openError;    // the driver's reason when it did not open
    bool echoes = false;      // the first request sent came back whole
    bool echoChecked = false; // a request was sent (never to a radio in bootstrap mode)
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
    // answered at 9600 Bd (the upgrader's radios, and the pre-flight check).
    bool loaderRates = false;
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
// The same, each name opened through portsFor(name) (a test's radios, each
// on a line and a clock of its own).
using PortsByName = std::function<IPortProvider&(const std::string&)>;
std::vector<PortProbe> ProbePorts(const PortsByName& portsFor, const std::vector<std::string>& names,
                                  const ProbeOptions& options = {}, const StopToken* stop = nullptr);

// "normal mode at 9600 Bd", "bootstrap mode at 2400 Bd", "flash loader at 38400 Bd", "no radio".
std::string DescribeRadioMode(RadioMode mode, unsigned baud);
