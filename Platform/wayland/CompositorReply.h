#pragma once
// The answer of one compositor IPC exchange as it arrives in chunks: the bytes so far, judged
// after every chunk and once more when the compositor hangs up.

#include "Platform/wayland/CompositorIpcSocket.h"

#include <QByteArray>

class CompositorReply {
public:
    explicit CompositorReply(CompositorIpcSocket::Judge judge);

    // Adds `size` bytes as received and judges everything received so far.
    CompositorIpcSocket::Answer add(const char* data, qsizetype size);
    // The compositor has hung up: what was received is complete, or no answer at all.
    CompositorIpcSocket::Answer close();
    // Everything received so far.
    const QByteArray& bytes() const { return m_bytes; }

private:
    CompositorIpcSocket::Judge m_judge;
    QByteArray m_bytes;
};
