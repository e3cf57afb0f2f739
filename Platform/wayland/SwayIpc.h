#pragma once
// The framing of sway's IPC (and of the compositors that speak it): every message is the magic
// "i3-ipc", the payload's length and the message type (32 bits each, in the host's byte
// order), then the payload. The answer to a request is framed the same way.

#include "Platform/wayland/CompositorIpcSocket.h"

#include <QByteArray>
#include <QtGlobal>

namespace SwayIpc {

inline constexpr int headerSize = 6 + 4 + 4;
// A layout tree is a few kilobytes per window; anything far larger is not an answer.
inline constexpr quint32 maxReplySize = 64 * 1024 * 1024;

// A message of `type` carrying `payload`.
QByteArray frame(quint32 type, const QByteArray& payload);
// Judges the bytes of an answer received so far (`closed` once the compositor has hung up):
// whole once its header and the payload length it announces have arrived; invalid with
// another magic, an absurd length, or a connection closed before the end.
CompositorIpcSocket::Answer judge(const QByteArray& received, bool closed);
// The payload of an answer that judge() calls complete (anything after it is left out); empty
// when the bytes are shorter than a header.
QByteArray payload(const QByteArray& answer);

} // namespace SwayIpc
