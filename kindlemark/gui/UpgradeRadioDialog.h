#pragma once
// "Upgrade Radio": what is about to be flashed and the caution; "Start
// Upgrade" accepts (the caller then runs the upgrade), "Cancel" rejects.
// A check box, off at first, says that the flash loader already runs in the
// radio (left there by an upgrade that failed after the bootcode stage): the
// upgrade then begins with the erase.
// The loader file the flash rate needs is looked for as the dialog opens,
// before the technician puts the radio into bootstrap mode: a missing one is
// said there with where loader files go, and Start waits for it (or for the
// box that says the loader already runs).
#include <QDialog>
#include <QString>

#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;

class UpgradeRadioDialog final : public QDialog {
    Q_OBJECT
public:
    // The loader file the upgrade will send: its path, whether it is there, the flash rate.
    struct Loader {
        QString path;
        bool present = false;
        int flashRate = 0;
    };
    UpgradeRadioDialog(const QString& firmwarePath, const std::optional<Loader>& loader = std::nullopt,
                       QWidget* parent = nullptr);

    // "The flash loader already runs (skip the bootcode)".
    static QString SkipBootcodeText();

    QPushButton* StartButton() const { return start; }
    const QLabel* FileText() const { return fileText; }
    const QLabel* LoaderText() const { return loaderText; }
    QCheckBox* SkipBootcodeBox() const { return skipBootcode; }
    bool SkipBootcode() const;

private:
    QPushButton* start = nullptr;
    QLabel* fileText = nullptr;
    QLabel* loaderText = nullptr;
    QCheckBox* skipBootcode = nullptr;
};
