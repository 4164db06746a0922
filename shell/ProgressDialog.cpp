#include "ProgressDialog.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int kTickMs = 250; // how often the times are read while the window is up
const char* const kStopText = "&Stop";
const char* const kStoppingText = "Stopping...";
} // namespace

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
    // A range of 0..0 is Qt's moving busy indicator.
    busyBar = new QProgressBar(frame);
    busyBar->setObjectName("busyBar");
    busyBar->setTextVisible(false);
    busyBar->setRange(0, 0);
    bars = new QStackedLayout;
    bars->addWidget(bar);
    bars->addWidget(busyBar);

    steps = new QLabel(frame);
    steps->setObjectName("steps");
    times = new QLabel(frame);
    times->setObjectName("times");
    times->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* figures = new QHBoxLayout;
    figures->addWidget(steps);
    figures->addStretch();
    figures->addWidget(times);

    stopButton = new QPushButton(QString::fromLatin1(kStopText), frame);
    stopButton->setObjectName("stop");
    // Return must not stop a job: only Stop itself, its mnemonic and Escape do.
    stopButton->setAutoDefault(false);
    connect(stopButton, &QPushButton::clicked, this, &ProgressDialog::Stop);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(stopButton);
    buttons->addStretch();

    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(10, 8, 10, 10);
    layout->setSpacing(6);
    layout->addWidget(status);
    layout->addLayout(bars);
    layout->addLayout(figures);
    layout->addLayout(buttons);

    ticker = new QTimer(this);
    connect(ticker, &QTimer::timeout, this, &ProgressDialog::RefreshTexts);

    // 272 dialog units wide: about 34 average characters; a line, a bar, a
    // line of figures and the button high.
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
    bars->setCurrentWidget(model.BarVisible() ? bar : busyBar);
    RefreshTexts();

    if (model.Shown() && !isVisible()) {
        stopButton->setText(QString::fromLatin1(kStopText));
        stopButton->setEnabled(true);
        CentreOnScreen();
        show();
        raise();
        activateWindow(); // Escape and Alt+S reach it
        ticker->start(kTickMs);
    } else if (!model.Shown() && isVisible()) {
        ticker->stop();
        hide();
    }
}

void ProgressDialog::RefreshTexts()
{
    const ProgressTexts texts = TextsOf(model);
    steps->setText(QString::fromStdString(texts.steps));
    times->setText(QString::fromStdString(texts.times));
}

void ProgressDialog::Stop()
{
    if (!stopButton->isEnabled())
        return;
    stopButton->setText(QString::fromLatin1(kStoppingText));
    stopButton->setEnabled(false);
    emit stopRequested();
}

void ProgressDialog::closeEvent(QCloseEvent* event)
{
    if (isVisible())
        event->ignore(); // the job's window: the job closes it
    else
        QDialog::closeEvent(event);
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
