#include "RadioProbe.h"

#include "BootstrapLoader.h"
#include "RadioInfo.h"
#include "SerialPort.h"
#include "Settings.h"
#include "StopToken.h"

#include <thread>

namespace {

constexpr uint8_t kEchoByte = 0xFF;
// The echo of the probe's byte is waited for as a job's link waits for the
// echo of a request's byte: a cable echoes at once, but the program (or the
// peer behind a pseudo-terminal) may be kept from running for a while on a
// busy machine, and a late echo is not a missing one.
constexpr uint32_t kEchoMs = LinkTiming::kEchoBaseMs + LinkTiming::kEchoPerByteMs;
constexpr unsigned kBootBaud = 2400;
constexpr unsigned kNormalBaud = 9600;

// Moves to baud and lets the line settle: what the last rate left of a
// half-heard request is dropped by the radio after a quiet gap.
void SwitchRate(CSerialPort& port, unsigned baud)
{
    port.SetBaudRate(baud);
    port.Clock().Sleep(LinkTiming::kInterByteMs);
    port.PurgeInput();
}

// Any framed answer: the item, "not supported", or a NAK.
bool Answered(CRadioLink& link, bool ok)
{
    const LinkStatus status = link.GetStatus();
    return ok || status == LINK_NOT_SUPPORTED || status == LINK_REJECTED;
}

void AskNormalMode(CSerialPort& port, CRadioLink& link, PortProbe& probe)
{
    SwitchRate(port, kNormalBaud);
    uint8_t value[kInfoValueMax + 1] = {};
    unsigned length = 0;
    const bool model = link.ReadInfoItem(value, 0, length, true);
    const bool answered = Answered(link, model);
    probe.rates.push_back({kNormalBaud, RadioMode::Normal, answered});
    if (!answered)
        return;
    if (probe.radio == RadioMode::None) {
        probe.radio = RadioMode::Normal;
        probe.radioBaud = kNormalBaud;
    }
    if (model)
        probe.modelNumber = FormatModelNumber(value, length);
    if (link.ReadInfoItem(value, 1, length, true))
        probe.serialNumber = ItemText(value, length);
    link.GetStatus();
    // As Radio Info ends: the radio leaves the exchange by its reset.
    link.ResetRadio();
    link.GetStatus();
}

void AskLoader(CSerialPort& port, CRadioLink& link, PortProbe& probe, unsigned baud)
{
    SwitchRate(port, baud);
    uint8_t value[kInfoValueMax + 1] = {};
    unsigned length = 0;
    const bool answered = Answered(link, link.ReadInfoItem(value, 0, length, true));
    probe.rates.push_back({baud, RadioMode::Loader, answered});
    if (answered && probe.radio == RadioMode::None) {
        probe.radio = RadioMode::Loader;
        probe.radioBaud = baud;
    }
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
    if (bootstrap) {
        probe.radio = RadioMode::Bootstrap;
        probe.radioBaud = kBootBaud;
    }
    probe.echoes = port.WriteWithEcho(&kEchoByte, 1, kEchoMs) == 1;
    // Without the echo no request can be sent; a radio in bootstrap mode
    // is asked nothing more, at any rate: a byte that reached it as its sync
    // code would start a bootcode download.
    if (!probe.echoes || bootstrap || (stop && stop->Requested()))
        return probe;

    CRadioLink link;
    link.SetEnvironment(nullptr, &ports.Clock(), stop);
    link.SetPort(&port);
    AskNormalMode(port, link, probe);
    if (options.loaderRates || options.everyRate) {
        for (const int rate : kFlashRates) {
            if ((probe.RadioAnswers() && !options.everyRate) || (stop && stop->Requested()))
                break;
            AskLoader(port, link, probe, static_cast<unsigned>(rate));
        }
    }
    link.SetPort(nullptr);
    return probe;
}

std::vector<PortProbe> ProbePorts(IPortProvider& ports, const std::vector<std::string>& names,
                                  const ProbeOptions& options, const StopToken* stop)
{
    std::vector<PortProbe> probes(names.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < names.size(); ++i)
        threads.emplace_back([&, i] { probes[i] = ProbePort(ports, names[i], options, stop); });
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
