// A compositor's answer as the IPC socket's read loop receives it: in chunks of any size, cut
// anywhere in the frame, perhaps ending with the compositor hanging up. The first byte picks
// the compositor (sway's framing or Hyprland's); then each chunk is a length byte and its
// bytes (with the top bit, the bytes repeated 8192 times, to reach the size bounds), and a
// length of zero is the compositor hanging up.
#include "Platform/wayland/CompositorReply.h"
#include "Platform/wayland/HyprlandIpc.h"
#include "Platform/wayland/SwayIpc.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using Answer = CompositorIpcSocket::Answer;
    if (size < 1)
        return 0;
    const bool sway = data[0] & 1;
    const CompositorIpcSocket::Judge judge = sway ? CompositorIpcSocket::Judge(SwayIpc::judge)
                                                  : CompositorIpcSocket::Judge(HyprlandIpc::judge);
    const QByteArray input = FuzzInput::bytes(data + 1, size - 1);

    // The read loop: each chunk is judged with everything before it, and the first decision
    // ends the exchange.
    CompositorReply reply(judge);
    QByteArray sent;
    bool hungUp = false;
    Answer answer = Answer::Incomplete;
    for (qsizetype at = 0; at < input.size() && answer == Answer::Incomplete;) {
        const auto length = uchar(input[at++]);
        if (length == 0) {
            hungUp = true;
            answer = reply.close();
            break;
        }
        QByteArray chunk = input.mid(at, length & 0x7f);
        at += chunk.size();
        if (length & 0x80)
            chunk = chunk.repeated(8192);
        if (chunk.isEmpty())
            continue;
        sent += chunk;
        answer = reply.add(chunk.constData(), chunk.size());
        FuzzInput::require(reply.bytes() == sent, "every byte received is kept, in order");
    }
    FuzzInput::require(!hungUp || answer != Answer::Incomplete, "hanging up decides the answer");

    // The same bytes in one piece come to the same decision: where the chunks were cut does
    // not matter.
    CompositorReply whole(judge);
    Answer once = sent.isEmpty() ? Answer::Incomplete : whole.add(sent.constData(), sent.size());
    if (once == Answer::Incomplete && hungUp)
        once = whole.close();
    FuzzInput::require(once == answer, "the decision does not depend on the chunks");

    if (answer == Answer::Complete) {
        if (sway) {
            const QByteArray payload = SwayIpc::payload(reply.bytes());
            FuzzInput::require(SwayIpc::headerSize + payload.size() <= reply.bytes().size(),
                               "the payload lies within the answer");
        } else {
            FuzzInput::require(hungUp && reply.bytes().size() <= HyprlandIpc::maxReplySize,
                               "an answer ends with the connection, within its bound");
        }
    }
    return 0;
}
