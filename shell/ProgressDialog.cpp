#include "ProgressDialog.h"

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

ProgressDialog::ProgressDialog(const ProgressModel& progressModel, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), model(progressModel)
{
    setObjectName("progressDialog");
    // Not modal: the frame takes no commands while a job runs anyway, and a
    // modal window would swallow a close of the frame without a word (the
    // frame says why it stays open).
    // Without a caption the window needs a border of its own to stand out.
    auto* frame = new QFrame(this);
    frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    frame->setLineWidth(2);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);

    status = new QLabel(frame);
    status->setObjectName("status");
    status->setAlignment(Qt::AlignCenter);
    bar = new QProgressBar(frame);
    bar->setObjectName("bar");
    bar->setTextVisible(false);
    // A hidden bar keeps its place, so the status line does not move.
    QSizePolicy keepPlace = bar->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    bar->setSizePolicy(keepPlace);

    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(10, 8, 10, 10);
    layout->setSpacing(8);
    layout->addWidget(status);
    layout->addWidget(bar);

    // 272 x 38 dialog units: about 34 average characters wide, a line and a bar high.
    const int charWidth = fontMetrics().averageCharWidth();
    setFixedSize(qMax(400, 68 * charWidth), sizeHint().height());
    Refresh();
}

void ProgressDialog::Refresh()
{
    status->setText(QString::fromStdString(model.StatusText()));
    // A range of 0 draws an empty bar, not Qt's busy indicator.
    const int range = model.BarRange();
    bar->setRange(0, range > 0 ? range : 1);
    bar->setValue(range > 0 ? model.BarPosition() : 0);
    bar->setVisible(model.BarVisible());

    if (model.Shown() && !isVisible()) {
        CentreOnScreen();
        show();
        raise();
    } else if (!model.Shown() && isVisible()) {
        hide();
    }
}

void ProgressDialog::CentreOnScreen()
{
    QScreen* screen = parentWidget() ? parentWidget()->screen() : this->screen();
    if (screen) {
        QRect area = frameGeometry();
        area.moveCenter(screen->availableGeometry().center());
        move(area.topLeft());
    }
}
