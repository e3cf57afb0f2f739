#pragma once
// Removes control characters from text that came from outside (a provider's answer) before it
// is shown or pasted: a terminal or editor would act on them instead of showing them.

#include <QString>

namespace ControlCharacters {

// The text without C0 controls other than tab, line feed and carriage return, without DEL and
// the C1 controls, and without whole escape sequences (CSI, OSC, DCS and the other strings,
// and two-character escapes), so no parameter bytes are left behind as stray text.
QString stripped(const QString& text);

} // namespace ControlCharacters
