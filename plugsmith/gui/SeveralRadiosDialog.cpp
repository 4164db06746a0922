#include "SeveralRadiosDialog.h"

#include "CautionGroup.h"
#include "DialogSizing.h"
#include "JobContext.h"
#include "PrintableText.h"
#include "ProgressModel.h"
#include "RadioJob.h"
#include "RadioProbe.h"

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
const char* const kCaution = "Every ticked radio is written at the same time. Keep each radio on and its cable in "
                             "place until its row says Done.";
constexpr int kWidth = 860;
constexpr int kShownRows = 6; // the table's height holds as many rows without scrolling

// A box as a row's tooltip shows it: caption, text and the detail below it.
QString BoxText(const BoxContent& box)
{
    std::string text = box.caption + ": " + Printable(box.text, LineBreaks::Keep);
    if (!box.detail.empty())
        text += "\n" + Printable(box.detail, LineBreaks::Keep);
    return QString::fromStdString(text);
}

// What the look at a port found, for the row's model cell.
QString ProbeText(const PortProbe& probe)
{
    if (!probe.Opened())
        return QString::fromStdString(probe.openError.empty() ? "does not open" : Printable(probe.openError));
    if (!probe.RadioAnswers())
        return probe.echoes ? QStringLiteral("no radio (the cable echoes)") : QStringLiteral("no radio");
    if (probe.radio == RadioMode::Normal && !probe.modelNumber.empty())
        return QString::fromStdString(Printable(probe.modelNumber));
    return QString::fromStdString(DescribeRadioMode(probe.radio, probe.radioBaud));
}

} // namespace

// A job's boxes: each goes to its row on the interface thread; questions are
// not asked (the job takes the answer No), as no radio's job may hold up the others.
class RowSink final : public IMessageSink {
public:
    RowSink(SeveralRadiosDialog* dialog, std::function<void(const BoxContent&)> show)
        : dialog(dialog), show(std::move(show))
    {}
    void Show(const BoxContent& box) override
    {
        QMetaObject::invokeMethod(
            dialog, [show = show, box] { show(box); }, Qt::QueuedConnection);
    }

private:
    SeveralRadiosDialog* dialog;
    std::function<void(const BoxContent&)> show;
};

// A job's progress: the row's bar and status, sent on when the shown share
// or the status changed.
class RowProgress final : public IProgressTarget {
public:
    using Shown = std::function<void(bool visible, int range, int position, const QString& status)>;
    RowProgress(SeveralRadiosDialog* dialog, Shown shown)
        : model(Program::Plugsmith, [this] { Changed(); }), dialog(dialog), shown(std::move(shown))
    {}
    void Send(unsigned request, long wParam) override { model.Send(request, wParam); }

private:
    void Changed()
    {
        const bool visible = model.Shown() && model.BarVisible() && model.BarRange() > 0;
        const int percent = visible ? model.BarPosition() * 100 / model.BarRange() : 0;
        const QString status = QString::fromStdString(model.StatusText());
        if (visible == lastVisible && percent == lastPercent && status == lastStatus)
            return;
        lastVisible = visible;
        lastPercent = percent;
        lastStatus = status;
        QMetaObject::invokeMethod(
            dialog, [shown = shown, visible, percent, status] { shown(visible, 100, percent, status); },
            Qt::QueuedConnection);
    }

    ProgressModel model;
    SeveralRadiosDialog* dialog;
    Shown shown;
    bool lastVisible = false;
    int lastPercent = -1;
    QString lastStatus;
};

