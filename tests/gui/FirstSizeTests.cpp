// The main windows' first size on the screen they open on, and the dialogs'
// width. Run as it is and at 2x scaling (QT_SCALE_FACTOR=2), where the
// offscreen platform's 800 x 600 screen holds only 400 x 300 pixels.
#include "GuiTestSupport.h"

#include "CodeplugUpdateDialog.h"
#include "ConfigurationDialog.h"
#include "KindlemarkApp.h"
#include "PlugsmithApp.h"
#include "SeveralRadiosDialog.h"
#include "UpgradeRadioDialog.h"
#include "UpgradeSeveralDialog.h"

#include <functional>
#include <memory>

#include <QScreen>

class FirstSizeTests : public QObject {
    Q_OBJECT

    // What the main window leaves of the screen's width for its frame, at most.
    static constexpr int kFrameRoom = 60;

    template <class App>
    static void CheckFirstSize()
    {
        const PrivateSettings folders;
        DesktopProgram<App> program(false, {}, Boxes::Shown);
        auto& [platform, ports, sink, app] = program;
        QVERIFY(QTest::qWaitForWindowExposed(&app.Frame()));
        const QSize room = app.Frame().screen()->availableGeometry().size();
        const QSize size = app.Frame().frameGeometry().size();
        QVERIFY2(size.width() <= room.width() && size.height() <= room.height(),
                 qPrintable(QStringLiteral("%1 x %2 on %3 x %4")
                                .arg(size.width())
                                .arg(size.height())
                                .arg(room.width())
                                .arg(room.height())));
        if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR")) { // a screen that holds it: the usual size
            QCOMPARE(app.Frame().height(), 400);
            const int needed = app.Frame().menuBar()->sizeHint().width();
            if (needed + kFrameRoom > room.width()) {
                // A font too wide for the screen (Qt's fallback face under
                // Wine's offscreen tests): the window takes what the screen has.
                QVERIFY2(size.width() + kFrameRoom >= room.width(),
                         qPrintable(QStringLiteral("%1 wide on %2").arg(size.width()).arg(room.width())));
                return;
            }
            // Every command shows: none waits behind the bar's extension button.
            for (const QWidget* child : app.Frame().menuBar()->template findChildren<QWidget*>())
                QVERIFY2(!child->isVisible() || child->objectName() != QStringLiteral("qt_menubar_ext_button"),
                         "a command is hidden");
            QCOMPARE(app.Frame().width(), std::max(640, needed));
        }
    }

private slots:
    void kindlemarkFitsTheScreen() { CheckFirstSize<KindlemarkApp>(); }
    void plugsmithFitsTheScreen() { CheckFirstSize<PlugsmithApp>(); }

    // Every dialog of a fixed width is no wider than the screen: its buttons
    // stay within reach.
    void dialogsAreNoWiderThanTheScreen()
    {
        const PrivateSettings folders;
        FakePlatform platform;
        RecordingSink sink{Answer::No};
        const PortsByName ports = [&](const std::string&) -> IPortProvider& { return platform; };
        const ConfigurationDialog::Candidates none;
        const std::pair<const char*, std::function<std::unique_ptr<QDialog>()>> dialogs[] = {
            {"Configuration",
             [&] {
                 return std::make_unique<ConfigurationDialog>(PortSettings{}, platform,
                                                              ConfigurationDialog::Layout::PortAndRate, nullptr, none);
             }},
            {"Codeplug Update", [] { return std::make_unique<CodeplugUpdateDialog>(QStringLiteral("/tmp/c.0")); }},
            {"Upgrade Radio", [] { return std::make_unique<UpgradeRadioDialog>(QStringLiteral("/tmp/f.0")); }},
            {"Program several radios",
             [&] {
                 return std::make_unique<SeveralRadiosDialog>(QStringLiteral("/tmp/c.0"), CodeplugOptions{}, ports,
                                                              sink, nullptr, none);
             }},
            {"Upgrade several radios",
             [&] {
                 return std::make_unique<UpgradeSeveralDialog>(UpgradeSeveralDialog::Upgrades{}, ports, sink, nullptr,
                                                               none);
             }},
        };
        for (const auto& [name, make] : dialogs) {
            const std::unique_ptr<QDialog> dialog = make();
            dialog->show();
            QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
            const int room = dialog->screen()->availableGeometry().width();
            QVERIFY2(
                dialog->frameGeometry().width() <= room,
                qPrintable(QStringLiteral("%1: %2 on %3").arg(name).arg(dialog->frameGeometry().width()).arg(room)));
        }
    }
};

QTEST_MAIN(FirstSizeTests)
#include "FirstSizeTests.moc"
