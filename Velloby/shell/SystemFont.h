#pragma once
// Text sizes relative to the desktop's own font: the body size (13) is the user's system font,
// so that a 11 or 12 caption stays in proportion with whatever size the desktop is set to.

#include <QFont>

namespace SystemFont {

// The body text size that the desktop's font stands for.
inline constexpr qreal bodySize = 13.0;

// The application font scaled by size / bodySize, with the given weight.
QFont sized(qreal size, QFont::Weight weight = QFont::Normal);

} // namespace SystemFont
