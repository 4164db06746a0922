#pragma once
// What the application objects of both programs share: the port settings
// (loaded from the user's store at start, saved when the main window closes),
// the main frame, the message sink, the job runner and the Configuration
// command. The simulated radio is used only when chosen: by --simulated or in
// the Configuration dialog; while it is the port the status bar says so. It is
// never written to the store, so the next start talks to the real port again.
#include "BenchView.h"
#include "ConfigurationDialog.h"
#include "PortFactory.h"
#include "JobRunner.h"
#include "MainFrame.h"
#include "PortList.h"
#include "QtMessageSink.h"
#include "RecentFiles.h"
#include "Settings.h"

#include <QCommandLineOption>
#include <QKeySequence>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCommandLineParser;
class QMenu;

class ShellApp : public QObject {
    Q_OBJECT
public:
    // ports: the platform's and the simulated radio; sink: where boxes go,
    // null for the desktop's message boxes (tests inject one so that nothing blocks).
    ShellApp(Program program, PortFactory& ports, IMessageSink* sink);
    ~ShellApp() override;

    // Loads the settings of the program's store (a "sim" left in the store is
    // not taken), selects the simulated radio when asked, shows the frame and
    // sets its title.
    void Start(bool simulated, const QString& title);
    // The program's own command-line options, beyond those every desktop
    // program takes (DesktopMain.h), and what they set: none unless the
    // program adds some. ApplyOptions runs before Start.
    virtual QList<QCommandLineOption> ProgramOptions() const { return {}; }
    virtual void ApplyOptions(const QCommandLineParser& /*options*/) {}
    // Writes portIndex, flashRate (and the device on Linux) to the store, once.
    void SaveSettings();

    CMainFrame& Frame() { return frame; }
    JobRunner& Runner() { return runner; }
    const JobRunner& Runner() const { return runner; }
    IMessageSink& Sink() { return *sink; }
    const PortSettings& Settings() const { return settings; }
    void SetSettings(const PortSettings& changed);

    // Runs job on the port of the settings (JobRunner::Run) and returns its
    // outcome; with no port set, shows the box that says so and where to
    // choose one, and runs nothing (none, as while another job runs).
    std::optional<JobOutcome> RunJob(const JobRunner::Job& job, const JobRunner::Options& options);

    // "Configuration": the dialog with the current values; OK copies them back
    // (the service log's folder to the store at once: the jobs and the
    // command line write where it says).
    void Configure();
    // Checks the file a technician chose, as it is chosen: a file that is
    // not a good S-record file is named at once with its line (an error
    // box) and is not taken (false). A good one is shown on the bench.
    bool TakeFile(const QString& path);
    // Makes path the program's file, as Select File does with what its
    // dialog returns (also a file dropped on the main window, and --open).
    virtual void UseFile(const QString& path) = 0;
    // The "File" menu: the program's Select File command, then the files it
    // was last given (RecentFiles.h), newest first, "&1" to "&5"; one of
    // them chosen is used as a file chosen in the dialog. A file that is not
    // taken (gone, or no good S-record file) leaves the list.
    QMenu* fileMenu = nullptr;
    const std::vector<std::string>& RecentFiles() const { return recentFiles; }
    // Shows on the bench what the next job will use and what the last did
    // (at the start and after a change of settings; a file taken and a job
    // ended show their part alone, without asking the system of its ports).
    void UpdateBench();
    // Where the bench finds what the machine says of its ports.
    std::function<std::vector<PortDescription>()> portDescriptions = ListSerialPorts;
    // "Service history...": the service log of the folder the settings name
    // (ServiceHistoryWindow).
    void ShowServiceHistory();
    QAction* historyAction = nullptr;
    // Where a look or a job of one of several radios opens each port (the
    // program's ports for every name; a test routes names to its radios),
    // and the ports the Configuration dialog and the several radios' window
    // list.
    PortsByName portsFor;
    std::function<ConfigurationDialog::Candidates()> candidates;
    // candidates() and the port the settings name when they lack it (a
    // pseudo-terminal, a device typed in): what the windows list.
    ConfigurationDialog::Candidates ListedPorts() const;
    // True while the simulated radio is the port.
    bool Simulated() const;
    // "Save line trace…": writes the line trace of the last job that ran to
    // a file the user chooses (a box when no job has run yet, or when the
    // file cannot be written).
    void SaveLineTrace();
    // The save dialog of SaveLineTrace: the chosen path, empty when cancelled.
    std::function<QString()> chooseTraceFile;
    QAction* saveTraceAction = nullptr;

protected:
    virtual ConfigurationDialog::Layout ConfigurationLayout() const = 0;
    // After the Configuration dialog ended with OK and its settings were
    // taken: what its Find radio found is the dialog's.
    virtual void Configured(const ConfigurationDialog& /*dialog*/) {}
    // Before Find radio looks at the simulated radio: nothing unless the
    // program powers it on anew.
    virtual void SimulatedRadioBeforeLook() {}
    // A command of the menu bar; text marks its mnemonic with "&".
    QAction* AddCommand(const QString& text, const QString& tip, const QKeySequence& shortcut = {});
    // Adds the "File" menu at this place of the menu bar, with the program's
    // Select File command (text, tip, Ctrl+O) first; returns that command.
    QAction* AddFileMenu(const QString& selectText, const QString& tip);
    // Adds "Save line trace…" at this place of the menu bar.
    void AddSaveTraceCommand();
    // Adds "Service history..." to menu, or at this place of the menu bar.
    void AddServiceHistoryCommand(QMenu* menu = nullptr);

    Program program;
    PortFactory& ports;

private:
    QtMessageSink desktopSink;
    IMessageSink* sink;
    CMainFrame frame;
    JobRunner runner;
    std::unique_ptr<ISettingsStore> store;
    PortSettings settings;
    std::string realDevice; // the device to save while the simulated radio is selected
    BenchView::PortSource portSource = BenchView::PortSource::Settings;
    void ShowPort();
    void ShowFileAndLastJob();
    void KeepRecentFiles(std::vector<std::string> files);
    std::vector<std::string> recentFiles;
    QString benchFile;
    SRecordFileFacts benchFileFacts;
    bool saved = false;
};
