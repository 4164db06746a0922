/*
 * Builds the service-history dialog and keeps its table in step with the log. Reload reads the
 * folder into history. ApplyFilter turns the filter text and the optional since day into the shown
 * list, refills the table from it and rewrites the summary. Each filter widget's change signal
 * leads back to ApplyFilter, so the table's rows and shown stay index for index alike, and
 * ShowRecord and ExportCsv both work on that list. Saving and showing a record go through the
 * chooseCsvFile and showRecord members set in the constructor, which tests can replace.
 */
#include "ServiceHistoryWindow.h"

#include "FileDialogs.h"
#include "Messages.h"
#include "PrintableText.h"
#include "SafeWrite.h"
#include "Utf8Path.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// Every log text goes through Printable before it reaches a widget, in the cells, tooltips and
// summary alike.
QString PrintableText(const std::string& text) { return QString::fromStdString(Printable(text)); }

QPushButton* Button(const QString& text, const char* name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAutoDefault(false); // Enter in the filter field presses nothing
    return button;
}
} // namespace

ServiceHistoryWindow::ServiceHistoryWindow(Program forProgram, std::filesystem::path logFolder, IMessageSink& boxSink,
                                           QWidget* parent)
    : QDialog(parent), program(forProgram), folder(std::move(logFolder)), sink(boxSink)
{
    setObjectName("serviceHistory");
    setWindowTitle(QStringLiteral("Service history"));

    auto* filterLabel = new QLabel(QStringLiteral("&Filter:"), this);
    filterField = new QLineEdit(this);
    filterField->setObjectName("historyFilter");
    filterField->setPlaceholderText(QStringLiteral("Text or serial number"));
    filterField->setClearButtonEnabled(true);
    filterLabel->setBuddy(filterField);
    sinceBox = new QCheckBox(QStringLiteral("&Since"), this);
    sinceBox->setObjectName("historySinceOn");
    // The day starts thirty days back and stays disabled until Since is ticked; while unticked,
    // ApplyFilter ignores its value.
    sinceDate = new QDateEdit(QDate::currentDate().addDays(-30), this);
    sinceDate->setObjectName("historySince");
    sinceDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    sinceDate->setCalendarPopup(true);
    sinceDate->setEnabled(false);

    auto* jobsLabel = new QLabel(QStringLiteral("&Jobs, newest first:"), this);
    // The column count comes from HistoryColumns, while ApplyFilter fills as many cells per row as
    // HistoryCells returns for each entry.
    const std::vector<std::string> columns = HistoryColumns();
    table = new QTableWidget(0, static_cast<int>(columns.size()), this);
    table->setObjectName("historyTable");
    QStringList headers;
    for (const std::string& column : columns)
        headers << QString::fromStdString(column);
    table->setHorizontalHeaderLabels(headers);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setTabKeyNavigation(false); // Tab leaves the table for the buttons
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->setWordWrap(false);
    jobsLabel->setBuddy(table);

    summary = new QLabel(this);
    summary->setObjectName("historySummary");
    summary->setWordWrap(true);
    summary->setTextInteractionFlags(Qt::TextSelectableByMouse);

    exportButton = Button(QStringLiteral("&Export CSV..."), "historyExport", this);
    folderButton = Button(QStringLiteral("&Open the log's folder"), "historyFolder", this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Made non-default like the other buttons, so Enter in the filter field does not close the
    // dialog either.
    buttons->button(QDialogButtonBox::Close)->setAutoDefault(false);

    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(filterLabel);
    filterRow->addWidget(filterField, 1);
    filterRow->addSpacing(12);
    filterRow->addWidget(sinceBox);
    filterRow->addWidget(sinceDate);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(exportButton);
    buttonRow->addWidget(folderButton);
    buttonRow->addStretch(1);
    buttonRow->addWidget(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filterRow);
    layout->addWidget(jobsLabel);
    layout->addWidget(table, 1);
    layout->addWidget(summary);
    layout->addLayout(buttonRow);

    // Tab goes as the eye reads: the filter, the day, the table, the buttons.
    setTabOrder(filterField, sinceBox);
    setTabOrder(sinceBox, sinceDate);
    setTabOrder(sinceDate, table);
    setTabOrder(table, exportButton);
    setTabOrder(exportButton, folderButton);
    setTabOrder(folderButton, buttons->button(QDialogButtonBox::Close));

    // Both defaults capture this, so they stay valid only as long as the window does.
    chooseCsvFile = [this] {
        return ChooseFileToSave(this, QStringLiteral("Export CSV"), QStringLiteral("service-history.csv"),
                                {QStringLiteral("CSV files (*.csv)"), QStringLiteral("csv")}, FileFolder::Saved);
    };
    showRecord = [this](const HistoryEntry& entry) { ShowHistoryRecord(entry, this); };

    connect(filterField, &QLineEdit::textChanged, this, &ServiceHistoryWindow::ApplyFilter);
    connect(sinceBox, &QCheckBox::toggled, this, [this](bool on) {
        sinceDate->setEnabled(on);
        ApplyFilter();
    });
    connect(sinceDate, &QDateEdit::dateChanged, this, &ServiceHistoryWindow::ApplyFilter);
    // The activated row is a table row, which is the same index into shown, since ApplyFilter
    // fills the table from shown in order.
    connect(table, &QTableWidget::activated, this, [this](const QModelIndex& index) { ShowRecord(index.row()); });
    connect(exportButton, &QPushButton::clicked, this, &ServiceHistoryWindow::ExportCsv);
    // The folder goes through UTF-16 so that a name outside ASCII reaches the file manager
    // unchanged.
    connect(folderButton, &QPushButton::clicked, this,
            [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdU16String(folder.u16string()))); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    resize(1100, 560);
    // The log is read before the dialog first shows, so it opens with the table filled and the
    // summary written.
    Reload();
    filterField->setFocus();
}

void ServiceHistoryWindow::Reload()
{
    // The whole history is replaced: its entries, its count of skipped lines and its problems all
    // feed ApplyFilter's summary.
    history = ReadServiceHistory(folder);
    ApplyFilter();
}

void ServiceHistoryWindow::ApplyFilter()
{
    HistoryFilter filter;
    filter.text = filterField->text().trimmed().toStdString();
    if (sinceBox->isChecked())
        filter.since = ParseLocalDate(sinceDate->date().toString(QStringLiteral("yyyy-MM-dd")).toStdString());
    shown = Filtered(history.entries, filter);

    // Clearing to zero rows first drops every item of the previous filter, so no old cell survives
    // in the new rows.
    table->setRowCount(0);
    table->setRowCount(static_cast<int>(shown.size()));
    for (int row = 0; row < static_cast<int>(shown.size()); ++row) {
        const std::vector<std::string> cells = HistoryCells(shown[static_cast<size_t>(row)]);
        for (int column = 0; column < static_cast<int>(cells.size()); ++column) {
            const QString text = PrintableText(cells[static_cast<size_t>(column)]);
            auto* item = new QTableWidgetItem(text);
            item->setToolTip(text); // a cell too narrow for its text shows it whole here
            table->setItem(row, column, item);
        }
    }
    // The files take what is left (cut short, whole in the tip); a long port
    // or model does not crowd them out.
    for (int column = 0; column + 1 < table->columnCount(); ++column) {
        table->resizeColumnToContents(column);
        table->setColumnWidth(column, std::min(table->columnWidth(column), 260));
    }

    const QString where = QDir::toNativeSeparators(QString::fromStdU16String(folder.u16string()));
    // An empty log names only the folder. A filter that keeps nothing still gives the counted
    // form, e.g. 0 shown of the whole log's CountOf text.
    QString text = history.entries.empty()
                       ? QStringLiteral("No jobs in the service log (%1).").arg(where)
                       : QStringLiteral("%1 of %2 shown, from %3.")
                             .arg(shown.size())
                             .arg(QString::fromStdString(CountOf(history.entries.size(), "job", "jobs")))
                             .arg(where);
    // One skipped line takes the singular sentence; two or more give e.g. " 3 lines could not be
    // read and are left out."
    if (history.skipped > 0)
        text += history.skipped == 1
                    ? QStringLiteral(" 1 line could not be read and is left out.")
                    : QStringLiteral(" %1 lines could not be read and are left out.").arg(history.skipped);
    for (const std::string& problem : history.problems)
        text += QLatin1Char(' ') + PrintableText(problem) + QLatin1Char('.');
    summary->setText(text);
    // With nothing shown the button is off, so ExportCsv is never reached from it with an empty
    // list.
    exportButton->setEnabled(!shown.empty());
}

void ServiceHistoryWindow::ShowRecord(int row)
{
    // A row outside shown, such as -1 from an invalid index, is ignored.
    if (row >= 0 && row < static_cast<int>(shown.size()))
        showRecord(shown[static_cast<size_t>(row)]);
}

void ServiceHistoryWindow::ExportCsv()
{
    // An empty path means the save dialog was cancelled: nothing is written and no box appears.
    const QString chosen = chooseCsvFile();
    if (chosen.isEmpty())
        return;
    // Only the shown rows are written, in table order. A nonzero error code brings an error box
    // with the chosen path in native form and the system's reason.
    if (const std::error_code failed = WriteFileSafely(PathFromUtf8(chosen.toStdString()), HistoryCsv(shown)))
        CMessages(program, sink)
            .ShowMessageWithReason(MSG_ERROR, MessageId::HistoryNotExported,
                                   QDir::toNativeSeparators(chosen).toStdString(), failed.message());
}

void ShowHistoryRecord(const HistoryEntry& entry, QWidget* parent)
{
    // The dialog lives on the stack and exec blocks until it closes. Its children are parented to
    // it, so they go with it when the function returns.
    QDialog dialog(parent);
    dialog.setObjectName("historyRecord");
    dialog.setWindowTitle(QStringLiteral("Service record"));
    auto* text = new QPlainTextEdit(QString::fromStdString(EntryText(entry)), &dialog);
    text->setReadOnly(true);
    // Long record lines wrap at the widget's width instead of scrolling sideways.
    text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(text);
    layout->addWidget(buttons);
    dialog.resize(760, 460);
    dialog.exec();
}
