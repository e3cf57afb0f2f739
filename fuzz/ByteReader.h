#pragma once
// The fuzz input read front to back as the choices that build a target's input: bytes, small
// numbers, runs of bytes and text. Past the end every read gives zero or nothing, so a target
// never needs to check how much is left before it reads.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <cstring>

class ByteReader {
public:
    explicit ByteReader(QByteArray data) : m_data(std::move(data)) {}

    bool atEnd() const { return m_at >= m_data.size(); }
    quint8 byte() { return atEnd() ? 0 : quint8(m_data[m_at++]); }
    // A number of `bytes` bytes (at most 8), little end first.
    quint64 number(int bytes)
    {
        quint64 value = 0;
        for (int i = 0; i < bytes && i < 8; ++i)
            value |= quint64(byte()) << (8 * i);
        return value;
    }
    double real()
    {
        const quint64 bits = number(8);
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // Up to `n` bytes (fewer at the end).
    QByteArray take(qsizetype n)
    {
        const QByteArray part = m_data.mid(m_at, n);
        m_at += part.size();
        return part;
    }
    // A run of bytes whose length is the byte before it.
    QByteArray chunk() { return take(byte()); }
    // Text from a run of bytes: UTF-8 as another program may send it (invalid sequences
    // included) or, with the length's top bit, UTF-16 code units (lone surrogates included).
    QString text()
    {
        const quint8 length = byte();
        const QByteArray bytes = take(length & 0x7f);
        if (!(length & 0x80))
            return QString::fromUtf8(bytes);
        return QString(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2);
    }
    // One of `choices` most of the time, else made-up text: a parser meets both the names it
    // knows and names it has never heard of.
    QString oneOf(const QStringList& choices)
    {
        const quint8 pick = byte();
        if (!choices.isEmpty() && pick < 0xc0)
            return choices[pick % choices.size()];
        return text();
    }

private:
    QByteArray m_data;
    qsizetype m_at = 0;
};
