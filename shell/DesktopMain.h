#pragma once
// The main() of a desktop program: App is its application object, made with
// the ports and started with --simulated (the built-in simulated radio) or not.
// --open FILE chooses the program's file as Select File would; --run COMMAND
// hands the program to the autopilot (Autopilot.h). An App adds options of its
// own through ShellApp::ProgramOptions and ApplyOptions.
#include "Autopilot.h"
#include "PortFactory.h"
#include "UiFont.h"

#include <QApplication>
#include <QCommandLineParser>

#include <memory>

template <typename App>
int RunDesktopProgram(int argc, char* argv[], const QString& name)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(name);
    UseSystemUiFont();

    QCommandLineParser options;
    const QCommandLineOption simulated(
        QStringLiteral("simulated"), QStringLiteral("Talk to the built-in simulated radio instead of a serial port."));
    const QCommandLineOption open(QStringLiteral("open"), QStringLiteral("Choose this file, as Select File does."),
                                  QStringLiteral("file"));
    const QCommandLineOption run(
        QStringLiteral("run"), QStringLiteral("Run this menu command, press each dialog's default button, then exit."),
        QStringLiteral("command"));
    const QCommandLineOption pause(QStringLiteral("pause"),
                                   QStringLiteral("With --run: milliseconds before a dialog's button is pressed."),
                                   QStringLiteral("ms"), QStringLiteral("1000"));
    PortFactory ports(PlatformPorts());
    App app(ports);
    options.addOptions({simulated, open, run, pause});
    options.addOptions(app.ProgramOptions());
    options.parse(QApplication::arguments()); // the toolkit's own options pass untouched
    app.ApplyOptions(options);
    app.Start(options.isSet(simulated));
    if (options.isSet(open))
        app.UseFile(options.value(open));
    std::unique_ptr<Autopilot> autopilot;
    if (options.isSet(run))
        autopilot = std::make_unique<Autopilot>(app.Frame(), options.value(run), options.value(pause).toInt());
    const int status = QApplication::exec();
    return autopilot ? autopilot->Status() : status;
}
