/*
 * Runs one job on several radios at once. The table lists each candidate port the provider does
 * not report missing, plus the simulated radio. Search probes every port except the simulated one,
 * each in a worker thread, and ticks the rows whose radio is taken; Start runs RunRadioJob for
 * each ticked row on a thread of its own. Workers never touch widgets: they post probes, boxes,
 * progress and results to the interface thread with queued invokeMethod, where ShowProbe, ShowBox,
 * ShowProgress and FinishRow update the row. searchesLeft and jobsLeft count those posts down, and
 * the last post writes the summary and emits SearchFinished or RunFinished. The workers vector
 * keeps each thread until ReapWorkers or the destructor joins it.
 */
#include "SeveralRadiosWindow.h"

#include "CautionGroup.h"
#include "DialogSizing.h"
#include "JobContext.h"
#include "PrintableText.h"
#include "ProgressModel.h"
#include "RadioJob.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>

namespace {
constexpr int kShownRows = 6; // the table's height holds as many rows without scrolling

// A box as a row's tooltip shows it: caption, text and the detail below it.
QString BoxText(const BoxContent& box)
{
    // LineBreaks::Keep keeps the box's own line breaks, so a tooltip shows its lines as the box
    // had them.
    std::string text = box.caption + ": " + Printable(box.text, LineBreaks::Keep);
    if (!box.detail.empty())
        text += "\n" + Printable(box.detail, LineBreaks::Keep);
    return QString::fromStdString(text);
}

// What the look at a port found, for the row's found cell.
QString ProbeText(const PortProbe& probe)
{
    // Checks run from the outside in: a port that did not open gives its open error, or "does not
    // open" when that error is empty. Next comes silence, then the model number of a radio in
    // normal mode, and otherwise the mode itself.
    if (!probe.Opened())
        return QString::fromStdString(probe.openError.empty() ? "does not open" : Printable(probe.openError));
    if (!probe.RadioAnswers())
        return probe.echoes ? QStringLiteral("no radio (the cable echoes)") : QStringLiteral("no radio");
    if (probe.radio == RadioMode::Normal && !probe.modelNumber.empty())
        return QString::fromStdString(Printable(probe.modelNumber));
    return QString::fromStdString(DescribeRadioMode(probe.radio, probe.radioBaud));
}

// A job's boxes: each goes to its row on the interface thread; questions are
// not asked (the job takes the answer No), as no radio's job may hold up the others.
class RowSink final : public IMessageSink {
public:
    RowSink(QObject* window, std::function<void(const BoxContent&)> show) : window(window), show(std::move(show)) {}
    // The box and a copy of show travel inside the posted lambda, so the call still works after
    // this RowSink, which lives on the worker's stack, has been destroyed.
    void Show(const BoxContent& box) override
    {
        QMetaObject::invokeMethod(
            window, [show = show, box] { show(box); }, Qt::QueuedConnection);
    }

private:
    QObject* window;
    std::function<void(const BoxContent&)> show;
};

// A job's progress: the row's bar and status, sent on when the shown share
// or the status changed.
class RowProgress final : public IProgressTarget {
public:
    using Shown = std::function<void(bool visible, int range, int position, const QString& status)>;
    // The model calls back Changed, which compares what it would show with what was last posted.
    RowProgress(Program program, QObject* window, Shown shown)
        : model(program, [this] { Changed(); }), window(window), shown(std::move(shown))
    {}
    void Send(unsigned request, long wParam) override { model.Send(request, wParam); }

private:
    void Changed()
    {
        // A positive range is required, which also keeps the division below away from zero.
        const bool visible = model.Shown() && model.BarVisible() && model.BarRange() > 0;
        // The share is a whole percent, e.g. position 37 of range 148 gives 3700 / 148 = 25,
        // posted with a range of 100.
        const int percent = visible ? model.BarPosition() * 100 / model.BarRange() : 0;
        const QString status = QString::fromStdString(model.StatusText());
        // Only a change is posted, so a job sending many small steps queues a call only when the
        // whole percent, the bar's visibility or the status changes. Because lastPercent starts at
        // -1, the first call always posts.
        if (visible == lastVisible && percent == lastPercent && status == lastStatus)
            return;
        lastVisible = visible;
        lastPercent = percent;
        lastStatus = status;
        // The values are captured by copy, so the interface thread never reads the model that the
        // worker keeps updating.
        QMetaObject::invokeMethod(
            window, [shown = shown, visible, percent, status] { shown(visible, 100, percent, status); },
            Qt::QueuedConnection);
    }

