#pragma once
// "Upgrade Radio": what is about to be flashed and the caution; "Start
// Upgrade" accepts (the caller then runs the upgrade), "Cancel" rejects.
#include <QDialog>

class QLabel;
class QPushButton;

class UpgradeRadioDialog final : public QDialog {
    Q_OBJECT
public:
    UpgradeRadioDialog(const QString& firmwarePath, QWidget* parent = nullptr);

    QPushButton* StartButton() const { return start; }
    const QLabel* FileText() const { return fileText; }

private:
    QPushButton* start = nullptr;
    QLabel* fileText = nullptr;
};
