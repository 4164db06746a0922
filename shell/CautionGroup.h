#pragma once
// The "CAUTION !!!" group of the dialogs that start work on a radio: the
// warning icon beside a wrapped text (object name "cautionText").
#include <QString>

class QGroupBox;
class QWidget;

QGroupBox* NewCautionGroup(const QString& text, QWidget* parent);
