#pragma once
// Helpers shared by the fuzz targets: turning raw bytes into the values a parser receives
// (text, hub user info) and the one application object some Qt classes need.

#include <QByteArray>
#include <QGuiApplication>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace FuzzInput {

inline QByteArray bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// Arbitrary UTF-16: every pair of bytes is one code unit, so lone surrogates, noncharacters
// and combining marks without a base all occur, as they can in text taken from other programs.
inline QString utf16(const QByteArray& data)
{
    return QString(reinterpret_cast<const QChar*>(data.constData()), data.size() / 2);
}

// Aborts (a finding for the fuzzer) when a property that must always hold does not.
inline void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "violated: %s\n", what);
        std::abort();
    }
}

// The application object, created once (offscreen) for classes that need a GUI application.
inline void ensureGuiApplication()
{
    static QGuiApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "fuzz";
        static char* argv[] = {name, nullptr};
        return new QGuiApplication(argc, argv);
    }();
    Q_UNUSED(app);
}

// Silences the warnings that bad input is expected to cause.
inline void quiet()
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
}

// A hub user info as another process on the session bus may send it: each entry is a key byte
// (one of the protocol's keys or a made-up one), a type byte and a length-prefixed value of
// the kinds D-Bus carries (string, bytes, Boolean, integer, double, nested list).
inline QVariantMap userInfo(const QByteArray& data, const QStringList& knownKeys)
{
    QVariantMap map;
    qsizetype at = 0;
    const auto take = [&](qsizetype n) {
        const QByteArray part = data.mid(at, n);
        at += part.size();
        return part;
    };
    while (at + 3 <= data.size()) {
        const auto keyByte = uchar(data[at++]);
        const auto type = uchar(data[at++]);
        const auto length = qsizetype(uchar(data[at++])) * (type & 0x80 ? 64 : 1);
        const QString key = keyByte < knownKeys.size() * 8 ? knownKeys[keyByte % knownKeys.size()]
                                                           : QString::fromUtf8(take(keyByte % 8));
        const QByteArray value = take(length);
        switch (type & 0x7) {
        case 0:
            map.insert(key, QString::fromUtf8(value));
            break;
        case 1:
            map.insert(key, utf16(value));
            break;
        case 2:
            map.insert(key, value);
            break;
        case 3:
            map.insert(key, !value.isEmpty() && value[0] & 1);
            break;
        case 4: {
            qint64 n = 0;
            memcpy(&n, value.leftJustified(8, '\0').constData(), 8);
            map.insert(key, n);
            break;
        }
        case 5: {
            double d = 0;
            memcpy(&d, value.leftJustified(8, '\0').constData(), 8);
            map.insert(key, d);
            break;
        }
        case 6:
            map.insert(key, QVariantList{QString::fromUtf8(value), value});
            break;
        default:
            map.insert(key, QVariant());
            break;
        }
    }
    return map;
}

} // namespace FuzzInput
