#pragma once
// The main() of a desktop program: App is its application object, made with
// the ports and started with --simulated (the built-in simulated radio) or not.
#include "DesktopPorts.h"

#include <QApplication>
#include <QCommandLineParser>

template <typename App> int RunDesktopProgram(int argc, char* argv[], const QString& name)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(name);

    QCommandLineParser options;
    const QCommandLineOption simulated(QStringLiteral("simulated"),
                                       QStringLiteral("Talk to the built-in simulated radio instead of a serial port."));
    options.addOption(simulated);
    options.parse(QApplication::arguments()); // the toolkit's own options pass untouched

    DesktopPorts ports(PlatformPorts());
    App app(ports);
    app.Start(options.isSet(simulated));
    return QApplication::exec();
}
