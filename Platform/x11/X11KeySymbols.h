#pragma once
// The X keysym that a Qt key stands for, so a shortcut given as a Qt key can be found on the
// keyboard's current mapping.

#include <QKeyCombination>

namespace X11KeySymbols {
// The keysym of the key in `combination` (keypad keys carry Qt::KeypadModifier; the other
// modifiers are ignored). Letters give their lower-case keysym, the one on the key's first
// level. 0 for keys without a keysym here.
quint32 keysym(QKeyCombination combination);
} // namespace X11KeySymbols
