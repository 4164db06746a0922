#include "QtMessageSink.h"

#include "PrintableText.h"

#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace {
constexpr int kTitleButtonsWidth = 120; // icon and buttons of a typical title bar
}

void QtMessageSink::Show(const MessageBox& box)
{
    const auto icon = box.kind == MSG_INFO ? QMessageBox::Information : QMessageBox::Critical;
    QMessageBox message(icon, QString::fromStdString(box.caption),
                        QString::fromStdString(Printable(box.text, LineBreaks::Keep)), QMessageBox::Ok, ownerWindow);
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
    // A message box sizes itself to its text; a short text ("Ready!") would
    // cut the caption, which carries the program's name.
    if (auto* grid = qobject_cast<QGridLayout*>(message.layout())) {
        const int captionWidth = message.fontMetrics().horizontalAdvance(message.windowTitle()) + kTitleButtonsWidth;
        grid->addItem(new QSpacerItem(captionWidth, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), grid->rowCount(),
                      0, 1, grid->columnCount());
    }
    message.exec();
}
