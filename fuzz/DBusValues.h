#pragma once
// D-Bus values built from the fuzz input, of every kind a message can carry and only those (a
// value D-Bus cannot carry would keep the whole message from being sent): strings, integers of
// each width, Booleans, doubles, byte arrays, object paths, arrays of integers, strings and
// paths, and nested variants, lists and vardicts a few levels deep.

#include "fuzz/ByteReader.h"

#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

namespace FuzzDBus {

// Text as D-Bus carries it unchanged: a NUL would end the string on the wire and some buses
// refuse noncharacters, so those become U+FFFD. (Lone surrogates stay: they reach the wire as
// U+FFFD.)
inline QString text(ByteReader& in)
{
    QString value = in.text();
    for (QChar& c : value) {
        const char16_t u = c.unicode();
        if (u == 0 || u == 0xfffe || u == 0xffff || (u >= 0xfdd0 && u <= 0xfdef))
            c = QChar::ReplacementCharacter;
    }
    return value;
}

// One of `choices` most of the time, else made-up text.
inline QString name(ByteReader& in, const QStringList& choices)
{
    const quint8 pick = in.byte();
    if (!choices.isEmpty() && pick < 0xc0)
        return choices[pick % choices.size()];
    return text(in);
}

// A valid object path: a portal's session or request, the root, or made-up elements.
inline QDBusObjectPath objectPath(ByteReader& in)
{
    static const QStringList known{
        QStringLiteral("/org/freedesktop/portal/desktop/session/1_42/vellobykeys1"),
        QStringLiteral("/org/freedesktop/portal/desktop/request/1_42/velloby2"),
        QStringLiteral("/")};
    const quint8 pick = in.byte();
    if (pick < 0xc0)
        return QDBusObjectPath(known[pick % known.size()]);
    static const char alphabet[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
    QString path;
    for (int elements = 1 + in.byte() % 4; elements > 0; --elements) {
        path += u'/';
        for (int n = 1 + in.byte() % 8; n > 0; --n)
            path += QLatin1Char(alphabet[in.byte() % (sizeof alphabet - 1)]);
    }
    return QDBusObjectPath(path);
}

inline QVariant value(ByteReader& in, int depth = 0);

// A vardict whose keys are mostly from `keys`.
inline QVariantMap vardict(ByteReader& in, const QStringList& keys, int depth = 0)
{
    QVariantMap map;
    for (int n = in.byte() % 8; n > 0; --n) {
        const QString key = name(in, keys);
        map.insert(key, value(in, depth + 1));
    }
    return map;
}

inline QVariant value(ByteReader& in, int depth)
{
    // Beyond a few levels, no more nested containers.
    const int kinds = depth < 4 ? 18 : 13;
    switch (in.byte() % kinds) {
    case 0:
        return text(in);
    case 1:
        return bool(in.byte() & 1);
    case 2:
        return QVariant::fromValue(uchar(in.byte()));
    case 3:
        return QVariant::fromValue(short(in.number(2)));
    case 4:
        return QVariant::fromValue(ushort(in.number(2)));
    case 5:
        return QVariant::fromValue(int(in.number(4)));
    case 6:
        return QVariant::fromValue(uint(in.number(4)));
    case 7:
        return QVariant::fromValue(qlonglong(in.number(8)));
    case 8:
        return QVariant::fromValue(qulonglong(in.number(8)));
    case 9:
        return in.real();
    case 10:
        return in.chunk();
    case 11:
        return QVariant::fromValue(objectPath(in));
    case 12: {
        QList<int> numbers;
        for (int n = in.byte() % 8; n > 0; --n)
            numbers.append(int(in.number(4)));
        return QVariant::fromValue(numbers);
    }
    case 13: {
        QStringList strings;
        for (int n = in.byte() % 8; n > 0; --n)
            strings.append(text(in));
        return strings;
    }
    case 14:
        return vardict(in, {}, depth + 1);
    case 15: {
        QVariantList list;
        for (int n = in.byte() % 4; n > 0; --n)
            list.append(value(in, depth + 1));
        return list;
    }
    case 16:
        return QVariant::fromValue(QDBusVariant(value(in, depth + 1)));
    default: {
        QList<QDBusObjectPath> paths;
        for (int n = in.byte() % 4; n > 0; --n)
            paths.append(objectPath(in));
        return QVariant::fromValue(paths);
    }
    }
}

} // namespace FuzzDBus
