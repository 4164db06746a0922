// "Program several radios": one codeplug written into the radios of several
// ports at once, each simulated radio on a port, a line and a virtual clock
// of its own, driven through the window's table and buttons.
#include "BenchRadios.h"

#include "CodeplugUpdateDialog.h"
#include "PlugsmithApp.h"
#include "SRecordWriter.h"
#include "ServiceLog.h"
#include "SeveralRadiosDialog.h"

#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTableWidget>

namespace {

using Bytes = std::vector<uint8_t>;

// Radios on ports "COM11", "COM12", ... (serial numbers SN00000001, ...), a
// codeplug file to write into them, and the rest of the machine (the
// simulated radio "sim" and whatever the platform table says).
class Bench : public BenchRadios {
public:
    // settings: per radio, extra settings of its configuration ("" for none).
    explicit Bench(const std::vector<std::string>& settings) : BenchRadios(WithEeprom(settings))
    {
        for (size_t i = 0; i < image.size(); ++i)
            image[i] = static_cast<uint8_t>(i * 7 + 1);
        file = folder.filePath(QStringLiteral("bench.0"));
        if (!WriteSRecordFile(file.toStdString(), image.data(), image.size(), 0, ""))
            qFatal("codeplug not written");
    }
    bool Written(size_t index) const
    {
        const Bytes& eeprom = radios[index]->radio.Eeprom();
        return Bytes(eeprom.begin(), eeprom.begin() + static_cast<long>(image.size())) == image;
    }

    QTemporaryDir folder;
    Bytes image = Bytes(700);
    QString file;

private:
    static std::vector<std::string> WithEeprom(std::vector<std::string> settings)
    {
        for (std::string& one : settings)
            one = "eeprom=2048; " + one;
        return settings;
    }
};

QString Cell(const SeveralRadiosDialog& dialog, int row, int column)
{
    return dialog.Table()->item(row, column)->text();
}

QString Tip(const SeveralRadiosDialog& dialog, int row, int column)
{
    return dialog.Table()->item(row, column)->toolTip();
}

QString Summary(const SeveralRadiosDialog& dialog) { return dialog.findChild<QLabel*>("summary")->text(); }

CodeplugOptions Writing(const Bench& bench)
{
    CodeplugOptions options;
    options.backupFolder = bench.folder.path().toStdString();
    return options;
}

// Shows the dialog, ticks its first rows, starts, and waits for the run to end.
bool RunTicked(SeveralRadiosDialog& dialog, int rows)
{
    dialog.show();
    for (int row = 0; row < rows; ++row)
        dialog.SetTicked(row, true);
    QSignalSpy finished(&dialog, &SeveralRadiosDialog::RunFinished);
    dialog.Start();
    return finished.wait(20000);
}

const QString kInterrupted = QString::fromLatin1(MessageText(Program::Plugsmith, MessageId::Interrupted));

// Two radios in the window, both ticked; Start() starts their jobs and holds
// each in the middle of its work (at 300 ms of its clock), true once both are held.
struct TwoHeldJobs {
    TwoHeldJobs() { dialog.show(); }
    ~TwoHeldJobs() { bench.Release(); } // before the window waits for its jobs

    bool Start()
    {
        dialog.SetTicked(0, true);
        dialog.SetTicked(1, true);
        bench.HoldAt(300);
        dialog.Start();
        return QTest::qWaitFor([&] { return bench.AllHeld(); }, 20000);
    }

    Bench bench{{"", ""}};
    RecordingSink sink{Answer::No};
    SeveralRadiosDialog dialog{bench.file, Writing(bench), bench.Provider(), sink, nullptr, bench.Candidates()};
};

} // namespace

class SeveralRadiosTests : public QObject {
    Q_OBJECT

    std::unique_ptr<PrivateSettings> settingsFolder;

private slots:
    void init() { settingsFolder = std::make_unique<PrivateSettings>(); }
    void cleanup() { settingsFolder.reset(); }

