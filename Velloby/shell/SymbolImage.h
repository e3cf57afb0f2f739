#pragma once
// The named monochrome symbols shipped with Velloby ("checkmark.circle", "key", …), drawn at
// any size and tinted to a colour so that they follow light and dark palettes.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace SymbolImage {

// Whether an icon of that name is shipped.
bool exists(const QString& name);

// The symbol at size × size logical pixels (sharp on high-density screens) in one colour.
// An unknown name gives a null pixmap.
QPixmap pixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio = 1.0);

// The same as an icon, for menus, tray and buttons; an unknown name gives a null icon.
QIcon icon(const QString& name, const QColor& color, int size = 16);

} // namespace SymbolImage
