#pragma once
// The About box of the codeplug program.
#include <QDialog>

class PlugsmithAboutDialog final : public QDialog {
    Q_OBJECT
public:
    explicit PlugsmithAboutDialog(QWidget* parent = nullptr);
};
