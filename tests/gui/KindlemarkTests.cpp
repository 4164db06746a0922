// Kindlemark on the desktop: the enabling of "Flash Firmware", the title,
// Configuration's OK and Cancel, the settings written at exit, and one
// upgrade through the "Upgrade Radio" dialog against the simulated radio.
#include "GuiTestSupport.h"
#include "RadioVersion.h"

#include "AboutBox.h"
#include "BenchView.h"
#include "KindlemarkApp.h"
#include "ProgressDialog.h"
#include "Sha256.h"
#include "UpgradeJob.h"
#include "UpgradeRadioDialog.h"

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
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QToolBar>

class KindlemarkTests : public QObject {
    Q_OBJECT

    std::unique_ptr<PrivateSettings> settingsFolder;

    static std::optional<int> Stored(const char* key)
    {
        return OpenUserSettings("Kindlemark")->ReadInt("Options", key);
    }

private slots:
    void init() { settingsFolder = std::make_unique<PrivateSettings>(); }
    void cleanup() { settingsFolder.reset(); }

    void titleKeepsItsTrailingBlanks()
    {
        FakePlatform platform;
        DesktopPorts ports(platform);
        KindlemarkApp app(ports, nullptr);
        app.Start(false);
        const QString title = app.Frame().windowTitle();
        QCOMPARE(title, QStringLiteral("US Tarvo Firmware Flashtool                             "));
        QCOMPARE(title.size(), 56);
    }

    void flashFirmwareIsEnabledOnceAFileWasChosen()
    {
        FakePlatform platform;
        DesktopPorts ports(platform);
        RecordingSink sink;
        KindlemarkApp app(ports, &sink);
        app.Start(false);
        QWidget* toolButton = app.Frame().ToolBar()->widgetForAction(app.flashAction);
        QVERIFY(toolButton);
        QVERIFY(!app.flashAction->isEnabled());
        QVERIFY(!toolButton->isEnabled());

        QTemporaryDir folder;
        const QString firmware = folder.filePath(QStringLiteral("radio.0"));
        QFile(firmware).open(QIODevice::WriteOnly);
        QString answer = firmware;
        app.chooseFile = [&] { return answer; };
        app.selectFileAction->trigger();
        QVERIFY(app.FirmwareSelected());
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
        QVERIFY(app.flashAction->isEnabled());
        QVERIFY(sink.shown.empty());
    }

