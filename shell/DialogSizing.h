#pragma once
// Dialogs with word-wrapped texts: Qt sizes a wrapped label for a narrower
// width than it gets and leaves gaps below it. Fixing the width and taking
// the height the layout needs at that width gives a tight, stable dialog.
#include <QDialog>
#include <QLayout>
#include <QScreen>

#include <algorithm>

// width, or less where the screen the dialog opens on (at its scaling) has
// less room beside a window frame.
inline int WidthOnScreen(const QDialog& dialog, int width)
{
    constexpr int kFrameAllowance = 40;
    const QScreen* screen = dialog.screen();
    return screen ? std::min(width, screen->availableGeometry().width() - kFrameAllowance) : width;
}

// The width is bounded by the screen (WidthOnScreen), so that at a large
// scaling the dialog still fits it.
inline void FixWidthFitHeight(QDialog& dialog, int width)
{
    width = WidthOnScreen(dialog, width);
    QLayout* layout = dialog.layout();
    layout->activate();
    const int height =
        layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
    dialog.setFixedSize(width, height);
}
