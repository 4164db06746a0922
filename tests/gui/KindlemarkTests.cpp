// Kindlemark on the desktop: the enabling of "Flash Firmware", the title,
// Configuration's OK and Cancel, the settings written at exit, and one
// upgrade through the "Upgrade Radio" dialog against the simulated radio.
#include "BenchRadios.h"
#include "RadioVersion.h"

#include "AboutBox.h"
#include "BenchView.h"
#include "KindlemarkApp.h"
#include "LoaderImage.h"
#include "ServiceLog.h"
#include "ProgressDialog.h"
#include "Sha256.h"
#include "UpgradeJob.h"
#include "UpgradeRadioDialog.h"
#include "UpgradeSeveralDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QMenuBar>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QSet>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableWidget>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QToolBar>

namespace {

// What Configuration's Find radio showed: the text while it looked, then its
// result, the port then selected and the flash rate checked (-1: none).
struct FindRadioSeen {
    // Read right after the Find radio click and before SearchFinished is awaited, so it holds the
    // text shown while the search runs, for example "Looking for a radio on 2 ports..." with two
    // bench radios.
    QString looking;
    QString result;
    QString selected;
    // Index of the checked rate button: 0 for 19,200 Bd and 1 for 38,400 Bd, as the Configuration
    // and Find radio tests compare them.
    int rate = -1;
};

// Opens Configuration, presses Find radio, waits for its result and ends the
// dialog with OK.
FindRadioSeen FindRadio(KindlemarkApp& app)
{
    // Every field keeps its default when the dialog never opens, so the callers' comparisons then
    // fail instead of passing on stale values.
    FindRadioSeen seen;
    // Set up before the action is triggered below, so the handler is in place when the modal
    // dialog opens.
    WhenModal<ConfigurationDialog>([&](ConfigurationDialog& dialog) {
        // The spy is made before the click, so a SearchFinished sent during the click itself is
        // still counted.
        QSignalSpy finished(&dialog, &ConfigurationDialog::SearchFinished);
        QTest::mouseClick(dialog.FindButton(), Qt::LeftButton);
        seen.looking = dialog.FindResult()->text();
        // The wait ends at the first SearchFinished or after 20,000 ms; the result text and the
        // selection are only read after it.
        QVERIFY(finished.wait(20000));
        seen.result = dialog.FindResult()->text();
        // The port is taken from the list entry's data, not its text; it is empty when the search
        // selected no port, as the rows with more than one radio or none expect.
        seen.selected = dialog.PortList()->currentData().toString();
        // Each of the three rate buttons is looked at; with more than one checked, the highest
        // index would be kept.
        for (int i = 0; i < 3; ++i)
            if (dialog.RateButton(i)->isChecked())
                seen.rate = i;
        // OK, not Cancel, so what the search chose is applied and the caller can compare it with
        // the program's settings and found port.
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    // The trigger opens the dialog, the handler above runs inside it, and seen is returned once
    // the dialog has ended.
    app.configurationAction->trigger();
    return seen;
}

// Chooses the sample firmware and flashes it through the "Upgrade Radio" dialog.
void FlashSampleFirmware(KindlemarkApp& app)
{
    // Stands in for the file dialog: each Select Firmware File now answers with the sample
    // firmware.
    app.chooseFile = [] { return QStringLiteral(RADIO_SAMPLES_DIR "/firmware.0"); };
    app.selectFileAction->trigger();
    // Start is pressed as soon as the dialog opens; the upgrade then runs before the trigger below
    // returns.
    WhenModal<UpgradeRadioDialog>(
        [&](UpgradeRadioDialog& dialog) { QTest::mouseClick(dialog.StartButton(), Qt::LeftButton); });
    app.flashAction->trigger();
}

// The text said of a radio in normal mode on the given port; it is used both as a line of Find
// radio's result and as the tool tip of a row in "Upgrade several radios".
std::string NormalMode(const char* port) { return TextWith(Program::Kindlemark, MessageId::RadioInNormalMode, {port}); }

// Appended to the result for a radio found in bootstrap mode; the expected texts compare it word
// for word, leading blank included.
const std::string kBreakTaken =
    " Its break was taken by this look: switch the radio off, then on again just before the upgrade starts.";

// A radio in bootstrap mode, switched on as the first look opens its port
// and, as asked, again as the upgrade opens it; its loader (kLoaderBytes of
// bootcode) runs at 19,200 Bd.
constexpr size_t kLoaderBytes = 296; // whole 8-byte blocks
// The same string sets up both bootstrap radios of the several-radios bench; the loader size in
// it, 296 bytes or 37 blocks of 8, is compared there with the bootcode the first radio received.
const std::string kBootstrapRadio = "mode=bootstrap; poweron=open:1; loader=" + std::to_string(kLoaderBytes);

} // namespace

// Each test gets a fresh PrivateSettings from init and drops it in cleanup, so
// settingsAreWrittenAtExit can find no value stored before its exit.
class KindlemarkTests : public QObject {
    Q_OBJECT

    std::unique_ptr<PrivateSettings> settingsFolder;

    // Returns an empty optional when the key was never written, which is how the tests tell "not
    // yet stored" from a stored 0.
    static std::optional<int> Stored(const char* key)
    {
        // Reads the integer from the "Options" section of the user settings.
        return OpenUserSettings("Kindlemark")->ReadInt("Options", key);
    }

private slots:
    // Qt Test calls init before and cleanup after each test function, and once per data row for
    // data-driven tests.
    void init() { settingsFolder = std::make_unique<PrivateSettings>(); }
    void cleanup() { settingsFolder.reset(); }

    void titleKeepsItsTrailingBlanks()
    {
        // The first argument says whether the program starts with the simulated radio, as
        // simulatedRadioIsNotRemembered shows; the second lists port probes, empty here.
        DesktopProgram<KindlemarkApp> program(false, {}, Boxes::Shown);
        // The binding hands out the fake platform, the port factory, the sink that records message
        // boxes and the application.
        auto& [platform, ports, sink, app] = program;
        const QString title = app.Frame().windowTitle();
        // The title is compared exactly, trailing blanks included, so any trimming of it fails
        // here.
        QCOMPARE(title, QStringLiteral("US Tarvo Firmware Flashtool                             "));
        // The size check makes the count explicit: the 27 characters of the name and 29 blanks
        // give 56.
        QCOMPARE(title.size(), 56);
    }

    void flashFirmwareIsEnabledOnceAFileWasChosen()
    {
        DesktopProgram<KindlemarkApp> program(false);
        auto& [platform, ports, sink, app] = program;
        // The tool bar button is checked along with the action, so both the menu command and its
        // button must follow the file choice.
        QWidget* toolButton = app.Frame().ToolBar()->widgetForAction(app.flashAction);
        QVERIFY(toolButton);
        // Before any file was chosen the command is greyed, in the action and in its button.
        QVERIFY(!app.flashAction->isEnabled());
        QVERIFY(!toolButton->isEnabled());

        QTemporaryDir folder;
        const QString firmware = folder.filePath(QStringLiteral("radio.0"));
        // Creates an empty file so a real path exists when it is chosen.
        QFile(firmware).open(QIODevice::WriteOnly);
        // Captured by reference, so clearing it below makes the next choice return an empty path,
        // as a cancelled file dialog does.
        QString answer = firmware;
        app.chooseFile = [&] { return answer; };
        app.selectFileAction->trigger();
        QVERIFY(app.FirmwareSelected());
        // The path is kept in the platform's native separators, so the comparison converts the
        // expected one too.
        QCOMPARE(app.FirmwarePath(), QDir::toNativeSeparators(firmware));
        QVERIFY(app.flashAction->isEnabled());
        QVERIFY(toolButton->isEnabled());

        // A cancelled file dialog keeps the earlier choice.
        answer.clear();
        app.selectFileAction->trigger();
        QCOMPARE(app.FirmwarePath(), QDir::toNativeSeparators(firmware));
        QVERIFY(app.flashAction->isEnabled());

        // The file going away does not grey the command again.
        QVERIFY(QFile::remove(firmware));
        // The enabled state is not checked against the file again after the choice.
        QVERIFY(app.flashAction->isEnabled());
        // Neither the choice, the cancelled choice nor the removed file showed any box.
        QVERIFY(sink.boxes.empty());
    }

    void configurationOkAppliesAndCancelKeeps_data()
    {
        // One row cancels the dialog and one accepts it, with the same changes made in both.
        QTest::addColumn<bool>("ok");
        QTest::newRow("Cancel") << false;
        QTest::newRow("OK") << true;
    }
    void configurationOkAppliesAndCancelKeeps()
    {
        QFETCH(bool, ok);
        // Only the port with index 2 opens; the program starts on it, so the changes below have
        // something to differ from.
        DesktopProgram<KindlemarkApp> program(false, {{PortNameForIndex(2), OpenResult::Ok}}, Boxes::Shown);
        auto& [platform, ports, sink, app] = program;
        // Copied before the dialog opens, so the Cancel row can show that nothing was applied.
        const PortSettings before = app.Settings();
        QCOMPARE(before.PortName(), PortNameForIndex(2)); // the first that opened
        // 19,200 Bd is the starting flash rate when nothing else was chosen.
        QCOMPARE(before.flashRate, 19200);

        bool seen = false;
        WhenModal<ConfigurationDialog>([&](ConfigurationDialog& dialog) {
            seen = true;
            QComboBox* list = dialog.PortList();
            // The simulated radio is chosen by its shown text; findText gives -1 if that entry
            // were missing, which would leave no port selected.
            list->setCurrentIndex(list->findText(QStringLiteral("Simulated radio (sim)")));
            // Rate button 1 stands for 38,400 Bd, as the OK branch then compares.
            QTest::mouseClick(dialog.RateButton(1), Qt::LeftButton);
            auto* buttons = dialog.findChild<QDialogButtonBox*>();
            buttons->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
        });
        app.configurationAction->trigger();
        // Makes sure the dialog opened at all; without this the Cancel row would pass even if the
        // handler never ran.
        QVERIFY(seen);
        if (ok) {
            QCOMPARE(app.Settings().PortName(), std::string("sim"));
            QCOMPARE(app.Settings().flashRate, 38400);
        } else {
            QCOMPARE(app.Settings().PortName(), before.PortName());
            QCOMPARE(app.Settings().flashRate, before.flashRate);
        }
        // The frame shows the simulated radio only after OK; Cancel keeps the real port.
        QCOMPARE(app.Frame().SimulatedShown(), ok);
    }

    void settingsAreWrittenAtExit()
    {
        // Built by hand instead of with DesktopProgram, so the port probes can be set before the
        // application starts.
        FakePlatform platform;
        // Port 1 is busy and port 3 opens, so the start passes over the busy one.
        platform.probes = {{PortNameForIndex(1), OpenResult::Busy}, {PortNameForIndex(3), OpenResult::Ok}};
        PortFactory ports(platform);
        KindlemarkApp app(ports, nullptr);
        // No port descriptions are offered, so the bench text shows the bare port name.
        app.portDescriptions = [] { return std::vector<PortDescription>{}; };
        // false: the start looks at the real ports, not the simulated radio.
        app.Start(false);
        // The busy port 1 is skipped and port 3, the first that opened, is taken.
        QCOMPARE(app.Settings().portIndex, 3);
        // The bench shows the port found at the start and the rate, then what was changed.
        QCOMPARE(app.Frame().Bench().PortText(), QString::fromStdString(PortNameForIndex(3)) + "\nFrom the settings");
        // The rate is shown with a thousands separator: 19200 becomes "19,200 Bd".
        QCOMPARE(app.Frame().Bench().FlashRateText(), QStringLiteral("19,200 Bd"));
        PortSettings changed = app.Settings();
        changed.flashRate = 115200;
        // SetSettings updates the bench right away: 115200 is shown as "115,200 Bd" and the port
        // line now says it was chosen in Configuration.
        app.SetSettings(changed);
        QCOMPARE(app.Frame().Bench().FlashRateText(), QStringLiteral("115,200 Bd"));
        QCOMPARE(app.Frame().Bench().PortText(),
                 QString::fromStdString(PortNameForIndex(3)) + "\nChosen in Configuration");
        QVERIFY(!Stored("SerialPort")); // nothing is written before the exit
        QVERIFY(!Stored("FlashRate"));

        // Exit hides the frame and only then writes the settings: port index 3 and the changed
        // rate 115200.
        app.exitAction->trigger();
        QVERIFY(!app.Frame().isVisible());
        QCOMPARE(Stored("SerialPort"), std::optional<int>(3));
        QCOMPARE(Stored("FlashRate"), std::optional<int>(115200));
    }

    void simulatedRadioIsNotRemembered()
    {
        {
            // Started with the simulated radio and port 0 opening; the inner scope ends this
            // program before the stored values are read.
            DesktopProgram<KindlemarkApp> program(true, {{PortNameForIndex(0), OpenResult::Ok}}, Boxes::Shown);
            auto& [platform, ports, sink, app] = program;
            QVERIFY(app.Simulated());
            QVERIFY(app.Frame().SimulatedShown());
            // The exit writes the settings while the first program still lives.
            app.exitAction->trigger();
        }
        // The port found at the start is stored even though the simulated radio was in use.
        QCOMPARE(Stored("SerialPort"), std::optional<int>(0));
        const auto device = OpenUserSettings("Kindlemark")->ReadString("Options", "Device");
        // The simulated radio is not stored as the device: the value is missing or empty.
        QVERIFY(!device || device->empty());

        // A second program started without simulation must not bring the simulated radio back from
        // what the first one wrote.
        DesktopProgram<KindlemarkApp> program(false, {}, Boxes::Shown);
        auto& [platform, ports, sink, app] = program;
        QVERIFY(!app.Simulated());
        QVERIFY(!app.Frame().SimulatedShown());
    }

    void upgradeThroughTheDialogAgainstTheSimulatedRadio()
    {
        DesktopProgram<KindlemarkApp> program(
            true); // its virtual clock makes the 2400 Bd bootcode and the erase instant
        auto& [platform, ports, sink, app] = program;
        // The sample bootcode folder holds the loader the simulated radio takes, ldr19.mot for
        // 19,200 Bd.
        app.SetBootcodeDirectory(QStringLiteral(RADIO_SAMPLES_DIR "/bootcode"));
        const QString firmware = QStringLiteral(RADIO_SAMPLES_DIR "/firmware.0");
        app.chooseFile = [&] { return firmware; };
        app.selectFileAction->trigger();
        // Counts how often the progress window is shown during the upgrade.
        ShowCounter progressShown(app.Frame().ProgressWindow());

        QString statusAtTheEnd;
        bool boxOnInterfaceThread = false;
        // Runs as each box is shown, so it records the status bar and the thread at the moment the
        // final box appears, not after it was closed.
        sink.onShow = [&](const BoxContent&) {
            statusAtTheEnd = app.Frame().statusBar()->currentMessage();
            boxOnInterfaceThread = BoxMoments::Now().onInterfaceThread;
        };
        QString fileText, loaderText;
        // The dialog texts are read before Start is pressed, since the dialog is gone once the
        // trigger returns.
        WhenModal<UpgradeRadioDialog>([&](UpgradeRadioDialog& dialog) {
            fileText = dialog.FileText()->text();
            loaderText = dialog.LoaderText()->text();
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Upgrade Radio"));
            QTest::mouseClick(dialog.StartButton(), Qt::LeftButton);
        });
        app.flashAction->trigger();

        QCOMPARE(fileText, QStringLiteral("File to flash into the radio:\n") + QDir::toNativeSeparators(firmware));
        // The loader line names the file for the current rate, 19,200 Bd here, in the bootcode
        // folder set above.
        QCOMPARE(loaderText, QStringLiteral("Loader for 19,200 Bd:\n") +
                                 QDir::toNativeSeparators(QStringLiteral(RADIO_SAMPLES_DIR "/bootcode/ldr19.mot")));
        // Exactly one box for the whole upgrade: the information box that it is done.
        QCOMPARE(sink.boxes.size(), size_t(1));
        QCOMPARE(sink.boxes[0].kind, int(MSG_INFO));
        QCOMPARE(sink.boxes[0].caption, std::string("Kindlemark"));
        QCOMPARE(sink.boxes[0].id, MessageId::UpgradeDone);
        // The box was shown from the interface thread, not from the thread that ran the job.
        QVERIFY(boxOnInterfaceThread);

        SimRadio& radio = ports.SimulatedRadio();
        // One erase, one write per record and one reset at the end: a single full pass over the
        // radio.
        QCOMPARE(radio.Erases(), size_t(1));
        QCOMPARE(radio.Writes(), size_t(256)); // one per record of the sample
        QCOMPARE(radio.Resets(), size_t(1));
        // At least one show; the window may be shown more than once during the upgrade.
        QVERIFY(progressShown.shows >= 1);
        QVERIFY(!app.Frame().ProgressWindow().isVisible());
        // The menu bar is enabled again once the job has ended.
        QVERIFY(app.Frame().menuBar()->isEnabled());
        // While the final box is up the status still names the job; it only falls back to "Ready"
        // afterwards.
        QCOMPARE(statusAtTheEnd, QStringLiteral("Flashing firmware: port sim, file firmware.0"));
        QCOMPARE(app.Frame().statusBar()->currentMessage(), QStringLiteral("Ready"));
        const QString lastJob = app.Frame().Bench().LastJobText();
        // The middle of the text holds the time of the job, so only its start and end are
        // compared; on failure the whole text is printed.
        QVERIFY2(lastJob.startsWith(QStringLiteral("upgrade on sim at ")) && lastJob.endsWith(": succeeded"),
                 qPrintable(lastJob));
    }

    // Stop in the progress window stops the upgrade as an interrupt of the
    // command line does: after the request on the line, with boxes that say
    // where the radio was left and a service-log line that says "interrupted".
    void stopEndsTheUpgradeWhereItIs_data()
    {
        // true stops with the Stop button while the firmware is written; false presses Escape when
        // the erase begins.
        QTest::addColumn<bool>("whileWriting");
        QTest::addColumn<unsigned>("where");
        QTest::addColumn<size_t>("erases");
        QTest::addColumn<size_t>("writes");
        // Stopped at bar value 20 while the firmware is written: the erase is done and the row
        // expects 20 writes, so the box says the radio was left after the erase.
        QTest::newRow("Stop while the firmware is written")
            << true << unsigned(MessageId::StoppedAfterEraseBox) << size_t(1) << size_t(20);
        // Stopped as the erase begins: neither an erase nor a write has reached the radio, so the
        // box says it was left before the erase.
        QTest::newRow("Escape as the erase begins")
            << false << unsigned(MessageId::StoppedBeforeEraseBox) << size_t(0) << size_t(0);
    }
    void stopEndsTheUpgradeWhereItIs()
    {
        QFETCH(bool, whileWriting);
        QFETCH(unsigned, where);
        QFETCH(size_t, erases);
        QFETCH(size_t, writes);
        DesktopProgram<KindlemarkApp> program(true);
        auto& [platform, ports, sink, app] = program;
        app.SetBootcodeDirectory(QStringLiteral(RADIO_SAMPLES_DIR "/bootcode"));
        app.chooseFile = [] { return QStringLiteral(RADIO_SAMPLES_DIR "/firmware.0"); };
        app.selectFileAction->trigger();

        // On the interface thread, as the window shows the chosen moment.
        ProgressDialog& window = app.Frame().ProgressWindow();
        // The progress model tells which stage the job is in, so the stop is made at the chosen
        // stage and not at the same bar value of another one.
        const ProgressModel& progress = app.Frame().Progress();
        QString buttonThen;
        // Starts true and buttonThen starts empty, so a run in which the stop never happened fails
        // both checks below.
        bool buttonEnabledThen = true;
        // Stops, then reads the Stop button at once, so the checks see it as it was right after
        // the request.
        const auto stopNow = [&] {
            if (whileWriting)
                QTest::mouseClick(window.StopButton(), Qt::LeftButton);
            else
                QTest::keyClick(&window, Qt::Key_Escape);
            buttonThen = window.StopButton()->text();
            buttonEnabledThen = window.StopButton()->isEnabled();
        };
        // Fires on each bar change; the stop is only made at value 20 while the status is
        // DownloadingFirmware.
        connect(window.Bar(), &QProgressBar::valueChanged, this, [&](int value) {
            if (whileWriting && progress.StatusId() == MessageId::DownloadingFirmware && value == 20)
                stopNow();
        });
        // The busy bar is found by its object name; its show marks the start of the erase.
        ShowCounter busy(*window.findChild<QProgressBar*>(QStringLiteral("busyBar")));
        busy.onShow = [&] {
            // Only in the Escape row, and only when the busy bar is shown for the erase.
            if (!whileWriting && progress.StatusId() == MessageId::ErasingFlash)
                stopNow();
        };
        WhenModal<UpgradeRadioDialog>(
            [&](UpgradeRadioDialog& dialog) { QTest::mouseClick(dialog.StartButton(), Qt::LeftButton); });
        app.flashAction->trigger();

        // Right after the request the button says "Stopping..." and is greyed, so it cannot be
        // pressed twice.
        QCOMPARE(buttonThen, QStringLiteral("Stopping..."));
        QVERIFY(!buttonEnabledThen);
        std::vector<unsigned> ids;
        for (const BoxContent& box : sink.boxes)
            ids.push_back(box.id);
        // The boxes come in this order: the interrupt, where the radio was left, then that the
        // upgrade failed.
        QCOMPARE(ids, (std::vector<unsigned>{MessageId::Interrupted, where, MessageId::UpgradeFailed}));
        SimRadio& radio = ports.SimulatedRadio();
        QCOMPARE(radio.Erases(), erases);
        QCOMPARE(radio.Writes(), writes);
        // The progress window is hidden once the stopped job has ended.
        QVERIFY(!window.isVisible());

        QFile log(DataPath("Kindlemark", OwnServiceLog()));
        QVERIFY(log.open(QIODevice::ReadOnly));
        // The whole log is read as one JSON object, so it must hold a single line for this
        // upgrade.
        const QJsonObject entry = QJsonDocument::fromJson(log.readAll().trimmed()).object();
        QCOMPARE(entry["outcome"].toString(), QStringLiteral("interrupted"));
    }

    // --skip-bootcode: a radio whose loader already runs gets no bootcode, so
    // none need be at hand; the upgrade begins with the erase.
    void upgradeWithTheLoaderRunningSendsNoBootcode()
    {
        // Built by hand so the command line options can be applied before the application starts.
        FakePlatform platform;
        PortFactory ports(platform);
        // The sink records the boxes and answers each question with No.
        RecordingSink sink{Answer::No};
        KindlemarkApp app(ports, &sink);
        QCommandLineParser options;
        options.addOptions(app.ProgramOptions());
        // The program name comes first, as in a real argument list, then the option.
        QVERIFY(options.parse({"Kindlemark", "--skip-bootcode"}));
        app.ApplyOptions(options);
        // true: the application starts with the simulated radio.
        app.Start(true);
        // An empty folder as the bootcode folder: the upgrade succeeds although no loader file is
        // at hand.
        const QTemporaryDir noBootcode;
        app.SetBootcodeDirectory(noBootcode.path());
        FlashSampleFirmware(app);

        QCOMPARE(sink.boxes.size(), size_t(1));
        QCOMPARE(sink.boxes[0].id, MessageId::UpgradeDone);
        SimRadio& radio = ports.SimulatedRadio();
        // The radio received no bootcode, yet it was erased and fully written.
        QVERIFY(radio.Bootcode().empty());
        QCOMPARE(radio.Erases(), size_t(1));
        QCOMPARE(radio.Writes(), size_t(256));
    }

    void upgradeLeavesItsTraceAndItsLogLine()
    {
        DesktopProgram<KindlemarkApp> program(true);
        auto& [platform, ports, sink, app] = program;
        // As the program names its folders: with the platform's separators.
        app.SetBootcodeDirectory(QDir::toNativeSeparators(QStringLiteral(RADIO_SAMPLES_DIR "/bootcode")));
        FlashSampleFirmware(app);
        QCOMPARE(sink.boxes.size(), size_t(1));

        // The trace is written into the private settings folder, which is dropped in cleanup.
        const QString traceFile = settingsFolder->Path() + "/trace.txt";
        // Stands in for the save dialog, so Save line trace writes to this path.
        app.chooseTraceFile = [&] { return traceFile; };
        app.saveTraceAction->trigger();
        QFile trace(traceFile);
        QVERIFY(trace.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(trace.readAll());
        // The trace names the job and the port on its first line.
        QVERIFY(text.startsWith("# Kindlemark line trace: job upgrade, port sim"));
        QVERIFY(text.contains("-- open sim at 2400 Bd: ok"));
        QVERIFY(text.contains("-- rate 19200 Bd"));
        // The erase frame is traced with its opcode, length and checksum result.
        QVERIFY(text.contains("  frame: opcode 0x15, length 2, checksum ok")); // the erase
        // The trace ends with the outcome, followed by a line break.
        QVERIFY(text.endsWith("# outcome: ok\n"));
        // The loader for the current rate, named as the program names it through BootcodeFileName.
        const std::string loader = RADIO_SAMPLES_DIR "/bootcode/" + BootcodeFileName(app.Settings().flashRate);
        const QString loaderDigest = QString::fromStdString(Sha256OfFile(loader).value_or(""));
        // Named by its absolute path, as the platform writes it.
        const QString loaderShown =
            QDir::toNativeSeparators(QFileInfo(QString::fromStdString(loader)).absoluteFilePath());
        // The trace names the loader it sent with its absolute path and its SHA-256 digest; on
        // failure the whole trace is printed.
        QVERIFY2(
            text.contains(QStringLiteral("-- bootcode ") + loaderShown + QStringLiteral(", SHA-256 ") + loaderDigest),
            qPrintable(text));

        QFile log(DataPath("Kindlemark", OwnServiceLog()));
        QVERIFY(log.open(QIODevice::ReadOnly));
        // The service log holds one line per job; this test ran exactly one upgrade.
        const QList<QByteArray> lines = log.readAll().trimmed().split('\n');
        QCOMPARE(lines.size(), qsizetype(1));
        const QJsonObject entry = QJsonDocument::fromJson(lines[0]).object();
        QCOMPARE(entry["job"].toString(), QStringLiteral("upgrade"));
        QCOMPARE(entry["outcome"].toString(), QStringLiteral("ok"));
        // The firmware comes first in the files array; its SHA-256 digest is 32 bytes, shown as 64
        // hex digits.
        QCOMPARE(entry["files"].toArray()[0].toObject()["role"].toString(), QStringLiteral("firmware"));
        QCOMPARE(entry["files"].toArray()[0].toObject()["sha256"].toString().size(), qsizetype(64));
        // The bootcode comes second, with the same digest as the trace gave for the loader.
        QCOMPARE(entry["files"].toArray()[1].toObject()["role"].toString(), QStringLiteral("bootcode"));
        QCOMPARE(entry["files"].toArray()[1].toObject()["sha256"].toString(), loaderDigest);
    }

    // A radio left in its flash loader: the dialog's check box begins the
    // upgrade with the erase.
    void upgradeWithTheLoaderRunningSkipsTheBootcode()
    {
        DesktopProgram<KindlemarkApp> program(true);
        auto& [platform, ports, sink, app] = program;
        app.SetBootcodeDirectory(settingsFolder->Path()); // no loader there, and none needed
        app.chooseFile = [] { return QStringLiteral(RADIO_SAMPLES_DIR "/firmware.0"); };
        app.selectFileAction->trigger();
        QString boxText, loaderText;
        // Both start opposite to what is expected, so a dialog that never opened fails both
        // checks.
        bool startBefore = true, startAfter = false;
        WhenModal<UpgradeRadioDialog>([&](UpgradeRadioDialog& dialog) {
            boxText = dialog.SkipBootcodeBox()->text();
            loaderText = dialog.LoaderText()->text();
            // The check box starts unticked.
            QVERIFY(!dialog.SkipBootcodeBox()->isChecked());
            startBefore = dialog.StartButton()->isEnabled();
            // Ticking the box enables Start, since without the loader file the upgrade can only
            // begin with the erase.
            dialog.SkipBootcodeBox()->click();
            startAfter = dialog.StartButton()->isEnabled();
            QTest::mouseClick(dialog.StartButton(), Qt::LeftButton);
        });
        app.flashAction->trigger();
        // The & marks the mnemonic letter a.
        QCOMPARE(boxText, QStringLiteral("The flash loader &already runs (skip the bootcode)"));
        // The missing loader is said as the dialog opens, with where it goes;
        // without it the upgrade can only begin with the erase.
        QVERIFY2(loaderText.startsWith(QStringLiteral("The loader file ldr19.mot for 19,200 Bd is not in ") +
                                       QDir::toNativeSeparators(settingsFolder->Path())),
                 qPrintable(loaderText));
        // With no loader in the folder, Start is greyed as the dialog opens.
        QVERIFY(!startBefore);
        QVERIFY(startAfter);
        QCOMPARE(sink.boxes.size(), size_t(1));
        QCOMPARE(sink.boxes[0].id, MessageId::UpgradeDone);
        SimRadio& radio = ports.SimulatedRadio();
        QVERIFY(radio.Bootcode().empty());
        // No sync was tried: the upgrade went straight to the erase.
        QCOMPARE(radio.SyncAttempts(), size_t(0));
        QCOMPARE(radio.Erases(), size_t(1));
        QCOMPARE(radio.Writes(), size_t(256));
    }

    // The sample loaders are for the simulated radio alone.
    void onlyTheSimulatedRadioTakesTheSampleLoaders()
    {
        // Both applications below use the same fake platform and port factory, one after the
        // other.
        FakePlatform platform;
        PortFactory ports(platform);
        {
            KindlemarkApp app(ports, nullptr);
            // A start with the simulated radio takes its loaders from the sample folder, shown
            // with native separators.
            app.Start(true);
            QCOMPARE(app.BootcodeDirectory(19200),
                     QDir::toNativeSeparators(QStringLiteral(RADIO_SAMPLES_DIR "/bootcode")));
            // The first application exits before its scope ends, so the second one is built on the
            // same ports afterwards.
            app.exitAction->trigger();
        }
        KindlemarkApp app(ports, nullptr);
        app.Start(false);
        // A start without simulation looks for loaders beside the program itself.
        QCOMPARE(app.BootcodeDirectory(19200), QDir::toNativeSeparators(QCoreApplication::applicationDirPath()));
    }

    void menuCommandsHaveMnemonicsAndShortcuts()
    {
        DesktopProgram<KindlemarkApp> program(true);
        auto& [platform, ports, sink, app] = program;
        // Counts the calls of the file chooser: one from the trigger below, so the menu presses
        // must account for two more.
        int filesChosen = 0;
        app.chooseFile = [&] {
            ++filesChosen;
            return QStringLiteral(RADIO_SAMPLES_DIR "/firmware.0");
        };
        // Without a chosen file the Flash Firmware command would be greyed, as the first test
        // shows.
        app.selectFileAction->trigger(); // "Flash Firmware" takes commands from now on
        // The key presses below only reach the frame once it is the active window.
        QVERIFY(QTest::qWaitForWindowActive(&app.Frame()));

        // Closes each dialog the commands open and counts them.
        ModalCloser closer; // the dialogs the commands open
        // Each entry gives an action, its menu text with the & mnemonic, its shortcut if any and,
        // for the first, its menu.
        PressMenuCommands(app.Frame(), {{app.selectFileAction, "&Select Firmware File",
                                         QKeySequence(Qt::CTRL | Qt::Key_O), app.fileMenu},
                                        {app.flashAction, "F&lash Firmware", {}},
                                        {app.saveTraceAction, "Save line &trace…", QKeySequence(Qt::CTRL | Qt::Key_S)},
                                        {app.historyAction, "Service &history...", {}},
                                        {app.configurationAction, "&Configuration", {}},
                                        {app.aboutAction, "&About", QKeySequence(Qt::Key_F1)}});
        // Stops here if the menu presses already failed, so the counts below add no failures of
        // their own.
        if (QTest::currentTestFailed())
            return;
        // One choice from the trigger above and two more from the menu presses.
        QCOMPARE(filesChosen, 3);
        QCOMPARE(closer.closed, 5); // Upgrade Radio, Service history, Configuration, About by Alt+A and by F1
        // "Upgrade several radios..." sits on the tool bar, with its shortcut.
        QVERIFY(app.Frame().ToolBar()->actions().contains(app.upgradeSeveralAction));
        // The closed dialogs may have taken the focus, so the frame is made active again before
        // the next key press.
        app.Frame().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&app.Frame()));
        QSignalSpy several(app.upgradeSeveralAction, &QAction::triggered);
        // Ctrl+U triggers "Upgrade several radios" exactly once; its dialog is the sixth the
        // closer ends.
        QTest::keySequence(&app.Frame(), QKeySequence(Qt::CTRL | Qt::Key_U));
        QCOMPARE(several.count(), 1);
        QCOMPARE(closer.closed, 6);
        // None of the commands sent bootcode to the radio: each dialog was closed before it
        // started anything.
        QVERIFY(ports.SimulatedRadio().Bootcode().empty());

        // No two menu commands share a mnemonic letter.
        QVERIFY(MnemonicsAreDistinct(*app.Frame().menuBar()));

        QCOMPARE(app.exitAction->text(), QStringLiteral("E&xit"));
        app.Frame().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&app.Frame()));
        // Alt+X is the Exit mnemonic from "E&xit"; it hides the frame.
        QTest::keySequence(&app.Frame(), QKeySequence(Qt::ALT | Qt::Key_X));
        QVERIFY(!app.Frame().isVisible());
        // Shown again so Ctrl+Q can be tried as the second way to exit.
        app.Frame().show();
        QVERIFY(QTest::qWaitForWindowActive(&app.Frame()));
        QTest::keySequence(&app.Frame(), QKeySequence(Qt::CTRL | Qt::Key_Q));
        QVERIFY(!app.Frame().isVisible());
    }

    void firmwareFileDialogListsEveryFileAndAddsTheExtension()
    {
        // Stands in for the folder the file dialog shows, with the files it lists.
        DialogFolder folder;
        DesktopProgram<KindlemarkApp> program(false, {}, Boxes::Shown);
        auto& [platform, ports, sink, app] = program;
        // The name is given without an extension; the program must add it.
        const FileDialogView seen = UseNextFileDialog(*app.selectFileAction, QStringLiteral("radio"));

        QCOMPARE(seen.title, QStringLiteral("Select Firmware File"));
        // The file types offered are only "Firmware files (*.0)".
        QCOMPARE(seen.types, DialogFolder::Types(QStringLiteral("Firmware files (*.0)")));
        // Even with that filter, every file of the folder is listed.
        QCOMPARE(seen.listed, DialogFolder::Listed());
        // The chosen path gets the .0 extension: "radio" becomes radio.0.
        QCOMPARE(app.FirmwarePath(), QDir::toNativeSeparators(folder.FilePath(QStringLiteral("radio.0"))));
    }

    void closingDuringAJobSaysWhyAndKeepsTheWindow()
    {
        DesktopProgram<KindlemarkApp> program(true);
        auto& [platform, ports, sink, app] = program;
        bool closed = true;
        // The job body posts the close to the interface thread; BlockingQueuedConnection holds the
        // job until close() has returned, so the close is tried while the job still runs.
        app.Runner().Run("sim", [&](const JobContext& job) {
            QMetaObject::invokeMethod(
                qApp, [&] { closed = app.Frame().close(); }, Qt::BlockingQueuedConnection);
            // The job then ends with success.
            return job.Outcome(true);
        });
        // close() returns false while a job runs, and the frame stays visible.
        QVERIFY(!closed);
        QVERIFY(app.Frame().isVisible());
        QCOMPARE(sink.boxes.size(), size_t(1));
        QCOMPARE(sink.boxes[0].id, MessageId::JobStillRunning);
        QCOMPARE(sink.boxes[0].kind, int(MSG_INFO));
        QCOMPARE(sink.boxes[0].caption, std::string("Kindlemark"));
        // The box text is compared word for word.
        QCOMPARE(sink.boxes[0].text, std::string("A job is running: wait for it to end."));
        // Once the job has ended the same close succeeds, with no new box.
        QVERIFY(app.Frame().close()); // once the job has ended
        QCOMPARE(sink.boxes.size(), size_t(1));
    }

    void upgradeDialogTabsInReadingOrder()
    {
        // The dialog is built on its own with any firmware path, without the application.
        UpgradeRadioDialog dialog(QStringLiteral("/tmp/firmware.0"));
        dialog.show();
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // Space starts the upgrade, as it did before the check box came.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dialog.StartButton()));
        // The tab order follows reading order: the check box, Start, then Cancel, named by object
        // name.
        QCOMPARE(TabChain(dialog, FirstTabStop(dialog)), (QStringList{"skipBootcode", "startUpgrade", "Cancel"}));
        // No mnemonic faults are found in the dialog.
        QCOMPARE(MnemonicFaults(dialog), QStringList());
    }

    void aboutBoxShowsTheProgramAndItsVersion()
    {
        DesktopProgram<KindlemarkApp> program(false, {}, Boxes::Shown);
        auto& [platform, ports, sink, app] = program;
        QString caption;
        QStringList lines;
        WhenModal<AboutBox>([&](AboutBox& box) {
            caption = box.windowTitle();
            // Labels are taken in the order findChildren gives them; empty ones are skipped.
            for (const QLabel* label : box.findChildren<QLabel*>())
                if (!label->text().isEmpty())
                    lines << label->text();
            // OK ends the about box so the trigger below returns.
            box.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        app.aboutAction->trigger();
        QCOMPARE(caption, QStringLiteral("About US Tarvo Firmware Flashtool"));
        // The version line is a fixed text; the build line comes from RadioVersion.
        QCOMPARE(lines, (QStringList{"US Tarvo Firmware Flashtool", "Version:  R02.08.00 , 09-Sep-2011",
                                     "Special Homemade Labtool Version", QStringLiteral("Build: ") + RadioVersion()}));
    }

    // Kindlemark upgrades a radio in bootstrap mode or in its flash loader:
    // Find radio takes those and says of a radio in normal mode that it must
    // be started in bootstrap mode.
    void findRadioTakesARadioInBootstrapModeOrInItsLoader_data()
    {
        // Each entry sets up one bench radio on the next port, starting at COM11; an empty entry
        // is a radio in normal mode.
        QTest::addColumn<QStringList>("radios"); // on COM11, COM12, ...
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<int>("rate");
        const QString loaderOn11 = QStringLiteral(
            "A radio answers on COM11 (flash loader at 38400 Bd). The flash loader already runs on COM11 at 38400 "
            "Bd: the bootcode is skipped, the upgrade begins with the erase.");
        // The loader on COM11 is taken and selected with rate button 1, 38,400 Bd; the normal
        // radio on COM12 only gets its line.
        QTest::newRow("loader, normal") << QStringList{"mode=loader; flashbaud=38400", ""}
                                        << loaderOn11 + "\n" + QString::fromStdString(NormalMode("COM12")) << "COM11"
                                        << 1;
        // The bootstrap radio on COM12 is selected at rate button 0; the normal radio on COM11 is
        // only named.
        QTest::newRow("normal, bootstrap")
            << QStringList{"", QString::fromStdString(kBootstrapRadio)}
            << QString::fromStdString("A radio answers on COM12 (bootstrap mode at 2400 Bd)." + kBreakTaken + "\n" +
                                      NormalMode("COM11"))
            << "COM12" << 0;
        // Two radios answer, so no port is selected and the result names both.
        QTest::newRow("loader, bootstrap, normal")
            << QStringList{"mode=loader", QString::fromStdString(kBootstrapRadio), ""}
            << QString::fromStdString("A radio answers on more than one serial port: COM11, COM12.\n" +
                                      NormalMode("COM13"))
            << "" << 0;
        // A radio only in normal mode selects nothing.
        QTest::newRow("normal only") << QStringList{""} << QString::fromStdString(NormalMode("COM11")) << "" << 0;
    }
    void findRadioTakesARadioInBootstrapModeOrInItsLoader()
    {
        QFETCH(QStringList, radios);
        QFETCH(QString, result);
        QFETCH(QString, selected);
        QFETCH(int, rate);
        std::vector<std::string> settings;
        for (const QString& radio : radios)
            settings.push_back(radio.toStdString());
        // One simulated radio per entry, on consecutive ports.
        BenchRadios bench(settings);
        RecordingSink sink{Answer::No};
        KindlemarkApp app(bench.ports, &sink);
        // The ports and the candidates to search both come from the bench, not from the platform.
        app.portsFor = bench.Provider();
        app.candidates = [&] { return bench.Candidates(); };
        app.Start(false);

        const FindRadioSeen seen = FindRadio(app);
        // One port gets the singular "port"; more give the count with "ports".
        QCOMPARE(seen.looking, radios.size() == 1
                                   ? QStringLiteral("Looking for a radio on 1 port...")
                                   : QStringLiteral("Looking for a radio on %1 ports...").arg(radios.size()));
        QCOMPARE(seen.result, result);
        QCOMPARE(seen.selected, selected);
        QCOMPARE(seen.rate, rate);
        // What the search took is the next upgrade's.
        QCOMPARE(QString::fromStdString(app.found.port), selected);
        // The settings only change when a port was selected.
        if (!selected.isEmpty())
            QCOMPARE(QString::fromStdString(app.Settings().PortName()), selected);
        // The search result goes into the dialog, not into boxes.
        QVERIFY(sink.boxes.empty());
    }

    // The simulated radio, switched on in bootstrap mode (or with its loader
    // running: --skip-bootcode) as the search looks at it; the upgrade then
    // takes it as found there.
    void findRadioFindsTheSimulatedRadio_data()
    {
        QTest::addColumn<bool>("skipBootcode");
        QTest::addColumn<QString>("result");
        QTest::newRow("bootstrap mode") << false
                                        << QString::fromStdString(
                                               "A radio answers on sim (bootstrap mode at 2400 Bd)." + kBreakTaken);
        QTest::newRow("--skip-bootcode")
            << true
            << QStringLiteral("A radio answers on sim (flash loader at 19200 Bd). The flash loader already runs on sim "
                              "at 19200 Bd: the bootcode is skipped, the upgrade begins with the erase.");
    }
    void findRadioFindsTheSimulatedRadio()
    {
        QFETCH(bool, skipBootcode);
        QFETCH(QString, result);
        FakePlatform platform; // no serial port at all
        PortFactory ports(platform);
        RecordingSink sink{Answer::No};
        KindlemarkApp app(ports, &sink);
        // The option is applied before Start, so the simulated radio begins with its loader
        // running.
        if (skipBootcode) {
            QCommandLineParser options;
            options.addOptions(app.ProgramOptions());
            QVERIFY(options.parse({"Kindlemark", "--skip-bootcode"}));
            app.ApplyOptions(options);
        }
        // true: the start uses the simulated radio, the only port there is.
        app.Start(true);
        // The sample folder holds the loader the bootstrap row needs.
        app.SetBootcodeDirectory(QStringLiteral(RADIO_SAMPLES_DIR "/bootcode"));

        const FindRadioSeen seen = FindRadio(app);
        QCOMPARE(seen.looking, QStringLiteral("Looking for a radio on 1 port..."));
        QCOMPARE(seen.result, result);
        QCOMPARE(seen.selected, QStringLiteral("sim"));

        FlashSampleFirmware(app);
        QCOMPARE(sink.boxes.size(), size_t(1));
        QCOMPARE(sink.boxes[0].id, MessageId::UpgradeDone);
        // Bootcode is sent in the bootstrap row and none in the --skip-bootcode row.
        QCOMPARE(ports.SimulatedRadio().Bootcode().empty(), skipBootcode);
        QCOMPARE(ports.SimulatedRadio().Writes(), size_t(256));
    }

    // "Upgrade several radios": Find radios ticks the radios in bootstrap
    // mode and in their loader, not the one in normal mode; the cable of one
    // is pulled in the middle of its firmware; the others are upgraded, each
    // row says how its radio ended, and each radio has its service-log line.
    void severalRadiosAreUpgradedAndOneFailingStopsNoOther()
    {
        // COM11 and COM12 are bootstrap radios, the second with a fault; COM13 runs its loader at
        // 38,400 Bd; COM14 is in normal mode.
        BenchRadios bench({kBootstrapRadio, kBootstrapRadio + "; fault=40:unplug", "mode=loader; flashbaud=38400", ""});
        bench.radios[0]->switchOnAgainAtOpen = 2; // the first open was Find radios'
        bench.radios[1]->switchOnAgainAtOpen = 2;
        RecordingSink sink{Answer::No};
        KindlemarkApp app(bench.ports, &sink);
        app.portsFor = bench.Provider();
        app.candidates = [&] { return bench.Candidates(); };
        app.Start(false);
        // A loader for 19,200 Bd of kLoaderBytes is written in a temporary folder, under the name
        // the program looks for.
        const QTemporaryDir bootcode;
        QFile loader(QDir(bootcode.path()).filePath(QString::fromStdString(BootcodeFileName(19200))));
        QVERIFY(loader.open(QIODevice::WriteOnly));
        loader.write(QByteArray::fromStdString(LoaderImage(19200, kLoaderBytes)));
        loader.close();
        app.SetBootcodeDirectory(bootcode.path());
        // The command is greyed until a firmware file is chosen.
        QVERIFY(!app.upgradeSeveralAction->isEnabled());
        app.chooseFile = [] { return QStringLiteral(RADIO_SAMPLES_DIR "/firmware.0"); };
        app.selectFileAction->trigger();
        QVERIFY(app.upgradeSeveralAction->isEnabled());

        using Dialog = UpgradeSeveralDialog;
        QString title, foundSummary, doneSummary, normalTip;
        QStringList found, ticked, results, stages, times;
        std::vector<bool> barsFull;
        WhenModal<Dialog>([&](Dialog& dialog) {
            title = dialog.windowTitle();
            QSignalSpy searched(&dialog, &Dialog::SearchFinished);
            QTest::mouseClick(dialog.FindButton(), Qt::LeftButton);
            QVERIFY(searched.wait(20000));
            // Five rows: one per bench port, then the simulated radio.
            QCOMPARE(dialog.Table()->rowCount(), 5); // the four ports, then the simulated radio
            // Only the four port rows are read; a ticked port row is collected by its port name.
            for (int row = 0; row < 4; ++row) {
                found << dialog.Table()->item(row, Dialog::FoundColumn)->text();
                if (dialog.Table()->item(row, Dialog::PortColumn)->checkState() == Qt::Checked)
                    ticked << dialog.Table()->item(row, Dialog::PortColumn)->text();
            }
            // Row 3 is the radio in normal mode; its tool tip says it must be started in bootstrap
            // mode.
            normalTip = dialog.Table()->item(3, Dialog::FoundColumn)->toolTip();
            foundSummary = dialog.findChild<QLabel*>("summary")->text();
            // The spy is made before Start is pressed, so RunFinished cannot be missed.
            QSignalSpy ran(&dialog, &Dialog::RunFinished);
            QTest::mouseClick(dialog.StartButton(), Qt::LeftButton);
            QVERIFY(ran.wait(20000));
            // Only the three ticked rows are read after the run.
            for (int row = 0; row < 3; ++row) {
                results << dialog.Table()->item(row, Dialog::ResultColumn)->text();
                stages << dialog.Table()->item(row, Dialog::StageColumn)->text();
                times << dialog.Table()->item(row, Dialog::TimeColumn)->text();
                // A bar counts as full when it is visible in the dialog and at 100.
                barsFull.push_back(dialog.Bar(row)->isVisibleTo(&dialog) && dialog.Bar(row)->value() == 100);
            }
            doneSummary = dialog.findChild<QLabel*>("summary")->text();
        });
        app.upgradeSeveralAction->trigger();

        QCOMPARE(title, QStringLiteral("Upgrade several radios"));
        QCOMPARE(found, (QStringList{"bootstrap mode at 2400 Bd", "bootstrap mode at 2400 Bd",
                                     "flash loader at 38400 Bd", "normal mode at 9600 Bd"}));
        QCOMPARE(ticked, (QStringList{"COM11", "COM12", "COM13"}));
        QCOMPARE(normalTip, QString::fromStdString(NormalMode("COM14")));
        QCOMPARE(foundSummary,
                 QStringLiteral("A radio in bootstrap mode or in its flash loader answers on 3 of 4 ports."));
        QCOMPARE(results[0], QStringLiteral("Done"));
        QCOMPARE(results[2], QStringLiteral("Done"));
        // The pulled radio's result is neither empty nor "Done"; its exact text is not compared.
        QVERIFY2(!results[1].isEmpty() && results[1] != QStringLiteral("Done"), qPrintable(results[1]));
        QCOMPARE(stages[1], QStringLiteral("Downloading Firmware...")); // where it stopped
        // Only the two radios that finished have full bars.
        QCOMPARE(barsFull, (std::vector<bool>{true, false, true}));
        for (const QString& time : times)
            QVERIFY2(time.endsWith(QStringLiteral(" s")), qPrintable(time));
        // The summary counts the upgraded radios against the ticked ones.
        QCOMPARE(doneSummary, QStringLiteral("2 of 3 radios upgraded."));
        // No box was shown: what each radio's job said went into its row.
        QVERIFY(sink.boxes.empty()); // the boxes went into the rows

        // The bootstrap radios got the bootcode once switched on again, the
        // loader none; all three were erased; the one pulled was not finished.
        QCOMPARE(bench.Radio(0).Bootcode().size(), kLoaderBytes);
        // The radio with its loader running got no bootcode.
        QVERIFY(bench.Radio(2).Bootcode().empty());
        for (size_t radio = 0; radio < 3; ++radio)
            QCOMPARE(bench.Radio(radio).Erases(), size_t(1));
        QCOMPARE(bench.Radio(0).Writes(), size_t(256));
        // The pulled radio got fewer writes than the 256 records of the sample.
        QVERIFY(bench.Radio(1).Writes() < 256);
        QCOMPARE(bench.Radio(2).Writes(), size_t(256));
        QCOMPARE(bench.Radio(3).Erases(), size_t(0)); // the radio in normal mode: Find radios' look alone
        QCOMPARE(bench.Radio(3).Writes(), size_t(0));

        // ServiceLogPath gives a filesystem path; its UTF-16 form makes the QString for QFile.
        QFile log(QString::fromStdU16String(ServiceLogPath(Program::Kindlemark).u16string()));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QStringList lines = QString::fromUtf8(log.readAll()).trimmed().split(QLatin1Char('\n'));
        // Three lines: one per upgraded radio, none for the radio in normal mode.
        QCOMPARE(lines.size(), qsizetype(3));
        QStringList outcomes;
        for (const QString& line : lines) {
            const QJsonObject entry = QJsonDocument::fromJson(line.toUtf8()).object();
            QCOMPARE(entry["job"].toString(), QStringLiteral("upgrade"));
            outcomes << entry["port"].toString() + " " + entry["outcome"].toString();
        }
        // Sorted so the comparison does not depend on the order the lines were written.
        outcomes.sort();
        QCOMPARE(outcomes, (QStringList{"COM11 ok", "COM12 failed", "COM13 ok"}));
    }

    void cancelledUpgradeLeavesTheRadioAlone()
    {
        // true: the program starts with the simulated radio.
        DesktopProgram<KindlemarkApp> program(true);
        auto& [platform, ports, sink, app] = program;
        app.chooseFile = [] { return QStringLiteral(RADIO_SAMPLES_DIR "/firmware.0"); };
        app.selectFileAction->trigger();
        WhenModal<UpgradeRadioDialog>([](UpgradeRadioDialog& dialog) {
            // Cancel ends the dialog before Start, so no upgrade begins.
            dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
        });
        app.flashAction->trigger();
        QVERIFY(sink.boxes.empty());
        // Not one exchange with the radio took place.
        QCOMPARE(ports.SimulatedRadio().Exchanges(), size_t(0));
        QVERIFY(ports.SimulatedRadio().Bootcode().empty());
    }
};

// QTEST_MAIN makes main run each private slot; the .moc include is needed because the Q_OBJECT
// class is declared in this .cpp.
QTEST_MAIN(KindlemarkTests)
#include "KindlemarkTests.moc"
