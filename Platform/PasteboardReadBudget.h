#pragma once
// Reads clipboard formats one after another within a limit of bytes and time, and tells where
// and why it stopped. The clipboard implementations use it with their own way of fetching a
// format and their own clock: all at once with a fetch function, or format by format where
// each fetch is a coroutine step.

#include "Platform/Pasteboard.h"
#include "Platform/PipeTransfer.h"

#include <functional>

class PasteboardReadBudget {
public:
    // The bytes of one format, or none when its owner did not answer for it.
    using Fetch = std::function<std::optional<QByteArray>(const QString& format)>;
    // Milliseconds since the read began.
    using Clock = std::function<qint64()>;

    PasteboardReadBudget(const Pasteboard::Limits& limits, Clock elapsedMs);

    // Reads one item's formats in order (a format listed twice keeps its last data) and adds the
    // item. Returns false once the read has stopped short; later calls then read nothing.
    bool readItem(const QStringList& formats, const Fetch& fetch);

    // The same, one format at a time: whether `format` may still be asked for (the time is
    // checked before each request, which itself may take as long as the owner needs)...
    bool mayRead(const QString& format);
    // ...then what it gave (none: no answer); false once the read has stopped short...
    bool add(const QString& format, const std::optional<QByteArray>& bytes);
    // ...or, for a format that arrives through a pipe, the bounds of its read (the bytes and the
    // time the whole read has left, so that an owner that streams without end or never closes
    // its end stops at the same limits) and then what the pipe gave: more than the bytes left
    // stops the read as too large, a read that did not complete as not answering...
    PipeRead::Bounds pipeBounds(std::chrono::milliseconds silence) const;
    bool addReceived(const QString& format, const PipeRead& read);
    // ...and the item ends (what was read of an item cut short is kept too, for the log).
    void finishItem();

    // The items read so far and, when the read stopped short, why and at which format.
    const Pasteboard::Reading& reading() const { return m_reading; }

private:
    void stop(Pasteboard::Reading::Shortfall shortfall, const QString& format);

    Pasteboard::Limits m_limits;
    Clock m_elapsedMs;
    qint64 m_bytes = 0;
    Pasteboard::Item m_item;
    Pasteboard::Reading m_reading;
};
