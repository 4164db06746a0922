/*
 * Carries out what both programs' application objects share. Start loads the port settings, and
 * SaveSettings writes them once, on the frame's closing signal or at destruction; realDevice is
 * saved in place of the simulated radio. RunJob, TakeFile and Configure each end by refreshing the
 * bench, which shows the port, the chosen file and the runner's last entry. KeepRecentFiles
 * rebuilds the File menu whenever the recent list is passed through it, and it writes the list to
 * the store only when the list differs. Every box goes through the injected sink, or through the
 * desktop sink when none is given.
 */
#include "ShellApp.h"
#include "Utf8Path.h"

#include "FileDialogs.h"
#include "PrintableText.h"
#include "SafeWrite.h"
#include "ServiceHistoryWindow.h"
#include "ServiceLog.h"

#include <QDir>
#include <QFontMetrics>
#include <QMenu>
#include <QMenuBar>

// The runner is built with *sink, so sink must already hold its value; the declared order of the
// members (desktopSink, sink, frame, runner) makes that so.
ShellApp::ShellApp(Program forProgram, PortFactory& portProvider, IMessageSink* boxSink)
    : program(forProgram), ports(portProvider), sink(boxSink ? boxSink : &desktopSink), frame(forProgram),
      runner(forProgram, portProvider, frame, *sink)
{
    desktopSink.SetOwner(&frame);
    // By default every port name opens through the program's own factory; a test may replace
    // portsFor to send names to its own radios.
    portsFor = [this](const std::string&) -> IPortProvider& { return ports; };
    candidates = [] { return ConfigurationDialog::Ports(); };
    // The destructor saves too; SaveSettings writes only the first time, so saving twice costs
    // nothing.
    connect(&frame, &CMainFrame::closing, this, &ShellApp::SaveSettings);
    connect(&frame, &CMainFrame::fileDropped, this, [this](const QString& path) { UseFile(path); });
    connect(&frame, &CMainFrame::closeRefused, this,
            [this] { CMessages(program, *sink).ShowMessage(MSG_INFO, MessageId::JobStillRunning); });
}

ShellApp::~ShellApp() { SaveSettings(); }

void ShellApp::Start(bool simulated, const QString& title)
{
    // Start must come before SaveSettings can write anything, because store stays null until this
    // line.
    store = OpenUserSettings(ProgramTitle(program));
    settings.Load(*store, ports);
    // A simulated port left in the store is dropped, so a start without --simulated never lands on
    // the simulated radio.
    if (settings.device == kSimulatedPortName)
        settings.device.clear();
    // realDevice keeps the real device before SelectPort may replace it with the simulated radio;
    // SaveSettings writes realDevice in its place.
    realDevice = settings.device;
    // The loaded list differs from the empty list held so far, so it is written back once; the
    // File menu is filled if AddFileMenu has already made it.
    KeepRecentFiles(LoadRecentFiles(*store));
    if (simulated)
        settings.SelectPort(kSimulatedPortName);
    frame.SetSimulated(Simulated());
    portSource = simulated ? BenchView::PortSource::Simulated : BenchView::PortSource::Settings;
    UpdateBench();
    frame.setWindowTitle(title);
    frame.FitMenuBar();
    frame.show();
}

void ShellApp::SaveSettings()
{
    // Without a store (Start never ran) nothing is written, and saved stays false.
    if (saved || !store)
        return;
    saved = true;
    PortSettings toSave = settings;
    // The simulated radio never reaches the store: the last real device chosen goes in its place.
    if (toSave.device == kSimulatedPortName)
        toSave.device = realDevice;
    toSave.Save(*store);
}

void ShellApp::SetSettings(const PortSettings& changed)
{
    settings = changed;
    // realDevice follows only real choices, so choosing the simulated radio later still saves the
    // real device.
    if (settings.device != kSimulatedPortName)
        realDevice = settings.device;
    frame.SetSimulated(Simulated());
    portSource = BenchView::PortSource::Chosen;
    UpdateBench();
}

bool ShellApp::Simulated() const { return IsSimulatedPort(settings.PortName()); }

