#include "MainFrame.h"

#include "BenchView.h"
#include "LockKeys.h"
#include "ProgressDialog.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

namespace {
constexpr int kLockPollMs = 250;
constexpr QSize kFirstSize(640, 400);
// Room left on the screen for the window manager's title bar and borders.
constexpr QSize kFrameAllowance(16, 48);

// wanted where the screen holds it with its frame, else what it holds (at 2x
// scaling an 800-pixel screen holds 400 pixels).
QSize OnScreen(const QWidget& window, QSize wanted)
{
    const QScreen* screen = window.screen();
    if (!screen)
        return wanted;
    return wanted.boundedTo(screen->availableGeometry().size() - kFrameAllowance);
}

QLabel* IndicatorPane(const QString& widest, QWidget* parent)
{
    auto* pane = new QLabel(parent);
    pane->setAlignment(Qt::AlignCenter);
    pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // The pane keeps its width whether the key is on or off.
    pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(widest) + 12);
    return pane;
}
} // namespace

CMainFrame::CMainFrame(Program program, QWidget* parent, const IClock& clock)
    : QMainWindow(parent), progress(program, {}, &clock)
{
    setObjectName("mainFrame");
    menuBar()->setObjectName("menuBar");

    toolBar = addToolBar(QStringLiteral("Toolbar"));
    toolBar->setObjectName("toolBar");
    toolBar->setAllowedAreas(Qt::AllToolBarAreas);

    // The client area shows the bench: port, file, radio, last job.
    bench = new BenchView(program == Program::Kindlemark, this);
    bench->setAutoFillBackground(true);
    bench->setBackgroundRole(QPalette::Base);
    setCentralWidget(bench);

    QStatusBar* bar = statusBar();
    bar->setObjectName("statusBar");
    simulatedPane = new QLabel(QStringLiteral("Simulated radio"), bar);
    simulatedPane->setObjectName("simulatedPane");
    simulatedPane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    simulatedPane->setVisible(false);
    capsPane = IndicatorPane(QStringLiteral("SCRL"), bar);
    numPane = IndicatorPane(QStringLiteral("SCRL"), bar);
    scrollPane = IndicatorPane(QStringLiteral("SCRL"), bar);
    bar->addPermanentWidget(simulatedPane);
    bar->addPermanentWidget(capsPane);
    bar->addPermanentWidget(numPane);
    bar->addPermanentWidget(scrollPane);
    restingStatus = QStringLiteral("Ready");
    bar->showMessage(restingStatus);
    // Menu tips replace the resting text while the pointer is on a command and it comes back after.
    connect(bar, &QStatusBar::messageChanged, this, [this, bar](const QString& text) {
        if (text.isEmpty())
            bar->showMessage(restingStatus);
    });

    progressWindow = new ProgressDialog(progress, this);
    progress.SetOnChange([this] { progressWindow->Refresh(); });

    lockTimer = new QTimer(this);
    connect(lockTimer, &QTimer::timeout, this, &CMainFrame::UpdateLockIndicators);
    lockTimer->start(kLockPollMs);
    UpdateLockIndicators();

    setAcceptDrops(true);
    resize(OnScreen(*this, kFirstSize));
}

void CMainFrame::FitMenuBar()
{
    const int needed = menuBar()->sizeHint().width();
    if (needed > width())
        resize(OnScreen(*this, QSize(needed, height())));
}

CMainFrame::~CMainFrame() { progress.SetOnChange({}); }

void CMainFrame::SetJobRunning(bool running, const QString& status)
{
    jobRunning = running;
    menuBar()->setEnabled(!running);
    toolBar->setEnabled(!running);
    restingStatus = !status.isEmpty() ? status : QStringLiteral("Ready");
    statusBar()->showMessage(restingStatus);
    // What a job leaves on the bar may be longer than the bar: whole in its tooltip.
    statusBar()->setToolTip(running ? QString() : status);
}

void CMainFrame::SetSimulated(bool simulated) { simulatedPane->setVisible(simulated); }

bool CMainFrame::SimulatedShown() const { return !simulatedPane->isHidden(); }

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (jobRunning) {
        event->ignore();
        emit closeRefused();
        return;
    }
    emit closing();
    event->accept();
}

QString CMainFrame::DroppedFile(const QMimeData* mime)
{
    if (!mime || !mime->hasUrls() || mime->urls().size() != 1 || !mime->urls().constFirst().isLocalFile())
        return {};
    const QString path = mime->urls().constFirst().toLocalFile();
    return QFileInfo(path).suffix() == QStringLiteral("0") ? path : QString();
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event)
{
    if (!jobRunning && !DroppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event)
{
    const QString path = DroppedFile(event->mimeData());
    if (jobRunning || path.isEmpty())
        return;
    event->acceptProposedAction();
    emit fileDropped(path);
}

void CMainFrame::UpdateLockIndicators()
{
    const std::optional<LockKeyState> keys = ReadLockKeys();
    if (!keys) {
        lockTimer->stop(); // nothing will ever be known here
        return;
    }
    capsPane->setText(keys->capsLock ? QStringLiteral("CAP") : QString());
    numPane->setText(keys->numLock ? QStringLiteral("NUM") : QString());
    scrollPane->setText(keys->scrollLock ? QStringLiteral("SCRL") : QString());
}
