#include "RadioProbe.h"

#include "BootstrapLoader.h"
#include "InfoItemText.h"
#include "SerialPort.h"
#include "Settings.h"
#include "StopToken.h"

#include <thread>

namespace {

constexpr unsigned kBootBaud = 2400;
constexpr unsigned kNormalBaud = 9600;
// Requests a radio that answered with a NAK is asked again at most, until
// one is answered as sent (see Realign).
constexpr int kRealignTries = 4;

// Moves to baud and drops what arrived at the last rate (an answer there
// comes garbled at this one).
void SwitchRate(CSerialPort& port, unsigned baud)
{
    port.SetBaudRate(baud);
    port.Clock().Sleep(LinkTiming::kInterByteMs);
    port.PurgeInput();
}

// What a request was answered with. "Not supported" and the item both say
// that the radio took the request as it was sent; a NAK says only that the
// radio ended a request, not necessarily the one sent.
enum class Answer { None, Rejected, NotSupported, Item };

// Reads information item 0, as the first request of Radio Info does.
Answer AskItem0(CRadioLink& link, uint8_t* value, unsigned& length)
{
    const bool ok = link.ReadInfoItem(value, 0, length, true);
    const LinkStatus status = link.Status();
    if (ok)
        return Answer::Item;
    if (status == LINK_NOT_SUPPORTED)
        return Answer::NotSupported;
    // A framed reply that is not the answer (a NAK), with the status left
    // as it was, or a refusal.
    return status == LINK_OK || status == LINK_REJECTED ? Answer::Rejected : Answer::None;
}

// A radio that answered may have taken bytes it heard before for the
// beginning of a request: garbled ones sent at another rate, or what an
// earlier program left. Then what it answered (a NAK) ended that request,
// maybe in the middle of the one sent, whose rest begins another. Asked
// again until a request is answered as sent, it is left between requests,
// so the next job's first request is heard as sent.
Answer Realign(CRadioLink& link, Answer answer, uint8_t* value, unsigned& length)
{
    for (int i = 0; i < kRealignTries && answer == Answer::Rejected; ++i)
        answer = AskItem0(link, value, length);
    return answer;
}

void AskNormalMode(CSerialPort& port, CRadioLink& link, PortProbe& probe)
{
    SwitchRate(port, kNormalBaud);
    uint8_t value[kInfoValueMax + 1] = {};
    unsigned length = 0;
    Answer answer = AskItem0(link, value, length);
    probe.echoChecked = true;
    probe.echoes = link.Echoed();
    const bool answered = probe.echoes && answer != Answer::None;
    probe.rates.push_back({kNormalBaud, RadioMode::Normal, answered});
    if (!answered)
        return;
    probe.radio = RadioMode::Normal;
    probe.radioBaud = kNormalBaud;
    answer = Realign(link, answer, value, length);
    if (answer == Answer::Item)
        probe.modelNumber = FormatModelNumber(value, length);
    if (link.ReadInfoItem(value, 1, length, true))
        probe.serialNumber = ItemText(value, length);
    // As Radio Info ends: the radio leaves the exchange by its reset.
    link.ResetRadio();
}

bool AskLoader(CSerialPort& port, CRadioLink& link, PortProbe& probe, unsigned baud)
{
    SwitchRate(port, baud);
    uint8_t value[kInfoValueMax + 1] = {};
    unsigned length = 0;
    const Answer answer = AskItem0(link, value, length);
    const bool answered = answer != Answer::None;
    probe.rates.push_back({baud, RadioMode::Loader, answered});
    if (!answered)
        return false;
    probe.radio = RadioMode::Loader;
    probe.radioBaud = baud;
    Realign(link, answer, value, length);
    return true;
}

} // namespace

PortProbe ProbePort(IPortProvider& ports, const std::string& name, const ProbeOptions& options, const StopToken* stop)
{
    PortProbe probe;
    probe.port = name;
    CSerialPort port(ports);
    if (!port.Open(name, kBootBaud)) {
        probe.open = port.LastOpenResult();
        probe.openError = port.LastError();
        return probe;
    }
    const bool bootstrap = SeesBootstrapBreak(port);
    probe.rates.push_back({kBootBaud, RadioMode::Bootstrap, bootstrap});
    // A radio in bootstrap mode is sent nothing, at any rate: a byte that
    // reached it as its sync code would start a bootcode download.
    if (bootstrap) {
        probe.radio = RadioMode::Bootstrap;
        probe.radioBaud = kBootBaud;
        return probe;
    }
    if (stop && stop->Requested())
        return probe;

    CRadioLink link;
    link.SetEnvironment(nullptr, &ports.Clock(), stop);
    link.SetPort(&port);
    AskNormalMode(port, link, probe);
    // Without the echo no request can be sent; a radio that answered in
    // normal mode is asked nothing at another rate, where it would hear
    // garbled bytes and wait for the rest of a request that never was.
    if (probe.echoes && !probe.RadioAnswers() && options.loaderRates) {
        for (const int rate : kFlashRates) {
            if (stop && stop->Requested())
                break;
            if (AskLoader(port, link, probe, static_cast<unsigned>(rate)))
                break;
        }
    }
    link.SetPort(nullptr);
    return probe;
}

std::vector<PortProbe> ProbePorts(IPortProvider& ports, const std::vector<std::string>& names,
                                  const ProbeOptions& options, const StopToken* stop)
{
    return ProbePorts([&ports](const std::string&) -> IPortProvider& { return ports; }, names, options, stop);
}

std::vector<PortProbe> ProbePorts(const PortsByName& portsFor, const std::vector<std::string>& names,
                                  const ProbeOptions& options, const StopToken* stop)
{
    std::vector<PortProbe> probes(names.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < names.size(); ++i)
        threads.emplace_back([&, i] { probes[i] = ProbePort(portsFor(names[i]), names[i], options, stop); });
    for (std::thread& thread : threads)
        thread.join();
    return probes;
}

std::string DescribeRadioMode(RadioMode mode, unsigned baud)
{
    const std::string at = " at " + std::to_string(baud) + " Bd";
    switch (mode) {
    case RadioMode::Normal: return "normal mode" + at;
    case RadioMode::Bootstrap: return "bootstrap mode" + at;
    case RadioMode::Loader: return "flash loader" + at;
    case RadioMode::None: break;
    }
    return "no radio";
}
