// Another program's clipboard as a bounded read meets it: any list of formats, each of any
// size, given at once, through a pipe that ends in any way, or not at all, while the clock
// runs. The input sets the limits, then picks each step of the read.
#include "Platform/PasteboardReadBudget.h"
#include "fuzz/ByteReader.h"
#include "fuzz/FuzzInput.h"

#include <QSet>

namespace {
// Drives a PasteboardReadBudget through at most 256 steps chosen by the input and checks its
// reading after each one. Two bytes set the limits and a third the pace of a made-up clock; then
// one byte picks a step and the bytes after it the formats and sizes. A step's answer must agree
// with whether the reading is still whole, the first shortfall must stay as it was, and a whole
// reading must fit the byte limit.
const QStringList& knownFormats()
{
    static const QStringList formats = [] {
        QStringList list = Pasteboard::textFormats();
        list << QStringLiteral("text/html") << QStringLiteral("image/png")
             << QStringLiteral("text/uri-list") << QStringLiteral("x-special/gnome-copied-files")
             << QStringLiteral("application/x-qt-image") << QStringLiteral("SAVE_TARGETS")
             << QString();
        return list;
    }();
    return formats;
}

// Bytes of a size the input picks; none for an owner that does not answer.
std::optional<QByteArray> formatBytes(ByteReader& in)
{
    const quint8 size = in.byte();
    if (size == 0xff)
        return std::nullopt;
    // Sizes reach 254 * 37 = 9398 bytes and the limit 255 * 64 = 16320, so one format may fit or
    // overrun: under a limit of 640, a size byte of 17 gives 629 and 18 gives 666.
    return QByteArray(qsizetype(size) * 37, 'x');
}

PipeRead pipeRead(ByteReader& in, const PipeRead::Bounds& bounds)
{
    PipeRead read;
    read.end = PipeRead::End(in.byte() % 5);
    if (read.end == PipeRead::End::Complete) {
        read.bytes = QByteArray(qsizetype(in.byte()) * 37, 'p');
        // A pipe read stops at its byte bound.
        if (read.bytes.size() > bounds.maxBytes) {
            read.end = PipeRead::End::TooLarge;
            read.bytes.clear();
        }
    }
    return read;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ByteReader in(FuzzInput::bytes(data, size));
    const Pasteboard::Limits limits{qint64(in.byte()) * 64, qint64(in.byte())};
    const qint64 tick = in.byte() % 16;
    qint64 now = 0;
    // Time passes only when the budget asks for it, by 0 to 15 a look; with a tick of 0 the clock
    // stands still.
    PasteboardReadBudget budget(limits, [&now, tick] {
        const qint64 at = now;
        now += tick;
        return at;
    });

    std::optional<Pasteboard::Reading::Shortfall> stoppedWith;
    QString stoppedAt;
    for (int step = 0; step < 256 && !in.atEnd(); ++step) {
        bool went = true;
        bool reported = true;
        switch (in.byte() % 5) {
        case 0: {
            QStringList formats;
            for (int n = in.byte() % 8; n > 0; --n)
                formats.append(in.oneOf(knownFormats()));
            reported = budget.readItem(formats, [&in](const QString&) { return formatBytes(in); });
            break;
        }
        case 1: {
            const QString format = in.oneOf(knownFormats());
            // A refusal by mayRead leaves the size byte unread, and must itself mean that the
            // reading is no longer whole.
            reported = budget.mayRead(format) && budget.add(format, formatBytes(in));
            break;
        }
        case 2: {
            const QString format = in.oneOf(knownFormats());
            const PipeRead::Bounds bounds = budget.pipeBounds(std::chrono::milliseconds(in.byte()));
            FuzzInput::require(bounds.maxBytes >= 0 && bounds.maxBytes <= limits.maxBytes,
                               "a pipe may bring at most the bytes left");
            reported = budget.addReceived(format, pipeRead(in, bounds));
            break;
        }
        case 3:
            reported = budget.add(in.oneOf(knownFormats()), formatBytes(in));
            break;
        default:
            budget.finishItem();
            // finishItem reports nothing, so the comparison with isWhole() is skipped; the other
            // checks still run.
            went = false;
            break;
        }
        const Pasteboard::Reading& reading = budget.reading();
        if (went)
            FuzzInput::require(reported == reading.isWhole(),
                               "a step says whether the read goes on");
        // The step that ends the read records its shortfall and format; from the next step on,
        // both must be unchanged.
        if (stoppedWith) {
            FuzzInput::require(reading.shortfall == *stoppedWith && reading.format == stoppedAt,
                               "a read that stopped stays stopped where it stopped");
        } else if (!reading.isWhole()) {
            stoppedWith = reading.shortfall;
            stoppedAt = reading.format;
        }
        qint64 total = 0;
        for (const Pasteboard::Item& item : reading.items) {
            // Names start afresh with each item: two items may share a format.
            QSet<QString> names;
            for (const Pasteboard::Format& format : item) {
                FuzzInput::require(!names.contains(format.first), "a format is kept once");
                names.insert(format.first);
                total += format.second.size();
            }
        }
        // The sum covers all items together; a read that fell short is not held to it.
        if (reading.isWhole())
            FuzzInput::require(total <= limits.maxBytes, "a whole read keeps within the bytes");
    }
    return 0;
}
