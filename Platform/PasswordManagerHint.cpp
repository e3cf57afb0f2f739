#include "Platform/PasswordManagerHint.h"

namespace {

// What owners leave after the value: ASCII white space and C string terminators.
bool isTrailingFiller(char c)
{
    return c == '\0' || c == ' ' || (c >= '\t' && c <= '\r');
}

} // namespace

namespace PasswordManagerHint {

const QString& format()
{
    static const QString name = QStringLiteral("x-kde-passwordManagerHint");
    return name;
}

bool marksSecret(const QByteArray& value)
{
    qsizetype end = value.size();
    while (end > 0 && isTrailingFiller(value.at(end - 1)))
        --end;
    return value.left(end).trimmed() == "secret";
}

} // namespace PasswordManagerHint
