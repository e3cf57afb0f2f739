/*
 * Frames requests for sway's socket and recognises whole answers: a message is the magic text,
 * payload length, type, then payload. judge() is asked again as bytes arrive, and payload() strips
 * the header once the answer is complete.
 */
#include "Platform/wayland/SwayIpc.h"

#include <cstring>

namespace {
const QByteArray magic("i3-ipc");

// Needs at least headerSize bytes, which both callers check; the bytes are copied because the
// length may sit unaligned.
quint32 announcedLength(const QByteArray& answer)
{
    quint32 length = 0;
    std::memcpy(&length, answer.constData() + magic.size(), sizeof length);
    return length;
}
} // namespace

QByteArray SwayIpc::frame(quint32 type, const QByteArray& payload)
{
    QByteArray message = magic;
    const quint32 header[2] = {quint32(payload.size()), type};
    message.append(reinterpret_cast<const char*>(header), sizeof header);
    message.append(payload);
    return message;
}

CompositorIpcSocket::Answer SwayIpc::judge(const QByteArray& received, bool closed)
{
    using Answer = CompositorIpcSocket::Answer;
    if (received.size() >= headerSize) {
        if (!received.startsWith(magic))
            return Answer::Invalid;
        const quint32 length = announcedLength(received);
        // Checked before the sum below, so a huge announced length is refused first.
        if (length > maxReplySize)
            return Answer::Invalid;
        if (quint32(received.size()) >= headerSize + length)
            return Answer::Complete;
    }
    // A connection closed before the announced length arrived leaves a truncated answer.
    return closed ? Answer::Invalid : Answer::Incomplete;
}

QByteArray SwayIpc::payload(const QByteArray& answer)
{
    if (answer.size() < headerSize)
        return {};
    return answer.mid(headerSize, announcedLength(answer));
}
