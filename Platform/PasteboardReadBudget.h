#pragma once
// Reads clipboard formats one after another within a limit of bytes and time, and tells where
// and why it stopped. The clipboard implementations use it with their own way of fetching a
// format and their own clock.

#include "Platform/Pasteboard.h"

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
    // The items read so far and, when the read stopped short, why and at which format.
    const Pasteboard::Reading& reading() const { return m_reading; }

private:
    void stop(Pasteboard::Reading::Shortfall shortfall, const QString& format);

    Pasteboard::Limits m_limits;
    Clock m_elapsedMs;
    qint64 m_bytes = 0;
    Pasteboard::Reading m_reading;
};
