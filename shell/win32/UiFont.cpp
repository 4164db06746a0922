#include "UiFont.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>

// Windows draws its windows in Segoe UI, and Qt's default font names the
// face that stands for it. A system without Segoe UI (Wine, where that face
// falls back to a serif one) gets the first sans-serif face it has, at the
// same size.
void UseSystemUiFont()
{
    if (QFontDatabase::hasFamily(QStringLiteral("Segoe UI")))
        return;
    for (const char* family : {"Tahoma", "Arial", "Liberation Sans", "DejaVu Sans"}) {
        if (!QFontDatabase::hasFamily(QString::fromLatin1(family)))
            continue;
        QFont font = QApplication::font();
        font.setFamilies({QString::fromLatin1(family)});
        QApplication::setFont(font);
        return;
    }
}
