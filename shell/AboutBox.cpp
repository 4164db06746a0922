/*
 * Builds a fixed-size About dialog from an AboutText. The icon sits in a sunken frame at the left.
 * The caller's lines form a column that ends with a selectable build-version label, and an OK
 * button at the top right accepts the dialog.
 */
#include "AboutBox.h"

#include "RadioVersion.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

AboutBox::AboutBox(const AboutText& text, QWidget* parent) : QDialog(parent)
{
    setObjectName(text.objectName);
    setWindowTitle(text.title);
    // Without a font of its own the box keeps the one it inherits from its parent.
    if (text.font)
        setFont(*text.font);

    auto* icon = new QLabel(this);
    icon->setPixmap(QPixmap(text.icon).scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    icon->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    icon->setAlignment(Qt::AlignTop);

    auto* lines = new QVBoxLayout;
    for (const QString& line : text.lines)
        lines->addWidget(new QLabel(line, this));
    // The build's own version, under the program's lines.
    auto* build = new QLabel(QStringLiteral("Build: ") + QString::fromUtf8(RadioVersion()), this);
    build->setObjectName("buildVersion");
    build->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lines->addWidget(build);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addSpacing(8);
    top->addLayout(lines, 1);
    top->addWidget(buttons, 0, Qt::AlignTop);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    // SetFixedSize pins the dialog to its layout's size hint, so it fits its lines and cannot be
    // resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}
