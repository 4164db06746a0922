#pragma once
// "Program Regional ID": the region list with the radio's region selected (or
// none). "Program" hands the selection to the program function, which writes
// it and tells whether it worked: on success the dialog closes, otherwise it
// stays open with the same selection. "Abort" closes it.
#include <QDialog>

#include <functional>
#include <optional>

class QComboBox;
class QPushButton;

class RegionalIdDialog final : public QDialog {
    Q_OBJECT
public:
    // listIndex: the entry to select (0..5), or none.
    using ProgramFunction = std::function<bool(std::optional<int> listIndex)>;
    RegionalIdDialog(std::optional<int> listIndex, ProgramFunction program, QWidget* parent = nullptr);

    QComboBox* RegionList() const { return regions; }
    QPushButton* ProgramButton() const { return programButton; }

private:
    void Program();

    ProgramFunction program;
    QComboBox* regions = nullptr;
    QPushButton* programButton = nullptr;
    QPushButton* abortButton = nullptr;
};