    void configurationOkAppliesAndCancelKeeps_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("Cancel") << false;
        QTest::newRow("OK") << true;
    }
    void configurationOkAppliesAndCancelKeeps()
    {
        QFETCH(bool, ok);
        FakePlatform platform;
        platform.probes = {{PortNameForIndex(2), OpenResult::Ok}};
        DesktopPorts ports(platform);
        KindlemarkApp app(ports, nullptr);
        app.Start(false);
        const PortSettings before = app.Settings();
        QCOMPARE(before.PortName(), PortNameForIndex(2)); // the first that opened
        QCOMPARE(before.flashRate, 19200);

        bool seen = false;
        WhenModal<ConfigurationDialog>([&](ConfigurationDialog& dialog) {
            seen = true;
            QComboBox* list = dialog.PortList();
            list->setCurrentIndex(list->findText(QStringLiteral("Simulated radio (sim)")));
            QTest::mouseClick(dialog.RateButton(1), Qt::LeftButton);
            auto* buttons = dialog.findChild<QDialogButtonBox*>();
            buttons->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
        });
        app.configurationAction->trigger();
        QVERIFY(seen);
        if (ok) {
            QCOMPARE(app.Settings().PortName(), std::string("sim"));
            QCOMPARE(app.Settings().flashRate, 38400);
        } else {
            QCOMPARE(app.Settings().PortName(), before.PortName());
            QCOMPARE(app.Settings().flashRate, before.flashRate);
        }
        QCOMPARE(app.Frame().SimulatedShown(), ok);
    }

    void settingsAreWrittenAtExit()
    {
        FakePlatform platform;
        platform.probes = {{PortNameForIndex(1), OpenResult::Busy}, {PortNameForIndex(3), OpenResult::Ok}};
        DesktopPorts ports(platform);
        KindlemarkApp app(ports, nullptr);
        app.portDescriptions = [] { return std::vector<PortDescription>{}; };
        app.Start(false);
        QCOMPARE(app.Settings().portIndex, 3);
        // The bench shows the port found at the start and the rate, then what was changed.
        QCOMPARE(app.Frame().Bench().PortText(), QString::fromStdString(PortNameForIndex(3)) + "\nFrom the settings");
        QCOMPARE(app.Frame().Bench().FlashRateText(), QStringLiteral("19,200 Bd"));
        PortSettings changed = app.Settings();
        changed.flashRate = 115200;
        app.SetSettings(changed);
        QCOMPARE(app.Frame().Bench().FlashRateText(), QStringLiteral("115,200 Bd"));
        QCOMPARE(app.Frame().Bench().PortText(),
                 QString::fromStdString(PortNameForIndex(3)) + "\nChosen in Configuration");
        QVERIFY(!Stored("SerialPort")); // nothing is written before the exit
        QVERIFY(!Stored("FlashRate"));

        app.exitAction->trigger();
        QVERIFY(!app.Frame().isVisible());
        QCOMPARE(Stored("SerialPort"), std::optional<int>(3));
        QCOMPARE(Stored("FlashRate"), std::optional<int>(115200));
    }

    void simulatedRadioIsNotRemembered()
    {
        {
            FakePlatform platform;
            platform.probes = {{PortNameForIndex(0), OpenResult::Ok}};
            DesktopPorts ports(platform);
            KindlemarkApp app(ports, nullptr);
            app.Start(true);
            QVERIFY(app.Simulated());
            QVERIFY(app.Frame().SimulatedShown());
            app.exitAction->trigger();
        }
        QCOMPARE(Stored("SerialPort"), std::optional<int>(0));
        const auto device = OpenUserSettings("Kindlemark")->ReadString("Options", "Device");
        QVERIFY(!device || device->empty());

        FakePlatform platform;
        DesktopPorts ports(platform);
        KindlemarkApp app(ports, nullptr);
        app.Start(false);
        QVERIFY(!app.Simulated());
        QVERIFY(!app.Frame().SimulatedShown());
    }

    void upgradeThroughTheDialogAgainstTheSimulatedRadio()
    {
        FakePlatform platform; // its virtual clock makes the 2400 Bd bootcode and the erase instant
        DesktopPorts ports(platform);
        RecordingSink sink;
        KindlemarkApp app(ports, &sink);
        app.Start(true);
        app.SetBootcodeDirectory(QStringLiteral(RADIO_SAMPLES_DIR "/bootcode"));
        const QString firmware = QStringLiteral(RADIO_SAMPLES_DIR "/firmware.0");
        app.chooseFile = [&] { return firmware; };
        app.selectFileAction->trigger();
        ShowCounter progressShown(app.Frame().ProgressWindow());

        QString statusAtTheEnd;
        sink.onShow = [&](const BoxContent&) { statusAtTheEnd = app.Frame().statusBar()->currentMessage(); };
        QString fileText, loaderText;
        WhenModal<UpgradeRadioDialog>([&](UpgradeRadioDialog& dialog) {
            fileText = dialog.FileText()->text();
            loaderText = dialog.LoaderText()->text();
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Upgrade Radio"));
            QTest::mouseClick(dialog.StartButton(), Qt::LeftButton);
        });
        app.flashAction->trigger();

        QCOMPARE(fileText, QStringLiteral("File to flash into the radio:\n") + QDir::toNativeSeparators(firmware));
        QCOMPARE(loaderText, QStringLiteral("Loader for 19,200 Bd:\n") +
                                 QDir::toNativeSeparators(QStringLiteral(RADIO_SAMPLES_DIR "/bootcode/ldr19.mot")));
        QCOMPARE(sink.shown.size(), size_t(1));
        QCOMPARE(sink.shown[0].kind, int(MSG_INFO));
        QCOMPARE(sink.shown[0].caption, std::string("Kindlemark"));
        QCOMPARE(sink.shown[0].id, MessageId::UpgradeDone);
        QVERIFY(sink.onInterfaceThread[0]);

        SimRadio& radio = ports.SimulatedRadio();
        QCOMPARE(radio.Erases(), size_t(1));
        QCOMPARE(radio.Writes(), size_t(256)); // one per record of the sample
        QCOMPARE(radio.Resets(), size_t(1));
        QVERIFY(progressShown.shows >= 1);
        QVERIFY(!app.Frame().ProgressWindow().isVisible());
        QVERIFY(app.Frame().menuBar()->isEnabled());
        QCOMPARE(statusAtTheEnd, QStringLiteral("Flashing firmware: port sim, file firmware.0"));
        QCOMPARE(app.Frame().statusBar()->currentMessage(), QStringLiteral("Ready"));
        const QString lastJob = app.Frame().Bench().LastJobText();
        QVERIFY2(lastJob.startsWith(QStringLiteral("upgrade on sim at ")) && lastJob.endsWith(": succeeded"),
                 qPrintable(lastJob));
    }

    // --skip-bootcode: a radio whose loader already runs gets no bootcode, so
    // none need be at hand; the upgrade begins with the erase.
    void upgradeWithTheLoaderRunningSendsNoBootcode()
    {
        FakePlatform platform;
        DesktopPorts ports(platform);
        RecordingSink sink;
        KindlemarkApp app(ports, &sink);
        QCommandLineParser options;
        options.addOptions(app.ProgramOptions());
        QVERIFY(options.parse({"Kindlemark", "--skip-bootcode"}));
        app.ApplyOptions(options);
        app.Start(true);
        const QTemporaryDir noBootcode;
        app.SetBootcodeDirectory(noBootcode.path());
        app.chooseFile = [] { return QStringLiteral(RADIO_SAMPLES_DIR "/firmware.0"); };
        app.selectFileAction->trigger();
        WhenModal<UpgradeRadioDialog>(
            [&](UpgradeRadioDialog& dialog) { QTest::mouseClick(dialog.StartButton(), Qt::LeftButton); });
        app.flashAction->trigger();

        QCOMPARE(sink.shown.size(), size_t(1));
        QCOMPARE(sink.shown[0].id, MessageId::UpgradeDone);
        SimRadio& radio = ports.SimulatedRadio();
        QVERIFY(radio.Bootcode().empty());
        QCOMPARE(radio.Erases(), size_t(1));
        QCOMPARE(radio.Writes(), size_t(256));
    }

    void upgradeLeavesItsTraceAndItsLogLine()
    {
        FakePlatform platform;
        DesktopPorts ports(platform);
        RecordingSink sink;
        KindlemarkApp app(ports, &sink);
        app.Start(true);
        // As the program names its folders: with the platform's separators.
        app.SetBootcodeDirectory(QDir::toNativeSeparators(QStringLiteral(RADIO_SAMPLES_DIR "/bootcode")));
        app.chooseFile = [] { return QStringLiteral(RADIO_SAMPLES_DIR "/firmware.0"); };
        app.selectFileAction->trigger();
        WhenModal<UpgradeRadioDialog>(
            [&](UpgradeRadioDialog& dialog) { QTest::mouseClick(dialog.StartButton(), Qt::LeftButton); });
        app.flashAction->trigger();
        QCOMPARE(sink.shown.size(), size_t(1));

        const QString traceFile = settingsFolder->Path() + "/trace.txt";
        app.chooseTraceFile = [&] { return traceFile; };
        app.saveTraceAction->trigger();
        QFile trace(traceFile);
        QVERIFY(trace.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(trace.readAll());
        QVERIFY(text.startsWith("# Kindlemark line trace: job upgrade, port sim"));
        QVERIFY(text.contains("-- open sim at 2400 Bd: ok"));
        QVERIFY(text.contains("-- rate 19200 Bd"));
        QVERIFY(text.contains("  frame: opcode 0x15, length 2, checksum ok")); // the erase
        QVERIFY(text.endsWith("# outcome: ok\n"));
        const std::string loader = RADIO_SAMPLES_DIR "/bootcode/" + BootcodeFileName(app.Settings().flashRate);
        const QString loaderDigest = QString::fromStdString(Sha256OfFile(loader).value_or(""));
        // Named by its absolute path, as the platform writes it.
        const QString loaderShown =
            QDir::toNativeSeparators(QFileInfo(QString::fromStdString(loader)).absoluteFilePath());
        QVERIFY2(
            text.contains(QStringLiteral("-- bootcode ") + loaderShown + QStringLiteral(", SHA-256 ") + loaderDigest),
            qPrintable(text));

        QFile log(DataPath("Kindlemark", OwnServiceLog()));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = log.readAll().trimmed().split('\n');
        QCOMPARE(lines.size(), qsizetype(1));
        const QJsonObject entry = QJsonDocument::fromJson(lines[0]).object();
        QCOMPARE(entry["job"].toString(), QStringLiteral("upgrade"));
        QCOMPARE(entry["outcome"].toString(), QStringLiteral("ok"));
        QCOMPARE(entry["files"].toArray()[0].toObject()["role"].toString(), QStringLiteral("firmware"));
        QCOMPARE(entry["files"].toArray()[0].toObject()["sha256"].toString().size(), qsizetype(64));
        QCOMPARE(entry["files"].toArray()[1].toObject()["role"].toString(), QStringLiteral("bootcode"));
        QCOMPARE(entry["files"].toArray()[1].toObject()["sha256"].toString(), loaderDigest);
    }

    // A radio left in its flash loader: the dialog's check box begins the
    // upgrade with the erase.
    void upgradeWithTheLoaderRunningSkipsTheBootcode()
    {
        FakePlatform platform;
        DesktopPorts ports(platform);
        RecordingSink sink;
        KindlemarkApp app(ports, &sink);
        app.Start(true);
        app.SetBootcodeDirectory(settingsFolder->Path()); // no loader there, and none needed
        app.chooseFile = [] { return QStringLiteral(RADIO_SAMPLES_DIR "/firmware.0"); };
        app.selectFileAction->trigger();
        QString boxText, loaderText;
        bool startBefore = true, startAfter = false;
        WhenModal<UpgradeRadioDialog>([&](UpgradeRadioDialog& dialog) {
            boxText = dialog.SkipBootcodeBox()->text();
            loaderText = dialog.LoaderText()->text();
            QVERIFY(!dialog.SkipBootcodeBox()->isChecked());
            startBefore = dialog.StartButton()->isEnabled();
            dialog.SkipBootcodeBox()->click();
            startAfter = dialog.StartButton()->isEnabled();
            QTest::mouseClick(dialog.StartButton(), Qt::LeftButton);
        });
        app.flashAction->trigger();
        QCOMPARE(boxText, QStringLiteral("The flash loader &already runs (skip the bootcode)"));
        // The missing loader is said as the dialog opens, with where it goes;
        // without it the upgrade can only begin with the erase.
        QVERIFY2(loaderText.startsWith(QStringLiteral("The loader file ldr19.mot for 19,200 Bd is not in ") +
                                       QDir::toNativeSeparators(settingsFolder->Path())),
                 qPrintable(loaderText));
        QVERIFY(!startBefore);
        QVERIFY(startAfter);
        QCOMPARE(sink.shown.size(), size_t(1));
        QCOMPARE(sink.shown[0].id, MessageId::UpgradeDone);
        SimRadio& radio = ports.SimulatedRadio();
        QVERIFY(radio.Bootcode().empty());
        QCOMPARE(radio.SyncAttempts(), size_t(0));
        QCOMPARE(radio.Erases(), size_t(1));
        QCOMPARE(radio.Writes(), size_t(256));
    }

    // The sample loaders are for the simulated radio alone.
    void onlyTheSimulatedRadioTakesTheSampleLoaders()
    {
        FakePlatform platform;
        DesktopPorts ports(platform);
        {
            KindlemarkApp app(ports, nullptr);
            app.Start(true);
            QCOMPARE(app.BootcodeDirectory(19200),
                     QDir::toNativeSeparators(QStringLiteral(RADIO_SAMPLES_DIR "/bootcode")));
            app.exitAction->trigger();
        }
        KindlemarkApp app(ports, nullptr);
        app.Start(false);
        QCOMPARE(app.BootcodeDirectory(19200), QDir::toNativeSeparators(QCoreApplication::applicationDirPath()));
    }

    void menuCommandsHaveMnemonicsAndShortcuts()
    {
        FakePlatform platform;
        DesktopPorts ports(platform);
        RecordingSink sink;
        KindlemarkApp app(ports, &sink);
        app.Start(true);
        int filesChosen = 0;
        app.chooseFile = [&] {
            ++filesChosen;
            return QStringLiteral(RADIO_SAMPLES_DIR "/firmware.0");
        };
        app.selectFileAction->trigger(); // "Flash Firmware" takes commands from now on
        QVERIFY(QTest::qWaitForWindowActive(&app.Frame()));

        ModalCloser closer; // the dialogs the commands open
        PressMenuCommands(app.Frame(),
                          {{app.selectFileAction, "&Select Firmware File", QKeySequence(Qt::CTRL | Qt::Key_O)},
                           {app.flashAction, "&Flash Firmware", {}},
                           {app.saveTraceAction, "Save line &trace…", QKeySequence(Qt::CTRL | Qt::Key_S)},
                           {app.historyAction, "Service &history...", {}},
                           {app.configurationAction, "&Configuration", {}},
                           {app.aboutAction, "&About", QKeySequence(Qt::Key_F1)}});
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(filesChosen, 3);
        QCOMPARE(closer.closed, 5); // Upgrade Radio, Service history, Configuration, About by Alt+A and by F1
        QVERIFY(ports.SimulatedRadio().Bootcode().empty());

        QVERIFY(MnemonicsAreDistinct(*app.Frame().menuBar()));

        QCOMPARE(app.exitAction->text(), QStringLiteral("E&xit"));
        app.Frame().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&app.Frame()));
        QTest::keySequence(&app.Frame(), QKeySequence(Qt::ALT | Qt::Key_X));
        QVERIFY(!app.Frame().isVisible());
        app.Frame().show();
        QVERIFY(QTest::qWaitForWindowActive(&app.Frame()));
        QTest::keySequence(&app.Frame(), QKeySequence(Qt::CTRL | Qt::Key_Q));
        QVERIFY(!app.Frame().isVisible());
    }

    void firmwareFileDialogListsEveryFileAndAddsTheExtension()
    {
        DialogFolder folder;
        FakePlatform platform;
        DesktopPorts ports(platform);
        KindlemarkApp app(ports, nullptr);
        app.Start(false);
        const FileDialogView seen = UseNextFileDialog(*app.selectFileAction, QStringLiteral("radio"));

        QCOMPARE(seen.title, QStringLiteral("Select Firmware File"));
        QCOMPARE(seen.types, DialogFolder::Types(QStringLiteral("Firmware files (*.0)")));
        QCOMPARE(seen.listed, DialogFolder::Listed());
        QCOMPARE(app.FirmwarePath(), QDir::toNativeSeparators(folder.FilePath(QStringLiteral("radio.0"))));
    }

    void closingDuringAJobSaysWhyAndKeepsTheWindow()
    {
        FakePlatform platform;
        DesktopPorts ports(platform);
        RecordingSink sink;
        KindlemarkApp app(ports, &sink);
        app.Start(true);
        bool closed = true;
        app.Runner().Run("sim", [&](const JobContext&) {
            QMetaObject::invokeMethod(
                qApp, [&] { closed = app.Frame().close(); }, Qt::BlockingQueuedConnection);
        });
        QVERIFY(!closed);
        QVERIFY(app.Frame().isVisible());
        QCOMPARE(sink.shown.size(), size_t(1));
        QCOMPARE(sink.shown[0].id, MessageId::JobStillRunning);
        QCOMPARE(sink.shown[0].kind, int(MSG_INFO));
        QCOMPARE(sink.shown[0].caption, std::string("Kindlemark"));
        QCOMPARE(sink.shown[0].text, std::string("A job is running: wait for it to end."));
        QVERIFY(app.Frame().close()); // once the job has ended
        QCOMPARE(sink.shown.size(), size_t(1));
    }

    void upgradeDialogTabsInReadingOrder()
    {
        UpgradeRadioDialog dialog(QStringLiteral("/tmp/firmware.0"));
        dialog.show();
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // Space starts the upgrade, as it did before the check box came.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dialog.StartButton()));
        QCOMPARE(TabChain(dialog, FirstTabStop(dialog)), (QStringList{"skipBootcode", "startUpgrade", "Cancel"}));
        QCOMPARE(MnemonicFaults(dialog), QStringList());
    }

    void aboutBoxShowsTheProgramAndItsVersion()
    {
        FakePlatform platform;
        DesktopPorts ports(platform);
        KindlemarkApp app(ports, nullptr);
        app.Start(false);
        QString caption;
        QStringList lines;
        WhenModal<AboutBox>([&](AboutBox& box) {
            caption = box.windowTitle();
            for (const QLabel* label : box.findChildren<QLabel*>())
                if (!label->text().isEmpty())
                    lines << label->text();
            box.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        app.aboutAction->trigger();
        QCOMPARE(caption, QStringLiteral("About US Tarvo Firmware Flashtool"));
        QCOMPARE(lines, (QStringList{"US Tarvo Firmware Flashtool", "Version:  R02.08.00 , 09-Sep-2011",
                                     "Special Homemade Labtool Version", QStringLiteral("Build: ") + RadioVersion()}));
    }

    void cancelledUpgradeLeavesTheRadioAlone()
    {
        FakePlatform platform;
        DesktopPorts ports(platform);
        RecordingSink sink;
        KindlemarkApp app(ports, &sink);
        app.Start(true);
        app.chooseFile = [] { return QStringLiteral(RADIO_SAMPLES_DIR "/firmware.0"); };
        app.selectFileAction->trigger();
        WhenModal<UpgradeRadioDialog>([](UpgradeRadioDialog& dialog) {
            dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
        });
        app.flashAction->trigger();
        QVERIFY(sink.shown.empty());
        QCOMPARE(ports.SimulatedRadio().Exchanges(), size_t(0));
        QVERIFY(ports.SimulatedRadio().Bootcode().empty());
    }
};

QTEST_MAIN(KindlemarkTests)
#include "KindlemarkTests.moc"
