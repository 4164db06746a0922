/*
 * Lets the user pick a region and hands the pick to the program function the caller supplied. The
 * combo box lists RegionName() of each kRegionValues entry, and the list index, not the region
 * value, goes in and comes out. Program() calls the function directly with both buttons disabled,
 * and accepts the dialog only when the function returns true.
 */
#include "RegionalIdDialog.h"

#include "RadioInfo.h"
#include "RegionalId.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

RegionalIdDialog::RegionalIdDialog(std::optional<int> listIndex, ProgramFunction programFunction, QWidget* parent)
    : QDialog(parent), program(std::move(programFunction))
{
    setObjectName("regionalIdDialog");
    setWindowTitle(QStringLiteral("Program Regional ID"));

    auto* text = new QLabel(QStringLiteral("Select the Regional ID to be programmed into the Radio.\n"
                                           "Press the \"Program\" button to program it into the Radio."),
                            this);
    regions = new QComboBox(this);
    regions->setObjectName("regionList");
    // In list order, so that the index is the region's place in kRegionValues.
    for (uint8_t value : kRegionValues)
        regions->addItem(QString::fromStdString(RegionName(value)));
    // -1 leaves the box with no selection when no list index is given.
    regions->setCurrentIndex(listIndex.value_or(-1));
    auto* label = new QLabel(QStringLiteral("Regional ID:"), this);
    label->setBuddy(regions);

    auto* buttons = new QDialogButtonBox(this);
    programButton = buttons->addButton(QStringLiteral("&Program"), QDialogButtonBox::AcceptRole);
    programButton->setObjectName("program");
    programButton->setDefault(true);
    abortButton = buttons->addButton(QStringLiteral("&Abort"), QDialogButtonBox::RejectRole);
    abortButton->setObjectName("abort");
    // Program is connected to clicked only. The box's accepted signal is not connected, so the
    // AcceptRole alone never closes the dialog; only accept() in Program() does.
    connect(programButton, &QPushButton::clicked, this, &RegionalIdDialog::Program);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(regions, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addSpacing(6);
    layout->addLayout(row);
    layout->addWidget(buttons);
    // The dialog takes the layout's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void RegionalIdDialog::Program()
{
    // The selection is read before the write, so the index handed on is the one shown at the
    // click. A value of -1 means no selection and becomes nullopt.
    const int index = regions->currentIndex();
    // The buttons rest while the radio is written, so that one click makes one write.
    programButton->setEnabled(false);
    abortButton->setEnabled(false);
    const bool programmed = program(index >= 0 ? std::optional<int>(index) : std::nullopt);
    programButton->setEnabled(true);
    abortButton->setEnabled(true);
    // On false the dialog stays open with the same selection.
    if (programmed)
        accept();
}
