#pragma once
// CMainFrame: the one main window of each program. Menu bar, tool bar, the
// bench view as its client area, a
// status bar with a message pane and the lock-key indicators, and the host of
// the progress window: its ProgressModel is the target of the jobs' progress
// requests (applied on the interface thread).
#include "ProgressModel.h"

#include <QMainWindow>

class BenchView;
class ProgressDialog;
class QMimeData;
class QLabel;
class QTimer;

class CMainFrame final : public QMainWindow {
    Q_OBJECT
public:
    // clock: what the progress window's times are read from.
    explicit CMainFrame(Program program, QWidget* parent = nullptr, const IClock& clock = SystemClock());
    ~CMainFrame() override;

    // Where the jobs' progress requests are applied (interface thread only).
    IProgressTarget& ProgressTarget() { return progress; }
    const ProgressModel& Progress() const { return progress; }
    ProgressDialog& ProgressWindow() { return *progressWindow; }
    QToolBar* ToolBar() const { return toolBar; }
    // The client area: what the next job will use and what the last one did.
    BenchView& Bench() { return *bench; }

    // While a job runs the menu bar and tool bar take no commands, the window
    // cannot be closed (closeRefused says so) and the status bar shows status
    // (what runs where); after, "Ready" unless status says more (whole in
    // the bar's tooltip).
    void SetJobRunning(bool running, const QString& status = {});

    // Widens the window, where the screen has room, so that the menu bar
    // shows every command (none behind the bar's extension button); the
    // programs call it once their commands are added.
    void FitMenuBar();

    // The permanent "Simulated radio" pane, shown while the simulated radio is the port.
    void SetSimulated(bool simulated);
    bool SimulatedShown() const;

    // The one local file with the programs' extension ".0" that mime holds
    // (a file dragged onto the window); empty for anything else.
    static QString DroppedFile(const QMimeData* mime);

signals:
    // A ".0" file was dropped on the window while no job runs.
    void fileDropped(const QString& path);
    // The window is closing for good (after a close that was not refused).
    void closing();
    // A close was refused because a job runs.
    void closeRefused();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void UpdateLockIndicators();

    ProgressModel progress;
    ProgressDialog* progressWindow = nullptr;
    BenchView* bench = nullptr;
    QToolBar* toolBar = nullptr;
    QLabel* simulatedPane = nullptr;
    QLabel* capsPane = nullptr;
    QLabel* numPane = nullptr;
    QLabel* scrollPane = nullptr;
    QTimer* lockTimer = nullptr;
    bool jobRunning = false;
    QString restingStatus; // what the status bar shows when no menu tip is up
};