    // From the menu: the single write's dialog, then the window; two radios
    // under way at the same time, then both written, each row with its result.
    void twoRadiosAreWrittenAtOnce()
    {
        Bench bench({"", ""});
        RecordingSink sink{Answer::No};
        PlugsmithApp app(bench.ports, &sink);
        app.Start(false);
        app.portsFor = bench.Provider();
        app.candidates = [&] { return bench.Candidates(); };
        QVERIFY(!app.programSeveralAction->isEnabled());
        QCOMPARE(app.programSeveralAction->parent(), app.programMenu);
        app.chooseFile = [&] { return bench.file; };
        app.selectFileAction->trigger();
        QVERIFY(app.programSeveralAction->isEnabled());

        bench.HoldAt(300);
        bool updateDialogSeen = false;
        bool bothUnderWay = false;
        bool barsShownMidJob = false;
        bool finished = false;
        QStringList ports, results, serials, times, backups;
        WhenModal<CodeplugUpdateDialog>([&](CodeplugUpdateDialog& dialog) {
            updateDialogSeen = true;
            dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        WhenModal<SeveralRadiosDialog>([&](SeveralRadiosDialog& dialog) {
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Program several radios"));
            QCOMPARE(dialog.Table()->rowCount(), 3); // the two ports, then the simulated radio
            for (int row = 0; row < 3; ++row)
                ports << Cell(dialog, row, SeveralRadiosDialog::PortColumn);
            QVERIFY(!dialog.StartButton()->isEnabled()); // nothing ticked yet
            dialog.SetTicked(0, true);
            dialog.SetTicked(1, true);
            QTest::mouseClick(dialog.StartButton(), Qt::LeftButton);
            QVERIFY(dialog.Running());
            QVERIFY(!dialog.StartButton()->isEnabled());
            bothUnderWay = QTest::qWaitFor([&] { return bench.AllHeld(); }, 20000);
            QTest::qWait(20); // the rows take what the jobs sent before they were held
            barsShownMidJob = dialog.Bar(0)->isVisible() && dialog.Bar(1)->isVisible() && !dialog.Bar(2)->isVisible();
            bench.Release();
            finished = QTest::qWaitFor([&] { return !dialog.Running(); }, 20000);
            for (int row = 0; row < 2; ++row) {
                results << Cell(dialog, row, SeveralRadiosDialog::ResultColumn);
                serials << Cell(dialog, row, SeveralRadiosDialog::SerialColumn);
                times << Cell(dialog, row, SeveralRadiosDialog::TimeColumn);
                backups << Tip(dialog, row, SeveralRadiosDialog::BackupColumn); // the whole path
            }
            QCOMPARE(Summary(dialog), QStringLiteral("2 of 2 radios programmed."));
            QVERIFY(dialog.StartButton()->isEnabled());
        });
        app.programSeveralAction->trigger();

        QVERIFY(updateDialogSeen);
        QCOMPARE(ports, (QStringList{"COM11", "COM12", "Simulated radio (sim)"}));
        QVERIFY2(bothUnderWay, "both jobs held in the middle of their work at the same time");
        QVERIFY(barsShownMidJob);
        QVERIFY(finished);
        QCOMPARE(results, (QStringList{"Done", "Done"}));
        QCOMPARE(serials, (QStringList{"SN00000001", "SN00000002"}));
        for (int row = 0; row < 2; ++row) {
            QVERIFY2(times[row].endsWith(QStringLiteral(" s")), qPrintable(times[row]));
            QVERIFY2(backups[row].contains(QStringLiteral("backup-%1-").arg(serials[row])), qPrintable(backups[row]));
            QVERIFY(QFile::exists(backups[row]));
        }
        QVERIFY(bench.Written(0));
        QVERIFY(bench.Written(1));
        QCOMPARE(bench.radios[0]->radio.Resets(), size_t(1));
        QCOMPARE(bench.radios[1]->radio.Resets(), size_t(1));
        QVERIFY(sink.boxes.empty()); // the boxes went into the rows
        // One service-log line per radio.
        QFile log(QString::fromStdU16String(ServiceLogPath(Program::Plugsmith).u16string()));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString lines = QString::fromUtf8(log.readAll());
        QCOMPARE(lines.count(QLatin1Char('\n')), 2);
        QVERIFY(lines.contains(QStringLiteral("COM11")) && lines.contains(QStringLiteral("COM12")));
    }

    // The cable of the second radio is pulled in the middle of its write: the
    // others are done, its row says why it failed.
    void oneOfThreeFailingLeavesTheOthersDone()
    {
        Bench bench({"", "fault=6:unplug", ""});
        RecordingSink sink{Answer::No};
        SeveralRadiosDialog dialog(bench.file, Writing(bench), bench.Provider(), sink, nullptr, bench.Candidates());
        QVERIFY(RunTicked(dialog, 3));

        QCOMPARE(Cell(dialog, 0, SeveralRadiosDialog::ResultColumn), QStringLiteral("Done"));
        QCOMPARE(Cell(dialog, 2, SeveralRadiosDialog::ResultColumn), QStringLiteral("Done"));
        QVERIFY(bench.Written(0));
        QVERIFY(bench.Written(2));
        const QString failure = Cell(dialog, 1, SeveralRadiosDialog::ResultColumn);
        QVERIFY(!failure.isEmpty() && failure != QStringLiteral("Done"));
        // The whole text of its boxes is at hand.
        const QString tip = Tip(dialog, 1, SeveralRadiosDialog::ResultColumn);
        QVERIFY2(tip.startsWith(QStringLiteral("Error: ")) && tip.contains(failure), qPrintable(tip));
        QVERIFY(!bench.Written(1));
        QVERIFY(Tip(dialog, 0, SeveralRadiosDialog::ResultColumn).contains(QStringLiteral("Ready!")));
        QCOMPARE(Summary(dialog), QStringLiteral("2 of 3 radios programmed."));
        QVERIFY(sink.boxes.empty());
    }

    // The radios are programmed all the same; the summary says that the
    // service log lacks their lines, once.
    void unwrittenServiceLogShowsUnderTheSummary()
    {
        Bench bench({"", ""});
        QVERIFY(BlockServiceLog("Plugsmith"));
        RecordingSink sink{Answer::No};
        SeveralRadiosDialog dialog(bench.file, Writing(bench), bench.Provider(), sink, nullptr, bench.Candidates());
        QVERIFY(RunTicked(dialog, 2));

        QVERIFY(bench.Written(0) && bench.Written(1));
        const QStringList lines = Summary(dialog).split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), qsizetype(2));
        QCOMPARE(lines[0], QStringLiteral("2 of 2 radios programmed."));
        QVERIFY2(lines[1].startsWith(QStringLiteral("The service log was not written: cannot write ")),
                 qPrintable(lines[1]));
        QVERIFY(sink.boxes.empty());
        // The dialog's height is fixed; it grows to show both lines whole.
        const QLabel* summary = dialog.findChild<QLabel*>("summary");
        const int needed = summary->heightForWidth(summary->width());
        QVERIFY2(summary->height() >= needed, qPrintable(QStringLiteral("%1 < %2").arg(summary->height()).arg(needed)));
    }

