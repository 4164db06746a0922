/*
 * Carries out the codeplug program's menu commands on top of ShellApp. The constructor builds the
 * menus and the dialog hooks (chooseFile, chooseReadFile, chooseReadSize); these are public
 * std::function members that the commands call instead of opening dialogs themselves. Each command
 * asks its questions first and then hands one job to RunJob, with a job name, an activity text
 * and, for file work, the file. UseFile sets codeplugPath and enables the two program commands,
 * which are disabled until then. ChangeRegionalId reads before it writes, and it holds back
 * information boxes with HeldInformation until its dialog has closed.
 */
#include "PlugsmithApp.h"

#include "AboutBox.h"
#include "CodeplugRead.h"
#include "CodeplugUpdateDialog.h"
#include "FileDialogs.h"
#include "RadioInfoDialog.h"
#include "RegionalId.h"
#include "RegionalIdDialog.h"
#include "SeveralRadiosDialog.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QInputDialog>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include <cctype>
#include <vector>

namespace {
// The open dialog and the save dialog share this, so both list the same *.0 files.
const FileType kCodeplugFiles{QStringLiteral("Codeplug files (*.0)"), QStringLiteral("0")};

// Holds back the information boxes of a job until Release(), so that the
// "successfully programmed" box comes after its dialog has closed; errors
// pass at once, while the dialog they concern is still open.
class HeldInformation final : public IMessageSink {
public:
    explicit HeldInformation(IMessageSink& target) : sink(target) {}
    void Show(const BoxContent& box) override
    {
        if (box.kind == MSG_INFO)
            held.push_back(box);
        else
            sink.Show(box);
    }
    // A question needs its answer now, so questions always pass straight through and are never
    // held.
    Answer Ask(const BoxContent& question) override { return sink.Ask(question); }
    void Release()
    {
        // Swapping into a local empties held before any box is shown. The boxes come out in the
        // order they were held, and a second Release shows nothing again.
        std::vector<BoxContent> boxes;
        boxes.swap(held);
        for (const BoxContent& box : boxes)
            sink.Show(box);
    }

private:
    // The target is referenced, not owned, so it must outlive this object.
    IMessageSink& sink;
    std::vector<BoxContent> held;
};
// The size of the image a codeplug file holds, as a write would decode it;
// nullopt when it cannot be read.
std::optional<int> CodeplugSize(const QString& path)
{
    const DecodedCodeplug file = DecodeCodeplugFile(PathFromUtf8(path.toStdString()));
    // A file that decodes to zero bytes counts as unreadable. ReadCodeplug then falls back to the
    // full image capacity instead of proposing 0, which is below the size question's minimum of 1.
    if (!file.ok || file.length == 0)
        return std::nullopt;
    return file.length;
}
} // namespace

QString PlugsmithApp::Title() { return QStringLiteral("US Tarvo Plugsmith") + QString(14, QLatin1Char(' ')); }

QString PlugsmithApp::AboutTitle() { return QStringLiteral("About ") + Title(); }

