/*
 * Decides when an answer is whole; size is checked first, so an overlong one is invalid even after
 * closing.
 */
#include "Platform/wayland/HyprlandIpc.h"

CompositorIpcSocket::Answer HyprlandIpc::judge(const QByteArray& received, bool closed)
{
    using Answer = CompositorIpcSocket::Answer;
    if (received.size() > maxReplySize)
        return Answer::Invalid;
    return closed ? Answer::Complete : Answer::Incomplete;
}