std::optional<JobOutcome> ShellApp::RunJob(const JobRunner::Job& job, const JobRunner::Options& options)
{
    // With no port set nothing runs; the box names the store's location (or a general phrase when
    // there is none) and the range of ports probed.
    if (!settings.IsSet()) {
        const std::string where = store && !store->Location().empty() ? store->Location() : "the program's settings";
        CMessages(program, *sink).ShowMessageWith(MSG_ERROR, MessageId::NoPortSet, {where, ProbedPortRange()});
        return std::nullopt;
    }
    // Run's result passes through as it is, nullopt included; the bench is refreshed either way so
    // that it shows the runner's latest entry.
    std::optional<JobOutcome> outcome = runner.Run(settings.PortName(), job, options);
    ShowFileAndLastJob();
    return outcome;
}

void ShellApp::Configure()
{
    // The dialog lists ListedPorts, so a device typed in earlier still shows even when the system
    // does not report it.
    ConfigurationDialog dialog(settings, ports, ConfigurationLayout(), &frame, ListedPorts(), portsFor);
    dialog.beforeSimulatedLook = [this] { SimulatedRadioBeforeLook(); };
    if (dialog.exec() == QDialog::Accepted) {
        SetSettings(dialog.Result());
        // The service log's folder goes to the store at once rather than waiting for SaveSettings.
        if (store)
            StoreServiceLogFolder(*store, settings.serviceLogFolder);
        // Configured runs only after SetSettings, so an override sees the new settings already in
        // place.
        Configured(dialog);
    }
}

ConfigurationDialog::Candidates ShellApp::ListedPorts() const
{
    ConfigurationDialog::Candidates listed = candidates();
    const std::string configured = settings.PortName();
    // Unset settings or the simulated radio add nothing to the list.
    if (!settings.IsSet() || IsSimulatedPort(configured))
        return listed;
    for (const PortDescription& port : listed.ports)
        if (port.name == configured)
            return listed;
    // Example: candidates list ttyUSB0 and the settings name /dev/pts/3; the list becomes ttyUSB0
    // and /dev/pts/3, with an empty description for the second.
    PortDescription port;
    port.name = configured;
    listed.ports.push_back(port);
    return listed;
}

bool ShellApp::TakeFile(const QString& path)
{
    const SRecordFileFacts facts = DescribeSRecordFile(PathFromUtf8(path.toStdString()));
    // A bad file leaves the recent list and shows its error in detail; the bench keeps the file it
    // showed before.
    if (!facts.ok) {
        KeepRecentFiles(WithoutRecentFile(recentFiles, path.toStdString()));
        CMessages(program, *sink).ShowMessageDetail(MSG_ERROR, MessageId::SRecordError, facts.error);
        return false;
    }
    KeepRecentFiles(WithRecentFile(recentFiles, path.toStdString()));
    benchFile = path;
    benchFileFacts = facts;
    ShowFileAndLastJob();
    return true;
}

void ShellApp::UpdateBench()
{
    ShowPort();
    ShowFileAndLastJob();
}

void ShellApp::ShowPort()
{
    BenchView& bench = frame.Bench();
    QString name, description;
    bool present = true;
    if (settings.IsSet()) {
        const std::string port = settings.PortName();
        name = QString::fromStdString(Printable(port));
        if (!IsSimulatedPort(port)) {
            // Only NotFound marks a real port as absent; any other probe result counts as present.
            // The simulated radio is never probed and has no description.
            present = ports.Probe(port) != OpenResult::NotFound;
            // When several listed entries share the name, the last one's summary is shown.
            for (const PortDescription& listed : portDescriptions())
                if (listed.name == port)
                    description = QString::fromStdString(Printable(listed.Summary()));
        }
    }
    // The simulated radio overrides the source recorded by Start or SetSettings.
    bench.ShowPort(name, description, present, Simulated() ? BenchView::PortSource::Simulated : portSource);
    bench.ShowFlashRate(settings.flashRate);
}

void ShellApp::ShowFileAndLastJob()
{
    BenchView& bench = frame.Bench();
    bench.ShowFile(benchFile, benchFileFacts);
    // Before any job has run there is no entry, and the last-job part of the bench is not touched.
    if (runner.LastEntry())
        bench.ShowLastJob(*runner.LastEntry());
}

QAction* ShellApp::AddFileMenu(const QString& selectText, const QString& tip)
{
    fileMenu = frame.menuBar()->addMenu(QStringLiteral("&File"));
    fileMenu->setToolTipsVisible(true);
    QAction* select = fileMenu->addAction(selectText);
    select->setStatusTip(tip);
    select->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    // Fills the new menu with the list that Start loaded.
    KeepRecentFiles(recentFiles);
    return select;
}

