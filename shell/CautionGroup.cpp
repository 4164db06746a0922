/*
 * Builds a group box titled "CAUTION !!!" that holds the standard warning icon, drawn at 32 by 32
 * pixels and held at the top, beside a word-wrapped text label that takes all the spare width.
 */
#include "CautionGroup.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>

QGroupBox* NewCautionGroup(const QString& text, QWidget* parent)
{
    auto* group = new QGroupBox(QStringLiteral("CAUTION !!!"), parent);
    auto* picture = new QLabel(group);
    // parent must not be null, because its style supplies the icon.
    picture->setPixmap(parent->style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    picture->setAlignment(Qt::AlignTop);
    auto* caution = new QLabel(text, group);
    caution->setObjectName("cautionText");
    caution->setWordWrap(true);
    auto* layout = new QHBoxLayout(group);
    layout->addWidget(picture);
    layout->addWidget(caution, 1);
    return group;
}
