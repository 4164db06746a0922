/*
 * Builds the codeplug program's menu on the shell frame and carries out its commands. Choosing a
 * file enables Program Codeplug. Each radio command hands a lambda to the job runner, with the
 * port name taken from the settings, and opens a result dialog only when the job's outcome allows
 * it. Changing the regional ID reads the radio first, then lets the dialog run one write job per
 * attempt, and holds information boxes back until that dialog has closed.
 */
#include "PlugsmithApp.h"

#include "CodeplugUpdateDialog.h"
#include "PlugsmithAboutDialog.h"
#include "RadioInfoDialog.h"
#include "RegionalId.h"
#include "RegionalIdDialog.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include <vector>

namespace {
// Holds back the information boxes of a job until Release(), so that the
// "successfully programmed" box comes after its dialog has closed; errors
// pass at once, while the dialog they concern is still open.
class HeldInformation final : public IMessageSink {
public:
    explicit HeldInformation(IMessageSink& target) : sink(target) {}
    void Show(const MessageBox& box) override
    {
        // Only MSG_INFO boxes are held; errors and warnings reach the target at once.
        if (box.kind == MSG_INFO)
            held.push_back(box);
        else
            sink.Show(box);
    }
    void Release()
    {
        // Swapping into a local empties held before anything is shown, so the same boxes are never
        // shown by a second Release.
        std::vector<MessageBox> boxes;
        boxes.swap(held);
        for (const MessageBox& box : boxes)
            sink.Show(box);
    }

private:
    IMessageSink& sink;
    std::vector<MessageBox> held;
};
} // namespace

QString PlugsmithApp::Title()
{
    return QStringLiteral("US Tarvo Plugsmith") + QString(14, QLatin1Char(' '));
}

PlugsmithApp::PlugsmithApp(DesktopPorts& portProvider, IMessageSink* sink)
    : ShellApp(Program::Plugsmith, portProvider, sink)
{
    // The resource must be registered before ":/plugsmith.png" is used, both here and in the About
    // box.
    Q_INIT_RESOURCE(plugsmith); // the icon lives in this static library
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/plugsmith.png")));
    Frame().ToolBar()->hide(); // the program has no tool bar commands
    // chooseFile is a public std::function, so it can be replaced. By default it opens a file
    // dialog in the current directory with codeplug files (*.0) as the first filter.
    chooseFile = [this] {
        return QFileDialog::getOpenFileName(&Frame(), QStringLiteral("Select Codeplug File"), QStringLiteral("."),
                                            QStringLiteral("Codeplug files (*.0);;All files (*.*)"));
    };

    selectFileAction = AddCommand(QStringLiteral("Select Codeplug File"),
                                  QStringLiteral("Choose the codeplug file to write"));
    programMenu = Frame().menuBar()->addMenu(QStringLiteral("Program"));
    programCodeplugAction = programMenu->addAction(QStringLiteral("Program Codeplug"));
    programCodeplugAction->setStatusTip(QStringLiteral("Write the chosen codeplug file into the radio"));
    regionalIdAction = programMenu->addAction(QStringLiteral("Change Regional ID"));
    regionalIdAction->setStatusTip(QStringLiteral("Program another Regional ID into the radio"));
    radioInfoAction = AddCommand(QStringLiteral("Radio Info"), QStringLiteral("Show the identity of the radio"));
    configurationAction = AddCommand(QStringLiteral("Configuration"), QStringLiteral("Choose the serial port"));
    aboutAction = AddCommand(QStringLiteral("About"), QStringLiteral("Program information and version"));
    exitAction = AddCommand(QStringLiteral("Exit"), QStringLiteral("Quit the program"));
    // Program Codeplug stays disabled until SelectCodeplugFile has stored a path.
    programCodeplugAction->setEnabled(false);

    connect(selectFileAction, &QAction::triggered, this, &PlugsmithApp::SelectCodeplugFile);
    connect(programCodeplugAction, &QAction::triggered, this, &PlugsmithApp::ProgramCodeplug);
    connect(regionalIdAction, &QAction::triggered, this, &PlugsmithApp::ChangeRegionalId);
    connect(radioInfoAction, &QAction::triggered, this, &PlugsmithApp::ShowRadioInfo);
    connect(configurationAction, &QAction::triggered, this, &PlugsmithApp::Configure);
    connect(aboutAction, &QAction::triggered, this, &PlugsmithApp::About);
    connect(exitAction, &QAction::triggered, &Frame(), &QWidget::close);
}

void PlugsmithApp::SelectCodeplugFile()
{
    const QString chosen = chooseFile();
    // A cancelled dialog returns an empty string, which keeps the earlier choice and the action's
    // enabled state.
    if (chosen.isEmpty())
        return;
    // The path is stored as an absolute path with native separators, so a relative choice becomes
    // the full path under the current directory.
    codeplugPath = QDir::toNativeSeparators(QFileInfo(chosen).absoluteFilePath());
    codeplugSelected = true;
    programCodeplugAction->setEnabled(true);
}

void PlugsmithApp::ProgramCodeplug()
{
    if (!codeplugSelected)
        return;
    CodeplugUpdateDialog dialog(codeplugPath, &Frame());
    // Nothing is written unless the update dialog is accepted; the options are read from the
    // dialog only after that.
    if (dialog.exec() != QDialog::Accepted)
        return;
    const CodeplugOptions options = dialog.Options();
    const std::string path = codeplugPath.toStdString();
    Runner().Run(Settings().PortName(), [&](const JobContext& job) { RunCodeplugUpdate(job, path, options); });
}

void PlugsmithApp::ShowRadioInfo()
{
    RadioInfo info;
    // outcome starts as Aborted, so a job that never sets it opens no dialog.
    InfoOutcome outcome = InfoOutcome::Aborted;
    JobRunner::Options waiting;
    waiting.waitCursor = true;
    Runner().Run(Settings().PortName(), [&](const JobContext& job) { outcome = ReadRadioInfo(job, info); },
                 waiting);
    // Any outcome other than Complete returns without showing the info dialog.
    if (outcome != InfoOutcome::Complete)
        return;
    RadioInfoDialog dialog(info, &Frame());
    dialog.exec();
}

void PlugsmithApp::ChangeRegionalId()
{
    RegionalIdReading reading;
    JobRunner::Options waiting;
    waiting.waitCursor = true;
    Runner().Run(Settings().PortName(), [&](const JobContext& job) { reading = ReadRegionalIdJob(job); }, waiting);
    // If the read gave no valid region, the change dialog is never opened.
    if (reading.outcome != RegionRead::Valid)
        return;

    // held wraps the application's sink. writing copies the wait-cursor option and routes the
    // boxes of every write job through held.
    HeldInformation held(Sink());
    JobRunner::Options writing = waiting;
    writing.sink = &held;
    RegionalIdDialog dialog(
        reading.listIndex,
        [&](std::optional<int> listIndex) {
            RegionWrite result = RegionWrite::Failed;
            Runner().Run(Settings().PortName(),
                         [&](const JobContext& job) { result = ProgramRegionalIdJob(job, listIndex); }, writing);
            return result == RegionWrite::Programmed;
        },
        &Frame());
    dialog.exec();
    // Releasing after exec shows the held information boxes, such as the programmed message, only
    // once the dialog is gone.
    held.Release();
}

void PlugsmithApp::About()
{
    PlugsmithAboutDialog dialog(&Frame());
    dialog.exec();
}
