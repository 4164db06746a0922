// The desktop shell: the progress window as a view of its model, the port
// list and the two layouts of the Configuration dialog, the message boxes,
// and the job runner that keeps the interface alive while a job runs.
#include "GuiTestSupport.h"

#include "AboutBox.h"
#include "Autopilot.h"
#include "ConfigurationDialog.h"
#include "FileDialogs.h"
#include "JobRunner.h"
#include "MainFrame.h"
#include "ProgressDialog.h"
#include "QtMessageSink.h"
#include "RadioVersion.h"
#include "Utf8Path.h"
#include "ServiceHistoryWindow.h"
#include "ServiceLog.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTableWidget>
#include <QDateEdit>
#include <QCheckBox>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>

#include <atomic>
#include <filesystem>
#include <stdexcept>

// Drives the desktop shell through Qt Test: each private slot builds a main frame, dialog, message
// sink, job runner or history window, acts on it with synthetic clicks, keys or progress requests,
// and compares what the widgets then show. Each *_data slot feeds its namesake row by row through
// QFETCH, and the two metatype declarations let OpenResult and the dialog layout travel in those
// rows. HistoryFolder and ShownLines prepare a log folder on disk and read back how a label wraps
// its text. Where a job body, running off the interface thread, reads or drives widgets, it does
// so through blocking queued calls.
Q_DECLARE_METATYPE(OpenResult)
Q_DECLARE_METATYPE(ConfigurationDialog::Layout)

namespace {
// A service-log folder of two computers' files: SN00000001 (2024-05-01) and
// SN00000003 (2024-05-03, failed) from one, SN00000002 (2024-05-02) from the other.
class HistoryFolder {
public:
    // Both files are written at construction, so the folder is complete before any window reads
    // it; the second file holds the middle date, so newest-first order must merge entries across
    // files rather than follow file order.
    HistoryFolder()
    {
        Write("service-log-bench1.jsonl", {Line("2024-05-01T12:00:00Z", "SN00000001", true, true),
                                           Line("2024-05-03T12:00:00Z", "SN00000003", false, false)});
        Write("service-log-bench2.jsonl", {Line("2024-05-02T12:00:00Z", "SN00000002", true, true)});
    }
    // Hands the temporary folder over as UTF-16, so std::filesystem::path is built without a
    // narrow-encoding round trip.
    std::filesystem::path Path() const { return folder.path().toStdU16String(); }

private:
    // Builds one formatted log line for a "write" job on COM1; with files set it also notes a
    // shared codeplug path and a backup path named after the serial, which is what the filter and
    // files-column tests later search for.
    static std::string Line(const std::string& time, const std::string& serial, bool ok, bool files)
    {
        ServiceEntry entry;
        entry.time = time;
        entry.job = "write";
        entry.port = "COM1";
        entry.ok = ok;
        entry.record.NoteRadio("serial_number", serial);
        // The failed SN00000003 entry passes false here, so its row has no files and does not
        // match a filter on "fleet.0".
        if (files) {
            entry.record.NoteFile("codeplug", "/codeplugs/fleet.0");
            entry.record.NoteFile("backup", "/backups/backup-" + serial + ".0");
        }
        return FormatServiceEntry(entry);
    }
    // One entry per line, each with a trailing newline; if the file cannot be opened nothing is
    // written and nothing is reported, which would show up later as a shorter table.
    void Write(const QString& name, const std::vector<std::string>& lines) const
    {
        QFile file(folder.filePath(name));
        if (file.open(QIODevice::WriteOnly))
            for (const std::string& line : lines)
                file.write((line + "\n").c_str());
    }
    // QTemporaryDir removes the folder and its files when the HistoryFolder is destroyed, so each
    // test starts from a fresh folder.
    QTemporaryDir folder;
};

// The lines a label shows, laid out as the label lays out its text.
QStringList ShownLines(const QLabel& label)
{
    // Rebuilds the label's wrapping in a separate document with the label's font, no margin, and
    // the width of its contents rect, then reads back each laid-out line.
    QTextDocument document;
    document.setDefaultFont(label.font());
    document.setDocumentMargin(0);
    // Chooses rich or plain text the way QLabel does: explicit RichText, or AutoText whose content
    // Qt::mightBeRichText accepts.
    const bool rich =
        label.textFormat() == Qt::RichText || (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text()));
    if (rich)
        document.setHtml(label.text());
    else
        document.setPlainText(label.text());
    // The contents rect excludes the label's frame and margins; the width must be set before
    // layout so lines break where the label's would.
    document.setTextWidth(label.contentsRect().width());
    // Asking for the size forces the layout, without which block.layout() would report no lines.
    document.documentLayout()->documentSize(); // lays it out
    QStringList lines;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i)
            lines << block.text().mid(layout->lineAt(i).textStart(), layout->lineAt(i).textLength()).trimmed();
    }
    return lines;
}

// Splits on runs of whitespace and drops empty pieces, so "a  b\nc" gives a, b, c; comparing word
// lists ignores where line breaks fall.
QStringList Words(const QString& text)
{
    return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}
} // namespace

// Each private slot is one Qt Test case; QTEST_MAIN at the end runs them, and slots ending in
// _data supply rows for the slot of the same name.
class ShellTests : public QObject {
    Q_OBJECT

private slots:
    void progressWindowShowsTheModel()
    {
        // The frame's progress target is the only input here; the window is read back after each
        // Send to check it follows the requests.
        CMainFrame frame(Program::Kindlemark);
        frame.show();
        IProgressTarget& target = frame.ProgressTarget();
        const ProgressDialog& window = frame.ProgressWindow();
        // Hidden until the first PM_OPEN, and frameless, so the window has no title-bar close of
        // its own.
        QVERIFY(!window.isVisible());
        QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);

        target.Send(PM_OPEN, 3);
        QVERIFY(window.isVisible());
        // The frame stays open to a close, which it refuses with a word during a job.
        QCOMPARE(window.windowModality(), Qt::NonModal);
        // Centred on the available area of the frame's screen, not on the frame itself.
        QCOMPARE(window.frameGeometry().center(), frame.screen()->availableGeometry().center());
        // PM_OPEN's argument becomes the bar's maximum, here 3.
        QCOMPARE(window.Bar()->maximum(), 3);
        QCOMPARE(window.StatusLine()->text(), QString());

        // The status arrives as a message id and is shown as its text; range and position follow
        // as separate requests.
        target.Send(PM_SET_STATUS, MessageId::DownloadingBootcode);
        target.Send(PM_SET_RANGE, 65);
        target.Send(PM_SET_POS, 13);
        QCOMPARE(window.StatusLine()->text(), QStringLiteral("Downloading Bootcode..."));
        QCOMPARE(window.Bar()->maximum(), 65);
        QCOMPARE(window.Bar()->value(), 13);

        // Range 0 draws an empty bar, not a busy indicator.
        target.Send(PM_SET_RANGE, 0);
        // A maximum above the minimum rules out the 0..0 range that QProgressBar draws as a moving
        // busy indicator.
        QVERIFY(window.Bar()->maximum() > window.Bar()->minimum());
        QCOMPARE(window.Bar()->value(), 0);

        // Hiding the bar leaves the window up; only PM_CLOSE takes it down.
        target.Send(PM_HIDE_BAR, 0);
        QVERIFY(window.Bar()->isHidden());
        target.Send(PM_CLOSE, 0);
        QVERIFY(!window.isVisible());