    ProgressModel model;
    QObject* window;
    Shown shown;
    bool lastVisible = false;
    int lastPercent = -1;
    QString lastStatus;
};

} // namespace

SeveralRadiosWindow::SeveralRadiosWindow(const Look& shown, PortsByName ports, IMessageSink& boxSink, QWidget* parent,
                                         const ConfigurationDialog::Candidates& candidates)
    : QDialog(parent), look(shown), portsFor(std::move(ports)), sink(boxSink)
{
    setObjectName(look.objectName);
    setWindowTitle(look.title);

    QGroupBox* caution = NewCautionGroup(look.caution, this);
    auto* fileLabel = new QLabel(look.fileLabel, this);
    auto* fileText = new QLabel(look.file, this);
    fileText->setObjectName("fileText");
    fileText->setWordWrap(true);
    fileText->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // Each candidate is probed once here, on the interface thread; ports the provider reports as
    // NotFound get no row.
    std::vector<PortDescription> listed;
    for (const PortDescription& port : candidates.ports)
        if (portsFor(port.name).Probe(port.name) != OpenResult::NotFound)
            listed.push_back(port);
    PortDescription simulated;
    simulated.name = kSimulatedPortName;
    // The simulated port is always appended last, so the table has at least one row.
    listed.push_back(simulated);
    MakeTable(listed);

    summary = new QLabel(this);
    summary->setObjectName("summary");
    summary->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(caution);
    layout->addWidget(fileLabel);
    layout->addWidget(fileText);
    layout->addWidget(table, 1);
    layout->addWidget(summary);
    layout->addLayout(NewButtonRow());
    // UpdateButtons reads the table and the buttons, so it must follow MakeTable and NewButtonRow.
    UpdateButtons();
    FixWidthFitHeight(*this, look.width);
}

void SeveralRadiosWindow::MakeTable(const std::vector<PortDescription>& listed)
{
    // Columns come from the look. Serial, Stage and Backup are tested for a null cell before use,
    // but Port, Found, Result, Time and Progress are used without a test, so every look needs
    // those five.
    const int columns = static_cast<int>(look.columns.size());
    table = new QTableWidget(static_cast<int>(listed.size()), columns, this);
    table->setObjectName("portTable");
    QStringList headers;
    for (const Column& column : look.columns)
        headers << column.header;
    table->setHorizontalHeaderLabels(headers);
    table->verticalHeader()->hide();
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setWordWrap(false);
    // Tab leaves the table for the buttons below it (Space ticks the row in focus).
    table->setTabKeyNavigation(false);
    // boxes and probes are sized to the rows before AddRow runs, and are indexed by row from then
    // on; AddRow fills portNames in the same row order.
    boxes.resize(listed.size());
    probes.resize(listed.size());
    for (int row = 0; row < static_cast<int>(listed.size()); ++row)
        AddRow(row, listed[row]);
    // Every column in sight: the result takes what the others leave.
    const int portColumn = ColumnOf(Shows::Port);
    table->resizeColumnToContents(portColumn);
    // The port column fits its text but at most a quarter of the dialog's width, e.g. at most 250
    // for a width of 1000. Columns given a positive width in the look then take that width, and
    // Result stretches over the rest.
    table->setColumnWidth(portColumn, std::min(table->columnWidth(portColumn), look.width / 4));
    for (int column = 0; column < columns; ++column)
        if (look.columns[column].width > 0)
            table->setColumnWidth(column, look.columns[column].width);
    table->horizontalHeader()->setSectionResizeMode(ColumnOf(Shows::Result), QHeaderView::Stretch);
    // The minimum height holds the header, kShownRows rows and the frame on both sides.
    table->setMinimumHeight(table->horizontalHeader()->sizeHint().height() +
                            kShownRows * table->verticalHeader()->defaultSectionSize() + 2 * table->frameWidth());
    // itemChanged also fires for text and flag changes; only changes in the port column, which
    // holds the tick boxes, refresh the buttons.
    connect(table, &QTableWidget::itemChanged, this, [this, portColumn](QTableWidgetItem* item) {
        if (item->column() == portColumn)
            UpdateButtons();
    });
}

