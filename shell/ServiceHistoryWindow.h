#pragma once
// "Service history": the jobs of the service log (every computer's file in
// the program's service-log folder, ServiceHistory.h) as a table, newest
// first, in local time. A filter (text or serial number) and a "since" day
// narrow it; a double click (or Enter) on a row shows the line's whole record;
// "Export CSV..." writes the rows shown to a file; "Open the log's folder"
// opens the folder in the system's file manager. Escape closes it.
#include "Messages.h"
#include "ServiceHistory.h"

#include <QDialog>
#include <QString>

#include <filesystem>
#include <functional>
#include <vector>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

class ServiceHistoryWindow final : public QDialog {
    Q_OBJECT
public:
    // sink: where a box goes (an export that could not be written).
    ServiceHistoryWindow(Program program, std::filesystem::path folder, IMessageSink& sink, QWidget* parent = nullptr);

    // Reads the folder again and shows what the filter keeps.
    void Reload();
    // The rows shown, newest first.
    const std::vector<HistoryEntry>& Shown() const { return shown; }
    // The record of the row in a dialog of its own (modal).
    void ShowRecord(int row);
    // "Export CSV...": the rows shown, as CSV, to the file chooseCsvFile names.
    void ExportCsv();

    // The save dialog of ExportCsv: the chosen path, empty when cancelled.
    std::function<QString()> chooseCsvFile;
    // Shows the record (ShowRecord): tests replace it, the dialog being modal.
    std::function<void(const HistoryEntry&)> showRecord;

    QLineEdit* FilterField() const { return filterField; }
    QCheckBox* SinceBox() const { return sinceBox; }
    QDateEdit* SinceDate() const { return sinceDate; }
    QTableWidget* Table() const { return table; }
    QLabel* Summary() const { return summary; }
    QPushButton* ExportButton() const { return exportButton; }
    QPushButton* FolderButton() const { return folderButton; }

private:
    void ApplyFilter();

    Program program;
    std::filesystem::path folder;
    IMessageSink& sink;
    ServiceHistory history;
    std::vector<HistoryEntry> shown;
    QLineEdit* filterField = nullptr;
    QCheckBox* sinceBox = nullptr;
    QDateEdit* sinceDate = nullptr;
    QTableWidget* table = nullptr;
    QLabel* summary = nullptr;
    QPushButton* exportButton = nullptr;
    QPushButton* folderButton = nullptr;
};

// The dialog that shows one line's whole record (EntryText), read-only.
void ShowHistoryRecord(const HistoryEntry& entry, QWidget* parent);
