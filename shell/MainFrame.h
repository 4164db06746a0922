#pragma once
// CMainFrame: the one main window of each program. Menu bar, tool bar, a
// status bar with a message pane and the lock-key indicators, and the host of
// the progress window: its ProgressModel is the target of the jobs' progress
// requests (applied on the interface thread).
#include "ProgressModel.h"

#include <QMainWindow>

class ProgressDialog;
class QLabel;
class QTimer;

class CMainFrame final : public QMainWindow {
    Q_OBJECT
public:
    explicit CMainFrame(Program program, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Where the jobs' progress requests are applied (interface thread only).
    IProgressTarget& ProgressTarget() { return progress; }
    const ProgressModel& Progress() const { return progress; }
    ProgressDialog& ProgressWindow() { return *progressWindow; }
    QToolBar* ToolBar() const { return toolBar; }

    // While a job runs the menu bar and tool bar take no commands, the window
    // cannot be closed (closeRefused says so) and the status bar shows status
    // (what runs where); after, "Ready" unless status says more (whole in
    // the bar's tooltip).
    void SetJobRunning(bool running, const QString& status = {});

    // The permanent "Simulated radio" pane, shown while the simulated radio is the port.
    void SetSimulated(bool simulated);
    bool SimulatedShown() const;

signals:
    // The window is closing for good (after a close that was not refused).
    void closing();
    // A close was refused because a job runs.
    void closeRefused();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void UpdateLockIndicators();

    ProgressModel progress;
    ProgressDialog* progressWindow = nullptr;
    QToolBar* toolBar = nullptr;
    QLabel* simulatedPane = nullptr;
    QLabel* capsPane = nullptr;
    QLabel* numPane = nullptr;
    QLabel* scrollPane = nullptr;
    QTimer* lockTimer = nullptr;
    bool jobRunning = false;
    QString restingStatus; // what the status bar shows when no menu tip is up
};
