/*
 * Builds a fixed-size About box: a sunken 32-pixel icon at the left, a column of text labels
 * beside it, and an OK button at the top right that closes the dialog as accepted.
 */
#include "PlugsmithAboutDialog.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

PlugsmithAboutDialog::PlugsmithAboutDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("plugsmithAboutDialog");
    setWindowTitle(QStringLiteral("About US Tarvo Plugsmith"));
    setFont(QFont(QStringLiteral("Arial"), 9));

    auto* icon = new QLabel(this);
    // The image is scaled to fit within 32 by 32 and keeps its aspect ratio, so a non-square image
    // ends up smaller than 32 on one side.
    icon->setPixmap(QPixmap(QStringLiteral(":/plugsmith.png")).scaled(32, 32, Qt::KeepAspectRatio,
                                                                      Qt::SmoothTransformation));
    icon->setFrameStyle(QFrame::Panel | QFrame::Sunken);

    auto* lines = new QVBoxLayout;
    for (const char* line :
         {"US Tarvo Plugsmith", "Version:  R02.08.00,  09-Sep-2011", "Special Homemade Labtool Version"})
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
    // SetFixedSize sizes the dialog to its layout's size hint and stops the user from resizing it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}
