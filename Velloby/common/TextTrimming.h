#pragma once
// The two trimming sets used for settings and texts. "Spaces" are Unicode category Zs and the
// tab; "white space" adds the line breaks U+000A–U+000D, U+0085, U+2028 and U+2029 (which
// makes it exactly the Unicode White_Space property). Trimming works on both ends only.

#include <QString>

namespace TextTrimming {
bool isSpace(QChar c);
bool isWhiteSpace(QChar c);
QString trimmedSpaces(const QString& text);
QString trimmedWhiteSpace(const QString& text);
} // namespace TextTrimming