SeveralRadiosDialog::SeveralRadiosDialog(const QString& path, const CodeplugOptions& writeOptions,
                                         std::function<IPortProvider&(const std::string&)> ports, IMessageSink& boxSink,
                                         QWidget* parent, const ConfigurationDialog::Candidates& candidates)
    : QDialog(parent), codeplugPath(path), options(writeOptions), portsFor(std::move(ports)), sink(boxSink)
{
    setObjectName("severalRadiosDialog");
    setWindowTitle(QStringLiteral("Program several radios"));

    QGroupBox* caution = NewCautionGroup(QString::fromLatin1(kCaution), this);
    auto* fileLabel = new QLabel(QStringLiteral("Codeplug file to write:"), this);
    auto* fileText = new QLabel(codeplugPath, this);
    fileText->setObjectName("fileText");
    fileText->setWordWrap(true);
    fileText->setTextInteractionFlags(Qt::TextSelectableByMouse);

    std::vector<PortDescription> listed;
    for (const PortDescription& port : candidates.ports)
        if (portsFor(port.name).Probe(port.name) != OpenResult::NotFound)
            listed.push_back(port);
    PortDescription simulated;
    simulated.name = kSimulatedPortName;
    listed.push_back(simulated);

    table = new QTableWidget(static_cast<int>(listed.size()), BackupColumn + 1, this);
    table->setObjectName("portTable");
    table->setHorizontalHeaderLabels({QStringLiteral("Port"), QStringLiteral("Model"), QStringLiteral("Serial"),
                                      QStringLiteral("Progress"), QStringLiteral("Result"), QStringLiteral("Time"),
                                      QStringLiteral("Backup")});
    table->verticalHeader()->hide();
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setWordWrap(false);
    boxes.resize(listed.size());
    for (int row = 0; row < static_cast<int>(listed.size()); ++row) {
        const PortDescription& port = listed[row];
        portNames.push_back(port.name);
        auto* item = new QTableWidgetItem(IsSimulatedPort(port.name) ? QStringLiteral("Simulated radio (sim)")
                                                                     : ConfigurationDialog::PortText(port));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        if (!port.byId.empty())
            item->setToolTip(QString::fromStdString(Printable(port.byId)));
        table->setItem(row, PortColumn, item);
        for (int column = ModelColumn; column <= BackupColumn; ++column)
            if (column != ProgressColumn)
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
        table->setCellWidget(row, ProgressColumn, cell);
    }
    // Every column in sight: the result takes what the others leave, the
    // backup shows its file's name (the whole path in its tooltip).
    table->resizeColumnToContents(PortColumn);
    table->setColumnWidth(PortColumn, std::min(table->columnWidth(PortColumn), kWidth / 4));
    table->setColumnWidth(ModelColumn, 80);
    table->setColumnWidth(SerialColumn, 90);
    table->setColumnWidth(ProgressColumn, 80);
    table->setColumnWidth(TimeColumn, 55);
    table->setColumnWidth(BackupColumn, 200);
    table->horizontalHeader()->setSectionResizeMode(ResultColumn, QHeaderView::Stretch);
    table->setMinimumHeight(table->horizontalHeader()->sizeHint().height() +
                            kShownRows * table->verticalHeader()->defaultSectionSize() + 2 * table->frameWidth());
    connect(table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (item->column() == PortColumn)
            UpdateButtons();
    });

    summary = new QLabel(this);
    summary->setObjectName("summary");
    summary->setWordWrap(true);

    // No button is the default: Enter presses none of them.
    auto button = [this](const QString& text, const char* name, void (SeveralRadiosDialog::*clicked)()) {
        auto* made = new QPushButton(text, this);
        made->setObjectName(name);
        made->setAutoDefault(false);
        connect(made, &QPushButton::clicked, this, clicked);
        return made;
    };
    findButton = button(QStringLiteral("&Find radios"), "findRadios", &SeveralRadiosDialog::Search);
    startButton = button(QStringLiteral("&Start"), "start", &SeveralRadiosDialog::Start);
    stopButton = button(QStringLiteral("S&top"), "stop", &SeveralRadiosDialog::Stop);
    closeButton = button(QStringLiteral("&Close"), "close", &SeveralRadiosDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(findButton);
    buttons->addStretch(1);
    buttons->addWidget(startButton);
    buttons->addWidget(stopButton);
    buttons->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(caution);
    layout->addWidget(fileLabel);
    layout->addWidget(fileText);
    layout->addWidget(table, 1);
    layout->addWidget(summary);
    layout->addLayout(buttons);
    UpdateButtons();
    FixWidthFitHeight(*this, kWidth);
}

SeveralRadiosDialog::~SeveralRadiosDialog()
{
    closing.Request();
    if (stop)
        stop->Request();
    for (std::thread& worker : workers)
        worker.join();
}

QProgressBar* SeveralRadiosDialog::Bar(int row) const
{
    return table->cellWidget(row, ProgressColumn)->findChild<QProgressBar*>();
}