PlugsmithApp::PlugsmithApp(PortFactory& portProvider, IMessageSink* sink)
    : ShellApp(Program::Plugsmith, portProvider, sink)
{
    Q_INIT_RESOURCE(plugsmith); // the icon lives in this static library
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/plugsmith.png")));
    Frame().ToolBar()->hide(); // the program has no tool bar commands
    // SelectCodeplugFile calls this hook, so replacing the hook changes how the file is chosen
    // without touching the command.
    chooseFile = [this] {
        return ChooseFileToOpen(&Frame(), QStringLiteral("Select Codeplug File"), kCodeplugFiles, FileFolder::Codeplug);
    };

    selectFileAction =
        AddFileMenu(QStringLiteral("&Select Codeplug File"), QStringLiteral("Choose the codeplug file to write"));
    programMenu = Frame().menuBar()->addMenu(QStringLiteral("&Program"));
    programCodeplugAction = programMenu->addAction(QStringLiteral("Program &Codeplug"));
    programCodeplugAction->setStatusTip(QStringLiteral("Write the chosen codeplug file into the radio"));
    programSeveralAction = programMenu->addAction(QStringLiteral("Program &several radios..."));
    programSeveralAction->setStatusTip(
        QStringLiteral("Write the chosen codeplug file into the radios on several ports at once"));
    // In the menu rather than on the bar, which holds no more at the window's width.
    readCodeplugAction = programMenu->addAction(QStringLiteral("&Read Codeplug"));
    readCodeplugAction->setStatusTip(QStringLiteral("Read the radio's codeplug into a file"));
    regionalIdAction = programMenu->addAction(QStringLiteral("Change Regional &ID"));
    regionalIdAction->setStatusTip(QStringLiteral("Program another Regional ID into the radio"));
    programMenu->addSeparator();
    AddServiceHistoryCommand(programMenu);
    radioInfoAction = AddCommand(QStringLiteral("&Radio Info"), QStringLiteral("Show the identity of the radio"));
    AddSaveTraceCommand();
    configurationAction = AddCommand(QStringLiteral("&Configuration"), QStringLiteral("Choose the serial port"));
    aboutAction = AddCommand(QStringLiteral("&About"), QStringLiteral("Program information and version"),
                             QKeySequence(Qt::Key_F1));
    exitAction =
        AddCommand(QStringLiteral("E&xit"), QStringLiteral("Quit the program"), QKeySequence(Qt::CTRL | Qt::Key_Q));
    // The two program commands need a codeplug file. UseFile enables them once a file is taken,
    // and no shown code disables them again.
    programCodeplugAction->setEnabled(false);
    programSeveralAction->setEnabled(false);

    connect(selectFileAction, &QAction::triggered, this, &PlugsmithApp::SelectCodeplugFile);
    connect(programCodeplugAction, &QAction::triggered, this, &PlugsmithApp::ProgramCodeplug);
    connect(programSeveralAction, &QAction::triggered, this, &PlugsmithApp::ProgramSeveralRadios);
    connect(regionalIdAction, &QAction::triggered, this, &PlugsmithApp::ChangeRegionalId);
    connect(radioInfoAction, &QAction::triggered, this, &PlugsmithApp::ShowRadioInfo);
    connect(readCodeplugAction, &QAction::triggered, this, &PlugsmithApp::ReadCodeplug);
    chooseReadFile = [this](const QString& proposed) {
        return ChooseFileToSave(&Frame(), QStringLiteral("Read Codeplug"), proposed, kCodeplugFiles, FileFolder::Saved);
    };
    chooseReadSize = [this](int defaultSize) -> std::optional<int> {
        bool ok = false;
        // The question offers 1 to the image capacity in steps of 1. On cancel, ok stays false and
        // the hook answers nullopt, which makes ReadCodeplug stop.
        const int size = QInputDialog::getInt(&Frame(), QStringLiteral("Read Codeplug"),
                                              QStringLiteral("Bytes to read from EEPROM address 0:"), defaultSize, 1,
                                              CodeplugLayout::kImageCapacity, 1, &ok);
        return ok ? std::optional<int>(size) : std::nullopt;
    };
    connect(configurationAction, &QAction::triggered, this, &PlugsmithApp::Configure);
    connect(aboutAction, &QAction::triggered, this, &PlugsmithApp::About);
    // Exit closes the frame instead of quitting directly, so the frame gets its close event like
    // any other close.
    connect(exitAction, &QAction::triggered, &Frame(), &QWidget::close);
}

void PlugsmithApp::SelectCodeplugFile()
{
    // An empty result means the dialog was cancelled, and it leaves the current file and commands
    // as they were.
    const QString chosen = chooseFile();
    if (!chosen.isEmpty())
        UseFile(chosen);
}

void PlugsmithApp::UseFile(const QString& chosen)
{
    // A relative path becomes absolute with native separators before TakeFile sees it, so the
    // stored path and the one the dialogs show are the same string.
    const QString path = QDir::toNativeSeparators(QFileInfo(chosen).absoluteFilePath());
    // When TakeFile refuses the path, codeplugPath and the enabled commands keep their earlier
    // state.
    if (!TakeFile(path))
        return;
    codeplugPath = path;
    programCodeplugAction->setEnabled(true);
    programSeveralAction->setEnabled(true);
}

void PlugsmithApp::ProgramCodeplug()
{
    // The menu entry is disabled without a file, but the method is public and can be called
    // directly, so it guards itself.
    if (codeplugPath.isEmpty())
        return;
    CodeplugUpdateDialog dialog(codeplugPath, &Frame());
    if (dialog.exec() != QDialog::Accepted)
        return;
    const CodeplugOptions options = dialog.Options();
    // Converted once, so the job options and the job itself name the same file.
    const std::string path = codeplugPath.toStdString();
    JobRunner::Options writing;
    writing.jobName = "write";
    writing.activity = "Writing codeplug";
    writing.file = path;
    RunJob([&](const JobContext& job) { return RunCodeplugUpdate(job, path, options); }, writing);
}

void PlugsmithApp::ProgramSeveralRadios()
{
    if (codeplugPath.isEmpty())
        return;
    CodeplugUpdateDialog choice(codeplugPath, &Frame());
    if (choice.exec() != QDialog::Accepted)
        return;
    // The single write's dialog comes first, so both ways of writing take the same options.
    // Cancelling it stops before the several-radios window opens, and that window is given
    // ListedPorts() as its candidates.
    SeveralRadiosDialog dialog(codeplugPath, choice.Options(), portsFor, Sink(), &Frame(), ListedPorts());
    dialog.exec();
}

