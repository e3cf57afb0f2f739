#include "Platform/PasteboardReadBudget.h"

#include <algorithm>

PasteboardReadBudget::PasteboardReadBudget(const Pasteboard::Limits& limits, Clock elapsedMs)
    : m_limits(limits), m_elapsedMs(std::move(elapsedMs))
{
}

void PasteboardReadBudget::stop(Pasteboard::Reading::Shortfall shortfall, const QString& format)
{
    m_reading.shortfall = shortfall;
    m_reading.format = format;
}

bool PasteboardReadBudget::readItem(const QStringList& formats, const Fetch& fetch)
{
    using Shortfall = Pasteboard::Reading::Shortfall;
    if (!m_reading.isWhole())
        return false;
    Pasteboard::Item item;
    bool whole = true;
    for (const QString& format : formats) {
        // The time is checked before each request: the request itself may take as long as the
        // owner needs, bounded only by the toolkit's own time-out.
        if (m_elapsedMs() >= m_limits.maxMilliseconds) {
            stop(Shortfall::TooSlow, format);
            whole = false;
            break;
        }
        const std::optional<QByteArray> bytes = fetch(format);
        if (!bytes) {
            stop(Shortfall::TooSlow, format);
            whole = false;
            break;
        }
        auto existing = std::find_if(item.begin(), item.end(),
                                     [&](const Pasteboard::Format& f) { return f.first == format; });
        if (existing != item.end()) {
            m_bytes -= existing->second.size();
            existing->second = *bytes;
        } else {
            item.append({format, *bytes});
        }
        m_bytes += bytes->size();
        if (m_bytes > m_limits.maxBytes) {
            stop(Shortfall::TooLarge, format);
            whole = false;
            break;
        }
    }
    // What was read of an item cut short is kept too, for the log; the reading says it is not
    // whole.
    m_reading.items.append(item);
    return whole;
}
