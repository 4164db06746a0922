#pragma once
// The About box of the firmware flashtool.
#include <QDialog>

class AboutDialog final : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);
};