        // A new window: empty status line, bar visible again.
        target.Send(PM_OPEN, 5);
        QVERIFY(window.isVisible());
        QCOMPARE(window.StatusLine()->text(), QString());
        // A bar hidden during the previous window must not stay hidden into the next.
        QVERIFY(!window.Bar()->isHidden());
        target.Send(PM_CLOSE, 0);
    }

    // A file dialog starts where a file of its kind was last chosen; the
    // first time in the current folder, unless that is where the program is
    // installed or the folder is gone, then in the documents folder.
    void fileDialogsStartWhereTheUserWorks()
    {
        QTemporaryDir work, installed, documents;
        // A working folder that exists and is not the install folder is used as it is.
        QCOMPARE(FirstFolder(work.path(), installed.path(), documents.path()), work.path());
        QCOMPARE(FirstFolder(installed.path(), installed.path(), documents.path()), documents.path());
        // The install folder with "/." appended names the same folder, and still leads to
        // documents, so the comparison is on the folder, not on the string.
        QCOMPARE(FirstFolder(installed.path() + QStringLiteral("/."), installed.path(), documents.path()),
                 documents.path());
        // A folder that does not exist also falls back to documents.
        QCOMPARE(FirstFolder(work.path() + QStringLiteral("/gone"), installed.path(), documents.path()),
                 documents.path());

        QTemporaryDir firmware, saved;
        // RememberFolder is given a file path and the start folder is that file's folder, here the
        // temporary directory holding "radio.0".
        RememberFolder(FileFolder::Firmware, firmware.filePath(QStringLiteral("radio.0")));
        RememberFolder(FileFolder::Saved, saved.filePath(QStringLiteral("trace.txt")));
        QCOMPARE(StartFolder(FileFolder::Firmware), firmware.path());
        QCOMPARE(StartFolder(FileFolder::Saved), saved.path());
        // Kinds are remembered apart: choosing a firmware file does not move where the codeplug
        // dialog starts.
        QVERIFY(StartFolder(FileFolder::Codeplug) != firmware.path());
    }

    // The lines below the bar at given virtual times, the busy bar while the
    // job's bar is hidden, and the times read again while the window is up.
    void progressWindowShowsStepsAndTimes()
    {
        VirtualClock clock;
        // The virtual clock is passed to the frame, so elapsed and remaining times change only
        // when the test calls Advance.
        CMainFrame frame(Program::Kindlemark, nullptr, clock);
        frame.show();
        IProgressTarget& target = frame.ProgressTarget();
        ProgressDialog& window = frame.ProgressWindow();

        target.Send(PM_OPEN, 3);
        target.Send(PM_SET_RANGE, 256);
        target.Send(PM_SET_STATUS, MessageId::ErasingFlash);
        // With the bar hidden and a wait of 35000 ms announced, the busy bar takes its place and
        // the steps line counts seconds against 35 s.
        target.Send(PM_HIDE_BAR, 0);
        target.Send(PM_SET_WAIT, 35000);
        QVERIFY(window.Bar()->isHidden());
        QVERIFY(window.BusyBar()->isVisible());
        QCOMPARE(window.BusyBar()->minimum(), 0); // 0..0: Qt's moving busy bar
        QCOMPARE(window.BusyBar()->maximum(), 0);
        QCOMPARE(window.StepsLine()->text(), QStringLiteral("0 s of up to 35 s"));
        QCOMPARE(window.TimesLine()->text(), QStringLiteral("Elapsed 0:00"));
        // No request comes during the erase: the window reads the clock itself.
        clock.Advance(12500);
        // QTRY_COMPARE waits for the window's own refresh; 12500 ms shows as 12 s, the fraction
        // dropped.
        QTRY_COMPARE(window.StepsLine()->text(), QStringLiteral("12 s of up to 35 s"));
        QCOMPARE(window.TimesLine()->text(), QStringLiteral("Elapsed 0:12"));

        // PM_SHOW_BAR swaps back: the record bar shows and the busy bar hides again.
        target.Send(PM_SHOW_BAR, 0);
        target.Send(PM_SET_RANGE, 256);
        target.Send(PM_SET_STATUS, MessageId::DownloadingFirmware);
        QVERIFY(window.Bar()->isVisible());
        QVERIFY(window.BusyBar()->isHidden());
        // Position 1, then 20 s later position 41, so the window has two points from which to
        // judge the pace.
        target.Send(PM_SET_POS, 1);
        clock.Advance(20000);
        target.Send(PM_SET_POS, 41);
        QCOMPARE(window.StatusLine()->text(), QStringLiteral("Downloading Firmware..."));
        // 41 of 256 is 16.02 %, shown as 16 %.
        QCOMPARE(window.StepsLine()->text(), QStringLiteral("16 %, 41 of 256 records"));
        // Elapsed counts from the open: 12.5 s plus 20 s is 32.5 s, shown 0:32; 40 records in the
        // 20 s after position 1 leave 215 records at two a second, 107.5 s, which matches "about
        // 1:48".
        QCOMPARE(window.TimesLine()->text(), QStringLiteral("Elapsed 0:32, about 1:48 left"));
        // The added lines must not move the window off the centre of the available area.
        QCOMPARE(window.frameGeometry().center(), frame.screen()->availableGeometry().center());
        target.Send(PM_CLOSE, 0);
        QVERIFY(!window.isVisible());
    }

    // Stop, its mnemonic and Escape ask once a window; Return does not stop a job.
    void progressWindowStopAsksOnce_data()
    {
        // The way the stop is asked, and whether that way stops the job.
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("stops");
        QTest::newRow("Stop clicked") << "click" << true;
        QTest::newRow("Alt+S") << "alt+s" << true;
        QTest::newRow("Escape") << "escape" << true;
        QTest::newRow("Return") << "return" << false;
    }
    void progressWindowStopAsksOnce()
    {
        QFETCH(QString, how);
        QFETCH(bool, stops);
        CMainFrame frame(Program::Plugsmith);
        frame.show();
        IProgressTarget& target = frame.ProgressTarget();
        ProgressDialog& window = frame.ProgressWindow();
        // The spy is attached before the window opens, so no emission can be missed.
        QSignalSpy asked(&window, &ProgressDialog::stopRequested);
        target.Send(PM_OPEN, 4);
        // The window must be active for key events sent to it to reach its shortcuts.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QPushButton* stop = window.StopButton();
        // The ampersand makes Alt+S the button's mnemonic, which the "alt+s" row uses.
        QCOMPARE(stop->text(), QStringLiteral("&Stop"));
        QVERIFY(stop->isEnabled());

        // The same input is sent twice, to check a second request is not passed on.
        const auto press = [&] {
            if (how == "click")
                QTest::mouseClick(stop, Qt::LeftButton);
            else if (how == "alt+s")
                QTest::keySequence(&window, QKeySequence(Qt::ALT | Qt::Key_S));
            else
                QTest::keyClick(&window, how == "escape" ? Qt::Key_Escape : Qt::Key_Return);
        };
        press();
        // A mnemonic clicks as a button shows a click: a moment later.
        if (stops)
            QTRY_COMPARE(asked.count(), 1);
        // Return must not count as Stop: the Stop button is not treated as a default button.
        QCOMPARE(asked.count(), stops ? 1 : 0);
        QVERIFY(window.isVisible()); // the job closes it
        // After one request the button reads "Stopping..." and is disabled, which is why the
        // second press below leaves the count unchanged.
        QCOMPARE(stop->text(), stops ? QStringLiteral("Stopping...") : QStringLiteral("&Stop"));
        QCOMPARE(stop->isEnabled(), !stops);
        press();
        QCOMPARE(asked.count(), stops ? 1 : 0);

        // The next job's window offers Stop again.
        target.Send(PM_CLOSE, 0);
        target.Send(PM_OPEN, 4);
        // PM_OPEN resets the button to "&Stop" and enables it for the next job.
        QCOMPARE(stop->text(), QStringLiteral("&Stop"));
        QVERIFY(stop->isEnabled());
        target.Send(PM_CLOSE, 0);
    }

    void portListHoldsPortsThatExist_data()
    {
        // Only a probe that finds no such device drops a port; a busy, denied or otherwise failing
        // port still exists and is listed.
        QTest::addColumn<OpenResult>("probe");
        QTest::addColumn<bool>("listed");
        QTest::newRow("opens") << OpenResult::Ok << true;
        QTest::newRow("in use") << OpenResult::Busy << true;
        QTest::newRow("access denied") << OpenResult::AccessDenied << true;
        QTest::newRow("fails otherwise") << OpenResult::Failed << true;
        QTest::newRow("no such device") << OpenResult::NotFound << false;
    }
    void portListHoldsPortsThatExist()
    {
        QFETCH(OpenResult, probe);
        QFETCH(bool, listed);
        FakePlatform platform;
        // The fake platform answers each probe by port name; /dev/ttyS1 gets the row's result.
        platform.probes = {{"/dev/ttyS0", OpenResult::Ok}, {"/dev/ttyS1", probe}};
        PortSettings settings;
        settings.SelectPort("/dev/ttyS0");
        ConfigurationDialog dialog(settings, platform, ConfigurationDialog::Layout::PortAndRate, nullptr,
                                   {"/dev/ttyS0", "/dev/ttyS1"});
        QStringList names;
        for (int i = 0; i < dialog.PortList()->count(); ++i)
            names << dialog.PortList()->itemText(i);
        QStringList expected{QStringLiteral("/dev/ttyS0")};
        if (listed)
            expected << QStringLiteral("/dev/ttyS1");
        // In every row the simulated radio entry comes last, after the real ports.
        expected << QStringLiteral("Simulated radio (sim)");
        QCOMPARE(names, expected);
    }

    void currentPortIsSelectedElseNone()
    {
        // The platform's names of built-in ports 0 to 2 (/dev/ttyS0..., COM1...).
        const std::vector<std::string> candidates{PortNameForIndex(0), PortNameForIndex(1), PortNameForIndex(2)};
        FakePlatform platform;
        // candidates[2] gets no probe, so the fake platform treats it as absent.
        platform.probes = {{candidates[0], OpenResult::Ok}, {candidates[1], OpenResult::Busy}};
        const auto selected = [&](const PortSettings& settings) {
            ConfigurationDialog dialog(settings, platform, ConfigurationDialog::Layout::PortAndRate, nullptr,
                                       candidates);
            return dialog.PortList()->currentText();
        };
        PortSettings settings;
        // A busy port stays selectable: index 1 picks candidates[1] even though its probe says
        // Busy.
        settings.portIndex = 1;
        QCOMPARE(selected(settings), QString::fromStdString(candidates[1]));
        // Set but absent (an adapter unplugged): shown as set, marked.
        settings.portIndex = 2;
        // The absent port keeps its name with a marker after three blanks, so the setting is not
        // lost silently.
        QCOMPARE(selected(settings), QString::fromStdString(candidates[2]) + QStringLiteral("   (not present)"));
        settings.SelectPort("/dev/pts/7"); // exists, but no list has it (a pseudo-terminal)
        // The probe is added so the port exists although it is not among the candidates.
        platform.probes["/dev/pts/7"] = OpenResult::Ok;
        QCOMPARE(selected(settings), QStringLiteral("/dev/pts/7"));
        settings.SelectPort("");
        // Both the name and the index are cleared; with neither set the combo's current text is
        // empty.
        settings.portIndex = -1; // none set: nothing selected
        QCOMPARE(selected(settings), QString());
        settings.SelectPort("sim");
        // Selecting "sim" shows the descriptive entry rather than the bare name.
        QCOMPARE(selected(settings), QStringLiteral("Simulated radio (sim)"));
    }

    void okAppliesTheCheckedRateAndTheSelectedPort()
    {
        FakePlatform platform;
        platform.probes = {{"/dev/ttyS0", OpenResult::Ok}, {"/dev/ttyUSB0", OpenResult::Ok}};
        PortSettings settings;
        settings.portIndex = 0;
        // A rate of 19200 checks the first rate button.
        settings.flashRate = 19200;
        ConfigurationDialog dialog(settings, platform, ConfigurationDialog::Layout::PortAndRate, nullptr,
                                   {"/dev/ttyS0", "/dev/ttyUSB0"});
        QVERIFY(dialog.RateButton(0)->isChecked());
        // The mnemonic sits on the second digit, so Alt+5 picks this rate.
        QCOMPARE(dialog.RateButton(2)->text(), QStringLiteral("11&5,200 Bd"));
        QTest::mouseClick(dialog.RateButton(2), Qt::LeftButton);
        dialog.PortList()->setCurrentIndex(1);
        // accept() builds the result from the checked button and the selected entry, not from the
        // original settings.
        dialog.accept();
        QCOMPARE(dialog.Result().flashRate, 115200);
        QCOMPARE(dialog.Result().PortName(), std::string("/dev/ttyUSB0"));
        // The caution label is found by its object name, and its wording is fixed by the test word
        // for word.
        QCOMPARE(dialog.findChild<QLabel*>("cautionText")->text(),
                 QStringLiteral("Use Flash Rates higher than 19,200 Bd only\nwith Ribless Programming Cable "
                                "(QZC1201 or QZC1202) and Flashing Adapter (QZD3301)."));
    }

    void configurationDialogTabsInReadingOrder_data()
    {
        QTest::addColumn<ConfigurationDialog::Layout>("layout");
        QTest::addColumn<int>("flashRate");
        // A rate button index to click before checking the tab order, or -1 for none.
        QTest::addColumn<int>("clicked"); // the rate button clicked before, -1 none
        QTest::addColumn<QStringList>("chain");
        const auto portAndRate = ConfigurationDialog::Layout::PortAndRate;
        // Tab stops at one button of the rate group: the checked one.
        // Then the service log's folder and its Browse button.
        const auto chain = [](const char* rate) {
            // Port list and Find Radio first, then the rate tab stop if any, then the log folder,
            // its Browse button, OK and Cancel; passing nullptr leaves out the rate stop for the
            // port-only layout.
            QStringList names{"portList", "findRadio"};
            if (rate)
                names << rate;
            return names << "logFolder"
                         << "logFolderBrowse"
                         << "OK"
                         << "Cancel";
        };
        QTest::newRow("19,200") << portAndRate << 19200 << -1 << chain("19,200 Bd");
        QTest::newRow("38,400") << portAndRate << 38400 << -1 << chain("38,400 Bd");
        QTest::newRow("115,200") << portAndRate << 115200 << -1 << chain("115,200 Bd");
        // 57600 matches no button, so the tab stop falls on the first one, 19,200 Bd.
        QTest::newRow("none checked") << portAndRate << 57600 << -1 << chain("19,200 Bd");
        // Clicking the third button moves the tab stop to it although the settings said 19200.
        QTest::newRow("115,200 clicked") << portAndRate << 19200 << 2 << chain("115,200 Bd");
        QTest::newRow("port only") << ConfigurationDialog::Layout::PortOnly << 38400 << -1 << chain(nullptr);
    }
    void configurationDialogTabsInReadingOrder()
    {
        QFETCH(ConfigurationDialog::Layout, layout);
        QFETCH(int, flashRate);
        QFETCH(int, clicked);
        QFETCH(QStringList, chain);
        FakePlatform platform;
        PortSettings settings;
        settings.flashRate = flashRate;
        // An empty candidate list; only the tab order matters here.
        ConfigurationDialog dialog(settings, platform, layout, nullptr, {});
        if (clicked >= 0)
            QTest::mouseClick(dialog.RateButton(clicked), Qt::LeftButton);
        // Walks the tab chain from the port list and compares the names met with the row's list.
        QCOMPARE(TabChain(dialog, dialog.PortList()), chain);
        // Also expects no mnemonic clashes or faults in the dialog.
        QCOMPARE(MnemonicFaults(dialog), QStringList());
    }

    // The service log's folder: shown as stored, the default greyed when
    // none is, taken trimmed on OK (blank: back to the default); Alt+L goes there.
    void configurationTakesTheServiceLogFolder()
    {
        FakePlatform platform;
        // Both layouts get the folder field; each picks its own program for the default folder.
        for (const auto layout : {ConfigurationDialog::Layout::PortAndRate, ConfigurationDialog::Layout::PortOnly}) {
            PortSettings settings;
            ConfigurationDialog dialog(settings, platform, layout, nullptr, {});
            QLineEdit* field = dialog.LogFolderField();
            QCOMPARE(field->text(), QString());
            const Program program =
                layout == ConfigurationDialog::Layout::PortAndRate ? Program::Kindlemark : Program::Plugsmith;
            // The placeholder is that program's user data folder with native separators, shown
            // greyed while the field is empty.
            QCOMPARE(field->placeholderText(), QDir::toNativeSeparators(QString::fromStdU16String(
                                                   UserDataFolder(ProgramTitle(program)).u16string())));
            dialog.show();
            QVERIFY(QTest::qWaitForWindowActive(&dialog));
            // Alt+L must move focus to the field, so the dialog has to be shown and active first.
            QTest::keyClick(&dialog, Qt::Key_L, Qt::AltModifier);
            QCOMPARE(QApplication::focusWidget(), field);
            // Leading and trailing blanks are typed; the result holds the path trimmed, with the
            // inner blank kept.
            QTest::keyClicks(field, QStringLiteral("  /srv/bench logs "));
            dialog.accept();
            QCOMPARE(dialog.Result().serviceLogFolder, std::string("/srv/bench logs"));

            settings.serviceLogFolder = "/srv/bench logs";
            ConfigurationDialog again(settings, platform, layout, nullptr, {});
            QCOMPARE(again.LogFolderField()->text(), QStringLiteral("/srv/bench logs"));
            // A field of blanks trims to empty, which stands for the default folder.
            again.LogFolderField()->setText(QStringLiteral("   "));
            again.accept();
            QCOMPARE(again.Result().serviceLogFolder, std::string());
        }
    }

    void portOnlyLayoutLeavesTheFlashRate()
    {
        FakePlatform platform;
        PortSettings settings;
        settings.portIndex = 0;
        settings.flashRate = 38400;
        ConfigurationDialog dialog(settings, platform, ConfigurationDialog::Layout::PortOnly, nullptr, {});
        // The port-only layout creates no rate buttons at all, and no caution label.
        QVERIFY(dialog.RateButton(0) == nullptr);
        QVERIFY(dialog.findChild<QRadioButton*>() == nullptr);
        QVERIFY(dialog.findChild<QLabel*>("cautionText") == nullptr);
        dialog.PortList()->setCurrentIndex(dialog.PortList()->findText(QStringLiteral("Simulated radio (sim)")));
        dialog.accept();
        // The flash rate comes back as it was stored, 38400, untouched by this layout.
        QCOMPARE(dialog.Result().flashRate, 38400);
        QCOMPARE(dialog.Result().PortName(), std::string("sim"));
    }

    void messageBoxesByKind()
    {
        QMainWindow owner;
        owner.show();
        QtMessageSink sink(&owner);
        const CMessages messages(Program::Kindlemark, sink);
        // What the box showed, read while it is open.
        struct Seen {
            QString caption, text, detail;
            QMessageBox::Icon icon = QMessageBox::NoIcon;
            Qt::WindowModality modality = Qt::NonModal;
            bool onTop = false;
        };
        // The handler is armed before show() is called, because the box runs modally and show()
        // returns only after the handler clicks OK.
        const auto showAndRead = [&](const std::function<void()>& show) {
            Seen seen;
            WhenModal<QMessageBox>([&](QMessageBox& box) {
                seen = {box.windowTitle(), ShownText(box),       box.informativeText(),
                        box.icon(),        box.windowModality(), box.windowFlags().testFlag(Qt::WindowStaysOnTopHint)};
                box.button(QMessageBox::Ok)->click();
            });
            show();
            return seen;
        };

        // Errors get the "Error" caption, the critical icon, application modality and stay on top.
        Seen error = showAndRead([&] { messages.ShowMessage(MSG_ERROR, MessageId::OpenComPortFailed); });
        QCOMPARE(error.caption, QStringLiteral("Error"));
        QCOMPARE(error.text, QStringLiteral("Open Com Port failed"));
        QCOMPARE(error.icon, QMessageBox::Critical);
        QCOMPARE(error.modality, Qt::ApplicationModal);
        QVERIFY(error.onTop);

        Seen info = showAndRead([&] { messages.ShowMessage(MSG_INFO, MessageId::UpgradeDone); });
        // Information boxes take the program's title as caption.
        QCOMPARE(info.caption, QStringLiteral("Kindlemark"));
        QCOMPARE(info.icon, QMessageBox::Information);
        QVERIFY(info.text.startsWith(QStringLiteral("Upgrade Successfully done!\nSet the flash adapter")));

        Seen port = showAndRead([&] { messages.ShowPortOpenError("/dev/ttyS2"); });
        QCOMPARE(port.caption, QStringLiteral("Error"));
        QCOMPARE(port.icon, QMessageBox::Critical);
        // On one line, or the port's name on a line of its own where it would not fit.
        QVERIFY2(port.text.simplified().startsWith(QStringLiteral("The serial port /dev/ttyS2 could not be opened. ")),
                 qPrintable(port.text));
        // A port error is modal only to its window and not kept on top, unlike the general error
        // box above.
        QCOMPARE(port.modality, Qt::WindowModal);
        QVERIFY(!port.onTop);

        // The table's text letter for letter; the port and what to do below it.
        const QString busy = QStringLiteral("Another program is using it: close that program, then try again.");
        Seen failure = showAndRead(
            [&] { messages.ShowPortOpenFailure(MessageId::OpenComPortFailed, "/dev/ttyUSB0", OpenResult::Busy); });
        QCOMPARE(failure.text, QStringLiteral("Open Com Port failed"));
        // The detail names the port on its own line, then the advice for a busy port.
        QCOMPARE(failure.detail, QStringLiteral("Port: /dev/ttyUSB0\n") + busy);
        Seen held = showAndRead([&] { messages.ShowPortOpenError("/dev/ttyS2", OpenResult::Busy); });
        QCOMPARE(
            held.text.simplified(),
            QStringLiteral("The serial port /dev/ttyS2 could not be opened. It may be in use by another program."));
        // The plain port error keeps the busy advice in the detail too, with a short hint in the
        // text.
        QCOMPARE(held.detail, busy);
    }

    void aboutBoxShowsTheBuildVersion()
    {
        // Object name, title, an empty field, two lines of text and no optional part.
        AboutBox box({QStringLiteral("aboutDialog"),
                      QStringLiteral("About"),
                      QString(),
                      {QStringLiteral("first"), QStringLiteral("second")},
                      std::nullopt});
        QStringList shown;
        // Collects the non-empty label texts in child order; the build line follows the two given
        // lines.
        for (const QLabel* label : box.findChildren<QLabel*>())
            if (!label->text().isEmpty())
                shown << label->text();
        QCOMPARE(shown, QStringList({"first", "second", QStringLiteral("Build: ") + RadioVersion()}));
        // The project's version, then "+g" and the commit when built from a checkout.
        const QString version = QString::fromUtf8(RadioVersion());
        // Adjacent string literals join, so the second form is the project version followed by
        // "+g".
        QVERIFY2(version == RADIO_PROJECT_VERSION || version.startsWith(RADIO_PROJECT_VERSION "+g"), RadioVersion());
    }

    // The autopilot runs one command of a main window, presses the default
    // button of each dialog that comes up, and ends the program with 1 after
    // an error box.
    void autopilotRunsOneCommand_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("shows"); // what the window's command shows
        QTest::addColumn<int>("status");
        // How many times the command ran.
        QTest::addColumn<int>("runs");
        QTest::addColumn<QString>("pressed"); // the answer the command got
        QTest::newRow("dialog, then an information box") << "Do It"
                                                         << "dialog+info" << 0 << 1 << "Start+OK";
        QTest::newRow("error box") << "Do It"
                                   << "error" << 1 << 1 << "OK";
        QTest::newRow("no such command") << "Do Something Else"
                                         << "info" << 1 << 0 << "";
        QTest::newRow("command disabled") << "Do It"
                                          << "disabled" << 1 << 0 << "";
    }
    void autopilotRunsOneCommand()
    {
        QFETCH(QString, command);
        QFETCH(QString, shows);
        QFETCH(int, status);
        QFETCH(int, runs);
        QFETCH(QString, pressed);

        QMainWindow frame;
        // The menu text has a mnemonic ampersand; the command "Do It" still matches it.
        QAction* action = frame.menuBar()->addAction(QStringLiteral("&Do It"));
        action->setEnabled(shows != "disabled");
        int ran = 0;
        QStringList answers;
        // Counts runs and records which buttons the command received, joined later with "+".
        QObject::connect(action, &QAction::triggered, &frame, [&] {
            ++ran;
            if (shows.startsWith("dialog")) {
                QDialog dialog(&frame);
                auto* buttons = new QDialogButtonBox(&dialog);
                QPushButton* start = buttons->addButton(QStringLiteral("Start"), QDialogButtonBox::AcceptRole);
                // Start is the default button, which is what the autopilot is expected to press.
                start->setDefault(true);
                buttons->addButton(QDialogButtonBox::Cancel);
                QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
                QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
                new QVBoxLayout(&dialog);
                dialog.layout()->addWidget(buttons);
                // exec() runs a nested loop; the answer is recorded only if the dialog was
                // accepted.
                if (dialog.exec() == QDialog::Accepted)
                    answers << "Start";
            }
            const bool error = shows == "error";
            QMessageBox box(error ? QMessageBox::Critical : QMessageBox::Information, QStringLiteral("Box"),
                            QStringLiteral("Text"), QMessageBox::Ok, &frame);
            if (box.exec() == QMessageBox::Ok)
                answers << "OK";
        });
        frame.show();

        Autopilot autopilot(frame, command, 10);
        // With no event loop ended by the autopilot, the timer ends it with 99, which then fails
        // the status comparison.
        QTimer hanging; // a command left hanging ends the test
        hanging.setSingleShot(true);
        QObject::connect(&hanging, &QTimer::timeout, [] { QApplication::exit(99); });
        hanging.start(20000);
        // Runs the event loop until the autopilot ends the program; the checks below read what
        // happened during it.
        QApplication::exec();
        QCOMPARE(autopilot.Status(), status);
        QCOMPARE(ran, runs);
        QCOMPARE(answers.join('+'), pressed);
        // In every row the frame is hidden when the loop ends.
        QVERIFY(!frame.isVisible());
    }

    // A question is a warning with Yes and No; only a click on Yes says Yes:
    // Enter takes the default, No, and so does Escape.
    void questionAnswersNoUnlessYesIsClicked_data()
    {
        QTest::addColumn<int>("action"); // 0 click Yes, 1 click No, 2 Enter, 3 Escape
        QTest::addColumn<bool>("yes");
        QTest::newRow("Yes clicked") << 0 << true;
        QTest::newRow("No clicked") << 1 << false;
        QTest::newRow("Enter") << 2 << false;
        QTest::newRow("Escape") << 3 << false;
    }

    void questionAnswersNoUnlessYesIsClicked()
    {
        QFETCH(int, action);
        QFETCH(bool, yes);
        QMainWindow owner;
        owner.show();
        QtMessageSink sink(&owner);
        const CMessages messages(Program::Plugsmith, sink);
        bool seen = false;
        // Checks the box while it is open: warning icon, program caption, Yes and No only, and No
        // as default.
        WhenModal<QMessageBox>([&](QMessageBox& box) {
            seen = true;
            QCOMPARE(box.windowTitle(), QStringLiteral("Plugsmith"));
            QCOMPARE(box.icon(), QMessageBox::Warning);
            QVERIFY(box.text().contains(QStringLiteral("serial number SN00000001, but the connected radio has "
                                                       "serial number SN00000002.")));
            QVERIFY(box.button(QMessageBox::Yes) && box.button(QMessageBox::No));
            QVERIFY(!box.button(QMessageBox::Ok));
            QCOMPARE(box.defaultButton(), box.button(QMessageBox::No));
            switch (action) {
            case 0: box.button(QMessageBox::Yes)->click(); break;
            case 1: box.button(QMessageBox::No)->click(); break;
            case 2: QTest::keyClick(&box, Qt::Key_Return); break;
            default: QTest::keyClick(&box, Qt::Key_Escape); break;
            }
        });
        // The two serial numbers are put into the question's text in order; Ask returns true only
        // for a Yes.
        QCOMPARE(messages.Ask(MessageId::OtherRadioQuestion, {"SN00000001", "SN00000002"}), yes);
        QVERIFY(seen);
    }

    void jobRunsOffTheInterfaceThreadAndWaitsForIt()
    {
        CMainFrame frame(Program::Kindlemark);
        frame.show();
        FakePlatform platform;
        // Answers No to any question; the sink records each box it is asked to show.
        RecordingSink sink{Answer::No};
        // Records, for each box, whether it was shown on the interface thread.
        const BoxMoments moments(sink);
        const PrivateSettings folders; // the runner writes the service log
        JobRunner runner(Program::Kindlemark, platform, frame, sink);

        // Atomic because the interface thread's timer sets it while the worker thread polls it.
        std::atomic<bool> tickedDuringJob{false};
        bool jobOnInterfaceThread = true;
        bool progressAppliedBeforeSendReturned = false;
        size_t boxesWhenShowReturned = 0;
        bool secondJobRan = false;
        bool secondJobAccepted = true;
        bool menuEnabledDuringJob = true;
        bool closedDuringJob = true;
        std::string portSeen;

        // Run starts the job on another thread and returns its outcome when the job has finished;
        // meanwhile the interface thread still processes events.
        const std::optional<JobOutcome> ran = runner.Run("sim", [&](const JobContext& job) {
            jobOnInterfaceThread = QThread::currentThread() == qApp->thread();
            portSeen = job.portName;
            // The interface thread keeps handling events: its timer fires while the job waits.
            QTimer::singleShot(0, qApp, [&] { tickedDuringJob = true; });
            // A 10 s bound, so a stalled event loop fails the test rather than hanging it.
            const QDeadlineTimer patience(10000);
            while (!tickedDuringJob && !patience.hasExpired())
                QThread::msleep(1);

            job.progress.Send(PM_OPEN, 7);
            // Read on the worker right after Send: the request must already have reached the
            // frame's progress model.
            progressAppliedBeforeSendReturned = frame.Progress().Shown() && frame.Progress().Range() == 7;
            job.messages.ShowMessage(MSG_ERROR, MessageId::NoResponse);
            // The box count is read right after the call returns, so showing a box waits until the
            // box has been handled.
            boxesWhenShowReturned = sink.boxes.size();
            job.progress.Send(PM_CLOSE, 0);

            // The blocking queued call runs the lambda on the interface thread while the worker
            // waits, so the menu and the frame are checked mid-job.
            QMetaObject::invokeMethod(
                qApp,
                [&] {
                    menuEnabledDuringJob = frame.menuBar()->isEnabled();
                    closedDuringJob = frame.close();
                    // A second Run while the first is busy is refused and returns no value, so its
                    // job never runs.
                    secondJobAccepted = runner
                                            .Run("sim",
                                                 [&](const JobContext& second) {
                                                     secondJobRan = true;
                                                     return second.Outcome(true);
                                                 })
                                            .has_value();
                },
                Qt::BlockingQueuedConnection);
            // The job returns a failed outcome; Run still returns a value, which the check on ran
            // below relies on.
            return job.Outcome(false);
        });

        QVERIFY(ran);
        QVERIFY(!jobOnInterfaceThread);
        QCOMPARE(portSeen, std::string("sim"));
        QVERIFY(tickedDuringJob);
        QVERIFY(progressAppliedBeforeSendReturned);
        QCOMPARE(boxesWhenShowReturned, size_t(1));
        QCOMPARE(sink.boxes[0].text, std::string("No response from radio."));
        QVERIFY(moments.shown[0].onInterfaceThread);
        QVERIFY(!menuEnabledDuringJob);
        QVERIFY(!closedDuringJob);
        QVERIFY(!secondJobAccepted);
        QVERIFY(!secondJobRan);
        // After the job: commands back, the window closes again.
        QVERIFY(!runner.Busy());
        QVERIFY(frame.menuBar()->isEnabled());
        QVERIFY(!frame.Progress().Shown());
        // With the job over, the frame accepts a close again.
        QVERIFY(frame.close());
    }

    // Every job is handed a stop token, and Stop (in the progress window) or
    // Escape (in the frame, for a job that opens no progress window) requests
    // it: the job ends as a failure and its service-log line says it was
    // interrupted.
    void stopReachesTheJobAndTheLogSaysInterrupted_data()
    {
        QTest::addColumn<bool>("progressWindow");
        QTest::newRow("Stop in the progress window") << true;
        QTest::newRow("Escape in the frame") << false;
    }
    void stopReachesTheJobAndTheLogSaysInterrupted()
    {
        QFETCH(bool, progressWindow);
        CMainFrame frame(Program::Plugsmith);
        frame.show();
        // The frame must be active for the Escape row to reach it.
        frame.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        FakePlatform platform;
        RecordingSink sink{Answer::No};
        const PrivateSettings folders;
        JobRunner runner(Program::Plugsmith, platform, frame, sink);
        bool handed = false;
        bool stopSeen = false;
        QString statusWhileStopping;
        JobRunner::Options options;
        // The job name goes into the log, the activity into the status bar text.
        options.jobName = "info";
        options.activity = "Reading radio info";
        QVERIFY(runner.Run(
            "sim",
            [&](const JobContext& job) {
                // Every job receives a stop token, including jobs that open no progress window.
                handed = job.stop != nullptr;
                if (progressWindow)
                    job.progress.Send(PM_OPEN, 1);
                // The click or key is sent on the interface thread, while the worker waits for it
                // to be handled.
                QMetaObject::invokeMethod(
                    qApp,
                    [&] {
                        if (progressWindow)
                            QTest::mouseClick(frame.ProgressWindow().StopButton(), Qt::LeftButton);
                        else
                            QTest::keyClick(&frame, Qt::Key_Escape);
                    },
                    Qt::BlockingQueuedConnection);
                // Polls the token for up to 10 s, since the request reaches the worker from the
                // other thread.
                const QDeadlineTimer patience(10000);
                while (!job.StopRequested() && !patience.hasExpired())
                    QThread::msleep(1);
                stopSeen = job.StopRequested();
                QMetaObject::invokeMethod(
                    qApp, [&] { statusWhileStopping = frame.statusBar()->currentMessage(); },
                    Qt::BlockingQueuedConnection);
                job.progress.Send(PM_CLOSE, 0);
                // Reports the interruption, which the sink records as one Interrupted box.
                job.SayIfInterrupted();
                return job.Outcome(false);
            },
            options));
        QVERIFY(handed);
        QVERIFY(stopSeen);
        // While stopping, the status reads the activity and the port followed by "(stopping...)".
        QCOMPARE(statusWhileStopping, QStringLiteral("Reading radio info: port sim (stopping...)"));
        QCOMPARE(sink.boxes.size(), size_t(1));
        QCOMPARE(sink.boxes[0].id, MessageId::Interrupted);
        QCOMPARE(frame.statusBar()->currentMessage(), QStringLiteral("Ready"));

        // Neither a stop asked with no job running nor Escape then reaches a later job.
        runner.RequestStop();
        QTest::keyClick(&frame, Qt::Key_Escape);
        bool laterStopped = true;
        QVERIFY(runner.Run(
            "sim",
            [&](const JobContext& job) {
                laterStopped = job.StopRequested();
                return job.Outcome(true);
            },
            options));
        QVERIFY(!laterStopped);

        QFile log(DataPath("Plugsmith", OwnServiceLog()));
        QVERIFY(log.open(QIODevice::ReadOnly));
        // One line per job in the order run: the interrupted one first, then the later successful
        // one.
        const QList<QByteArray> lines = log.readAll().trimmed().split('\n');
        QCOMPARE(lines.size(), qsizetype(2));
        QCOMPARE(QJsonDocument::fromJson(lines[0]).object()["outcome"].toString(), QStringLiteral("interrupted"));
        QCOMPARE(QJsonDocument::fromJson(lines[1]).object()["outcome"].toString(), QStringLiteral("ok"));
    }

    void longPathInABoxStaysOnOneLine_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("inDetail"); // below the text, where a job's failure says where it stopped
        const QString plain =
            QStringLiteral("/home/technician/.local/share/plugsmith/backups/backup-SN00012345-20261213-063000.0");
        const QString blanks = QStringLiteral(
            "C:\\Users\\Bench Technician\\Documents\\Plugsmith backups\\backup-SN00012345-20261213-063000.0");
        QTest::newRow("path") << plain << false;
        QTest::newRow("path with blanks") << blanks << false;
        QTest::newRow("path in the detail") << plain << true;
        QTest::newRow("path with blanks in the detail") << blanks << true;
    }

    void longPathInABoxStaysOnOneLine()
    {
        QFETCH(QString, path);
        QFETCH(bool, inDetail);
        QMainWindow owner;
        owner.show();
        QtMessageSink sink(&owner);
        const QString text = QStringLiteral("The EEPROM as it was before the write is saved in ") + path +
                             QStringLiteral(": write that file to put it back.");
        QStringList lines;
        WhenModal<QMessageBox>([&](QMessageBox& box) {
            // qt_msgbox_label and qt_msgbox_informativelabel are the object names of QMessageBox's
            // text and detail labels.
            lines = ShownLines(*box.findChild<QLabel*>(inDetail ? QStringLiteral("qt_msgbox_informativelabel")
                                                                : QStringLiteral("qt_msgbox_label")));
            box.button(QMessageBox::Ok)->click();
        });
        BoxContent box{MSG_INFO, MessageId::ReadyBackupSaved, "Plugsmith", "Ready!", true, {}};
        (inDetail ? box.detail : box.text) = text.toStdString();
        sink.Show(box);
        // The whole path with its colon must appear on one shown line, so no break falls inside
        // it, not even at a blank.
        QVERIFY2(lines.contains(path + QLatin1Char(':')), qPrintable(lines.join(QLatin1Char('|'))));
        QCOMPARE(Words(lines.join(QLatin1Char(' '))), Words(text)); // every word shown, in order
    }

    void statusBarShowsTheJobWhileItRuns_data()
    {
        QTest::addColumn<QString>("activity");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("shown");
        QTest::newRow("with a file") << "Writing codeplug"
                                     << "/tmp/x/codeplug.0"
                                     << "Writing codeplug: port sim, file codeplug.0";
        QTest::newRow("without a file") << "Reading radio info"
                                        << ""
                                        << "Reading radio info: port sim";
        QTest::newRow("unnamed: the log's name") << ""
                                                 << ""
                                                 << "info: port sim";
    }
    void statusBarShowsTheJobWhileItRuns()
    {
        QFETCH(QString, activity);
        QFETCH(QString, file);
        QFETCH(QString, shown);
        CMainFrame frame(Program::Plugsmith);
        frame.show();
        FakePlatform platform;
        RecordingSink sink{Answer::No};
        const PrivateSettings folders; // the runner writes the service log
        JobRunner runner(Program::Plugsmith, platform, frame, sink);
        QCOMPARE(frame.statusBar()->currentMessage(), QStringLiteral("Ready"));

        JobRunner::Options options;
        options.jobName = "info";
        options.activity = activity.toStdString();
        options.file = file.toStdString();
        QString during;
        runner.Run(
            "sim",
            [&](const JobContext& job) {
                // Read on the interface thread while the job is still running.
                QMetaObject::invokeMethod(
                    qApp, [&] { during = frame.statusBar()->currentMessage(); }, Qt::BlockingQueuedConnection);
                return job.Outcome(true);
            },
            options);
        QCOMPARE(during, shown);
        // The status returns to "Ready" once the job ends.
        QCOMPARE(frame.statusBar()->currentMessage(), QStringLiteral("Ready"));
    }

    // A service log that cannot be written stops nothing; the status bar
    // says so until a job's line is written again.
    void unwrittenServiceLogShowsOnTheStatusBar()
    {
        CMainFrame frame(Program::Plugsmith);
        FakePlatform platform;
        RecordingSink sink{Answer::No};
        const PrivateSettings folders;
        JobRunner runner(Program::Plugsmith, platform, frame, sink);
        // The test expects the log to be blocked; the Run that follows must still succeed.
        QVERIFY(BlockServiceLog("Plugsmith"));
        const std::optional<JobOutcome> outcome =
            runner.Run("sim", [](const JobContext& job) { return job.Outcome(true); });
        QVERIFY(outcome && outcome->Ok());
        // The failure to write the log is reported in the outcome as one warning, not shown as a
        // box.
        QCOMPARE(outcome->messages.size(), size_t(1));
        QCOMPARE(outcome->messages[0].kind, int(MSG_WARNING));
        QCOMPARE(outcome->messages[0].id, unsigned(MessageId::ServiceLogNotWritten));
        const QString status = frame.statusBar()->currentMessage();
        // The warning's text follows "Ready. " on the status bar.
        QCOMPARE(status, QStringLiteral("Ready. ") + QString::fromStdString(outcome->messages[0].text));
        QVERIFY2(status.startsWith(QStringLiteral("Ready. The service log was not written: cannot write ")) &&
                     status.contains(OwnServiceLog()),
                 qPrintable(status));
        QCOMPARE(frame.statusBar()->toolTip(), status); // the bar may be too short for the path
        QVERIFY(sink.boxes.empty());

        // Clears what stands at the log's path; the next job's line can then be written, and the
        // status and its tooltip return to normal.
        QVERIFY(QDir(DataPath("Plugsmith", OwnServiceLog())).removeRecursively());
        QVERIFY(runner.Run("sim", [](const JobContext& job) { return job.Outcome(true); }));
        QCOMPARE(frame.statusBar()->currentMessage(), QStringLiteral("Ready"));
        QCOMPARE(frame.statusBar()->toolTip(), QString());
    }

    // Whether a job succeeded is what it returned, never a count of its
    // error boxes; a job that throws ends as failed with its text as its
    // last box. The service log's line says the same.
    void outcomeDecidesTheJobsResult_data()
    {
        QTest::addColumn<QString>("ending"); // "ok", "failed", "throws"
        QTest::addColumn<bool>("errorBox");  // shows an error box before it ends
        QTest::addColumn<int>("status");     // JobStatus
        QTest::addColumn<QString>("logged");
        QTest::newRow("ok") << "ok" << false << int(JobStatus::Succeeded) << "ok";
        // An error box during the job does not make it fail; the job's own result decides.
        QTest::newRow("ok after an error box") << "ok" << true << int(JobStatus::Succeeded) << "ok";
        QTest::newRow("failed without an error box") << "failed" << false << int(JobStatus::Failed) << "failed";
        QTest::newRow("throws") << "throws" << false << int(JobStatus::Failed) << "failed";
    }
    void outcomeDecidesTheJobsResult()
    {
        QFETCH(QString, ending);
        QFETCH(bool, errorBox);
        QFETCH(int, status);
        QFETCH(QString, logged);
        CMainFrame frame(Program::Plugsmith);
        FakePlatform platform;
        RecordingSink sink{Answer::No};
        const PrivateSettings folders; // the runner writes the service log
        JobRunner runner(Program::Plugsmith, platform, frame, sink);
        const std::optional<JobOutcome> outcome = runner.Run("sim", [&](const JobContext& job) {
            if (errorBox)
                job.messages.ShowMessage(MSG_ERROR, MessageId::NakReceived);
            if (ending == QStringLiteral("throws"))
                throw std::runtime_error("lost");
            return job.Outcome(ending == QStringLiteral("ok"));
        });
        QVERIFY(outcome);
        QCOMPARE(int(outcome->status), status);
        // Every box the job showed is also listed in the outcome's messages.
        QCOMPARE(outcome->messages.size(), sink.boxes.size());
        if (ending == QStringLiteral("throws")) {
            QCOMPARE(sink.boxes.size(), size_t(1));
            QCOMPARE(sink.boxes[0].kind, int(MSG_ERROR));
            QCOMPARE(sink.boxes[0].id, unsigned(MessageId::JobError));
            QCOMPARE(sink.boxes[0].text, std::string("lost"));
        }
        QVERIFY(runner.LastEntry());
        // The entry written to the log agrees with the outcome.
        QCOMPARE(runner.LastEntry()->ok, outcome->Ok());
        QFile log(DataPath("Plugsmith", OwnServiceLog()));
        QVERIFY(log.open(QIODevice::ReadOnly));
        // The log holds one line for this job, with the expected outcome word.
        QCOMPARE(QJsonDocument::fromJson(log.readAll().trimmed()).object()["outcome"].toString(), logged);
        QVERIFY(!runner.Busy());
        QVERIFY(frame.menuBar()->isEnabled());
    }

    // The service history: two computers' files of one folder, newest first.
    void serviceHistoryShowsTheJobsNewestFirst()
    {
        const HistoryFolder logs;
        RecordingSink sink{Answer::No};
        // The window reads both files of the folder when it is built.
        ServiceHistoryWindow window(Program::Plugsmith, logs.Path(), sink);
        QTableWidget* table = window.Table();
        QCOMPARE(table->rowCount(), 3);
        const QStringList expected{"SN00000003", "SN00000002", "SN00000001"};
        for (int row = 0; row < 3; ++row) {
            // Column 5 holds the serial; column 0 shows the local time of the same row's entry,
            // taken from Shown() in display order.
            QCOMPARE(table->item(row, 5)->text(), expected[row]);
            QCOMPARE(table->item(row, 0)->text(), QString::fromStdString(LocalTimeText(window.Shown()[row].when)));
        }
        // Row 0 is SN00000003 of 3 May, the failed job.
        QCOMPARE(table->item(0, 6)->text(), QStringLiteral("failed"));
        // A cell shows its whole text as its tip, however narrow its column.
        const QString files = table->item(2, 7)->text();
        // The log names a file by its absolute path ("Z:\\codeplugs\\..." under Wine).
        const auto logged = [](const char* path) {
            // The absolute form of the path, as UTF-8, to compare with the text the log holds.
            return QString::fromStdString(Utf8FromPath(std::filesystem::absolute(PathFromUtf8(path))));
        };
        QCOMPARE(files, QStringLiteral("codeplug: ") + logged("/codeplugs/fleet.0") + QStringLiteral("; backup: ") +
                            logged("/backups/backup-SN00000001.0"));
        QCOMPARE(table->item(2, 7)->toolTip(), files);
        QVERIFY(window.Summary()->text().startsWith(QStringLiteral("3 of 3 jobs shown")));
    }

    void serviceHistoryFilterAndDayNarrowTheRows()
    {
        const HistoryFolder logs;
        RecordingSink sink{Answer::No};
        ServiceHistoryWindow window(Program::Plugsmith, logs.Path(), sink);
        // The filter ignores case: the lowercase serial matches SN00000002.
        QTest::keyClicks(window.FilterField(), QStringLiteral("sn00000002"));
        QCOMPARE(window.Table()->rowCount(), 1);
        QCOMPARE(window.Table()->item(0, 5)->text(), QStringLiteral("SN00000002"));
        window.FilterField()->setText(QStringLiteral("fleet.0")); // a file's path
        // The filter also searches file paths: the two entries with fleet.0 match, the failed one
        // with no files does not.
        QCOMPARE(window.Table()->rowCount(), 2);
        window.FilterField()->clear();
        QCOMPARE(window.Table()->rowCount(), 3);

        window.SinceDate()->setDate(QDate(2024, 5, 2));
        // The date has no effect until the Since box is checked, and the date field stays disabled
        // until then.
        QCOMPARE(window.Table()->rowCount(), 3); // not until "Since" is checked
        QVERIFY(!window.SinceDate()->isEnabled());
        window.SinceBox()->setChecked(true);
        QVERIFY(window.SinceDate()->isEnabled());
        // Since 2 May keeps the entries of 2 and 3 May.
        QCOMPARE(window.Table()->rowCount(), 2);
        window.SinceDate()->setDate(QDate(2030, 1, 1));
        QCOMPARE(window.Table()->rowCount(), 0);
        // With no rows shown, Export is disabled.
        QVERIFY(!window.ExportButton()->isEnabled());
        QVERIFY(window.Summary()->text().startsWith(QStringLiteral("0 of 3 jobs shown")));
    }

    void serviceHistoryOpensTheRecordOfARow()
    {
        const HistoryFolder logs;
        RecordingSink sink{Answer::No};
        ServiceHistoryWindow window(Program::Plugsmith, logs.Path(), sink);
        std::vector<std::string> opened;
        // The hook replaces opening a record, so the test sees which entry was asked for.
        window.showRecord = [&](const HistoryEntry& entry) { opened.push_back(entry.serialNumber); };
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTableWidget* table = window.Table();
        // Row 1 in newest-first order is SN00000002.
        const QRect second = table->visualItemRect(table->item(1, 1));
        // As a mouse does it: a click, then the second press that makes it a double click.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, second.center());
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, second.center());
        QCOMPARE(opened, std::vector<std::string>{"SN00000002"});
        table->setFocus();
        // Row 2 is SN00000001; Return on it opens the record, not the dialog's Close.
        table->setCurrentCell(2, 0);
        QTest::keyClick(table, Qt::Key_Return);
        QCOMPARE(opened, (std::vector<std::string>{"SN00000002", "SN00000001"}));
        QVERIFY2(window.isVisible(), "Enter on a row is no Close");
    }

    void serviceHistoryExportsTheRowsShown()
    {
        const HistoryFolder logs;
        RecordingSink sink{Answer::No};
        ServiceHistoryWindow window(Program::Plugsmith, logs.Path(), sink);
        QTemporaryDir out;
        const QString file = out.filePath(QStringLiteral("history.csv"));
        // The hook replaces the file dialog with a fixed path.
        window.chooseCsvFile = [&] { return file; };
        // The filter leaves one row, and the export must write only that row.
        window.FilterField()->setText(QStringLiteral("SN00000001"));
        QTest::mouseClick(window.ExportButton(), Qt::LeftButton);
        QFile csv(file);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        // The file holds exactly what HistoryCsv makes of the rows shown.
        QCOMPARE(csv.readAll().toStdString(), HistoryCsv(window.Shown()));
        QCOMPARE(window.Shown().size(), size_t(1));
        QVERIFY(sink.boxes.empty());

        // A file that cannot be written: the box says where and why.
        window.chooseCsvFile = [&] { return out.filePath(QStringLiteral("none/history.csv")); };
        QTest::mouseClick(window.ExportButton(), Qt::LeftButton);
        QCOMPARE(sink.boxes.size(), size_t(1));
        QCOMPARE(sink.boxes[0].id, unsigned(MessageId::HistoryNotExported));
        // The box names the path that failed.
        QVERIFY(sink.boxes[0].text.find("none") != std::string::npos);
    }

    void serviceHistoryKeyboard()
    {
        const HistoryFolder logs;
        RecordingSink sink{Answer::No};
        ServiceHistoryWindow window(Program::Plugsmith, logs.Path(), sink);
        // With Since unchecked, the disabled date field is skipped by Tab.
        QCOMPARE(TabChain(window, window.FilterField()), QStringList({"historyFilter", "historySinceOn", "historyTable",
                                                                      "historyExport", "historyFolder", "Close"}));
        window.SinceBox()->setChecked(true);
        window.SinceDate()->setDate(QDate(2024, 5, 1));
        // Tab goes through the day's year, month and day, as in every date field.
        QCOMPARE(TabChain(window, window.FilterField()),
                 QStringList({"historyFilter", "historySinceOn", "historySince", "historySince", "historySince",
                              "historyTable", "historyExport", "historyFolder", "Close"}));
        window.Table()->setFocus();
        // Alt+F goes to the filter and Alt+J to the table, from wherever the focus was.
        QTest::keyClick(&window, Qt::Key_F, Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget(), window.FilterField());
        QTest::keyClick(&window, Qt::Key_J, Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget(), window.Table());
        // Escape in the table closes the window.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!window.isVisible());
    }

    void serviceHistoryOfAnEmptyFolderSaysSo()
    {
        QTemporaryDir empty;
        RecordingSink sink{Answer::No};
        // An empty folder gives no rows and a summary that says the log has no jobs.
        ServiceHistoryWindow window(Program::Kindlemark, empty.path().toStdU16String(), sink);
        QCOMPARE(window.Table()->rowCount(), 0);
        QVERIFY2(window.Summary()->text().startsWith(QStringLiteral("No jobs in the service log (")),
                 qPrintable(window.Summary()->text()));
    }
};

// QTEST_MAIN creates the application and runs the slots; the moc include is needed because the
// Q_OBJECT class lives in this .cpp file.
QTEST_MAIN(ShellTests)
#include "ShellTests.moc"