void SeveralRadiosWindow::AddRow(int row, const PortDescription& port)
{
    const int portColumn = ColumnOf(Shows::Port);
    const int progressColumn = ColumnOf(Shows::Progress);
    portNames.push_back(port.name);
    auto* item = new QTableWidgetItem(IsSimulatedPort(port.name) ? QStringLiteral("Simulated radio (sim)")
                                                                 : ConfigurationDialog::PortText(port));
    // Enabled and checkable only: the port cell can be ticked but neither selected nor edited.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    if (!port.byId.empty())
        item->setToolTip(QString::fromStdString(Printable(port.byId)));
    table->setItem(row, portColumn, item);
    // Every other cell except the progress one gets an empty item, so Cell finds an item for each
    // column the look has.
    for (int column = 0; column < table->columnCount(); ++column)
        if (column != portColumn && column != progressColumn)
            table->setItem(row, column, new QTableWidgetItem);
    // The table shows its cell widgets itself: the bar is hidden inside one.
    auto* cell = new QWidget(table);
    auto* bar = new QProgressBar(cell);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    bar->setVisible(false);
    auto* cellLayout = new QHBoxLayout(cell);
    cellLayout->setContentsMargins(2, 2, 2, 2);
    cellLayout->addWidget(bar);
    table->setCellWidget(row, progressColumn, cell);
}

