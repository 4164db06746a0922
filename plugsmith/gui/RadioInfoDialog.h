#pragma once
// "Radio Info": the ten values read from the radio, in read-only fields. The
// Regional Identifier row is filled but hidden. The caller reads the radio
// first and shows the dialog only when the read was complete.
#include "RadioInfo.h"

#include <QDialog>

class QLabel;
class QLineEdit;

class RadioInfoDialog final : public QDialog {
    Q_OBJECT
public:
    explicit RadioInfoDialog(const RadioInfo& info, QWidget* parent = nullptr);

    // The field and label of row (the order of kRadioInfoRows).
    QLineEdit* Field(size_t row) const { return fields[row]; }
    QLabel* Label(size_t row) const { return labels[row]; }

private:
    std::array<QLineEdit*, kInfoRows> fields{};
    std::array<QLabel*, kInfoRows> labels{};
};