    // Stop: every job ends after the request on its line, as an interrupted job does.
    void stopEndsEveryJob()
    {
        TwoHeldJobs run;
        auto& [bench, sink, dialog] = run;
        QSignalSpy finished(&dialog, &SeveralRadiosDialog::RunFinished);
        QVERIFY(run.Start());
        QVERIFY(dialog.StopButton()->isEnabled());
        QTest::mouseClick(dialog.StopButton(), Qt::LeftButton);
        bench.Release();
        QVERIFY(finished.wait(20000));

        for (int row = 0; row < 2; ++row) {
            QVERIFY(Cell(dialog, row, SeveralRadiosDialog::ResultColumn) != QStringLiteral("Done"));
            QVERIFY2(Tip(dialog, row, SeveralRadiosDialog::ResultColumn).contains(kInterrupted),
                     qPrintable(Tip(dialog, row, SeveralRadiosDialog::ResultColumn)));
            QVERIFY(!bench.Written(row));
        }
        QCOMPARE(Summary(dialog), QStringLiteral("0 of 2 radios programmed."));
        QVERIFY(!dialog.StopButton()->isEnabled());
    }

    // Closing while radios are written asks; No leaves them at work, Yes stops
    // them all and closes once they have ended.
    void closingDuringARunAsksFirst()
    {
        TwoHeldJobs run;
        auto& [bench, sink, dialog] = run;
        QVERIFY(run.Start());

        sink.answer = Answer::No;
        dialog.close();
        QCOMPARE(sink.questions.size(), size_t(1));
        QCOMPARE(sink.questions[0].id, unsigned(MessageId::SeveralStillRunning));
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.Running());

