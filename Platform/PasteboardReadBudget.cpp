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

bool PasteboardReadBudget::mayRead(const QString& format)
{
    if (!m_reading.isWhole())
        return false;
    if (m_elapsedMs() >= m_limits.maxMilliseconds) {
        stop(Pasteboard::Reading::Shortfall::TooSlow, format);
        return false;
    }
    return true;
}

bool PasteboardReadBudget::add(const QString& format, const std::optional<QByteArray>& bytes)
{
    if (!m_reading.isWhole())
        return false;
    if (!bytes) {
        stop(Pasteboard::Reading::Shortfall::TooSlow, format);
        return false;
    }
    auto existing = std::find_if(m_item.begin(), m_item.end(),
                                 [&](const Pasteboard::Format& f) { return f.first == format; });
    if (existing != m_item.end()) {
        m_bytes -= existing->second.size();
        existing->second = *bytes;
    } else {
        m_item.append({format, *bytes});
    }
    m_bytes += bytes->size();
    if (m_bytes > m_limits.maxBytes) {
        stop(Pasteboard::Reading::Shortfall::TooLarge, format);
        return false;
    }
    return true;
}

PipeRead::Bounds PasteboardReadBudget::pipeBounds(std::chrono::milliseconds silence) const
{
    const qint64 bytesLeft = std::max<qint64>(0, m_limits.maxBytes - m_bytes);
    const qint64 msLeft = std::max<qint64>(0, m_limits.maxMilliseconds - m_elapsedMs());
    return PipeRead::Bounds{silence, bytesLeft, QDeadlineTimer(msLeft, Qt::PreciseTimer)};
}

bool PasteboardReadBudget::addReceived(const QString& format, const PipeRead& read)
{
    if (!m_reading.isWhole())
        return false;
    if (read.end == PipeRead::End::TooLarge) {
        stop(Pasteboard::Reading::Shortfall::TooLarge, format);
        return false;
    }
    if (!read.isComplete())
        return add(format, std::nullopt);
    return add(format, std::optional<QByteArray>(read.bytes));
}

void PasteboardReadBudget::finishItem()
{
    m_reading.items.append(m_item);
    m_item.clear();
}

bool PasteboardReadBudget::readItem(const QStringList& formats, const Fetch& fetch)
{
    if (!m_reading.isWhole())
        return false;
    for (const QString& format : formats)
        if (!mayRead(format) || !add(format, fetch(format)))
            break;
    finishItem();
    return m_reading.isWhole();
}
