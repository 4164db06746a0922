/*
 * Fills a form of word-wrapped, mouse-selectable plain-text labels, one row each for port, flash
 * rate, file, radio last seen and last job, added in that order by the constructor. Each Show
 * method rewrites one or two rows from facts handed in, passing their text through Printable and
 * turning service-log UTC times into local time. The flash-rate row exists only in the upgrader's
 * view, so the two methods that touch it check it for null.
 */
#include "BenchView.h"

#include "PrintableText.h"
#include "ServiceHistory.h"

#include <ctime>
#include <optional>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
QString Plain(const std::string& text) { return QString::fromStdString(Printable(text)); }

QString SourceText(BenchView::PortSource source)
{
    switch (source) {
    case BenchView::PortSource::Settings: return QStringLiteral("From the settings");
    case BenchView::PortSource::Chosen: return QStringLiteral("Chosen in Configuration");
    case BenchView::PortSource::Simulated: return QStringLiteral("The simulated radio");
    }
    // Reached only for a value outside the three enumerators, which leaves the source line empty.
    return {};
}

// "12:34:56" today, else "2024-05-01 12:34:56", in local time.
QString LocalTime(const std::string& utc)
{
    // A timestamp ParseUtcTimestamp rejects is shown as stored. Otherwise the first ten
    // characters, the date, are compared with today's local date, and on a match only the text
    // from the twelfth character on, the time, is kept.
    const std::optional<std::time_t> when = ParseUtcTimestamp(utc);
    if (!when)
        return QString::fromStdString(utc);
    const std::string text = LocalTimeText(*when);
    const std::string today = LocalTimeText(std::time(nullptr)).substr(0, 10);
    return QString::fromStdString(text.compare(0, 10, today) == 0 ? text.substr(11) : text);
}
} // namespace

QString Grouped(unsigned long long value)
{
    QString digits = QString::number(value);
    // Commas go in from the right so earlier positions stay valid: 1234567 gives "1234567", a
    // comma at 4 makes "1234,567", at 1 "1,234,567", and at -2 the loop stops. A value of three
    // digits or fewer gets none.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(','));
    return digits;
}

BenchView::BenchView(bool withFlashRate, QWidget* parent) : QWidget(parent)
{
    setObjectName("benchView");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    rows = new QFormLayout;
    // Rows never wrap, so each caption stays beside its value, and captions sit at the top of a
    // multi-line value.
    rows->setRowWrapPolicy(QFormLayout::DontWrapRows);
    rows->setLabelAlignment(Qt::AlignLeft | Qt::AlignTop);
    outer->addLayout(rows);
    outer->addStretch(1);
    port = AddRow(QStringLiteral("Port:"), "benchPort");
    if (withFlashRate)
        flashRate = AddRow(QStringLiteral("Flash rate:"), "benchFlashRate");
    file = AddRow(QStringLiteral("File:"), "benchFile");
    radio = AddRow(QStringLiteral("Radio last seen:"), "benchRadio");
    lastJob = AddRow(QStringLiteral("Last job:"), "benchLastJob");
    file->setText(QStringLiteral("none chosen yet"));
    radio->setText(QStringLiteral("none yet"));
    lastJob->setText(QStringLiteral("none yet"));
}

QLabel* BenchView::AddRow(const QString& caption, const char* name)
{
    auto* value = new QLabel(this);
    value->setObjectName(QString::fromLatin1(name));
    value->setWordWrap(true);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Plain text keeps names and device replies from being read as rich-text markup.
    value->setTextFormat(Qt::PlainText);
    rows->addRow(caption, value);
    return value;
}

void BenchView::ShowPort(const QString& name, const QString& description, bool present, PortSource source)
{
    QString text = name.isEmpty() ? QStringLiteral("none set") : name;
    if (!description.isEmpty())
        text += QStringLiteral(", ") + description;
    // A blank name or the simulated radio never gets the not-present mark, and the second line
    // always says where the port came from.
    if (!present && source != PortSource::Simulated && !name.isEmpty())
        text += QStringLiteral(" (not present)");
    port->setText(text + QLatin1Char('\n') + SourceText(source));
}

void BenchView::ShowFlashRate(int baud)
{
    if (flashRate)
        flashRate->setText(Grouped(static_cast<unsigned long long>(baud)) + QStringLiteral(" Bd"));
}

void BenchView::ShowFile(const QString& path, const SRecordFileFacts& facts)
{
    if (path.isEmpty()) {
        file->setText(QStringLiteral("none chosen yet"));
        return;
    }
    const QFileInfo info(path);
    QString text = info.fileName() + QStringLiteral(" in ") + QDir::toNativeSeparators(info.absolutePath());
    // Facts with an error but no records and no hash get just the error under the name. Otherwise
    // the counts come first, and the error follows only when ok is false.
    if (!facts.error.empty() && facts.records == 0 && facts.sha256.empty()) {
        file->setText(text + QStringLiteral("\n") + Plain(facts.error));
        return;
    }
    text += QStringLiteral("\n") + Grouped(facts.size) + QStringLiteral(" bytes, ") + Grouped(facts.records) +
            (facts.records == 1 ? QStringLiteral(" record, ") : QStringLiteral(" records, ")) +
            Grouped(facts.dataBytes) + QStringLiteral(" data bytes");
    if (!facts.ok)
        text += QStringLiteral("\n") + Plain(facts.error);
    if (!facts.sha256.empty())
        text += QStringLiteral("\nSHA-256 ") + QString::fromStdString(facts.sha256);
    file->setText(text);
}

void BenchView::ShowLastJob(const ServiceEntry& entry)
{
    const std::string model = entry.record.RadioItem("model_number");
    const std::string serial = entry.record.RadioItem("serial_number");
    // The radio row changes only when the entry carries a model or serial number, so a job that
    // read neither leaves the radio last seen as it was.
    if (!model.empty() || !serial.empty()) {
        QStringList parts;
        if (!model.empty())
            parts << QStringLiteral("model ") + Plain(model);
        if (!serial.empty())
            parts << QStringLiteral("serial number ") + Plain(serial);
        radio->setText(parts.join(QStringLiteral(", ")) + QStringLiteral(" (") + LocalTime(entry.time) +
                       QStringLiteral(", on ") + Plain(entry.port) + QLatin1Char(')'));
    }
    // ok is checked before interrupted, so an entry with both reads as succeeded. The detail line
    // is added only to a stopped or failed job.
    const QString outcome = entry.ok            ? QStringLiteral("succeeded")
                            : entry.interrupted ? QStringLiteral("stopped")
                                                : QStringLiteral("failed");
    QString text = QString::fromStdString(entry.job) + QStringLiteral(" on ") + Plain(entry.port) +
                   QStringLiteral(" at ") + LocalTime(entry.time) + QStringLiteral(": ") + outcome;
    if (!entry.ok && !entry.record.detail.empty())
        text += QStringLiteral("\n") + Plain(entry.record.detail);
    const std::string backup = entry.record.FileIn("backup");
    if (!backup.empty())
        text += QStringLiteral("\nBackup: ") + QDir::toNativeSeparators(QString::fromStdString(backup));
    lastJob->setText(text);
}

QString BenchView::PortText() const { return port->text(); }
QString BenchView::FlashRateText() const { return flashRate ? flashRate->text() : QString(); }
QString BenchView::FileText() const { return file->text(); }
QString BenchView::RadioText() const { return radio->text(); }
QString BenchView::LastJobText() const { return lastJob->text(); }
