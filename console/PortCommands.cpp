/*
 * Describes serial ports and what answers on them, and picks ports automatically. PortsToList
 * gathers the ports under SystemRoot and ProbeAll probes them; Describe, ProbeText and PortLines
 * turn both into indented lines. SearchRadios combines these, leaving out the simulated radio. It
 * splits the answering probes into those the RadioFilter takes and reasons for those passed over.
 * ChooseAutoPort needs exactly one taken radio and ChooseAutoPorts at least one, and both fall
 * back on RefusedChoice, which shows an error box listing every probe. ResolvePort routes "auto",
 * an explicit name or the stored setting.
 */
#include "PortCommands.h"

#include "PortFacts.h"
#include "PortList.h"
#include "PrintableText.h"
#include "SerialPort.h"

#include <cstdio>
#include <cstdlib>

const char* OpenText(OpenResult result)
{
    // Failed, and any value without a case, leave the switch and reach the last return.
    switch (result) {
    case OpenResult::Ok: return "opens";
    case OpenResult::NotFound: return "does not exist";
    case OpenResult::Busy: return "in use by another program";
    case OpenResult::AccessDenied: return "permission denied";
    case OpenResult::Failed: break;
    }
    return "opens, but is not a serial line";
}

// "radio in normal mode at 9600 Bd: model ID = $12 $AB, serial number SN00012345"
std::string RadioText(const PortProbe& probe)
{
    if (!probe.RadioAnswers())
        return "no radio answers";
    std::string text = "radio in " + DescribeRadioMode(probe.radio, probe.radioBaud);
    // The model and serial part is added when either is known; the other may then print empty.
    if (!probe.modelNumber.empty() || !probe.serialNumber.empty())
        text += ": model " + Printable(probe.modelNumber) + ", serial number " + Printable(probe.serialNumber);
    return text;
}

std::string BreakTaken() { return MessageText(Program::Kindlemark, MessageId::BootstrapBreakTaken); }

