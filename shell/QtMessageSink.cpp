#include "QtMessageSink.h"

#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace {
constexpr int kTitleButtonsWidth = 120; // icon and buttons of a typical title bar

// The box's modality and a width that shows its whole caption.
void Prepare(QMessageBox& message, const MessageBox& box, QWidget* ownerWindow)
{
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
}
} // namespace

void QtMessageSink::Show(const MessageBox& box)
{
    const auto icon = box.kind == MSG_INFO ? QMessageBox::Information : QMessageBox::Critical;
    QMessageBox message(icon, QString::fromStdString(box.caption), QString::fromStdString(box.text),
                        QMessageBox::Ok, ownerWindow);
    Prepare(message, box, ownerWindow);
    message.exec();
}

Answer QtMessageSink::Ask(const MessageBox& question)
{
    // A warning: Yes is the unusual, risky answer.
    QMessageBox message(QMessageBox::Warning, QString::fromStdString(question.caption),
                        QString::fromStdString(question.text), QMessageBox::Yes | QMessageBox::No, ownerWindow);
    message.setDefaultButton(QMessageBox::No);
    message.setEscapeButton(QMessageBox::No);
    Prepare(message, question, ownerWindow);
    return message.exec() == QMessageBox::Yes ? Answer::Yes : Answer::No;
}
