/*
 * Runs a repeating timer that reopens the latest endpoint's connection until the window since the
 * last keepOpen() call has passed.
 */
#include "Velloby/ai/ConnectionKeeper.h"

ConnectionKeeper::ConnectionKeeper(std::function<void(const QUrl&)> reopen,
                                   std::chrono::milliseconds interval,
                                   std::chrono::milliseconds window, QObject* parent)
    : QObject(parent), m_reopen(std::move(reopen)), m_window(window)
{
    // Coarse: a look a little late costs nothing, and the system may bundle the wake-up.
    m_look.setTimerType(Qt::CoarseTimer);
    m_look.setInterval(interval);
    connect(&m_look, &QTimer::timeout, this, &ConnectionKeeper::look);
}

void ConnectionKeeper::keepOpen(const QUrl& endpoint)
{
    m_endpoint = endpoint;
    m_until.setRemainingTime(m_window);
    // A running timer is left alone: restarting it on each call would let calls closer together
    // than the interval postpone the look again and again.
    if (!m_look.isActive())
        m_look.start();
}

void ConnectionKeeper::look()
{
    if (m_until.hasExpired() || m_endpoint.isEmpty()) {
        m_look.stop();
        return;
    }
    m_reopen(m_endpoint);
}
