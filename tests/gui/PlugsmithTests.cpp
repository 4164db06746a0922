// Plugsmith on the desktop: the enabling of "Program Codeplug", the title,
// Configuration leaving the flash rate alone, and each radio command driven
// through its dialog against the simulated radio.
#include "GuiTestSupport.h"
#include "RadioVersion.h"

#include "AboutBox.h"
#include "BenchView.h"
#include "CodeplugUpdateDialog.h"
#include "PlugsmithApp.h"
#include "ProgressDialog.h"
#include "RadioConfig.h"
#include "RadioInfoDialog.h"
#include "RegionalIdDialog.h"
#include "SRecordWriter.h"
#include "ServiceHistoryWindow.h"
#include "Sha256.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSet>
#include <QSignalSpy>
#include <QStatusBar>
#include <QProgressBar>
#include <QTableWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QDate>
#include <QFile>
#include <QUrl>
#include <QDropEvent>
#include <QMimeData>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// Qt Test case for the Plugsmith desktop program: QTest runs each private slot as one test, and
// calls init before and cleanup after every one of them, the data-driven ones once per row.
class PlugsmithTests : public QObject {
    Q_OBJECT

    std::unique_ptr<PrivateSettings> settingsFolder;

private slots:
    // Every test starts with a new PrivateSettings whose Path() folder takes the files the tests
    // write (backups, reads, traces, logs), so nothing one test leaves there is seen by the next.
    void init() { settingsFolder = std::make_unique<PrivateSettings>(); }
    // Destroys the test's PrivateSettings before the next init makes another, so two never exist
    // at once.
    void cleanup() { settingsFolder.reset(); }

    void titleKeepsItsTrailingBlanks()
    {
        DesktopProgram<PlugsmithApp> program(false, {}, Boxes::Shown);
        // The structured binding names the program's four parts; tests that need only the app
        // still bind all four.
        auto& [platform, ports, sink, app] = program;
        QCOMPARE(app.Frame().windowTitle(), QStringLiteral("US Tarvo Plugsmith              "));
        // "US Tarvo Plugsmith" is 18 characters, so a length of 32 means all 14 trailing blanks
        // survived: 18 + 14 = 32.
        QCOMPARE(app.Frame().windowTitle().size(), 32);
    }

    void programCodeplugIsEnabledOnceAFileWasChosen()
    {
        DesktopProgram<PlugsmithApp> program(false, {}, Boxes::Shown);
        auto& [platform, ports, sink, app] = program;
        // The command must sit under the Program menu, where the mnemonic test later looks for it.
        QCOMPARE(app.programCodeplugAction->parent(), app.programMenu);
        // With no codeplug file yet, Program Codeplug is off, while Change Regional ID needs no
        // file and is on from the start.
        QVERIFY(!app.programCodeplugAction->isEnabled());
        QVERIFY(app.regionalIdAction->isEnabled());

        QString answer = QStringLiteral(RADIO_SAMPLES_DIR "/codeplug.0");
        // chooseFile stands in for the file dialog; the lambda captures answer by reference, so
        // clearing it below makes the next Select File return an empty string, as a cancelled
        // dialog does.
        app.chooseFile = [&] { return answer; };
        app.selectFileAction->trigger();
        QVERIFY(app.programCodeplugAction->isEnabled());
        answer.clear(); // cancelled later: the earlier file stays
        app.selectFileAction->trigger();
        QVERIFY(app.programCodeplugAction->isEnabled());
        // The path kept is the first answer in native separators, so an empty answer neither
        // clears nor replaces it.
        QCOMPARE(app.CodeplugPath(), QDir::toNativeSeparators(QStringLiteral(RADIO_SAMPLES_DIR "/codeplug.0")));
    }

    void configurationLeavesTheFlashRateAlone()
    {
        // Plugsmith's rate and the other program's rate differ (38400 against 115200), so a rate
        // copied across, or one written back from a default, would show in the checks at the end.
        OpenUserSettings("Plugsmith")->WriteInt("Options", "FlashRate", 38400);
        OpenUserSettings("Plugsmith")->WriteInt("Options", "SerialPort", 0);
        OpenUserSettings("Kindlemark")->WriteInt("Options", "FlashRate", 115200);
        {
            // The braces end the program before the stored values are read back; only port 0 is
            // offered, and it opens.
            DesktopProgram<PlugsmithApp> program(false, {{PortNameForIndex(0), OpenResult::Ok}}, Boxes::Shown);
            auto& [platform, ports, sink, app] = program;
            bool seen = false;
            // WhenModal's handler runs while the ConfigurationDialog is open, inside the trigger
            // call below; seen proves the dialog was reached at all.
            WhenModal<ConfigurationDialog>([&](ConfigurationDialog& dialog) {
                seen = true;
                // The dialog must carry no radio buttons and no label named cautionText.
                QVERIFY(dialog.findChild<QRadioButton*>() == nullptr);
                QVERIFY(dialog.findChild<QLabel*>("cautionText") == nullptr);
                // Picking the simulated radio by its listed text, then OK, is what makes the app
                // simulated below.
                dialog.PortList()->setCurrentIndex(dialog.PortList()->findText("Simulated radio (sim)"));
                dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            });
            app.configurationAction->trigger();
            QVERIFY(seen);
            QVERIFY(app.Simulated());
            // Leaving Configuration with OK keeps the flash rate read from the settings, 38400,
            // untouched.
            QCOMPARE(app.Settings().flashRate, 38400);
            // The program leaves through its own Exit command, before the scope ends and the
            // settings are read again.
            app.exitAction->trigger();
        }
        // Both stored rates are as written at the start: Plugsmith's 38400, the other program's
        // 115200.
        QCOMPARE(OpenUserSettings("Plugsmith")->ReadInt("Options", "FlashRate"), std::optional<int>(38400));
        QCOMPARE(OpenUserSettings("Kindlemark")->ReadInt("Options", "FlashRate"), std::optional<int>(115200));
    }

    // With the simulated radio chosen, Find radio looks at it (on its own)
    // and finds it in normal mode, the mode the codeplug jobs take.
    void findRadioFindsTheSimulatedRadio()
    {
        DesktopProgram<PlugsmithApp> program(true, {}, Boxes::Shown); // no serial port at all
        auto& [platform, ports, sink, app] = program;
        QString looking, result;
        WhenModal<ConfigurationDialog>([&](ConfigurationDialog& dialog) {
            // The spy exists before the click, so a SearchFinished sent at once is still counted
            // by wait().
            QSignalSpy finished(&dialog, &ConfigurationDialog::SearchFinished);
            QTest::mouseClick(dialog.FindButton(), Qt::LeftButton);
            // Read right after the click, before the search can finish, so it holds the "Looking
            // for" text and not the result.
            looking = dialog.FindResult()->text();
            // Waits up to 20000 ms for the search to end; a timeout fails the test rather than
            // hanging it.
            QVERIFY(finished.wait(20000));
            result = dialog.FindResult()->text();
        });
        app.configurationAction->trigger();
        // With no serial port, the simulated radio is the only place looked at, hence "1 port".
        QCOMPARE(looking, QStringLiteral("Looking for a radio on 1 port..."));
        QVERIFY2(result.startsWith(QStringLiteral("A radio answers on sim (normal mode at 9600 Bd, serial number ")),
                 qPrintable(result));
        // One reset means the search's Radio Info ended the way a normal Radio Info command ends.
        QCOMPARE(ports.SimulatedRadio().Resets(), size_t(1)); // the look's Radio Info ends as Radio Info does
    }