int SeveralRadiosDialog::RowOf(const QString& name) const
{
    for (size_t row = 0; row < portNames.size(); ++row)
        if (QString::fromStdString(portNames[row]) == name)
            return static_cast<int>(row);
    return -1;
}

void SeveralRadiosDialog::SetTicked(int row, bool ticked)
{
    table->item(row, PortColumn)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

void SeveralRadiosDialog::UpdateButtons()
{
    bool anyTicked = false;
    for (int row = 0; row < table->rowCount(); ++row) {
        QTableWidgetItem* item = table->item(row, PortColumn);
        anyTicked = anyTicked || item->checkState() == Qt::Checked;
    }
    const bool idle = !Running() && !Searching();
    findButton->setEnabled(idle);
    startButton->setEnabled(idle && anyTicked);
    stopButton->setEnabled(Running());
}

void SeveralRadiosDialog::ReapWorkers()
{
    // Called only when nothing runs: every worker has posted its last word.
    for (std::thread& worker : workers)
        worker.join();
    workers.clear();
}

void SeveralRadiosDialog::Search()
{
    if (Running() || Searching())
        return;
    ReapWorkers();
    // The simulated radio is no radio on the bench; it is ticked by hand.
    std::vector<int> rows;
    for (int row = 0; row < table->rowCount(); ++row)
        if (!IsSimulatedPort(portNames[row]))
            rows.push_back(row);
    if (rows.empty())
        return;
    searchesLeft = static_cast<int>(rows.size());
    looked = searchesLeft;
    found = 0;
    summary->setText(QStringLiteral("Looking for radios on %1 ports...").arg(looked));
    UpdateButtons();
    for (int row : rows) {
        const std::string name = portNames[row];
        IPortProvider* ports = &portsFor(name);
        table->item(row, ModelColumn)->setText(QStringLiteral("looking..."));
        table->item(row, SerialColumn)->setText({});
        workers.emplace_back([this, row, name, ports] {
            const PortProbe probe = ProbePort(*ports, name, {}, &closing);
            QMetaObject::invokeMethod(
                this, [this, row, probe] { ShowProbe(row, probe); }, Qt::QueuedConnection);
        });
    }
}

void SeveralRadiosDialog::ShowProbe(int row, const PortProbe& probe)
{
    table->item(row, ModelColumn)->setText(ProbeText(probe));
    table->item(row, SerialColumn)->setText(QString::fromStdString(Printable(probe.serialNumber)));
    if (probe.RadioAnswers()) {
        ++found;
        SetTicked(row, true);
    }
    if (--searchesLeft > 0)
        return;
    summary->setText(QString::fromStdString(found == 0 ? MessageText(Program::Plugsmith, MessageId::NoRadioFound)
                                                       : TextWith(Program::Plugsmith, MessageId::RadiosAnswer,
                                                                  {std::to_string(found), std::to_string(looked)})));
    UpdateButtons();
    emit SearchFinished();
}

void SeveralRadiosDialog::Start()
{
    if (Running() || Searching())
        return;
    ReapWorkers();
    stop = std::make_unique<StopToken>();
    const StopToken* token = stop.get();
    const std::string path = codeplugPath.toStdString();
    const CodeplugOptions writeOptions = options;
    started = 0;
    succeeded = 0;
    runWarnings.clear();
    for (int row = 0; row < table->rowCount(); ++row) {
        QTableWidgetItem* port = table->item(row, PortColumn);
        if (port->checkState() != Qt::Checked)
            continue;
        ++started;
        boxes[row].clear();
        port->setFlags(Qt::ItemIsEnabled); // no ticking while it runs
        for (int column : {ResultColumn, TimeColumn, BackupColumn}) {
            table->item(row, column)->setText({});
            table->item(row, column)->setToolTip({});
        }
        ShowProgress(row, true, 100, 0, QStringLiteral("waiting"));
        const std::string name = portNames[row];
        IPortProvider* ports = &portsFor(name);
        workers.emplace_back([this, row, name, ports, token, path, writeOptions] {
            RowSink rowSink(this, [this, row](const BoxContent& box) { ShowBox(row, box); });
            RowProgress progress(this, [this, row](bool visible, int range, int position, const QString& status) {
                ShowProgress(row, visible, range, position, status);
            });
            const RadioJobResult result =
                RunRadioJob({.program = Program::Plugsmith,
                             .jobName = "write",
                             .portName = name,
                             .ports = *ports,
                             .progress = progress,
                             .sink = &rowSink,
                             .stop = token,
                             .frontEnd = FrontEnd::Desktop},
                            [&](const JobContext& job) { return RunCodeplugUpdate(job, path, writeOptions); });
            QMetaObject::invokeMethod(
                this, [this, row, result] { FinishRow(row, result); }, Qt::QueuedConnection);
        });
    }
    jobsLeft = started;
    summary->clear();
    UpdateButtons();
}

void SeveralRadiosDialog::Stop()
{
    if (stop)
        stop->Request();
}

void SeveralRadiosDialog::ShowProgress(int row, bool visible, int range, int position, const QString& status)
{
    QProgressBar* bar = Bar(row);
    bar->setVisible(visible);
    bar->setRange(0, range);
    bar->setValue(position);
    if (!status.isEmpty() && boxes[row].empty())
        table->item(row, ResultColumn)->setText(status);
}

void SeveralRadiosDialog::ShowBox(int row, const BoxContent& box)
{
    boxes[row].push_back(box);
    QStringList texts;
    for (const BoxContent& shown : boxes[row])
        texts << BoxText(shown);
    QTableWidgetItem* result = table->item(row, ResultColumn);
    result->setToolTip(texts.join(QStringLiteral("\n\n")));
    if (box.kind == MSG_ERROR) // the failure's text until the job ends
        result->setText(QString::fromStdString(Printable(box.text)));
}

void SeveralRadiosDialog::FinishRow(int row, const RadioJobResult& finished)
{
    const bool ok = finished.ok;
    QProgressBar* bar = Bar(row);
    if (ok) {
        ++succeeded;
        bar->setRange(0, 100);
        bar->setValue(100);
    }
    bar->setVisible(ok);
    QTableWidgetItem* result = table->item(row, ResultColumn);
    if (ok) {
        result->setText(QStringLiteral("Done"));
    } else {
        // The last error box is the one that closed the job.
        QString text = finished.interrupted ? QStringLiteral("Interrupted") : QStringLiteral("Failed");
        for (auto box = boxes[row].rbegin(); box != boxes[row].rend(); ++box)
            if (box->kind == MSG_ERROR) {
                text = QString::fromStdString(Printable(box->text));
                break;
            }
        result->setText(text);
    }
    result->setForeground(ok ? palette().text() : QBrush(Qt::red));
    const std::string serial = finished.record.RadioItem("serial_number");
    if (!serial.empty())
        table->item(row, SerialColumn)->setText(QString::fromStdString(Printable(serial)));
    table->item(row, TimeColumn)->setText(QString::number(finished.seconds, 'f', 1) + QStringLiteral(" s"));
    const std::string backup = finished.record.FileIn("backup");
    QTableWidgetItem* backupItem = table->item(row, BackupColumn);
    const QString backupPath = QDir::toNativeSeparators(QString::fromStdString(backup));
    backupItem->setText(QFileInfo(backupPath).fileName());
    backupItem->setToolTip(backupPath);
    table->item(row, PortColumn)->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    for (const std::string& warning : finished.warnings) {
        QString text = QString::fromStdString(Printable(warning));
        if (!text.isEmpty())
            text[0] = text[0].toUpper();
        if (!runWarnings.contains(text))
            runWarnings << text;
    }
    if (--jobsLeft > 0)
        return;
    QStringList lines{QString::fromStdString(TextWith(Program::Plugsmith, MessageId::SeveralRadiosDone,
                                                      {std::to_string(succeeded), std::to_string(started)}))};
    summary->setText((lines << runWarnings).join(QLatin1Char('\n')));
    if (!runWarnings.isEmpty()) // the dialog's height is fixed: room for the warnings' lines
        FixWidthFitHeight(*this, width());
    UpdateButtons();
    emit RunFinished();
}

void SeveralRadiosDialog::reject()
{
    if (Running()) {
        if (!CMessages(Program::Plugsmith, sink).Ask(MessageId::SeveralStillRunning, {}))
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
