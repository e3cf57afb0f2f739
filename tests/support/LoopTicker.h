#pragma once
// Counts how often a short timer fires while it lives: shows that the thread's event loop kept
// turning during a wait (a wait that blocks the thread leaves the count near zero).

#include <QString>
#include <QTimer>

class LoopTicker {
public:
    explicit LoopTicker(int intervalMs = 10)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { ++m_ticks; });
        m_timer.start(intervalMs);
    }
    int ticks() const { return m_ticks; }
    // For a failure message: the ticks counted in a wait of `waitedMs`.
    QString report(qint64 waitedMs) const
    {
        return QStringLiteral("%1 ticks in %2 ms").arg(m_ticks).arg(waitedMs);
    }

private:
    QTimer m_timer;
    int m_ticks = 0;
};
