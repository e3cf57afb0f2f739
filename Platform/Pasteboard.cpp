/*
 * Holds the list of text format names, built on the first call and returned by reference.
 */
#include "Platform/Pasteboard.h"

const QStringList& Pasteboard::textFormats()
{
    static const QStringList formats = {
        QStringLiteral("text/plain;charset=utf-8"), QStringLiteral("UTF8_STRING"),
        QStringLiteral("text/plain"), QStringLiteral("STRING"), QStringLiteral("TEXT"),
    };
    return formats;
}