    void menuCommandsHaveMnemonicsAndShortcuts()
    {
        DesktopProgram<PlugsmithApp> program(true);
        auto& [platform, ports, sink, app] = program;
        int filesChosen = 0;
        // Counts how often Select File asks; each call answers with the sample codeplug.
        app.chooseFile = [&] {
            ++filesChosen;
            return QStringLiteral(RADIO_SAMPLES_DIR "/codeplug.0");
        };
        int readFilesAsked = 0;
        // Returning an empty name makes Read Codeplug stop after asking for a file, so no read job
        // runs.
        app.chooseReadFile = [&](const QString&) {
            ++readFilesAsked;
            return QString();
        };
        // Choosing a file first turns Program Codeplug on, so its mnemonic opens a dialog instead
        // of doing nothing.
        app.selectFileAction->trigger(); // "Program Codeplug" takes commands from now on
        // Key presses only reach the frame once it is the active window.
        QVERIFY(QTest::qWaitForWindowActive(&app.Frame()));

        // Closes each dialog the commands open and counts them in closed.
        ModalCloser closer; // the dialogs the commands open
        // Alt+F opens "File" and Alt+P "Program"; a letter there picks the command.
        QCOMPARE(app.fileMenu->title(), QStringLiteral("&File"));
        QCOMPARE(app.programMenu->title(), QStringLiteral("&Program"));
        // Each entry gives the action, its menu text with the mnemonic marked by &, its shortcut
        // (empty for none) and, for some, the menu it lives in.
        PressMenuCommands(app.Frame(), {{app.selectFileAction, "&Select Codeplug File",
                                         QKeySequence(Qt::CTRL | Qt::Key_O), app.fileMenu},
                                        {app.radioInfoAction, "&Radio Info", {}},
                                        {app.saveTraceAction, "Save line &trace…", QKeySequence(Qt::CTRL | Qt::Key_S)},
                                        {app.configurationAction, "&Configuration", {}},
                                        {app.aboutAction, "&About", QKeySequence(Qt::Key_F1)},
                                        {app.programCodeplugAction, "Program &Codeplug", {}, app.programMenu},
                                        {app.readCodeplugAction, "&Read Codeplug", {}, app.programMenu},
                                        {app.regionalIdAction, "Change Regional &ID", {}, app.programMenu},
                                        {app.historyAction, "Service &history...", {}, app.programMenu}});
        // A failed check inside PressMenuCommands returns only from that helper, so the test stops
        // here before its counts give misleading failures.
        if (QTest::currentTestFailed())
            return;
        // Three file choices: one at the start, then Select File through its mnemonic and through
        // Ctrl+O; Read Codeplug asked once, through its mnemonic.
        QCOMPARE(filesChosen, 3);
        QCOMPARE(readFilesAsked, 1);
        // Radio Info, the trace's save dialog twice, Configuration, About twice, Codeplug Update,
        // Program Regional ID, Service history
        QCOMPARE(closer.closed, 9);

        // No two commands in the menu bar share a mnemonic letter.
        QVERIFY(MnemonicsAreDistinct(*app.Frame().menuBar()));

        // Exit is not in the list above: it is checked here for its text and then driven by
        // Ctrl+Q.
        QCOMPARE(app.exitAction->text(), QStringLiteral("E&xit"));
        // The dialogs opened above may have taken activation, so the frame is activated again
        // before Ctrl+Q is sent.
        app.Frame().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&app.Frame()));
        QTest::keySequence(&app.Frame(), QKeySequence(Qt::CTRL | Qt::Key_Q));
        // Ctrl+Q closes the main window.
        QVERIFY(!app.Frame().isVisible());
    }

    void codeplugFileDialogsListEveryFileAndAddTheExtension()
    {
        DialogFolder folder;
        DesktopProgram<PlugsmithApp> program(true);
        auto& [platform, ports, sink, app] = program;
        // Read Codeplug takes 64 bytes without asking for a size.
        app.chooseReadSize = [](int) -> std::optional<int> { return 64; };
        // Each UseNextFileDialog triggers the action and answers the real file dialog with a base
        // name given without extension.
        const FileDialogView open = UseNextFileDialog(*app.selectFileAction, QStringLiteral("radio"));
        const FileDialogView save = UseNextFileDialog(*app.readCodeplugAction, QStringLiteral("read"));

        // Both dialogs are expected to offer the same type list, built from the codeplug filter.
        const QStringList types = DialogFolder::Types(QStringLiteral("Codeplug files (*.0)"));
        QCOMPARE(open.title, QStringLiteral("Select Codeplug File"));
        QCOMPARE(open.types, types);
        QCOMPARE(open.listed, DialogFolder::Listed());
        // The answer "radio" came back as radio.0: the dialog added the codeplug extension.
        QCOMPARE(app.CodeplugPath(), QDir::toNativeSeparators(folder.FilePath(QStringLiteral("radio.0"))));
        QCOMPARE(save.title, QStringLiteral("Read Codeplug"));
        QCOMPARE(save.types, types);
        QCOMPARE(save.listed, DialogFolder::Listed());
        // The read with the "read" answer ran and saved, and its file also got the extension.
        QCOMPARE(sink.Ids(), std::vector<unsigned>{MessageId::CodeplugReadSaved});
        QVERIFY(QFile::exists(folder.FilePath(QStringLiteral("read.0"))));
    }

    void dialogsTabInReadingOrder()
    {
        RadioInfo info;
        struct Case {
            const char* name;
            std::function<std::unique_ptr<QDialog>()> make;
            QStringList chain;
        };
        QStringList infoChain;
        // The Radio Info chain holds every row's field except the region row's, which the dialog
        // hides, then OK last.
        for (size_t row = 0; row < kInfoRows; ++row)
            if (row != kRegionRow)
                infoChain << QStringLiteral("field%1").arg(kRadioInfoRows[row].field);
        infoChain << QStringLiteral("OK");
        const Case cases[] = {
            {"Codeplug Update",
             [] { return std::make_unique<CodeplugUpdateDialog>(QStringLiteral("/tmp/c.0")); },
             {"writeHardware", "writeApplication", "backupFirst", "verifyAfterWrite", "writeAll", "OK", "Cancel"}},
            {"Program Regional ID",
             [] { return std::make_unique<RegionalIdDialog>(1, [](std::optional<int>) { return false; }); },
             {"regionList", "program", "abort"}},
            {"Radio Info", [&] { return std::make_unique<RadioInfoDialog>(info); }, infoChain},
        };
        for (const Case& c : cases) {
            std::unique_ptr<QDialog> dialog = c.make();
            // Follows the focus chain from the dialog's first tab stop and collects the names of
            // the widgets it passes.
            const QStringList chain = TabChain(*dialog, FirstTabStop(*dialog));
            // On a mismatch the message names the dialog and the order actually found.
            QVERIFY2(chain == c.chain, qPrintable(QString::fromLatin1(c.name) + ": " + chain.join(", ")));
            // Each dialog's mnemonic faults must be empty; the dialog is named in the failure
            // message.
            const QStringList faults = MnemonicFaults(*dialog);
            QVERIFY2(faults.isEmpty(), qPrintable(QString::fromLatin1(c.name) + ": " + faults.join(", ")));
        }
    }

    void aboutBoxShowsTheProgramAndItsVersion()
    {
        DesktopProgram<PlugsmithApp> program(false, {}, Boxes::Shown);
        auto& [platform, ports, sink, app] = program;
        QString caption;
        QStringList lines;
        QFont font;
        WhenModal<AboutBox>([&](AboutBox& box) {
            caption = box.windowTitle();
            font = box.font();
            // Only labels with text count, so empty spacer labels do not shift the expected order.
            for (const QLabel* label : box.findChildren<QLabel*>())
                if (!label->text().isEmpty())
                    lines << label->text();
            // OK closes the box so the trigger call returns.
            box.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        app.aboutAction->trigger();
        // "About " and the title, its 14 blanks included.
        QCOMPARE(caption, QStringLiteral("About US Tarvo Plugsmith              "));
        // Four non-empty labels in this order: name, version and date, the build kind, and the
        // build from RadioVersion().
        QCOMPARE(lines, (QStringList{"US Tarvo Plugsmith", "Version:  R02.08.00,  09-Sep-2011",
                                     "Special Homemade Labtool Version", QStringLiteral("Build: ") + RadioVersion()}));
        // The box is checked for Arial at 9 points.
        QCOMPARE(font.family(), QStringLiteral("Arial"));
        QCOMPARE(font.pointSize(), 9);
    }

    void codeplugUpdateThroughTheDialog()
    {
        DesktopProgram<PlugsmithApp> program(true); // virtual clock: the 100 ms pauses between pieces cost nothing
        auto& [platform, ports, sink, app] = program;
        const QString file = QStringLiteral(RADIO_SAMPLES_DIR "/codeplug.0");
        app.chooseFile = [&] { return file; };
        app.selectFileAction->trigger();

        QString statusAtTheEnd;
        // onShow runs when a box is shown, so it catches the status bar text the job set before
        // the app returns it to "Ready".
        sink.onShow = [&](const BoxContent&) { statusAtTheEnd = app.Frame().statusBar()->currentMessage(); };
        bool seen = false;
        WhenModal<CodeplugUpdateDialog>([&](CodeplugUpdateDialog& dialog) {
            seen = true;
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Codeplug Update"));
            QCOMPARE(dialog.FileText()->text(), QDir::toNativeSeparators(file));
            QVERIFY(dialog.WriteHardware()->isChecked());
            QVERIFY(dialog.WriteApplication()->isChecked());
            // The four keep options exist but stay unchecked, hidden and 0 by 0 in size, so they
            // neither show nor take space.
            for (int i = 0; i < 4; ++i) {
                QCheckBox* keep = dialog.KeepOption(i);
                QVERIFY(!keep->isChecked());
                QVERIFY(!keep->isVisible());
                QCOMPARE(keep->size(), QSize(0, 0));
            }
            // Back up first and Verify after write both start checked and visible.
            for (QCheckBox* safety : {dialog.BackupFirst(), dialog.VerifyAfterWrite()}) {
                QVERIFY(safety->isChecked());
                QVERIFY(safety->isVisible());
            }
            QCOMPARE(dialog.VerifyAfterWrite()->text(), QStringLiteral("&Verify after write"));
            // Every piece is sent only when asked, and only a backup's read can spare one.
            QVERIFY(!dialog.WriteAll()->isChecked());
            QVERIFY(dialog.WriteAll()->isEnabled());
            // Write all depends on Back up first; after the check, the backup is switched on again
            // so the job below still makes one.
            dialog.BackupFirst()->setChecked(false);
            QVERIFY(!dialog.WriteAll()->isEnabled());
            dialog.BackupFirst()->setChecked(true);
            // OK is offered only while something is chosen to write.
            QPushButton* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
            // Tries all four combinations, OK being on when either part is chosen; the last pair,
            // both true, is what the click below writes.
            for (const auto& [hardware, application] :
                 {std::pair{false, true}, {false, false}, {true, false}, {true, true}}) {
                dialog.WriteHardware()->setChecked(hardware);
                dialog.WriteApplication()->setChecked(application);
                QCOMPARE(ok->isEnabled(), hardware || application);
            }
            QCOMPARE(dialog.findChild<QLabel*>("warning")->text(),
                     QStringLiteral("By writing the codeplug some data can be lost.Saving of data will only work "
                                    "if radio is not in Hardware Codeplug error mode.When the codeplug has a "
                                    "checksum error,enable the Hardware Codeplug only!"));
            // OK starts the write with both parts, backup and verify on.
            dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        app.programCodeplugAction->trigger();
        QVERIFY(seen);

        QCOMPARE(sink.Ids(), std::vector<unsigned>{MessageId::ReadyBackupSaved});
        QCOMPARE(sink.boxes[0].caption, std::string("Plugsmith"));
        // Only the text up to the serial number in the backup name is compared; the name goes on
        // past it.
        const std::string saved =
            "Ready!\nThe EEPROM as it was before the write is saved in " +
            QDir::toNativeSeparators(DataPath("Plugsmith", "backups/backup-SN00012345-")).toStdString();
        QCOMPARE(sink.boxes[0].text.substr(0, saved.size()), saved);
        const std::vector<uint8_t>& eeprom = ports.SimulatedRadio().Eeprom();
        // The first 15 EEPROM bytes are the sample's text, "SAMPLE CODEPLUG" being 15 characters,
        // so the codeplug reached the radio.
        QCOMPARE(std::string(eeprom.begin(), eeprom.begin() + 15), std::string("SAMPLE CODEPLUG"));
        // One reset at the end of the whole job, backup and write included.
        QCOMPARE(ports.SimulatedRadio().Resets(), size_t(1));
        QCOMPARE(statusAtTheEnd, QStringLiteral("Writing codeplug: port sim, file codeplug.0"));
        QCOMPARE(app.Frame().statusBar()->currentMessage(), QStringLiteral("Ready"));
    }

    // A backup of another radio: the job asks before anything is written, on
    // the interface thread, and writes only after a Yes.
    void backupOfAnotherRadioIsWrittenOnlyAfterAYes_data()
    {
        // No gives the declined box and leaves the radio as it was; Yes writes and gives the usual
        // backup-saved box.
        QTest::addColumn<bool>("yes");
        QTest::addColumn<std::vector<unsigned>>("boxes");
        QTest::newRow("No") << false << std::vector<unsigned>{MessageId::OtherRadioDeclined};
        QTest::newRow("Yes") << true << std::vector<unsigned>{MessageId::ReadyBackupSaved};
    }

    void backupOfAnotherRadioIsWrittenOnlyAfterAYes()
    {
        QFETCH(bool, yes);
        QFETCH(std::vector<unsigned>, boxes);
        DesktopProgram<PlugsmithApp> program(true);
        auto& [platform, ports, sink, app] = program;
        // The sink answers the question the job asks with Yes or No, as the row says.
        sink.answer = yes ? Answer::Yes : Answer::No;
        // Records, for each box and question, on which thread and under which modal dialog it
        // came.
        const BoxMoments moments(sink);
        // The name carries serial number SN00000001, which is not the simulated radio's
        // SN00012345.
        const QString file = settingsFolder->Path() + "/backup-SN00000001-20240501-123456.0";
        // Sixty bytes of 0x5A, written from address 0, so after a Yes the radio's first 60 bytes
        // must match them exactly.
        const std::vector<uint8_t> image(60, 0x5A);
        QVERIFY(
            WriteSRecordFile(file.toStdString(), image.data(), image.size(), 0, "backup SN00000001 20240501-123456"));
        app.chooseFile = [&] { return file; };
        app.selectFileAction->trigger();
        WhenModal<CodeplugUpdateDialog>([&](CodeplugUpdateDialog& dialog) {
            // The dialog is accepted with its defaults; the question comes after that.
            dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        app.programCodeplugAction->trigger();

        // Exactly one question, asked on the interface thread, naming both serial numbers.
        QCOMPARE(sink.questions.size(), size_t(1));
        QVERIFY(moments.asked[0].onInterfaceThread);
        QCOMPARE(sink.questions[0].id, MessageId::OtherRadioQuestion);
        QVERIFY(sink.questions[0].text.find("serial number SN00000001, but the connected radio has serial number "
                                            "SN00012345.") != std::string::npos);
        QCOMPARE(sink.Ids(), boxes);
        const std::vector<uint8_t>& eeprom = ports.SimulatedRadio().Eeprom();
        // The first 60 EEPROM bytes equal the image only when the answer was Yes.
        QCOMPARE(std::vector<uint8_t>(eeprom.begin(), eeprom.begin() + 60) == image, yes);
        // The radio is reset once on either answer.
        QCOMPARE(ports.SimulatedRadio().Resets(), size_t(1));
    }

    void verifyOptionDecidesWhetherACorruptedWriteIsCaught_data()
    {
        QTest::addColumn<bool>("verify");
        QTest::addColumn<std::vector<unsigned>>("boxes");
        QTest::newRow("verify") << true
                                << std::vector<unsigned>{MessageId::VerifyFailedAt, MessageId::CodeplugIncomplete};
        // Without verify, the corrupted piece goes unnoticed and the job ends with a plain Ready
        // box.
        QTest::newRow("no verify") << false << std::vector<unsigned>{MessageId::Ready};
    }

    void verifyOptionDecidesWhetherACorruptedWriteIsCaught()
    {
        QFETCH(bool, verify);
        QFETCH(std::vector<unsigned>, boxes);
        DesktopProgram<PlugsmithApp> program(true);
        auto& [platform, ports, sink, app] = program;
        app.chooseFile = [] { return QStringLiteral(RADIO_SAMPLES_DIR "/codeplug.0"); };
        app.selectFileAction->trigger();
        // The fault hits piece index 2, which begins at 60, that is 0x3C, the address the failed
        // verify names below.
        ports.SimulatedRadio().AddFault({2, FaultKind::CorruptWrite}); // the third piece, at 60
        WhenModal<CodeplugUpdateDialog>([&](CodeplugUpdateDialog& dialog) {
            // No backup, so the check at the end can expect no backups folder at all.
            dialog.BackupFirst()->setChecked(false);
            dialog.VerifyAfterWrite()->setChecked(verify);
            dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        app.programCodeplugAction->trigger();
        QCOMPARE(sink.Ids(), boxes);
        if (verify)
            QCOMPARE(sink.boxes[0].text, std::string("Verify failed at EEPROM address 0x003C."));
        // With backups off, the job never created the backups folder.
        QVERIFY(!QDir(DataPath("Plugsmith", "backups")).exists());
    }

    void readCodeplugSavesTheRadiosEeprom()
    {
        DesktopProgram<PlugsmithApp> program(true);
        auto& [platform, ports, sink, app] = program;
        app.chooseFile = [] { return QStringLiteral(RADIO_SAMPLES_DIR "/codeplug.0"); };
        app.selectFileAction->trigger();
        const QString file = settingsFolder->Path() + "/read.0";
        // The name offered is never the codeplug's about to be written: it
        // says what it is, the radio's serial number once one was seen, and the day.
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        QString proposed;
        // Notes the offered name and cancels, so this first Read Codeplug only shows the name.
        app.chooseReadFile = [&](const QString& name) {
            proposed = name;
            return QString();
        };
        app.readCodeplugAction->trigger();
        // No radio has been seen yet, so the name has no serial number: read-<date>.0.
        QCOMPARE(proposed, QStringLiteral("read-") + today + QStringLiteral(".0"));
        WhenModal<RadioInfoDialog>([](RadioInfoDialog& dialog) { dialog.accept(); });
        // Radio Info lets the app see serial number SN00012345, which the next offered name
        // carries.
        app.radioInfoAction->trigger();
        // Cleared so that only the read's own box is counted below.
        sink.boxes.clear();
        app.chooseReadFile = [&](const QString& name) {
            proposed = name;
            return file;
        };
        int offered = 0;
        // The size dialog gets the default size, here the chosen codeplug's; answering 90 reads
        // just 90 bytes.
        app.chooseReadSize = [&](int defaultSize) -> std::optional<int> {
            offered = defaultSize;
            return 90;
        };
        app.readCodeplugAction->trigger();
        QCOMPARE(offered, 1536); // the size of the chosen codeplug
        QCOMPARE(sink.Ids(), std::vector<unsigned>{MessageId::CodeplugReadSaved});
        QFile read(file);
        QVERIFY(read.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = read.readAll().trimmed().split('\n');
        // 90 bytes in 32-byte records take 3 records (32 + 32 + 26), between a header line and the
        // count and end lines: 6 lines.
        QCOMPARE(lines.size(), qsizetype(1 + 3 + 2)); // header, 90 bytes in 32-byte records, count, end
        // The first data record is S1 with byte count 0x23 = 35 (two address bytes, 32 data bytes,
        // one checksum) at address 0000.
        QVERIFY(lines[1].startsWith("S1230000FFFFFFFF"));
        QCOMPARE(proposed, QStringLiteral("read-SN00012345-") + today + QStringLiteral(".0"));

        sink.boxes.clear();
        // An empty answer cancels at the file step: no job, no box, no reset.
        app.chooseReadFile = [](const QString&) { return QString(); }; // cancelled: nothing runs
        app.readCodeplugAction->trigger();
        QVERIFY(sink.boxes.empty());
        // Two resets: Radio Info's and the saving read's, none from either cancelled read.
        QCOMPARE(ports.SimulatedRadio().Resets(), size_t(2)); // Radio Info's and the read's
    }

    // Stop in the progress window stops the job after the request on the
    // line: the radio is reset, the closing box says how far it got (and
    // names the backup), and the service log says "interrupted".
    void stopEndsTheJobAfterTheRequestOnTheLine_data()
    {
        QTest::addColumn<bool>("writing");
        QTest::addColumn<std::vector<unsigned>>("boxes");
        // Writing stops with the backup named in the closing box; reading stops with nothing
        // saved.
        QTest::newRow("Program Codeplug, while the EEPROM is written")
            << true << std::vector<unsigned>{MessageId::Interrupted, MessageId::CodeplugIncompleteWithBackup};
        QTest::newRow("Read Codeplug, while the EEPROM is read")
            << false << std::vector<unsigned>{MessageId::Interrupted, MessageId::CodeplugNotRead};
    }
    void stopEndsTheJobAfterTheRequestOnTheLine()
    {
        QFETCH(bool, writing);
        QFETCH(std::vector<unsigned>, boxes);
        DesktopProgram<PlugsmithApp> program(true);
        auto& [platform, ports, sink, app] = program;
        app.chooseFile = [] { return QStringLiteral(RADIO_SAMPLES_DIR "/codeplug.0"); };
        app.selectFileAction->trigger();
        const QString readFile = settingsFolder->Path() + "/read.0";
        app.chooseReadFile = [&](const QString&) { return readFile; };
        // 300 bytes, so the read passes progress value 3 before it ends.
        app.chooseReadSize = [](int) -> std::optional<int> { return 300; };

        ProgressDialog& window = app.Frame().ProgressWindow();
        const ProgressModel& progress = app.Frame().Progress();
        // Stop is only pressed in the EEPROM stage of the job under test, not in a stage that
        // comes before it.
        const unsigned stage = writing ? MessageId::WritingEeprom : MessageId::ReadingEeprom;
        QString buttonThen;
        // Each progress step is checked; at value 3 in that stage Stop is clicked, and the
        // button's text is read at once, before the job has stopped.
        connect(window.Bar(), &QProgressBar::valueChanged, this, [&](int value) {
            if (progress.StatusId() == stage && value == 3) {
                QTest::mouseClick(window.StopButton(), Qt::LeftButton);
                buttonThen = window.StopButton()->text();
            }
        });
        if (writing) {
            WhenModal<CodeplugUpdateDialog>([](CodeplugUpdateDialog& dialog) {
                dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            });
            app.programCodeplugAction->trigger();
        } else {
            app.readCodeplugAction->trigger();
        }

        // Right after the click, the button reads "Stopping...", while the job is still finishing
        // its request.
        QCOMPARE(buttonThen, QStringLiteral("Stopping..."));
        QCOMPARE(sink.Ids(), boxes);
        QCOMPARE(ports.SimulatedRadio().Resets(), size_t(1));
        // An interrupted read leaves no file behind.
        if (!writing)
            QVERIFY(!QFile::exists(readFile));
        const QString eeprom(QByteArray(reinterpret_cast<const char*>(ports.SimulatedRadio().Eeprom().data()), 15));
        // Pieces written before Stop stay in the EEPROM; a stopped read changes nothing there.
        QCOMPARE(eeprom == QStringLiteral("SAMPLE CODEPLUG"), writing); // the first pieces went in
        QFile log(DataPath("Plugsmith", OwnServiceLog()));
        QVERIFY(log.open(QIODevice::ReadOnly));
        // The whole log is parsed as one JSON document, so it must hold exactly one entry, the
        // stopped job's.
        const QJsonObject entry = QJsonDocument::fromJson(log.readAll().trimmed()).object();
        QCOMPARE(entry["outcome"].toString(), QStringLiteral("interrupted"));
    }

    void saveLineTraceSavesTheLastJob()
    {
        DesktopProgram<PlugsmithApp> program(true);
        auto& [platform, ports, sink, app] = program;
        const QString file = settingsFolder->Path() + "/trace.txt";
        app.chooseTraceFile = [&] { return file; };
        // Before any job has run there is no trace: a NoLineTrace box and no file.
        app.saveTraceAction->trigger();
        QCOMPARE(sink.Ids(), std::vector<unsigned>{MessageId::NoLineTrace}); // no job yet
        QVERIFY(!QFile::exists(file));

        // Makes the first exchange of the next job fail its checksum, so Radio Info fails and its
        // trace says so.
        ports.SimulatedRadio().AddFault({0, FaultKind::BadChecksum, 2});
        app.radioInfoAction->trigger();
        app.saveTraceAction->trigger();
        QFile trace(file);
        QVERIFY(trace.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(trace.readAll());
        // The trace opens with a header naming the job and port, records each transmitted frame
        // with a time offset, marks the bad checksum, and ends with the outcome.
        QVERIFY(text.startsWith("# Plugsmith line trace: job info, port sim"));
        QVERIFY(text.contains("+000000.000 TX F2 23 00 EA\n"));
        QVERIFY(text.contains("checksum BAD"));
        QVERIFY(text.endsWith("# outcome: failed\n"));

        sink.boxes.clear();
        // The folder does not exist, so saving the trace fails.
        app.chooseTraceFile = [&] { return settingsFolder->Path() + "/no/such/folder/trace.txt"; };
        app.saveTraceAction->trigger();
        QCOMPARE(sink.Ids(), std::vector<unsigned>{MessageId::LineTraceNotSaved});
        // The box text stays on one line; the reason goes in the detail, starting with "Reason: ".
        QVERIFY(sink.boxes[0].text.find('\n') == std::string::npos);
        QVERIFY(sink.boxes[0].detail.starts_with("Reason: ")); // why, below the text

        QFile log(DataPath("Plugsmith", OwnServiceLog()));
        QVERIFY(log.open(QIODevice::ReadOnly));
        // A single JSON object means the failed trace save added no log entry; the one entry is
        // Radio Info's failure, with one message.
        const QJsonObject entry = QJsonDocument::fromJson(log.readAll().trimmed()).object();
        QCOMPARE(entry["job"].toString(), QStringLiteral("info"));
        QCOMPARE(entry["outcome"].toString(), QStringLiteral("failed"));
        QCOMPARE(entry["messages"].toArray().size(), qsizetype(1));
    }

    // A service-log folder chosen in Configuration takes the next job's line
    // at once, and "Service history" reads it from there.
    void configurationNamesTheServiceLogFolder()
    {
        DesktopProgram<PlugsmithApp> program(true);
        auto& [platform, ports, sink, app] = program;
        const QString shared = settingsFolder->Path() + "/shared logs";
        QVERIFY(QDir().mkpath(shared));
        WhenModal<ConfigurationDialog>([&](ConfigurationDialog& dialog) {
            // Sets the log folder field and accepts, as OK would, so the app takes the folder from
            // the dialog.
            dialog.LogFolderField()->setText(shared);
            dialog.accept();
        });
        app.configurationAction->trigger();
        QCOMPARE(app.Settings().serviceLogFolder, shared.toStdString());

        ports.SimulatedRadio().AddFault({0, FaultKind::BadChecksum, 2}); // fails: an error box, no dialog
        app.radioInfoAction->trigger();
        // The job's line goes to the chosen folder, and none goes to the default data path.
        QVERIFY(QFile::exists(shared + "/" + OwnServiceLog()));
        QVERIFY(!QFile::exists(DataPath("Plugsmith", OwnServiceLog())));

        std::vector<std::string> jobs;
        WhenModal<ServiceHistoryWindow>([&](ServiceHistoryWindow& window) {
            // Each entry shown is reduced to "job outcome" for the check below.
            for (const HistoryEntry& entry : window.Shown())
                jobs.push_back(entry.job + " " + entry.outcome);
            // reject closes the window so the trigger call returns.
            window.reject();
        });
        app.historyAction->trigger();
        // History shows the one job written to the shared folder: the failed info job.
        QCOMPARE(jobs, std::vector<std::string>{"info failed"});
    }

    void radioInfoShowsWhatWasRead()
    {
        DesktopProgram<PlugsmithApp> program(true);
        auto& [platform, ports, sink, app] = program;

        QStringList values;
        bool regionHidden = false;
        WhenModal<RadioInfoDialog>([&](RadioInfoDialog& dialog) {
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Radio Info"));
            // Every row's field is read-only and its label is the one listed in kRadioInfoRows.
            for (size_t row = 0; row < kInfoRows; ++row) {
                QVERIFY(dialog.Field(row)->isReadOnly());
                QCOMPARE(dialog.Label(row)->text(), QString::fromLatin1(kRadioInfoRows[row].label));
                values << dialog.Field(row)->text();
            }
            // The region row is filled but hidden, label and field both.
            regionHidden = dialog.Field(kRegionRow)->isHidden() && dialog.Label(kRegionRow)->isHidden();
            dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        app.radioInfoAction->trigger();

        // The values follow the row order of kRadioInfoRows, region included, though that row is
        // not shown.
        QCOMPARE(values, (QStringList{"SIM-R4", "SN00012345", "R02.10.04", "CP-01.07", "2024-03-18", "CPN-4410-A",
                                      "FWP-8820-C", "138/05/074565", "North America", "$01 $A3 "}));
        QVERIFY(regionHidden);
        // A good read shows the dialog and no box.
        QVERIFY(sink.boxes.empty());
        QCOMPARE(ports.SimulatedRadio().Resets(), size_t(1));
    }

    // The main window shows the bench: the port and where it came from, the
    // chosen file with its figures, the radio last seen and the last job.
    void benchShowsThePortTheFileTheRadioAndTheLastJob()
    {
        DesktopProgram<PlugsmithApp> program(true);
        auto& [platform, ports, sink, app] = program;
        BenchView& bench = app.Frame().Bench();
        QVERIFY(bench.isVisibleTo(&app.Frame()));
        // The port text has two lines: the port's name, then where it came from.
        QCOMPARE(bench.PortText(), QStringLiteral("sim\nThe simulated radio"));
        QCOMPARE(bench.FileText(), QStringLiteral("none chosen yet"));
        QCOMPARE(bench.LastJobText(), QStringLiteral("none yet"));

        const QString file = QStringLiteral(RADIO_SAMPLES_DIR "/codeplug.0");
        app.chooseFile = [&] { return file; };
        app.selectFileAction->trigger();
        const QFileInfo info(file);
        // The expected file text is built from the same helpers the bench uses: the file's size,
        // its record and data byte counts, and its SHA-256.
        const SRecordFileFacts facts = DescribeSRecordFile(file.toStdString());
        QVERIFY(facts.ok && facts.records > 0);
        // First line is the name and its folder; second the grouped figures; third the SHA-256.
        QCOMPARE(bench.FileText(), QStringLiteral("codeplug.0 in ") + QDir::toNativeSeparators(info.absolutePath()) +
                                       QStringLiteral("\n") + Grouped(info.size()) + QStringLiteral(" bytes, ") +
                                       Grouped(facts.records) + QStringLiteral(" records, ") +
                                       Grouped(facts.dataBytes) + QStringLiteral(" data bytes\nSHA-256 ") +
                                       QString::fromStdString(*Sha256OfFile(file.toStdString())));

        // A good Radio Info fills in the radio and the last job.
        WhenModal<RadioInfoDialog>([](RadioInfoDialog& dialog) { dialog.accept(); });
        app.radioInfoAction->trigger();
        QVERIFY2(bench.RadioText().startsWith(QStringLiteral("model SIM-R4, serial number SN00012345 (")),
                 qPrintable(bench.RadioText()));
        QVERIFY2(bench.LastJobText().startsWith(QStringLiteral("info on sim at ")), qPrintable(bench.LastJobText()));
        QVERIFY2(bench.LastJobText().endsWith(QStringLiteral(": succeeded")), qPrintable(bench.LastJobText()));

        // A job that fails says so, and the radio last seen stays.
        const QString radioSeen = bench.RadioText();
        // The fault is placed at the current length of the radio's log, so it hits the next
        // exchange and not one already made.
        ports.SimulatedRadio().AddFault({ports.SimulatedRadio().Log().size(), FaultKind::Silence, 0, 100});
        app.radioInfoAction->trigger();
        QVERIFY2(bench.LastJobText().contains(QStringLiteral(": failed")), qPrintable(bench.LastJobText()));
        // A failed job leaves the radio last seen as it was.
        QCOMPARE(bench.RadioText(), radioSeen);

        // A port chosen in Configuration, which no list has and which does not exist.
        PortSettings chosen = app.Settings();
        // A port no list has, set straight through SetSettings, shows "(not present)" and "Chosen
        // in Configuration".
        chosen.SelectPort("/dev/ttyUSB57");
        app.SetSettings(chosen);
        QCOMPARE(bench.PortText(), QStringLiteral("/dev/ttyUSB57 (not present)\nChosen in Configuration"));
    }

    // A codeplug file dropped on the main window is chosen as by Select File;
    // anything else dropped is not taken.
    void aCodeplugFileDroppedOnTheWindowIsChosen()
    {
        DesktopProgram<PlugsmithApp> program(true);
        auto& [platform, ports, sink, app] = program;
        const QString file = QStringLiteral(RADIO_SAMPLES_DIR "/codeplug.0");
        // Strings starting with "http" become web URLs and the rest local-file URLs, so one case
        // can drop a URL that is not a local file.
        const auto urls = [](const QStringList& paths) {
            auto* mime = new QMimeData;
            QList<QUrl> list;
            for (const QString& path : paths)
                list << (path.startsWith(QStringLiteral("http")) ? QUrl(path) : QUrl::fromLocalFile(path));
            mime->setUrls(list);
            return std::unique_ptr<QMimeData>(mime);
        };
        struct Case {
            QStringList dropped;
            bool taken;
        };
        // The only case taken is last, so every earlier one can expect the codeplug path to be
        // still empty.
        const Case cases[] = {
            {{QStringLiteral(RADIO_SAMPLES_DIR "/firmware.txt")}, false},
            {{file, file}, false},
            {{QStringLiteral("https://example.org/codeplug.0")}, false},
            {{file}, true},
        };
        for (const Case& c : cases) {
            const std::unique_ptr<QMimeData> mime = urls(c.dropped);
            // DroppedFile gives the file to take, or an empty string for anything else: another
            // kind of file, two files, or a web URL.
            QCOMPARE(CMainFrame::DroppedFile(mime.get()).isEmpty(), !c.taken);
            // Straight to the window: without a drag under way the application passes no drop on.
            QDropEvent drop(QPointF(10, 10), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
            // QWidget::event is protected but QObject::event is public; calling through a QObject
            // reference still reaches the frame's own handler.
            static_cast<QObject&>(app.Frame()).event(&drop);
            QCOMPARE(app.CodeplugPath().isEmpty(), !c.taken);
        }
        QCOMPARE(app.CodeplugPath(), QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath()));
        QVERIFY(app.programCodeplugAction->isEnabled());
        QVERIFY(app.Frame().Bench().FileText().startsWith(QStringLiteral("codeplug.0 in ")));
        QVERIFY(sink.boxes.empty());
    }

    // The File menu offers the last five files taken, newest first, and
    // keeps them for the next start; one that is gone leaves the list.
    void recentFilesAreOfferedAgain()
    {
        // Six copies of the sample codeplug, one with an & in its name, one more than the list
        // keeps.
        QTemporaryDir folder;
        QStringList files;
        for (const char* name : {"c1.0", "c2.0", "r&d.0", "c4.0", "c5.0", "c6.0"}) {
            files << QDir::toNativeSeparators(folder.filePath(QString::fromUtf8(name)));
            QVERIFY(QFile::copy(QStringLiteral(RADIO_SAMPLES_DIR "/codeplug.0"), files.last()));
        }
        // The recent entries are the File menu's actions other than Select File and separators;
        // each one's tooltip holds its full path.
        const auto listed = [](PlugsmithApp& app) {
            QStringList shown;
            for (QAction* entry : app.fileMenu->actions())
                if (entry != app.selectFileAction && !entry->isSeparator())
                    shown << entry->toolTip();
            return shown;
        };
        // Finds the recent entry whose text starts with "&" and its number, the number being its
        // mnemonic.
        const auto entry = [](PlugsmithApp& app, int number) -> QAction* {
            for (QAction* action : app.fileMenu->actions())
                if (action->text().startsWith(QStringLiteral("&%1 ").arg(number)))
                    return action;
            return nullptr;
        };
        // The parts are made by hand so that the same ports and sink serve a second app, started
        // after the first has gone.
        FakePlatform platform;
        PortFactory ports(platform);
        RecordingSink sink{Answer::No};
        {
            PlugsmithApp app(ports, &sink);
            app.Start(true);
            // With no history, the last File entry reads "No recent files" and is off.
            QCOMPARE(app.fileMenu->actions().last()->text(), QStringLiteral("No recent files"));
            QVERIFY(!app.fileMenu->actions().last()->isEnabled());
            for (const QString& file : files) {
                app.chooseFile = [&] { return file; };
                app.selectFileAction->trigger();
            }
            // Five entries, newest first: c6.0 down to c2.0, so the first file chosen has dropped
            // off.
            QCOMPARE(listed(app), (QStringList{files[5], files[4], files[3], files[2], files[1]}));
            // In the menu text the & is doubled, so it shows as a plain & instead of marking a
            // mnemonic.
            QVERIFY(entry(app, 4) && entry(app, 4)->text().endsWith(QStringLiteral("r&&d.0")));

            // Choosing an entry takes the file again and moves it to the top.
            entry(app, 4)->trigger(); // r&d.0 again
            QCOMPARE(app.CodeplugPath(), files[2]);
            QCOMPARE(listed(app), (QStringList{files[2], files[5], files[4], files[3], files[1]}));

            // files[1] is entry 5 now; with the file gone, choosing it gives SRecordError, keeps
            // the current file and drops the entry.
            QVERIFY(QFile::remove(files[1]));
            entry(app, 5)->trigger();
            QCOMPARE(sink.Ids(), std::vector<unsigned>{MessageId::SRecordError});
            QCOMPARE(app.CodeplugPath(), files[2]);
            QCOMPARE(listed(app), (QStringList{files[2], files[5], files[4], files[3]}));
        }
        // The first app is gone; a new one on the same ports reads back the list as it was left.
        PlugsmithApp next(ports, &sink);
        next.Start(true);
        QCOMPARE(listed(next), (QStringList{files[2], files[5], files[4], files[3]}));
        QVERIFY2(next.CodeplugPath().isEmpty(), "a start chooses no file by itself");
    }

    // A file that is no good S-record file is named with its line as it is
    // chosen, and is not taken.
    void aBadFileIsNamedWhenItIsChosen()
    {
        DesktopProgram<PlugsmithApp> program(true);
        auto& [platform, ports, sink, app] = program;
        QTemporaryDir folder;
        const QString bad = folder.filePath(QStringLiteral("bad.0"));
        QFile out(bad);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("S00600004844521B\nS1130000285F245F2212226A000424290008237C2A\nS1130010XYZ\n");
        out.close();
        app.chooseFile = [&] { return bad; };
        app.selectFileAction->trigger();
        QCOMPARE(sink.Ids(), std::vector<unsigned>{MessageId::SRecordError});
        // The box detail names the line with the fault.
        QVERIFY2(QString::fromStdString(sink.boxes[0].detail).contains(QStringLiteral("line 3")),
                 sink.boxes[0].detail.c_str());
        // The bad file is not taken: Program Codeplug stays off and the bench still shows no file.
        QVERIFY(!app.programCodeplugAction->isEnabled());
        QCOMPARE(app.Frame().Bench().FileText(), QStringLiteral("none chosen yet"));
    }

    // A radio's answers may hold any bytes: a field shows control bytes
    // escaped, as the command line does, and an item the radio pads with NUL
    // bytes as its text up to the first NUL, neither the NULs nor their escapes.
    void radioInfoShowsTheRadiosText_data()
    {
        QTest::addColumn<QString>("radio");
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("shown");
        // Each row gives the radio item as hex bytes, the field's row in Radio Info, and the text
        // the field must show.
        QTest::newRow("control bytes") << QStringLiteral("serial=hex:53 4E 1B 5D 30 3B 78 07 1B 5B 32 4A") << 1
                                       << QStringLiteral("SN\\x1B]0;x\\x07\\x1B[2J");
        QTest::newRow("a line break") << QStringLiteral("software=hex:52 31 0D 0A 46") << 2
                                      << QStringLiteral("R1\\r\\nF");
        QTest::newRow("a model padded with NUL")
            << QStringLiteral("model=hex:53 49 4D 00 00") << 0 << QStringLiteral("SIM");
        QTest::newRow("a serial number padded with NUL")
            << QStringLiteral("serial=hex:53 4E 31 32 33 00 00 00 00 00") << 1 << QStringLiteral("SN123");
    }

    void radioInfoShowsTheRadiosText()
    {
        QFETCH(QString, radio);
        QFETCH(int, field);
        QFETCH(QString, shown);
        FakePlatform platform;
        // The parts are built by hand so that the PortFactory gets the radio configuration parsed
        // from the row.
        RadioConfig config;
        std::string error;
        // On a parse failure, error receives the reason.
        QVERIFY(ParseRadioConfig(config, radio.toStdString(), &error));
        PortFactory ports(platform, config);
        RecordingSink sink{Answer::No};
        PlugsmithApp app(ports, &sink);
        app.Start(true);
        QString text;
        WhenModal<RadioInfoDialog>([&](RadioInfoDialog& dialog) {
            text = dialog.Field(field)->text();
            dialog.accept();
        });
        app.radioInfoAction->trigger();
        QCOMPARE(text, shown);
    }

    void radioInfoNotShownWhenTheReadBreaksOff()
    {
        DesktopProgram<PlugsmithApp> program(true);
        auto& [platform, ports, sink, app] = program;
        const BoxMoments moments(sink);
        // Every exchange from the first falls silent, so the read never ends properly.
        ports.SimulatedRadio().AddFault({0, FaultKind::Silence, 1, 100});
        bool shown = false;
        // WhenModal gives back its timer; deleting it stops the watch, so the handler cannot run
        // after this test.
        QPointer<QTimer> watcher = WhenModal<RadioInfoDialog>([&](RadioInfoDialog& dialog) {
            shown = true;
            dialog.reject();
        });
        app.radioInfoAction->trigger();
        // Leaves 100 ms for a dialog to turn up before the check that none did.
        QTest::qWait(100); // room for a dialog that should not come
        delete watcher;
        QVERIFY(!shown);
        QCOMPARE(sink.Ids(), std::vector<unsigned>{MessageId::NoResponse});
        // The NoResponse box is shown on the interface thread.
        QVERIFY(moments.shown[0].onInterfaceThread);
    }

    // No port stored (or a number that names none) and none of the built-in
    // ports opens: the job says that no port is set and where to choose one,
    // not that "/dev/ttyS-1" or "COM0" could not be opened.
    void noPortSetSaysWhereToChooseOne_data()
    {
        QTest::addColumn<int>("stored");
        QTest::newRow("none stored") << 0;
        // A stored -1 names no port; the "none stored" row writes nothing at all.
        QTest::newRow("SerialPort=-1") << -1;
    }
    void noPortSetSaysWhereToChooseOne()
    {
        QFETCH(int, stored);
        if (stored < 0)
            OpenUserSettings("Plugsmith")->WriteInt("Options", "SerialPort", stored);
        // No simulated radio and no port list, so none of the ports opens.
        DesktopProgram<PlugsmithApp> program(false);
        auto& [platform, ports, sink, app] = program;
        bool infoShown = false;
        QPointer<QTimer> watcher = WhenModal<RadioInfoDialog>([&](RadioInfoDialog& dialog) {
            infoShown = true;
            dialog.reject();
        });
        app.radioInfoAction->trigger();
        delete watcher;
        QVERIFY(!infoShown);
        QCOMPARE(sink.Ids(), std::vector<unsigned>{MessageId::NoPortSet});
        const QString text = QString::fromStdString(sink.boxes[0].text);
        QCOMPARE(QString::fromStdString(sink.boxes[0].caption), QStringLiteral("Error"));
        // The text names the probed range, the settings file's location and the Configuration
        // dialog.
        QVERIFY2(text.contains(QString::fromStdString(ProbedPortRange())), qPrintable(text));
        QVERIFY2(text.contains(QString::fromStdString(OpenUserSettings("Plugsmith")->Location())), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Configuration dialog")), qPrintable(text));

        // Once a port is chosen, the job opens it.
        sink.boxes.clear();
        PortSettings chosen = app.Settings();
        // Port 1 opens in no list, so once it is chosen the job tries it and fails with
        // PortOpenFailed, naming it.
        chosen.SelectPort(PortNameForIndex(1));
        app.SetSettings(chosen);
        app.radioInfoAction->trigger();
        QCOMPARE(sink.Ids(), std::vector<unsigned>{MessageId::PortOpenFailed});
        QVERIFY(QString::fromStdString(sink.boxes[0].text).contains(QString::fromStdString(PortNameForIndex(1))));
    }

    void regionalIdIsProgrammedThroughTheDialog()
    {
        DesktopProgram<PlugsmithApp> program(true);
        auto& [platform, ports, sink, app] = program;
        const BoxMoments moments(sink);
        SimRadio& radio = ports.SimulatedRadio();

        QStringList entries;
        // -2 is neither a combo index nor -1 (no selection), so a handler that never ran shows up
        // in the checks.
        int selectedAtOpen = -2;
        std::vector<unsigned> boxesWhileOpen;
        int selectionAfterFailure = -2;
        WhenModal<RegionalIdDialog>([&](RegionalIdDialog& dialog) {
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Program Regional ID"));
            QComboBox* list = dialog.RegionList();
            for (int i = 0; i < list->count(); ++i)
                entries << list->itemText(i);
            selectedAtOpen = list->currentIndex();

            // Nothing selected: NoRegionalIdSelected, the dialog stays.
            list->setCurrentIndex(-1);
            QTest::mouseClick(dialog.ProgramButton(), Qt::LeftButton);
            QVERIFY(dialog.isVisible());

            // The radio refuses the setting once: RegionalIdNotProgrammed, the dialog stays with the choice.
            list->setCurrentIndex(5);
            // The refusal is placed at the radio's current exchange count, so it hits this attempt
            // and not an earlier exchange.
            radio.AddFault({radio.Exchanges(), FaultKind::RefuseSetting, 2, 1});
            QTest::mouseClick(dialog.ProgramButton(), Qt::LeftButton);
            QVERIFY(dialog.isVisible());
            selectionAfterFailure = list->currentIndex();
            boxesWhileOpen = sink.Ids();

            // The third click programs entry 5 and, with no fault left, closes the dialog.
            QTest::mouseClick(dialog.ProgramButton(), Qt::LeftButton);
        });
        app.regionalIdAction->trigger();

        QCOMPARE(entries,
                 (QStringList{"Super Voruna", "North America", "Latin America", "EMEA", "Asia", "No Region defined"}));
        // The dialog opens on the region read from the radio, index 1, North America.
        QCOMPARE(selectedAtOpen, 1); // the simulated radio's region 1
        QCOMPARE(boxesWhileOpen,
                 (std::vector<unsigned>{MessageId::NoRegionalIdSelected, MessageId::RegionalIdNotProgrammed}));
        // After the refusal, the dialog keeps entry 5 selected.
        QCOMPARE(selectionAfterFailure, 5);
        QCOMPARE(sink.Ids(), (std::vector<unsigned>{MessageId::NoRegionalIdSelected, MessageId::RegionalIdNotProgrammed,
                                                    MessageId::RegionalIdProgrammed}));
        // The success box comes once the dialog has closed.
        QCOMPARE(moments.shown[1].modal, QStringLiteral("RegionalIdDialog")); // errors while it is open
        QCOMPARE(moments.shown[2].modal, QString());
        QCOMPARE(sink.boxes[2].caption, std::string("Plugsmith"));
        // Choosing entry 5 leaves item 16 holding the single byte 255.
        QCOMPARE(*radio.Item(16), std::vector<uint8_t>{255});
        // Three resets: one after the region was read, one after each programming attempt.
        QCOMPARE(radio.Resets(), size_t(3)); // the read and both write attempts
    }
};

// QTEST_MAIN makes the application object and runs every test slot; the .moc include is needed
// because this Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(PlugsmithTests)
#include "PlugsmithTests.moc"