namespace {
// What a probe found, for people: "cable echoes; radio in ..." or why not.
std::string ProbeText(const PortProbe& probe)
{
    // The checks run in order. A port that did not open reports its open result. Without an echo
    // check, an answering radio means its break came through the cable and the look took it, hence
    // BreakTaken. An unechoing cable is reported before any radio text.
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

} // namespace

std::string Describe(const PortDescription& port)
{
    // The simulated port gets a fixed text. Other ports join their summary, "serial " and by-id
    // name, with ", " only between non-empty parts.
    if (IsSimulatedPort(port.name))
        return "the built-in simulated radio";
    std::string text = port.Summary();
    if (!port.serialNumber.empty())
        text += (text.empty() ? "" : ", ") + std::string("serial ") + port.serialNumber;
    if (!port.byId.empty())
        text += (text.empty() ? "" : ", ") + port.byId;
    return text;
}

std::vector<PortDescription> PortsToList(const std::vector<std::string>& named, bool withSimulated)
{
    // A named port already listed under its name or by-id name is not added again, and simulated
    // names are skipped. The simulated radio is appended last, only when asked for.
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

std::vector<PortProbe> ProbeAll(const std::vector<PortDescription>& ports, const RadioConfig& simulator,
                                const ProbeOptions& options)
{
    // Real ports are probed together in one ProbePorts call, then merged back in port order: next
    // steps through real in step with the non-simulated ports, so real must hold one probe per
    // name in that order. Each simulated port is probed alone through a fresh PortFactory
    // configured by simulator.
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

namespace {
// Column width of the port names.
size_t NameWidth(const std::vector<PortDescription>& ports)
{
    // Never narrower than 4, whatever the names.
    size_t width = 4;
    for (const PortDescription& port : ports)
        width = std::max(width, Printable(port.name).size());
    return width;
}

} // namespace

std::string Padded(const std::string& text, size_t width)
{
    // Never shortens: a text at or over width comes back unchanged.
    return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

std::string PortLines(const std::vector<PortDescription>& ports, const std::vector<PortProbe>* probes)
{
    const size_t width = NameWidth(ports);
    std::string lines;
    for (size_t i = 0; i < ports.size(); ++i) {
        std::string line = "  " + Padded(Printable(ports[i].name), width);
        const std::string description = Describe(ports[i]);
        if (!description.empty())
            line += "  " + Printable(description);
        if (probes)
            line += (description.empty() ? "  " : "; ") + ProbeText((*probes)[i]);
        lines += line + "\n";
    }
    return lines;
}

namespace {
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
    // An unset variable and an empty one both mean "/".
    const char* root = std::getenv("RADIO_SYSTEM_ROOT");
    return root && *root ? root : "/";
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
        // With nothing passed over, no radio answered at all; otherwise each reason goes on a line
        // of its own.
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

// Lists every port found, adding no named ports and no simulated radio, and probes them with a
// default simulator config. Kindlemark also probes the loader rates. An answering probe is taken
// when take is empty or returns an empty reason; otherwise its reason goes to passedOver.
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
    // origin is completed by RadioText: "--port auto: the one port where a " plus "radio in normal
    // mode at 9600 Bd" reads as one sentence. The probe's mode and rate are carried into the
    // choice.
    PortChoice choice{found.port, "auto", origin + RadioText(found), {}};
    choice.radio = found.radio;
    choice.baud = found.radioBaud;
    return choice;
}

// An auto choice that chose nothing: says why in an error box whose detail
// is every port probed and what answered on it. The reasons keep their lines.
PortChoice RefusedChoice(const CMessages& messages, const std::string& option, const std::string& why,
                         const RadioSearch& search)
{
    // The returned choice has no port, source "auto", and missing saying why. The box detail is
    // every port with its probe, its final newline dropped, or "  (none found)".
    PortChoice choice;
    choice.source = "auto";
    choice.missing = option + " auto: " + why + "\nNothing was changed. The ports:";
    BoxContent box;
    box.id = MessageId::AutoChoseNothing;
    box.caption = MessageText(messages.GetProgram(), MessageId::CaptionError);
    box.text = choice.missing;
    box.detail = search.ports.empty() ? "  (none found)" : PortLines(search.ports, &search.probes);
    if (!box.detail.empty() && box.detail.back() == '\n')
        box.detail.pop_back();
    messages.Sink().Show(box);
    return choice;
}

} // namespace

PortChoice ChooseAutoPort(Program program, const CMessages& messages, const RadioFilter& take)
{
    const RadioSearch search = SearchRadios(program, take);
    // Exactly one taken radio is chosen, after the passed-over ones are said. None gives
    // NoneTaken's reason, and several name their ports through RadioOnSeveralPorts; in both cases
    // nothing is chosen.
    if (search.answering.size() == 1) {
        search.SayPassedOver();
        return FoundChoice(search.probes[search.answering.front()], "--port auto: the one port where a ");
    }
    std::vector<std::string> names;
    for (const size_t i : search.answering)
        names.push_back(search.probes[i].port);
    return RefusedChoice(messages, "--port",
                         names.empty() ? search.NoneTaken(program)
                                       : TextWith(program, MessageId::RadioOnSeveralPorts, {JoinNames(names)}),
                         search);
}

PortChoice ResolvePort(const std::string& option, Program program, const CMessages& messages, const RadioFilter& take)
{
    if (option == kAutoPort)
        return ChooseAutoPort(program, messages, take);
    if (!option.empty())
        return ChoosePort(option, program, nullptr, PlatformPorts());
    const std::unique_ptr<ISettingsStore> store = OpenUserSettings(ProgramTitle(program));
    return ChoosePort(option, program, store.get(), PlatformPorts());
}

std::vector<PortChoice> ChooseAutoPorts(Program program, const CMessages& messages, const RadioFilter& take,
                                        bool* passedOver)
{
    const RadioSearch search = SearchRadios(program, take);
    // Set before the empty check, so the caller learns of passed-over radios even when none was
    // taken.
    if (passedOver)
        *passedOver = !search.passedOver.empty();
    if (search.answering.empty()) {
        RefusedChoice(messages, "--ports", search.NoneTaken(program), search);
        return {};
    }
    search.SayPassedOver();
    std::vector<PortChoice> chosen;
    for (const size_t i : search.answering)
        chosen.push_back(FoundChoice(search.probes[i], "--ports auto: a "));
    return chosen;
}
