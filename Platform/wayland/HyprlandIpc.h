#pragma once
// The framing of Hyprland's command socket: a request is the bare command, and its answer ends
// where the compositor closes the connection.

#include "Platform/wayland/CompositorIpcSocket.h"

#include <QByteArray>
#include <QtGlobal>

namespace HyprlandIpc {

// An active-window answer is a few hundred bytes; anything far larger is not one.
inline constexpr qsizetype maxReplySize = 1024 * 1024;

// Judges the bytes of an answer received so far: whole once the compositor has hung up,
// invalid once they pass maxReplySize.
CompositorIpcSocket::Answer judge(const QByteArray& received, bool closed);

} // namespace HyprlandIpc
