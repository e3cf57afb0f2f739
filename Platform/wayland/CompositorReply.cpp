/*
 * Collects the answer and gives the judge the whole buffer after each chunk; at the hang-up,
 * Incomplete turns into Invalid, since nothing more can arrive.
 */
#include "Platform/wayland/CompositorReply.h"

CompositorReply::CompositorReply(CompositorIpcSocket::Judge judge) : m_judge(std::move(judge)) {}

CompositorIpcSocket::Answer CompositorReply::add(const char* data, qsizetype size)
{
    m_bytes.append(data, size);
    return m_judge(m_bytes, false);
}

CompositorIpcSocket::Answer CompositorReply::close()
{
    using Answer = CompositorIpcSocket::Answer;
    return m_judge(m_bytes, true) == Answer::Complete ? Answer::Complete : Answer::Invalid;
}
