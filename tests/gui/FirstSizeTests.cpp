// The main windows' first size on the screen they open on. Run as it is and
// at 2x scaling (QT_SCALE_FACTOR=2), where the offscreen platform's 800 x 600
// screen holds only 400 x 300 pixels.
#include "GuiTestSupport.h"

#include "KindlemarkApp.h"
#include "PlugsmithApp.h"

#include <QScreen>

class FirstSizeTests : public QObject {
    Q_OBJECT

    template <class App>
    static void CheckFirstSize()
    {
        const PrivateSettings folders;
        FakePlatform platform;
        DesktopPorts ports(platform);
        App app(ports, nullptr);
        app.Start(false);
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
            // Every command shows: none waits behind the bar's extension button.
            for (const QWidget* child : app.Frame().menuBar()->template findChildren<QWidget*>())
                QVERIFY2(!child->isVisible() || child->objectName() != QStringLiteral("qt_menubar_ext_button"),
                         "a command is hidden");
            QCOMPARE(app.Frame().height(), 400);
            QCOMPARE(app.Frame().width(), std::max(640, app.Frame().menuBar()->sizeHint().width()));
        }
    }

private slots:
    void kindlemarkFitsTheScreen() { CheckFirstSize<KindlemarkApp>(); }
    void plugsmithFitsTheScreen() { CheckFirstSize<PlugsmithApp>(); }
};

QTEST_MAIN(FirstSizeTests)
#include "FirstSizeTests.moc"
