#pragma once
// The mark password managers put on a secret they copy or select: the format
// x-kde-passwordManagerHint with the value "secret". Clipboard managers keep such contents out of
// their history; Velloby never sends them anywhere.

#include <QByteArray>
#include <QString>

namespace PasswordManagerHint {

// The format's name, matched exactly.
const QString& format();
// Whether this value of the format marks the contents as a secret: "secret", also with the white
// space, line break or NUL some owners end it with.
bool marksSecret(const QByteArray& value);

} // namespace PasswordManagerHint
