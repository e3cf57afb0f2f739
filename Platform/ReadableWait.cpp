#include "Platform/ReadableWait.h"

#include <QCoroSignal>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

namespace {

// Settles once: readable, or the bound passed.
class ReadableWaiter : public QObject {
    Q_OBJECT
public:
    ReadableWaiter(int fd, std::chrono::milliseconds bound) : m_notifier(fd, QSocketNotifier::Read)
    {
        // Precise: a coarse timer may end the wait a few percent before the bound.
        m_bound.setTimerType(Qt::PreciseTimer);
        m_bound.setSingleShot(true);
        connect(&m_notifier, &QSocketNotifier::activated, this, [this] { settle(true); });
        connect(&m_bound, &QTimer::timeout, this, [this] { settle(false); });
        m_bound.start(bound);
    }

Q_SIGNALS:
    void settled(bool readable);

private:
    void settle(bool readable)
    {
        m_notifier.setEnabled(false);
        m_bound.stop();
        Q_EMIT settled(readable);
    }

    QSocketNotifier m_notifier;
    QTimer m_bound;
};

} // namespace

QCoro::Task<bool> waitUntilReadable(int fd, std::chrono::milliseconds bound)
{
    // Both the notifier and the timer report through the event loop, after the await below has
    // connected to the signal.
    ReadableWaiter waiter(fd, bound);
    co_return co_await qCoro(&waiter, &ReadableWaiter::settled);
}

#include "ReadableWait.moc"
