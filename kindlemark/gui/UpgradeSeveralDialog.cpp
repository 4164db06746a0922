/*
 * Sets up SeveralRadiosWindow for firmware upgrades and answers its questions about each port.
 * Upgrading builds the window's look: texts, columns, job name and probe options. The window calls
 * Takes and NotTakenWhy for each probed port. It calls JobFor for each port to run. JobFor turns
 * the probe into a start mode and rate, powers on the simulated radio when needed and returns a
 * job closure.
 */
#include "UpgradeSeveralDialog.h"

namespace {
SeveralRadiosWindow::Look Upgrading(const QString& firmware)
{
    using Shows = SeveralRadiosWindow::Shows;
    ProbeOptions look;
    // The probe also tries the loader rates, so a radio left running its flash loader is found and
    // can be taken.
    look.loaderRates = true;
    return {.program = Program::Kindlemark,
            .objectName = "upgradeSeveralDialog",
            .title = QStringLiteral("Upgrade several radios"),
            .caution = QStringLiteral("Every ticked radio is upgraded at the same time. Keep each radio on, its "
                                      "flash adapter switch ON and its cable in place until its row says Done."),
            .fileLabel = QStringLiteral("Firmware file to flash:"),
            .file = firmware,
            .columns = {{Shows::Port, QStringLiteral("Port")},
                        {Shows::Found, QStringLiteral("Radio"), 175},
                        {Shows::Stage, QStringLiteral("Stage"), 160},
                        {Shows::Progress, QStringLiteral("Progress"), 80},
                        {Shows::Result, QStringLiteral("Result")},
                        {Shows::Time, QStringLiteral("Time"), 55}},
            .jobName = "upgrade",
            .probe = look,
            .foundText = MessageId::RadiosToUpgradeAnswer,
            .doneText = MessageId::SeveralRadiosUpgraded,
            .stillRunningText = MessageId::SeveralUpgradesRunning,
            .width = 860};
}
} // namespace

UpgradeSeveralDialog::UpgradeSeveralDialog(const Upgrades& what, PortsByName portsFor, IMessageSink& sink,
                                           QWidget* parent, const ConfigurationDialog::Candidates& candidates)
    : SeveralRadiosWindow(Upgrading(what.firmware), std::move(portsFor), sink, parent, candidates), upgrades(what)
{}

bool UpgradeSeveralDialog::Takes(const PortProbe& probe) const
{
    // A radio in normal mode, or no answer at all, is not taken.
    return probe.radio == RadioMode::Bootstrap || probe.radio == RadioMode::Loader;
}

QString UpgradeSeveralDialog::NotTakenWhy(const PortProbe& probe) const
{
    // The reason shown is the RadioInNormalMode text with the port filled in.
    return QString::fromStdString(TextWith(Program::Kindlemark, MessageId::RadioInNormalMode, {probe.port}));
}

SeveralRadiosWindow::Job UpgradeSeveralDialog::JobFor(const std::string& port, const std::optional<PortProbe>& found)
{
    UpgradeStart start = upgrades.start;
    int flashRate = upgrades.flashRate;
    // With no probe (a port ticked by hand) the start mode and rate from Upgrades are kept.
    if (found && found->radio == RadioMode::Bootstrap) {
        start = UpgradeStart::AwaitBreak;
    } else if (found && found->radio == RadioMode::Loader) {
        start = UpgradeStart::LoaderRunning;
        // The rate the loader answered at replaces the configured one: a loader found at 38400 is
        // upgraded at 38400 even when the setting says 19200.
        flashRate = static_cast<int>(found->radioBaud);
    }
    // The simulated radio is switched on in the same start mode and at the same rate the job will
    // use.
    if (IsSimulatedPort(port) && upgrades.powerOnSimulated)
        upgrades.powerOnSimulated(start, flashRate);
    // bootcodeFolder is called now with the final rate, and every value is copied into the
    // closure, so the job does not read the dialog's members while it runs.
    return [firmware = upgrades.firmware.toStdString(), bootcode = upgrades.bootcodeFolder(flashRate), flashRate,
            start](const JobContext& job) { return RunUpgrade(job, firmware, bootcode, flashRate, start); };
}
