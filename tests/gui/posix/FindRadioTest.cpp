// The Configuration dialog's port list with each port's description, and its
// "Find radio" button, which looks at the ports off the GUI thread and
// selects the one where a radio answers.
#include "ConfigurationDialog.h"
#include "PtyRadio.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <fcntl.h>
#include <stdlib.h>

namespace {

// A pseudo-terminal whose far side nobody serves: no echo, no radio.
struct SilentLine {
    // Each call leaves path empty if opening, granting or unlocking the pseudo-terminal fails, and
    // the slave side can only be opened by name once grantpt and unlockpt have both succeeded.
    SilentLine()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0)
            path = ::ptsname(master);
    }
    ~SilentLine() { ::close(master); }
    int master = -1;
    std::string path;
};

// Gives a port the fixed ids 0403:6001 and driver ftdi_sio, which the dialog shows after the
// product as "(0403:6001, ftdi_sio)".
PortDescription Adapter(const std::string& name, const char* product)
{
    PortDescription port;
    port.name = name;
    port.product = product;
    port.vendorId = "0403";
    port.productId = "6001";
    port.driver = "ftdi_sio";
    return port;
}

} // namespace

class FindRadioTests : public QObject {
    Q_OBJECT
private slots:
    // One description is passed, yet the list must hold two entries; item 0 shows the path, three
    // spaces, the product and then ids and driver in parentheses, while its data keeps the bare
    // path.
    void portsAreListedWithTheirDescription()
    {
        SilentLine line;
        PortSettings settings;
        settings.SelectPort(line.path);
        ConfigurationDialog dialog(settings, PlatformPorts(), ConfigurationDialog::Layout::PortOnly, nullptr,
                                   std::vector<PortDescription>{Adapter(line.path, "FT232R USB UART")});
        QCOMPARE(dialog.PortList()->count(), 2);
        QCOMPARE(dialog.PortList()->itemText(0),
                 QString::fromStdString(line.path + "   FT232R USB UART (0403:6001, ftdi_sio)"));
        QCOMPARE(dialog.PortList()->itemData(0).toString(), QString::fromStdString(line.path));
    }

    // The radios column counts the answering ports listed after the silent one, and %1 and %2 are
    // filled with the pseudo-terminal paths once they are known.
    void findRadioSelectsThePortWhereARadioAnswers_data()
    {
        QTest::addColumn<int>("radios");
        QTest::addColumn<QString>("result");
        QTest::newRow("none") << 0
                              << "No radio answers on any serial port. Turn the radio on, check the cable, then "
                                 "try again.";
        QTest::newRow("one") << 1 << "A radio answers on %1 (normal mode at 9600 Bd, serial number SN00000001).";
        QTest::newRow("two") << 2 << "A radio answers on more than one serial port: %1, %2.";
    }
    void findRadioSelectsThePortWhereARadioAnswers()
    {
        QFETCH(int, radios);
        QFETCH(QString, result);
        SilentLine silent;
        RadioConfig first;
        QVERIFY(ParseRadioConfig(first, "serial=SN00000001"));
        PtyRadio one(first);
        // Both radios are started in every row, so the row only decides which paths reach the
        // dialog; the second radio uses a default config.
        PtyRadio two(RadioConfig{});
        QVERIFY(!one.Path().empty() && !two.Path().empty());
        // The silent line always comes first, so the search has to move past a port that never
        // answers.
        std::vector<std::string> names{silent.path};
        if (radios >= 1)
            names.push_back(one.Path());
        if (radios >= 2)
            names.push_back(two.Path());
        PortSettings settings;
        // Starting from "sim" shows whether the search changed the selection: only with exactly
        // one radio should it move to that radio's path.
        settings.SelectPort("sim");
        ConfigurationDialog dialog(settings, PlatformPorts(), ConfigurationDialog::Layout::PortOnly, nullptr, names);
        dialog.show();
        QSignalSpy finished(&dialog, &ConfigurationDialog::SearchFinished);
        QTest::mouseClick(dialog.FindButton(), Qt::LeftButton);
        // These checks run before control returns to the event loop, so the search must already be
        // running and the button disabled.
        QVERIFY(dialog.Searching());
        QVERIFY(!dialog.FindButton()->isEnabled()); // the GUI thread runs on meanwhile
        // wait runs the event loop for up to 30 seconds until SearchFinished arrives, then the
        // button is checked again.
        QVERIFY(finished.wait(30000));
        QVERIFY(dialog.FindButton()->isEnabled());
        if (radios == 1)
            result = result.arg(QString::fromStdString(one.Path()));
        if (radios == 2)
            result = result.arg(QString::fromStdString(one.Path()), QString::fromStdString(two.Path()));
        QCOMPARE(dialog.FindResult()->text(), result);
        const QString selected = dialog.PortList()->currentData().toString();
        QCOMPARE(selected, radios == 1 ? QString::fromStdString(one.Path()) : QStringLiteral("sim"));
        // If the variable is set, one screenshot per data row is saved, named after its value and
        // the row's tag.
        if (qEnvironmentVariableIsSet("BENCH_SCREENSHOT"))
            dialog.grab().save(qEnvironmentVariable("BENCH_SCREENSHOT") + "-" + QTest::currentDataTag() + ".png");
    }

    void closingWhileSearchingWaitsForTheSearch()
    {
        RadioConfig config;
        PtyRadio radio(config);
        auto dialog = std::make_unique<ConfigurationDialog>(PortSettings{}, PlatformPorts(),
                                                            ConfigurationDialog::Layout::PortOnly, nullptr,
                                                            std::vector<std::string>{radio.Path()});
        dialog->Search();
        QVERIFY(dialog->Searching());
        // Destroying the dialog while Searching() is still true must wait for the search to end,
        // and the test only passes if this returns without crashing.
        dialog.reset(); // must not crash or leave the thread behind
    }
};

QTEST_MAIN(FindRadioTests)
#include "FindRadioTest.moc"