        sink.answer = Answer::Yes;
        QTimer::singleShot(50, [&] { bench.Release(); }); // while the window waits for the jobs
        dialog.close();
        QCOMPARE(sink.questions.size(), size_t(2));
        QVERIFY(!dialog.isVisible());
        QVERIFY(!dialog.Running());
        for (int row = 0; row < 2; ++row) {
            QVERIFY(Tip(dialog, row, SeveralRadiosDialog::ResultColumn).contains(kInterrupted));
            QVERIFY(!bench.Written(row));
        }
    }

    // Find radios looks at every port but the simulated radio, fills in what
    // answers there and ticks those rows.
    void findRadiosFillsInTheRadiosAndTicksTheirRows()
    {
        Bench bench({"", ""});
        bench.platform.probes = {{"COM19", OpenResult::Ok}}; // listed, but it never opens
        RecordingSink sink{Answer::No};
        SeveralRadiosDialog dialog(bench.file, Writing(bench), bench.Provider(), sink, nullptr,
                                   bench.Candidates({"COM19", "COM20"}));
        dialog.show();
        QCOMPARE(dialog.Table()->rowCount(), 4); // COM20 is not there: not listed
        QCOMPARE(dialog.RowOf(QStringLiteral("COM20")), -1);
        const int dead = dialog.RowOf(QStringLiteral("COM19"));
        const int simulated = dialog.RowOf(QStringLiteral("sim"));
        QSignalSpy finished(&dialog, &SeveralRadiosDialog::SearchFinished);
        QTest::mouseClick(dialog.FindButton(), Qt::LeftButton);
        QVERIFY(finished.wait(20000));

        for (int row = 0; row < 2; ++row) {
            QCOMPARE(Cell(dialog, row, SeveralRadiosDialog::SerialColumn), QStringLiteral("SN0000000%1").arg(row + 1));
            QVERIFY(!Cell(dialog, row, SeveralRadiosDialog::ModelColumn).isEmpty());
            QCOMPARE(dialog.Table()->item(row, SeveralRadiosDialog::PortColumn)->checkState(), Qt::Checked);
        }
        QCOMPARE(dialog.Table()->item(dead, SeveralRadiosDialog::PortColumn)->checkState(), Qt::Unchecked);
        QVERIFY(Cell(dialog, dead, SeveralRadiosDialog::SerialColumn).isEmpty());
        QVERIFY(!Cell(dialog, dead, SeveralRadiosDialog::ModelColumn).isEmpty());
        QCOMPARE(dialog.Table()->item(simulated, SeveralRadiosDialog::PortColumn)->checkState(), Qt::Unchecked);
        QVERIFY(Cell(dialog, simulated, SeveralRadiosDialog::ModelColumn).isEmpty());
        QCOMPARE(Summary(dialog), QStringLiteral("A radio answers on 2 of 3 ports."));
        QVERIFY(dialog.StartButton()->isEnabled());
    }

    // The port the settings name is listed even where the machine's list
    // lacks it (a pseudo-terminal, a device typed in).
    void theConfiguredPortIsListedToo()
    {
        Bench bench({"", ""});
        RecordingSink sink{Answer::No};
        PlugsmithApp app(bench.ports, &sink);
        app.Start(false);
        app.portsFor = bench.Provider();
        app.candidates = [] { return ConfigurationDialog::Candidates({"COM11"}); };
        PortSettings settings = app.Settings();
        settings.SelectPort("COM12");
        app.SetSettings(settings);
        app.chooseFile = [&] { return bench.file; };
        app.selectFileAction->trigger();
        QStringList ports;
        WhenModal<CodeplugUpdateDialog>([](CodeplugUpdateDialog& dialog) { dialog.accept(); });
        WhenModal<SeveralRadiosDialog>([&](SeveralRadiosDialog& dialog) {
            for (int row = 0; row < dialog.Table()->rowCount(); ++row)
                ports << Cell(dialog, row, SeveralRadiosDialog::PortColumn);
            dialog.reject();
        });
        app.programSeveralAction->trigger();
        QCOMPARE(ports, (QStringList{"COM11", "COM12", "Simulated radio (sim)"}));
    }

    // Tab leaves the table for the buttons, and the window is no wider than
    // the screen it opens on.
    void tabReachesTheButtonsAndTheWindowFitsTheScreen()
    {
        Bench bench({"", ""});
        RecordingSink sink{Answer::No};
        SeveralRadiosDialog dialog(bench.file, Writing(bench), bench.Provider(), sink, nullptr, bench.Candidates());
        dialog.SetTicked(0, true); // Start can be pressed
        QCOMPARE(TabChain(dialog, dialog.Table()), (QStringList{"portTable", "findRadios", "start", "close"}));
        QVERIFY2(dialog.frameGeometry().width() <= dialog.screen()->availableGeometry().width(),
                 qPrintable(QStringLiteral("%1 on %2")
                                .arg(dialog.frameGeometry().width())
                                .arg(dialog.screen()->availableGeometry().width())));
    }
};

QTEST_MAIN(SeveralRadiosTests)
#include "SeveralRadiosTests.moc"
