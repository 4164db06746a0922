#pragma once
// Dialogs with word-wrapped texts: Qt sizes a wrapped label for a narrower
// width than it gets and leaves gaps below it. Fixing the width and taking
// the height the layout needs at that width gives a tight, stable dialog.
#include <QDialog>
#include <QLayout>

inline void FixWidthFitHeight(QDialog& dialog, int width)
{
    QLayout* layout = dialog.layout();
    layout->activate();
    const int height =
        layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
    dialog.setFixedSize(width, height);
}
