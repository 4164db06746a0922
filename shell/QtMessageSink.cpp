#include "QtMessageSink.h"

#include <QMessageBox>

void QtMessageSink::Show(const MessageBox& box)
{
    const auto icon = box.kind == MSG_INFO ? QMessageBox::Information : QMessageBox::Critical;
    QMessageBox message(icon, QString::fromStdString(box.caption), QString::fromStdString(box.text),
                        QMessageBox::Ok, ownerWindow);
    if (box.systemModal) {
        message.setWindowModality(Qt::ApplicationModal);
        message.setWindowFlag(Qt::WindowStaysOnTopHint);
    } else {
        message.setWindowModality(ownerWindow ? Qt::WindowModal : Qt::ApplicationModal);
    }
    message.exec();
}
