/*
 * Carries out the flashtool window's commands on top of ShellApp. The constructor builds the
 * actions and wires them up. UseFile stores the firmware path and enables both flash commands.
 * FlashFirmware works out an UpgradeStart from three inputs: the --skip-bootcode option, the probe
 * that the Configuration dialog left in found, and the dialog's check box. It then runs RunUpgrade
 * as a job. UpgradeSeveralRadios hands the same settings to UpgradeSeveralDialog as values and
 * callbacks. BootcodeDirectory supplies the loader folder for both kinds of upgrade and for the
 * simulated radio.
 */
#include "KindlemarkApp.h"

#include "AboutBox.h"
#include "FileDialogs.h"
#include "UpgradeJob.h"
#include "UpgradeRadio.h"
#include "UpgradeRadioDialog.h"
#include "UpgradeSeveralDialog.h"

#include <QAction>
#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QToolBar>

// The name is followed by 29 blanks; Start passes this to ShellApp::Start.
QString KindlemarkApp::Title() { return QStringLiteral("US Tarvo Firmware Flashtool") + QString(29, QLatin1Char(' ')); }

KindlemarkApp::KindlemarkApp(PortFactory& portProvider, IMessageSink* sink)
    : ShellApp(Program::Kindlemark, portProvider, sink)
{
    Q_INIT_RESOURCE(kindlemark); // the icon lives in this static library
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/kindlemark.png")));
    // Kept in a public std::function that callers may replace; SelectFirmwareFile calls whatever
    // it holds.
    chooseFile = [this] {
        return ChooseFileToOpen(&Frame(), QStringLiteral("Select Firmware File"),
                                {QStringLiteral("Firmware files (*.0)"), QStringLiteral("0")}, FileFolder::Firmware);
    };

    selectFileAction =
        AddFileMenu(QStringLiteral("&Select Firmware File"), QStringLiteral("Choose the firmware file to flash"));
    flashAction = AddCommand(QStringLiteral("F&lash Firmware"),
                             QStringLiteral("Flash the chosen firmware into the connected radio"));
    AddSaveTraceCommand();
    AddServiceHistoryCommand();
    configurationAction =
        AddCommand(QStringLiteral("&Configuration"), QStringLiteral("Choose the serial port and the flash rate"));
    aboutAction = AddCommand(QStringLiteral("&About"), QStringLiteral("Program information and version"),
                             QKeySequence(Qt::Key_F1));
    exitAction =
        AddCommand(QStringLiteral("E&xit"), QStringLiteral("Quit the program"), QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Both flash commands stay disabled until UseFile accepts a file.
    flashAction->setEnabled(false);
    Frame().ToolBar()->addAction(flashAction);
    // On the tool bar rather than the menu bar, which holds no more at the window's width.
    upgradeSeveralAction = Frame().ToolBar()->addAction(QStringLiteral("Upgrade several radios..."));
    upgradeSeveralAction->setStatusTip(
        QStringLiteral("Flash the chosen firmware into the radios on several ports at once"));
    upgradeSeveralAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
    upgradeSeveralAction->setEnabled(false);

    connect(selectFileAction, &QAction::triggered, this, &KindlemarkApp::SelectFirmwareFile);
    connect(flashAction, &QAction::triggered, this, &KindlemarkApp::FlashFirmware);
    connect(upgradeSeveralAction, &QAction::triggered, this, &KindlemarkApp::UpgradeSeveralRadios);
    connect(configurationAction, &QAction::triggered, this, &KindlemarkApp::Configure);
    connect(aboutAction, &QAction::triggered, this, &KindlemarkApp::About);
    connect(exitAction, &QAction::triggered, &Frame(), &QWidget::close);
}

QList<QCommandLineOption> KindlemarkApp::ProgramOptions() const
{
    return {QCommandLineOption(QStringLiteral("skip-bootcode"),
                               QStringLiteral("The radio's flash loader already runs at the flash rate: "
                                              "upgrades begin with the erase."))};
}

void KindlemarkApp::ApplyOptions(const QCommandLineParser& options)
{
    if (options.isSet(QStringLiteral("skip-bootcode")))
        upgradeStart = UpgradeStart::LoaderRunning;
}

void KindlemarkApp::SelectFirmwareFile()
{
    // An empty result means the dialog was cancelled, and nothing changes.
    const QString chosen = chooseFile();
    if (!chosen.isEmpty())
        UseFile(chosen);
}

void KindlemarkApp::UseFile(const QString& chosen)
{
    // Stored as an absolute path with native separators, so the dialog shows the full path and
    // later jobs do not depend on the working directory.
    const QString path = QDir::toNativeSeparators(QFileInfo(chosen).absoluteFilePath());
    // When TakeFile refuses the file, the previous firmwarePath and the enabled state of the
    // actions are kept.
    if (!TakeFile(path))
        return;
    firmwarePath = path;
    flashAction->setEnabled(true);
    upgradeSeveralAction->setEnabled(true);
}

void KindlemarkApp::FlashFirmware()
{
    if (!FirmwareSelected())
        return;
    // Read once, so the bootcode folder, the loader file name and the upgrade all use the same
    // rate.
    const int flashRate = Settings().flashRate;
    const std::string bootcode = BootcodeDirectory(flashRate).toStdString();
    // A loader Find radio found on the port starts the upgrade with the
    // erase, as --skip-bootcode does. A radio Find radio saw in bootstrap
    // mode gave its one break to the search: this upgrade waits for the next
    // (once).
    const RadioMode foundMode = found.port == Settings().PortName() ? found.radio : RadioMode::None;
    // Cleared at once, so a probe result applies to one upgrade only, even one the dialog then
    // cancels.
    found = PortProbe{};
    const bool loaderRuns = upgradeStart == UpgradeStart::LoaderRunning || foundMode == RadioMode::Loader;
    // The loader is looked for now, before the radio is put into bootstrap
    // mode; a running loader needs none.
    std::optional<UpgradeRadioDialog::Loader> loader;
    // A running loader needs no bootcode, so loader stays empty and the dialog hides its loader
    // line.
    if (!loaderRuns) {
        const QFileInfo file(QDir(QString::fromStdString(bootcode))
                                 .absoluteFilePath(QString::fromStdString(BootcodeFileName(flashRate))));
        loader =
            UpgradeRadioDialog::Loader{QDir::toNativeSeparators(file.absoluteFilePath()), file.isFile(), flashRate};
    }
    UpgradeRadioDialog dialog(firmwarePath, loader, &Frame());
    if (dialog.exec() != QDialog::Accepted)
        return;
    const std::string firmware = firmwarePath.toStdString();
    // The order of precedence is: the box or a known loader gives LoaderRunning, a bootstrap radio
    // that Find radio took gives AwaitBreak, and otherwise Bootstrap applies. A probe made on a
    // different port counts as None and gives Bootstrap.
    const UpgradeStart start = dialog.SkipBootcode() || loaderRuns ? UpgradeStart::LoaderRunning
                               : foundMode == RadioMode::Bootstrap ? UpgradeStart::AwaitBreak
                                                                   : UpgradeStart::Bootstrap;
    // The simulated radio is powered on in the matching state before the job opens its port.
    if (Simulated())
        PowerOnSimulatedRadio(start, flashRate);
    JobRunner::Options upgrading;
    upgrading.jobName = "upgrade";
    upgrading.activity = "Flashing firmware";
    upgrading.file = firmware;
    // The job runs RunUpgrade with the four values decided above; the options name the job
    // "upgrade" and record the firmware file.
    RunJob([&](const JobContext& job) { return RunUpgrade(job, firmware, bootcode, flashRate, start); }, upgrading);
}

void KindlemarkApp::UpgradeSeveralRadios()
{
    if (!FirmwareSelected())
        return;
    // The dialog gets callbacks rather than a fixed folder, so it can pick the bootcode folder for
    // each radio's own rate.
    UpgradeSeveralDialog::Upgrades upgrades;
    upgrades.firmware = firmwarePath;
    upgrades.flashRate = Settings().flashRate;
    // Only ports ticked by hand use this start; found is not passed on, because the dialog probes
    // its ports itself.
    upgrades.start = upgradeStart;
    upgrades.bootcodeFolder = [this](int flashRate) { return BootcodeDirectory(flashRate).toStdString(); };
    upgrades.powerOnSimulated = [this](UpgradeStart start, int flashRate) { PowerOnSimulatedRadio(start, flashRate); };
    UpgradeSeveralDialog dialog(upgrades, portsFor, Sink(), &Frame(), ListedPorts());
    dialog.exec();
}

void KindlemarkApp::PowerOnSimulatedRadio(UpgradeStart start, int flashRate)
{
    // Same folder and file name that FlashFirmware checks for, so the simulated radio expects that
    // loader.
    const std::filesystem::path loader =
        std::filesystem::path(BootcodeDirectory(flashRate).toStdU16String()) / BootcodeFileName(flashRate);
    ports.PowerOnSimulatedRadio(UpgradeRadioConfig(start == UpgradeStart::LoaderRunning, flashRate, loader));
}

// Keeps the Configuration dialog's probe; FlashFirmware uses it only if the probed port is still
// the configured one.
void KindlemarkApp::Configured(const ConfigurationDialog& dialog) { found = dialog.FoundRadio(); }

void KindlemarkApp::SimulatedRadioBeforeLook()
{
    // Never AwaitBreak here: the radio is switched on for the look itself, either in bootstrap
    // mode or with its loader running.
    PowerOnSimulatedRadio(upgradeStart == UpgradeStart::LoaderRunning ? UpgradeStart::LoaderRunning
                                                                      : UpgradeStart::Bootstrap,
                          Settings().flashRate);
}

void KindlemarkApp::About()
{
    AboutBox dialog(
        {QStringLiteral("aboutDialog"),
         QStringLiteral("About US Tarvo Firmware Flashtool"),
         QStringLiteral(":/kindlemark.png"),
         {QStringLiteral("US Tarvo Firmware Flashtool"), QStringLiteral("Version:  R02.08.00 , 09-Sep-2011"),
          QStringLiteral("Special Homemade Labtool Version")},
         std::nullopt},
        &Frame());
    dialog.exec();
}

QString KindlemarkApp::BootcodeDirectory(int flashRate) const
{
    // A folder set with SetBootcodeDirectory is used for every rate instead of the default search.
    if (!bootcodeOverride.isEmpty())
        return bootcodeOverride;
    // The search starts from the program's own folder, not the working directory.
    const std::filesystem::path folder =
        DefaultBootcodeDirectory(QCoreApplication::applicationDirPath().toStdU16String(), flashRate, Simulated());
    return QDir::toNativeSeparators(QString::fromStdU16String(folder.u16string()));
}
