// Plugsmith, the codeplug program for the desktop.
#include "PlugsmithApp.h"

#include <QApplication>
#include <QCommandLineParser>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Plugsmith"));

    QCommandLineParser options;
    const QCommandLineOption simulated(QStringLiteral("simulated"),
                                       QStringLiteral("Talk to the built-in simulated radio instead of a serial port."));
    options.addOption(simulated);
    // parse, unlike process, does not end the program on an unknown option; only --simulated is
    // looked at.
    options.parse(QApplication::arguments()); // the toolkit's own options pass untouched

    // app keeps ports by reference. Both live until main returns, so ports outlives it.
    DesktopPorts ports(PlatformPorts());
    PlugsmithApp app(ports);
    app.Start(options.isSet(simulated));
    return QApplication::exec();
}
