/*
 * Decides how an upgrade starts on a port, or why it is refused, from the mode the search found
 * there and the command's options. The result carries the flash rate, whether the bootcode is
 * skipped, whether to await a break, and a note for the technician. UpgradeFilter reruns the same
 * decision on each probe, so --port auto and --ports auto keep only the radios whose refusal comes
 * back empty.
 */
#include "UpgradeWay.h"

#include "PrintableText.h"

UpgradeWay ChooseUpgradeWay(const PortChoice& port, int rateOption, int storedRate, bool skipBootcode)
{
    constexpr Program kProgram = Program::Kindlemark;
    UpgradeWay way;
    way.skipBootcode = skipBootcode;
    // A --rate of 0 means it was not given, so the stored rate applies. The loader case below may
    // still replace it.
    way.flashRate = rateOption != 0 ? rateOption : storedRate;
    const std::string name = Printable(port.name);
    switch (port.radio) {
    case RadioMode::None: break;
    // A normal-mode radio is always refused, whatever the options say.
    case RadioMode::Normal: way.refused = TextWith(kProgram, MessageId::RadioInNormalMode, {name}); break;
    case RadioMode::Bootstrap:
        if (skipBootcode) {
            way.refused = TextWith(kProgram, MessageId::BootstrapNotLoader, {name});
            break;
        }
        // The search consumed the radio's power-on break, so the upgrade must wait for the next
        // one.
        way.awaitBreak = true;
        way.note = TextWith(kProgram, MessageId::AwaitBreakOnFoundRadio, {name, name});
        break;
    case RadioMode::Loader: {
        const int loader = static_cast<int>(port.baud);
        // Example: with --rate 19200 and a loader answering at 38400, the upgrade is refused. With
        // no --rate, flashRate becomes 38400.
        if (rateOption != 0 && rateOption != loader) {
            way.refused = TextWith(kProgram, MessageId::LoaderRateDiffers,
                                   {name, std::to_string(loader), std::to_string(rateOption), std::to_string(loader)});
            break;
        }
        way.flashRate = loader;
        // The bootcode is skipped either way. A note is added only when --skip-bootcode was not
        // given.
        if (!skipBootcode) {
            way.skipBootcode = true;
            way.note = TextWith(kProgram, MessageId::LoaderRunsBootcodeSkipped, {name, std::to_string(loader)});
        }
        break;
    }
    }
    return way;
}

RadioFilter UpgradeFilter(int rateOption, int storedRate, bool skipBootcode)
{
    // The filter returns the refusal text. Empty means the radio is taken.
    return [=](const PortProbe& probe) {
        PortChoice found;
        found.name = probe.port;
        found.radio = probe.radio;
        found.baud = probe.radioBaud;
        return ChooseUpgradeWay(found, rateOption, storedRate, skipBootcode).refused;
    };
}
