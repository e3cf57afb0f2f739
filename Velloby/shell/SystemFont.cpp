/*
 * Scales a copy of the application font in whichever unit it carries, points or pixels, as Qt
 * reports -1 for the other.
 */
#include "Velloby/shell/SystemFont.h"

#include <QGuiApplication>

namespace SystemFont {

QFont sized(qreal size, QFont::Weight weight)
{
    QFont font = QGuiApplication::font();
    const qreal factor = size / bodySize;
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    else if (font.pixelSize() > 0)
        font.setPixelSize(qMax(1, qRound(font.pixelSize() * factor)));
    font.setWeight(weight);
    return font;
}

} // namespace SystemFont
