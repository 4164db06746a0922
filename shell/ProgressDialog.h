#pragma once
// The progress window: a small captionless box, centred on the screen, with
// the status line, the bar, the steps done and the times, and a Stop button.
// It is a view of the frame's ProgressModel and keeps no state of its own
// but the Stop button's: Refresh() makes it show what the model holds, and
// while it is up it reads the times again a few times a second.
//
// While the model's bar is hidden (a stage without measurable steps) a busy
// bar moves in its place and the steps line counts the seconds waited ("12 s
// of up to 35 s" when the job said the wait's limit).
//
// Stop (Alt+S, or Escape) asks the job to stop: the button then reads
// "Stopping..." and takes no more clicks until the window opens anew. The
// window does not close by itself: the job closes it as it ends.
#include "ProgressModel.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedLayout;
class QTimer;

class ProgressDialog final : public QDialog {
    Q_OBJECT
public:
    ProgressDialog(const ProgressModel& model, QWidget* parent);

    // Shows (centred, above its frame) or hides the window and copies status,
    // range, position, bar visibility, steps and times from the model.
    void Refresh();

    const QLabel* StatusLine() const { return status; }
    const QProgressBar* Bar() const { return bar; }
    const QProgressBar* BusyBar() const { return busyBar; }
    const QLabel* StepsLine() const { return steps; }
    const QLabel* TimesLine() const { return times; }
    QPushButton* StopButton() const { return stopButton; }

signals:
    // Stop was pressed (once a window).
    void stopRequested();

protected:
    // Escape stops the job as Stop does; the window stays until the job closes it.
    void reject() override { Stop(); }
    void closeEvent(QCloseEvent* event) override;

private:
    void Stop();
    void RefreshTexts();
    void CentreOnScreen();

    const ProgressModel& model;
    QLabel* status;
    QStackedLayout* bars;
    QProgressBar* bar;
    QProgressBar* busyBar;
    QLabel* steps;
    QLabel* times;
    QPushButton* stopButton;
    QTimer* ticker;
};