QString PlugsmithApp::ReadFileName() const
{
    // Stays empty when there is no service entry yet, which gives the name without a serial.
    std::string serial;
    if (const std::optional<ServiceEntry>& last = Runner().LastEntry())
        serial = last->record.RadioItem("serial_number");
    // Only what a file name may hold everywhere.
    QString safe;
    // Keeps only letters, digits, '-' and '_'. The cast to unsigned char keeps isalnum defined for
    // bytes above 0x7F. For example, the serial "SN 00/42" gives "SN0042" and the name
    // "read-SN0042-<date>.0", while a serial with none of these characters gives "read-<date>.0".
    for (const char c : serial)
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')
            safe += QLatin1Char(c);
    // The ISO form is year-month-day, so the proposed names sort by date.
    const QString date = QDate::currentDate().toString(Qt::ISODate);
    return QStringLiteral("read-") + (safe.isEmpty() ? QString() : safe + QLatin1Char('-')) + date +
           QStringLiteral(".0");
}

void PlugsmithApp::ReadCodeplug()
{
    // The save name is asked before the size, so cancelling it asks nothing else.
    const QString chosen = chooseReadFile(ReadFileName());
    if (chosen.isEmpty())
        return;
    // By default as much as the codeplug about to be written holds; without
    // one, as much as a codeplug can hold.
    const std::optional<int> selectedSize = !codeplugPath.isEmpty() ? CodeplugSize(codeplugPath) : std::nullopt;
    // For example, a chosen codeplug file that decodes to 4096 bytes proposes 4096. Without a
    // file, or with one that does not decode, the proposal is kImageCapacity.
    const std::optional<int> size = chooseReadSize(selectedSize.value_or(CodeplugLayout::kImageCapacity));
    if (!size)
        return;
    // Made absolute with native separators, as UseFile does for the codeplug file.
    const std::string path = QDir::toNativeSeparators(QFileInfo(chosen).absoluteFilePath()).toStdString();
    JobRunner::Options reading;
    reading.jobName = "read";
    reading.activity = "Reading codeplug";
    reading.file = path;
    RunJob([&](const JobContext& job) { return RunCodeplugRead(job, path, *size); }, reading);
}

void PlugsmithApp::ShowRadioInfo()
{
    RadioInfo info;
    JobRunner::Options waiting;
    waiting.waitCursor = true;
    waiting.jobName = "info";
    waiting.activity = "Reading radio info";
    // RunRadioInfo fills info through the reference the lambda holds, and the dialog below uses
    // info only after RunJob has returned.
    RunJob([&](const JobContext& job) { return RunRadioInfo(job, info); }, waiting);
    // The values were read even when the closing reset failed: the dialog
    // shows them after that box.
    if (!info.read)
        return;
    RadioInfoDialog dialog(info, &Frame());
    dialog.exec();
}

void PlugsmithApp::ChangeRegionalId()
{
    RegionalIdReading reading;
    JobRunner::Options waiting;
    waiting.waitCursor = true;
    waiting.jobName = "region";
    waiting.activity = "Reading Regional ID";
    const std::optional<JobOutcome> read =
        RunJob([&](const JobContext& job) { return RunRegionalIdRead(job, reading); }, waiting);
    // No outcome, or a failed one, ends the command before the dialog opens, so the dialog is only
    // offered after a completed read of the current region.
    if (!read || !read->Ok())
        return;

    // held wraps the application's sink only for the program jobs. The read above showed its boxes
    // directly.
    HeldInformation held(Sink());
    // Copies waitCursor and the other settings from the read's options, then overrides the sink,
    // the job name and the activity.
    JobRunner::Options writing = waiting;
    writing.sink = &held;
    writing.jobName = "region set";
    writing.activity = "Programming Regional ID";
    RegionalIdDialog dialog(
        reading.listIndex,
        [&](std::optional<int> listIndex) {
            // Runs once per Program click, each time as a job of its own. A failed write returns
            // false, so the dialog stays open for another try.
            const std::optional<JobOutcome> programmed =
                RunJob([&](const JobContext& job) { return RunRegionalIdProgram(job, listIndex); }, writing);
            return programmed && programmed->Ok();
        },
        &Frame());
    dialog.exec();
    // Runs after exec() returns, whether the dialog was accepted or aborted, so the success box of
    // the last write comes after the dialog has closed.
    held.Release();
}

void PlugsmithApp::About()
{
    // The icon is the same resource the constructor set as the window icon.
    AboutBox dialog({QStringLiteral("plugsmithAboutDialog"),
                     AboutTitle(),
                     QStringLiteral(":/plugsmith.png"),
                     {QStringLiteral("US Tarvo Plugsmith"), QStringLiteral("Version:  R02.08.00,  09-Sep-2011"),
                      QStringLiteral("Special Homemade Labtool Version")},
                     QFont(QStringLiteral("Arial"), 9)},
                    &Frame());
    dialog.exec();
}
