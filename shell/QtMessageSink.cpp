#include "QtMessageSink.h"

#include "PrintableText.h"

#include <QGridLayout>
#include <QMessageBox>
#include <QScreen>
#include <QSpacerItem>
#include <QTextDocumentFragment>

#include <algorithm>

namespace {
constexpr int kTitleButtonsWidth = 120; // icon and buttons of a typical title bar
constexpr int kBoxTextWidth = 500;      // about the widest a message box lays its text out before it wraps
constexpr int kIconColumnWidth = 100;   // the icon and the margins beside the text

bool IsPath(const QString& word) { return word.contains(QLatin1Char('/')) || word.contains(QLatin1Char('\\')); }

QString Block(const QString& text, const char* whiteSpace)
{
    return QStringLiteral("<div style=\"white-space:%1\">%2</div>")
        .arg(QLatin1String(whiteSpace), text.isEmpty() ? QStringLiteral("&nbsp;") : text.toHtmlEscaped());
}
} // namespace

QString KeepPathsWhole(const QString& text, const QFontMetrics& metrics, int lineWidth)
{
    bool needed = false;
    QString html;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QStringList words = line.split(QLatin1Char(' '));
        if (metrics.horizontalAdvance(line) <= lineWidth || std::none_of(words.begin(), words.end(), IsPath)) {
            html += Block(line, "pre-wrap");
            continue;
        }
        needed = true;
        QStringList run; // the words before a path, or after the last
        QString path;    // a path; one with blanks (C:\\Users\\Bench Tech\\...) is one path
        const auto flush = [&] {
            if (!run.join(QLatin1Char(' ')).trimmed().isEmpty())
                html += Block(run.join(QLatin1Char(' ')).trimmed(), "pre-wrap");
            run.clear();
            if (!path.isEmpty())
                html += Block(path, "pre");
            path.clear();
        };
        for (const QString& word : words) {
            if (!IsPath(word)) {
                if (!path.isEmpty())
                    flush();
                run << word;
                continue;
            }
            if (path.isEmpty()) {
                flush();
                path = word;
            } else {
                path += QLatin1Char(' ') + word;
            }
        }
        flush();
    }
    return needed ? html : QString();
}

namespace {
// A path is broken at its separators where the box wraps its line, which a
// technician can neither read nor copy: a long line's paths get lines of
// their own that do not wrap, and the box grows to hold them.
void KeepPathsWholeIn(QMessageBox& message)
{
    const int screenWidth = message.screen() ? message.screen()->availableGeometry().width() : 2 * kBoxTextWidth;
    const int lineWidth = qMin(screenWidth / 2, kBoxTextWidth) - kIconColumnWidth;
    const QString whole = KeepPathsWhole(message.text(), message.fontMetrics(), lineWidth);
    if (!whole.isEmpty()) {
        message.setTextFormat(Qt::RichText);
        message.setText(whole);
    }
    // The detail below it (where a job stopped, a backup's path) too.
    const QString detail = KeepPathsWhole(message.informativeText(), message.fontMetrics(), lineWidth);
    if (!detail.isEmpty())
        message.setInformativeText(detail);
}

// The box's modality, its paths kept whole, and a width that shows its whole
// caption.
void Prepare(QMessageBox& message, const BoxContent& box, QWidget* ownerWindow)
{
    // Text from outside the program (a radio's serial number, a path) is
    // shown with its control bytes escaped, as plain text.
    message.setText(QString::fromStdString(Printable(box.text, LineBreaks::Keep)));
    message.setTextFormat(Qt::PlainText);
    // Where and why, below the text.
    if (!box.detail.empty())
        message.setInformativeText(QString::fromStdString(Printable(box.detail, LineBreaks::Keep)));
    if (box.systemModal) {
        message.setWindowModality(Qt::ApplicationModal);
        message.setWindowFlag(Qt::WindowStaysOnTopHint);
    } else {
        message.setWindowModality(ownerWindow ? Qt::WindowModal : Qt::ApplicationModal);
    }
    KeepPathsWholeIn(message);
    // A message box sizes itself to its text; a short text ("Ready!") would
    // cut the caption, which carries the program's name.
    if (auto* grid = qobject_cast<QGridLayout*>(message.layout())) {
        const int captionWidth = message.fontMetrics().horizontalAdvance(message.windowTitle()) + kTitleButtonsWidth;
        grid->addItem(new QSpacerItem(captionWidth, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), grid->rowCount(),
                      0, 1, grid->columnCount());
    }
}
} // namespace

void QtMessageSink::Show(const BoxContent& box)
{
    const auto icon = box.kind == MSG_INFO ? QMessageBox::Information : QMessageBox::Critical;
    QMessageBox message(icon, QString::fromStdString(box.caption), QString(), QMessageBox::Ok, ownerWindow);
    Prepare(message, box, ownerWindow);
    message.exec();
}

Answer QtMessageSink::Ask(const BoxContent& question)
{
    // A warning: Yes is the unusual, risky answer.
    QMessageBox message(QMessageBox::Warning, QString::fromStdString(question.caption), QString(),
                        QMessageBox::Yes | QMessageBox::No, ownerWindow);
    message.setDefaultButton(QMessageBox::No);
    message.setEscapeButton(QMessageBox::No);
    Prepare(message, question, ownerWindow);
    return message.exec() == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

QString ShownText(const QMessageBox& box)
{
    return Qt::mightBeRichText(box.text()) ? QTextDocumentFragment::fromHtml(box.text()).toPlainText() : box.text();
}
