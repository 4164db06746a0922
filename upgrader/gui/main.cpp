// Kindlemark, the firmware flashtool for the desktop.
#include "KindlemarkApp.h"

#include <QApplication>
#include <QCommandLineParser>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kindlemark"));

    QCommandLineParser options;
    const QCommandLineOption simulated(QStringLiteral("simulated"),
                                       QStringLiteral("Talk to the built-in simulated radio instead of a serial port."));
    options.addOption(simulated);
    // Only whether --simulated was given is needed from the parsed options.
    options.parse(QApplication::arguments()); // the toolkit's own options pass untouched

    // ports is declared before app, so it outlives app.
    DesktopPorts ports(PlatformPorts());
    KindlemarkApp app(ports);
    app.Start(options.isSet(simulated));
    // The event loop runs until the application quits, and its result becomes the exit code.
    return QApplication::exec();
}
