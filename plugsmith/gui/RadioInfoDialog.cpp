/*
 * Fills a grid with one label and one read-only line edit for each row of kRadioInfoRows, taking
 * each value from info.values at the same index. Each label is the buddy of its field, and each
 * field gets an object name from the row's field entry. The region row is built like the others
 * and then hidden.
 */
#include "RadioInfoDialog.h"

#include "PrintableText.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

RadioInfoDialog::RadioInfoDialog(const RadioInfo& info, QWidget* parent) : QDialog(parent)
{
    setObjectName("radioInfoDialog");
    setWindowTitle(QStringLiteral("Radio Info"));

    auto* grid = new QGridLayout;
    for (size_t row = 0; row < kInfoRows; ++row) {
        labels[row] = new QLabel(QString::fromLatin1(kRadioInfoRows[row].label), this);
        // The radio's bytes, control bytes escaped ("\x1B"): a field shows them as they came.
        fields[row] = new QLineEdit(QString::fromStdString(Printable(info.values[row])), this);
        // The row's field entry fills %1, so each field can be found by name.
        fields[row]->setObjectName(QStringLiteral("field%1").arg(kRadioInfoRows[row].field));
        fields[row]->setReadOnly(true);
        // Starts the view at the first character, so a value longer than the field shows its
        // beginning.
        fields[row]->setCursorPosition(0);
        // With a buddy, a mnemonic in the label text moves the focus to its field.
        labels[row]->setBuddy(fields[row]);
        grid->addWidget(labels[row], static_cast<int>(row), 0);
        grid->addWidget(fields[row], static_cast<int>(row), 1);
    }
    // The region row is hidden after the loop, so it is built and filled like every other row.
    labels[kRegionRow]->hide();
    fields[kRegionRow]->hide();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // OK has the focus, as in a message box: Enter closes the dialog.
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    buttons->button(QDialogButtonBox::Ok)->setFocus();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);
    setMinimumWidth(380);
}
