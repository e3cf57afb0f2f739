// Standard input of `velloby fix` / `velloby polish` as any pipe may bring it: odd or broken
// UTF-8, NULs, a byte-order mark, lines without end, cut into pieces anywhere. The first byte
// picks the mode and how small the pieces are, the next two how often the rest repeats (a huge
// input from a small one); the request answers with the text itself.
#include "Velloby/CommandLine.h"
#include "Velloby/pipeline/VellController.h"
#include "fuzz/ChunkedInput.h"
#include "fuzz/EchoBackend.h"
#include "fuzz/FuzzInput.h"

#include <QBuffer>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput::ensureGuiApplication();
    FuzzInput::quiet();
    if (size < 3)
        return 0;
    const VellMode mode = data[0] & 1 ? VellMode::Polish : VellMode::Fix;
    const qint64 chunk = (data[0] >> 1) == 0x7f ? 64 * 1024 : qint64(data[0] >> 1) + 1;
    const qint64 times = 1 + (qint64(data[1]) | qint64(data[2]) << 8);
    ChunkedInput input(FuzzInput::bytes(data + 3, size - 3), times, chunk);
    EchoBackend ai;
    QBuffer out;
    QBuffer err;
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    const int code = CommandLine::correct(mode, {}, input, ai, out, err);

    FuzzInput::require(code == CommandLine::Success || code == CommandLine::Failed ||
                           code == CommandLine::Usage,
                       "every ending has its code");
    FuzzInput::require((code == CommandLine::Success) == err.data().isEmpty(),
                       "a failure always says why, a success says nothing");
    FuzzInput::require((code == CommandLine::Success) == (ai.requests == 1),
                       "only an accepted text is sent, once");
    if (code != CommandLine::Success) {
        FuzzInput::require(out.data().isEmpty(), "a refused input writes no answer");
        return 0;
    }
    FuzzInput::require(VellController::scalarCount(ai.lastText) <= VellController::maxTextLength,
                       "an accepted text is within the length limit");
    // The text sent is all of the input, decoded whole: no piece lost, none replaced. A
    // byte-order mark at the start is not part of the text.
    QByteArray expected = input.all();
    if (expected.startsWith("\xef\xbb\xbf"))
        expected.remove(0, 3);
    FuzzInput::require(ai.lastText.toUtf8() == expected, "the text is the input, whole");
    FuzzInput::require(out.data() == expected, "the answer is written whole");
    return 0;
}