void ShellApp::KeepRecentFiles(std::vector<std::string> files)
{
    if (files != recentFiles && store)
        SaveRecentFiles(*store, files);
    recentFiles = std::move(files);
    if (!fileMenu)
        return;
    // The Select File command stays; what follows it is the list.
    const QList<QAction*> entries = fileMenu->actions();
    // Index 0 is Select File. The loop works on a copy of the action list, so removals do not
    // shift the indices, and deleteLater keeps each action alive until control returns to the
    // event loop.
    for (qsizetype i = 1; i < entries.size(); ++i) {
        fileMenu->removeAction(entries[i]);
        entries[i]->deleteLater();
    }
    // The old separator was removed with the entries, so one is added on every rebuild.
    fileMenu->addSeparator();
    if (recentFiles.empty()) {
        fileMenu->addAction(QStringLiteral("No recent files"))->setEnabled(false);
        return;
    }
    const QFontMetrics metrics(fileMenu->font());
    for (std::size_t i = 0; i < recentFiles.size(); ++i) {
        const QString path = QString::fromStdString(recentFiles[i]);
        // A long path keeps its start and its file name; the tip has it whole.
        QString shown = metrics.elidedText(path, Qt::ElideMiddle, 60 * metrics.averageCharWidth());
        // A literal & is doubled so that it is shown rather than taken as a mnemonic.
        shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
        // Example: the third entry shows as "&3 path", so the 3 key picks it while the menu is
        // open.
        QAction* entry = fileMenu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(shown));
        entry->setToolTip(path);
        entry->setStatusTip(QStringLiteral("Use this file again: ") + path);
        // path is captured by value, so the entry keeps its own copy.
        connect(entry, &QAction::triggered, this, [this, path] { UseFile(path); });
    }
}

void ShellApp::AddServiceHistoryCommand(QMenu* menu)
{
    const QString text = QStringLiteral("Service &history...");
    const QString tip = QStringLiteral("Show the jobs of the service log");
    if (menu) {
        historyAction = menu->addAction(text);
        historyAction->setStatusTip(tip);
    } else {
        historyAction = AddCommand(text, tip);
    }
    connect(historyAction, &QAction::triggered, this, &ShellApp::ShowServiceHistory);
}

void ShellApp::ShowServiceHistory()
{
    // The window runs modally over the frame and reads the folder that the current settings name.
    ServiceHistoryWindow window(program, ServiceLogFolder(program, settings.serviceLogFolder), *sink, &frame);
    window.exec();
}

QAction* ShellApp::AddCommand(const QString& text, const QString& tip, const QKeySequence& shortcut)
{
    // The command goes straight onto the menu bar, after whatever was added before it.
    QAction* action = frame.menuBar()->addAction(text);
    action->setStatusTip(tip);
    action->setShortcut(shortcut);
    return action;
}

void ShellApp::AddSaveTraceCommand()
{
    saveTraceAction = AddCommand(QStringLiteral("Save line &trace…"),
                                 QStringLiteral("Save every byte of the last job's line to a file"),
                                 QKeySequence(Qt::CTRL | Qt::Key_S));
    connect(saveTraceAction, &QAction::triggered, this, &ShellApp::SaveLineTrace);
    // chooseTraceFile is a member so that another chooser, such as a test's, can replace the save
    // dialog.
    chooseTraceFile = [this] {
        return ChooseFileToSave(&frame, QStringLiteral("Save line trace"), QStringLiteral("line-trace.txt"),
                                {QStringLiteral("Text files (*.txt)"), QStringLiteral("txt")}, FileFolder::Saved);
    };
}

void ShellApp::SaveLineTrace()
{
    const CMessages messages(program, *sink);
    // An empty trace means no job has run, so there is nothing to save.
    if (runner.LastTrace().empty()) {
        messages.ShowMessage(MSG_INFO, MessageId::NoLineTrace);
        return;
    }
    const QString chosen = chooseTraceFile();
    // A cancelled dialog returns an empty path and writes nothing.
    if (chosen.isEmpty())
        return;
    // Whole or not at all: a trace cut short by a full disk would mislead.
    if (const std::error_code failed = WriteFileSafely(PathFromUtf8(chosen.toStdString()), runner.LastTrace()))
        messages.ShowMessageWithReason(MSG_ERROR, MessageId::LineTraceNotSaved,
                                       QDir::toNativeSeparators(chosen).toStdString(), failed.message());
}
