#pragma once
// Standard input as a pipe delivers it: the same bytes over and over (a huge input from a
// small one), handed out at most `chunk` bytes at a time, so that multi-byte characters are cut
// at every place.

#include <QByteArray>
#include <QIODevice>
#include <algorithm>

class ChunkedInput : public QIODevice {
public:
    ChunkedInput(QByteArray bytes, qint64 times, qint64 chunk)
        : m_bytes(std::move(bytes)), m_total(m_bytes.size() * times),
          m_chunk(std::max<qint64>(1, chunk))
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override
    {
        return std::min(m_chunk, m_total - m_at) + QIODevice::bytesAvailable();
    }
    // All the bytes the input holds, repeated as they are handed out.
    QByteArray all() const
    {
        return m_bytes.repeated(qsizetype(m_total / std::max<qint64>(1, m_bytes.size())));
    }
    qint64 total() const { return m_total; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 n = std::min({maxSize, m_chunk, m_total - m_at});
        for (qint64 i = 0; i < n; ++i)
            data[i] = m_bytes[qsizetype((m_at + i) % m_bytes.size())];
        m_at += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_total;
    qint64 m_chunk;
    qint64 m_at = 0;
};
