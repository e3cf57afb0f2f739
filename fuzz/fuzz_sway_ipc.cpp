// An answer on sway's IPC socket as any program listening there may send it: the framing
// (magic, length, type) judged as the bytes arrive, and the layout tree in its payload read for
// the focused window. Bytes that are no framed answer are read as a bare tree too, so that the
// tree's reading is reached without a header.
#include "Platform/wayland/SwayFocusedWindow.h"
#include "Platform/wayland/SwayIpc.h"
#include "Platform/wayland/SwayWorkspace.h"
#include "fuzz/FuzzInput.h"

#include <QJsonDocument>

namespace {
void readTree(const QByteArray& json)
{
    const SwayFocusedWindow focused = SwayFocusedWindow::fromTree(json);
    const QJsonObject node = SwayWorkspace::focusedNode(QJsonDocument::fromJson(json).object());
    if (!focused.application)
        return;
    FuzzInput::require(focused.application->processId > 0, "a window has a process");
    FuzzInput::require(focused.application->window > 0 &&
                           focused.application->window <= 0xffffffffULL,
                       "a container id is a positive 32-bit number");
    FuzzInput::require(!node.isEmpty(), "an application comes from a focused node");
    FuzzInput::require(focused.application->windowClass == SwayWorkspace::appIdsOf(node),
                       "the names are the focused node's");
    for (const QString& name : focused.application->windowClass)
        FuzzInput::require(!name.isEmpty(), "no name is empty");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using Answer = CompositorIpcSocket::Answer;
    const QByteArray input = FuzzInput::bytes(data, size);
    const Answer open = SwayIpc::judge(input, false);
    const Answer closed = SwayIpc::judge(input, true);
    FuzzInput::require(closed != Answer::Incomplete, "a closed connection decides the answer");
    FuzzInput::require(open == Answer::Incomplete || open == closed,
                       "hanging up changes no decision already made");
    if (open == Answer::Complete) {
        const QByteArray payload = SwayIpc::payload(input);
        FuzzInput::require(SwayIpc::headerSize + payload.size() <= input.size(),
                           "the payload lies within the answer");
        // The same payload framed again reads back unchanged.
        const QByteArray again = SwayIpc::frame(4, payload);
        FuzzInput::require(SwayIpc::judge(again, false) == Answer::Complete &&
                               SwayIpc::payload(again) == payload,
                           "a framed payload reads back whole");
        readTree(payload);
    } else {
        readTree(input);
    }
    // Every shorter prefix of a complete answer is still waited for or already refused.
    for (qsizetype cut : {qsizetype(0), qsizetype(SwayIpc::headerSize - 1),
                          qsizetype(SwayIpc::headerSize), input.size() / 2}) {
        if (cut < 0 || cut > input.size())
            continue;
        const Answer part = SwayIpc::judge(input.left(cut), false);
        FuzzInput::require(!(open == Answer::Invalid && part == Answer::Complete),
                           "an answer refused whole was not complete earlier");
    }
    return 0;
}
