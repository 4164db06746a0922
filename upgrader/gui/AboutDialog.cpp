/*
 * Builds a fixed-size about box with a small icon in a sunken panel, three fixed text lines and an
 * OK button, all in one row.
 */
#include "AboutDialog.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("aboutDialog");
    setWindowTitle(QStringLiteral("About US Tarvo Firmware Flashtool"));

    auto* icon = new QLabel(this);
    // The icon is scaled to fit 32 by 32 pixels with its aspect kept and smooth filtering.
    icon->setPixmap(QPixmap(QStringLiteral(":/kindlemark.png")).scaled(32, 32, Qt::KeepAspectRatio,
                                                                       Qt::SmoothTransformation));
    icon->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    icon->setAlignment(Qt::AlignTop);

    auto* lines = new QVBoxLayout;
    for (const char* line : {"US Tarvo Firmware Flashtool", "Version:  R02.08.00 , 09-Sep-2011",
                             "Special Homemade Labtool Version"})
        lines->addWidget(new QLabel(QString::fromLatin1(line), this));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addSpacing(8);
    top->addLayout(lines, 1);
    top->addWidget(buttons, 0, Qt::AlignTop);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    // SetFixedSize sizes the dialog to the layout's size hint and stops the user from resizing it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}
