#pragma once
// The progress window: a small captionless box, centred on the screen, with a
// status line and a bar. It is a view of the frame's ProgressModel and keeps
// no state of its own: Refresh() makes it show what the model holds.
#include "ProgressModel.h"

#include <QDialog>

class QLabel;
class QProgressBar;

class ProgressDialog final : public QDialog {
    Q_OBJECT
public:
    ProgressDialog(const ProgressModel& model, QWidget* parent);

    // Shows (centred, above its frame) or hides the window and copies status, range,
    // position and bar visibility from the model.
    void Refresh();

    const QLabel* StatusLine() const { return status; }
    const QProgressBar* Bar() const { return bar; }

protected:
    // The window belongs to the job: Escape and the window manager do not close it.
    void reject() override {}

private:
    void CentreOnScreen();

    const ProgressModel& model;
    QLabel* status;
    QProgressBar* bar;
};
