#pragma once
// "Upgrade Radio": what is about to be flashed and the caution; "Start
// Upgrade" accepts (the caller then runs the upgrade), "Cancel" rejects.
// A check box, off at first, says that the flash loader already runs in the
// radio (left there by an upgrade that failed after the bootcode stage): the
// upgrade then begins with the erase.
#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

class UpgradeRadioDialog final : public QDialog {
    Q_OBJECT
public:
    UpgradeRadioDialog(const QString& firmwarePath, QWidget* parent = nullptr);

    // "The flash loader already runs (skip the bootcode)".
    static QString SkipBootcodeText();

    QPushButton* StartButton() const { return start; }
    const QLabel* FileText() const { return fileText; }
    QCheckBox* SkipBootcodeBox() const { return skipBootcode; }
    bool SkipBootcode() const;

private:
    QPushButton* start = nullptr;
    QLabel* fileText = nullptr;
    QCheckBox* skipBootcode = nullptr;
};
