#pragma once
// The autopilot: runs one menu command of a desktop program without a user,
// through its real windows, for tests that look at the program as it runs
// (tests/wine/gui-windows.sh). Started by the programs' --run option:
//
//   Kindlemark --open firmware.0 --run "Flash Firmware" [--pause MS]
//
// Once the main window is up it waits the pause, then triggers the menu
// command of that text. Each
// dialog and message box that comes up is reported on standard output and,
// after the pause (default 1000 ms: time to look at it), its default button is
// pressed ("Start Upgrade", "OK"); a window without such a button, such as
// the progress window (its Stop is no default button), is reported and left alone. When the command has returned
// (its job and its closing boxes included) the main window closes and the
// program ends, with status 1 when an error box came up, else 0.
//
// Report lines, one per event:
//   autopilot: main window "<title>"
//   autopilot: window "<title>" (<class>)
//   autopilot: box "<caption>" <error|information>: <text>
//   autopilot: pressing "<button>"
//   autopilot: done, status <0 or 1>
#include <QObject>
#include <QPointer>
#include <QString>

#include <vector>

class QMainWindow;
class QTimer;
class QWidget;

class Autopilot final : public QObject {
    Q_OBJECT
public:
    Autopilot(QMainWindow& frame, QString command, int pauseMs);

    // The exit status once the command has run: 1 after an error box or when
    // the command was not there to run, else 0.
    int Status() const { return failures > 0 ? 1 : 0; }

private:
    void RunCommand();
    void LookForWindows();
    void Handle(QWidget& window);
    void Report(const QString& line) const;

    QMainWindow& frame;
    QString command;
    int pauseMs;
    QTimer* watch;
    std::vector<QPointer<QWidget>> seen;
    int failures = 0;
};
