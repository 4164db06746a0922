#pragma once
// The main window's face: what the next job will use and what the last one
// did, so that a technician sees the bench at a glance. The port with its
// description and where it came from, the flash rate (upgrader only), the
// chosen file, the radio last seen and the last job with its outcome and
// backup. A view: the application hands it the facts after every job and
// every change of settings or file.
#include "SRecord.h"
#include "ServiceLog.h"

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

class BenchView final : public QWidget {
    Q_OBJECT
public:
    // Where the port of the settings came from.
    enum class PortSource { Settings, Chosen, Simulated };

    // withFlashRate: the upgrader's view, which has a flash-rate row.
    BenchView(bool withFlashRate, QWidget* parent = nullptr);

    // name: as a job opens it; description: what the machine says of it
    // (empty: nothing known); present: false when no such device exists.
    void ShowPort(const QString& name, const QString& description, bool present, PortSource source);
    void ShowFlashRate(int baud);
    // path: the chosen file (empty: none yet); facts: what DescribeSRecordFile found.
    void ShowFile(const QString& path, const SRecordFileFacts& facts);
    // The last job's service-log entry; its radio items (when it read any)
    // become the radio last seen.
    void ShowLastJob(const ServiceEntry& entry);

    // The rows' texts, for the tests and for a screen reader.
    QString PortText() const;
    QString FlashRateText() const;
    QString FileText() const;
    QString RadioText() const;
    QString LastJobText() const;

private:
    QLabel* AddRow(const QString& caption, const char* name);

    QLabel* port = nullptr;
    QLabel* flashRate = nullptr;
    QLabel* file = nullptr;
    QLabel* radio = nullptr;
    QLabel* lastJob = nullptr;
    class QFormLayout* rows = nullptr;
};

// "8,192" (a thousands separator as the programs' rates have it).
QString Grouped(unsigned long long value);