QHBoxLayout* SeveralRadiosWindow::NewButtonRow()
{
    // No button is the default: Enter presses none of them.
    auto button = [this](const QString& text, const char* name, void (SeveralRadiosWindow::*clicked)()) {
        auto* made = new QPushButton(text, this);
        made->setObjectName(name);
        made->setAutoDefault(false);
        connect(made, &QPushButton::clicked, this, clicked);
        return made;
    };
    findButton = button(QStringLiteral("&Find radios"), "findRadios", &SeveralRadiosWindow::Search);
    startButton = button(QStringLiteral("&Start"), "start", &SeveralRadiosWindow::Start);
    stopButton = button(QStringLiteral("S&top"), "stop", &SeveralRadiosWindow::Stop);
    // Close goes through reject, so a click while jobs run meets the still-running question.
    closeButton = button(QStringLiteral("&Close"), "close", &SeveralRadiosWindow::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(findButton);
    buttons->addStretch(1);
    buttons->addWidget(startButton);
    buttons->addWidget(stopButton);
    buttons->addWidget(closeButton);
    return buttons;
}

SeveralRadiosWindow::~SeveralRadiosWindow()
{
    // closing is requested first, because every probe was given it, and stop is requested for the
    // jobs. Each thread is then joined, so none outlives the window.
    closing.Request();
    if (stop)
        stop->Request();
    for (std::thread& worker : workers)
        worker.join();
}

// A linear search over the look's columns that returns the first match, or -1 when the look has no
// column of that kind.
int SeveralRadiosWindow::ColumnOf(Shows shows) const
{
    for (size_t column = 0; column < look.columns.size(); ++column)
        if (look.columns[column].shows == shows)
            return static_cast<int>(column);
    return -1;
}

QTableWidgetItem* SeveralRadiosWindow::Cell(int row, Shows shows) const
{
    const int column = ColumnOf(shows);
    // For a kind the look lacks, this returns null instead of reading column -1.
    return column < 0 ? nullptr : table->item(row, column);
}

QProgressBar* SeveralRadiosWindow::Bar(int row) const
{
    // The row's cell widget must exist, which only holds when the look has a Progress column.
    return table->cellWidget(row, ColumnOf(Shows::Progress))->findChild<QProgressBar*>();
}

// Matches by port name and returns the first matching row, or -1 when no row has that name.
int SeveralRadiosWindow::RowOf(const QString& name) const
{
    for (size_t row = 0; row < portNames.size(); ++row)
        if (QString::fromStdString(portNames[row]) == name)
            return static_cast<int>(row);
    return -1;
}

void SeveralRadiosWindow::SetTicked(int row, bool ticked)
{
    Cell(row, Shows::Port)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

void SeveralRadiosWindow::UpdateButtons()
{
    bool anyTicked = false;
    for (int row = 0; row < table->rowCount(); ++row)
        anyTicked = anyTicked || Cell(row, Shows::Port)->checkState() == Qt::Checked;
    // Find needs nothing to be running or searching, Start also needs a ticked row, and Stop is
    // enabled only while jobs run, not during a search.
    const bool idle = !Running() && !Searching();
    findButton->setEnabled(idle);
    startButton->setEnabled(idle && anyTicked);
    stopButton->setEnabled(Running());
}

void SeveralRadiosWindow::ReapWorkers()
{
    // Called only when nothing runs: every worker has posted its last word.
    for (std::thread& worker : workers)
        worker.join();
    // Cleared after the joins, so the next round's threads start a fresh list.
    workers.clear();
}

void SeveralRadiosWindow::Search()
{
    if (Running() || Searching())
        return;
    ReapWorkers();
    // The simulated radio is no radio on the bench; it is ticked by hand.
    std::vector<int> rows;
    for (int row = 0; row < table->rowCount(); ++row)
        if (!IsSimulatedPort(portNames[row]))
            rows.push_back(row);
    // When only the simulated row exists, nothing happens, not even a summary.
    if (rows.empty())
        return;
    // searchesLeft counts down as probes arrive, while looked keeps the port count for the
    // summary.
    searchesLeft = static_cast<int>(rows.size());
    looked = searchesLeft;
    found = 0;
    summary->setText(QString::fromStdString("Looking for radios on " + CountOf(looked, "port", "ports") + "..."));
    UpdateButtons();
    const ProbeOptions options = look.probe;
    for (int row : rows) {
        const std::string name = portNames[row];
        IPortProvider* ports = &portsFor(name);
        // The row's earlier probe and serial are dropped, so a stale result does not linger while
        // this one runs.
        probes[row].reset();
        if (QTableWidgetItem* serial = Cell(row, Shows::Serial))
            serial->setText({});
        Cell(row, Shows::Found)->setText(QStringLiteral("looking..."));
        Cell(row, Shows::Found)->setToolTip({});
        // The worker copies the row, name, options and provider pointer, so the provider from
        // portsFor has to outlive the thread. closing lets the destructor cut the probe short.
        workers.emplace_back([this, row, name, ports, options] {
            const PortProbe probe = ProbePort(*ports, name, options, &closing);
            QMetaObject::invokeMethod(
                this, [this, row, probe] { ShowProbe(row, probe); }, Qt::QueuedConnection);
        });
    }
}

void SeveralRadiosWindow::ShowProbe(int row, const PortProbe& probe)
{
    probes[row] = probe;
    Cell(row, Shows::Found)->setText(ProbeText(probe));
    if (QTableWidgetItem* serial = Cell(row, Shows::Serial))
        serial->setText(QString::fromStdString(Printable(probe.serialNumber)));
    // A taken radio is counted and ticked. A radio that answers but is not taken shows its mode,
    // with NotTakenWhy in the tooltip. Any other probe keeps ProbeText's words.
    if (probe.RadioAnswers() && Takes(probe)) {
        ++found;
        SetTicked(row, true);
    } else if (probe.RadioAnswers()) { // its mode says why it is not taken
        Cell(row, Shows::Found)->setText(QString::fromStdString(DescribeRadioMode(probe.radio, probe.radioBaud)));
        Cell(row, Shows::Found)->setToolTip(NotTakenWhy(probe));
    }
    if (--searchesLeft > 0)
        return;
    // The last probe writes the summary: e.g. 2 radios found on 5 ports fill foundText with "2"
    // and the CountOf text for 5 ports.
    summary->setText(QString::fromStdString(
        found == 0
            ? MessageText(look.program, MessageId::NoRadioFound)
            : TextWith(look.program, look.foundText, {std::to_string(found), CountOf(looked, "port", "ports")})));
    UpdateButtons();
    emit SearchFinished();
}

void SeveralRadiosWindow::Start()
{
    if (Running() || Searching())
        return;
    ReapWorkers();
    // Each run gets a new StopToken, and every job holds its raw pointer. It is replaced only at
    // the next Start, after ReapWorkers has joined the previous run's threads.
    stop = std::make_unique<StopToken>();
    const StopToken* token = stop.get();
    started = 0;
    succeeded = 0;
    runWarnings.clear();
    for (int row = 0; row < table->rowCount(); ++row) {
        QTableWidgetItem* port = Cell(row, Shows::Port);
        if (port->checkState() != Qt::Checked)
            continue;
        ++started;
        boxes[row].clear();
        // FinishRow makes the tick box checkable again when the row's job ends.
        port->setFlags(Qt::ItemIsEnabled); // no ticking while it runs
        for (Shows cleared : {Shows::Stage, Shows::Result, Shows::Time, Shows::Backup})
            if (QTableWidgetItem* item = Cell(row, cleared)) {
                item->setText({});
                item->setToolTip({});
                // This undoes the red a failed result was given in an earlier run.
                item->setForeground(palette().text());
            }
        // The bar shows at 0 with "waiting" before the thread has even started.
        ShowProgress(row, true, 100, 0, QStringLiteral("waiting"));
        const std::string name = portNames[row];
        IPortProvider* ports = &portsFor(name);
        // The job takes the probe stored by the last search, or the default-constructed one for a
        // row never probed, such as the simulated radio.
        const Job job = JobFor(name, probes[row]);
        // program and jobName are copied into the worker, so the thread reads no member of look.
        workers.emplace_back([this, row, name, ports, token, job, program = look.program, jobName = look.jobName] {
            // The sink and progress live on the worker's stack for as long as the job runs; what
            // they post carries copies.
            RowSink rowSink(this, [this, row](const BoxContent& box) { ShowBox(row, box); });
            RowProgress progress(program, this,
                                 [this, row](bool visible, int range, int position, const QString& status) {
                                     ShowProgress(row, visible, range, position, status);
                                 });
            const RadioJobResult result = RunRadioJob({.program = program,
                                                       .jobName = jobName,
                                                       .portName = name,
                                                       .ports = *ports,
                                                       .progress = progress,
                                                       .sink = &rowSink,
                                                       .stop = token,
                                                       .frontEnd = FrontEnd::Desktop},
                                                      job);
            QMetaObject::invokeMethod(
                this, [this, row, result] { FinishRow(row, result); }, Qt::QueuedConnection);
        });
    }
    // This is set only after every thread is launched. FinishRow runs on this thread through
    // queued calls, so none can arrive before this line.
    jobsLeft = started;
    summary->clear();
    UpdateButtons();
}

void SeveralRadiosWindow::Stop()
{
    // Stop only requests: each job ends by itself, and its FinishRow still arrives and counts down
    // jobsLeft.
    if (stop)
        stop->Request();
}

void SeveralRadiosWindow::ShowProgress(int row, bool visible, int range, int position, const QString& status)
{
    QProgressBar* bar = Bar(row);
    bar->setVisible(visible);
    bar->setRange(0, range);
    bar->setValue(position);
    if (status.isEmpty())
        return;
    // Status goes to the Stage column when the look has one. Otherwise it goes to Result, but only
    // while the row has no box, so an error shown by ShowBox is not overwritten by later progress.
    if (QTableWidgetItem* stage = Cell(row, Shows::Stage))
        stage->setText(status);
    else if (boxes[row].empty())
        Cell(row, Shows::Result)->setText(status);
}

void SeveralRadiosWindow::ShowBox(int row, const BoxContent& box)
{
    boxes[row].push_back(box);
    QStringList texts;
    for (const BoxContent& shown : boxes[row])
        texts << BoxText(shown);
    QTableWidgetItem* result = Cell(row, Shows::Result);
    // The tooltip gathers every box of the row, a blank line apart, while only an error changes
    // the cell's text.
    result->setToolTip(texts.join(QStringLiteral("\n\n")));
    if (box.kind == MSG_ERROR) // the failure's text until the job ends
        result->setText(QString::fromStdString(Printable(box.text)));
}

void SeveralRadiosWindow::FinishRow(int row, const RadioJobResult& finished)
{
    const bool ok = finished.outcome.Ok();
    QProgressBar* bar = Bar(row);
    if (ok) {
        ++succeeded;
        bar->setRange(0, 100);
        bar->setValue(100);
        // On success the stage text is cleared. On failure it stays, showing where the job
        // stopped, and the bar is hidden.
        if (QTableWidgetItem* stage = Cell(row, Shows::Stage)) // kept only where a job stopped
            stage->setText({});
    }
    bar->setVisible(ok);
    QTableWidgetItem* result = Cell(row, Shows::Result);
    if (ok) {
        result->setText(QStringLiteral("Done"));
    } else {
        // The last error box is the one that closed the job.
        QString text = finished.outcome.Interrupted() ? QStringLiteral("Interrupted") : QStringLiteral("Failed");
        for (auto box = boxes[row].rbegin(); box != boxes[row].rend(); ++box)
            if (box->kind == MSG_ERROR) {
                text = QString::fromStdString(Printable(box->text));
                break;
            }
        result->setText(text);
    }
    result->setForeground(ok ? palette().text() : QBrush(Qt::red));
    const std::string serial = finished.record.RadioItem("serial_number");
    // The job's record overrides the probe's serial only when it holds a non-empty one.
    if (QTableWidgetItem* serialItem = Cell(row, Shows::Serial); serialItem && !serial.empty())
        serialItem->setText(QString::fromStdString(Printable(serial)));
    Cell(row, Shows::Time)->setText(QString::number(finished.seconds, 'f', 1) + QStringLiteral(" s"));
    if (QTableWidgetItem* backupItem = Cell(row, Shows::Backup)) {
        // The cell shows the backup's file name, with the full native path in the tooltip.
        const QString backupPath = QDir::toNativeSeparators(QString::fromStdString(finished.record.FileIn("backup")));
        backupItem->setText(QFileInfo(backupPath).fileName());
        backupItem->setToolTip(backupPath);
    }
    Cell(row, Shows::Port)->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    // Warnings are gathered over all rows of the run, each text once.
    for (const std::string& warning : finished.outcome.Warnings()) {
        const QString text = QString::fromStdString(warning);
        if (!runWarnings.contains(text))
            runWarnings << text;
    }
    if (--jobsLeft > 0)
        return;
    // The last job writes the summary, e.g. 2 of 3 radios fill doneText with "2" and the CountOf
    // text for 3 radios, followed by one line per warning.
    QStringList lines{QString::fromStdString(
        TextWith(look.program, look.doneText, {std::to_string(succeeded), CountOf(started, "radio", "radios")}))};
    summary->setText((lines << runWarnings).join(QLatin1Char('\n')));
    if (!runWarnings.isEmpty()) // the dialog's height is fixed: room for the warnings' lines
        FixWidthFitHeight(*this, width());
    UpdateButtons();
    emit RunFinished();
}

void SeveralRadiosWindow::reject()
{
    if (Running()) {
        // A No answer leaves the dialog open, with the jobs still running.
        if (!CMessages(look.program, sink).Ask(look.stillRunningText, {}))
            return;
        Stop();
        // Each job ends after the request on its line and the radio's reset.
        while (Running()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(5);
        }
    }
    QDialog::reject();
}
