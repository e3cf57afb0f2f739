/*
 * Turns status messages into calls to the desktop's notification server, without blocking on the
 * answers. Messages and hide requests all become notes that pass through `send()`, which holds
 * them back while a `Notify` reply is outstanding. `deliver()` makes the call, and its reply
 * supplies the id that the next note needs to replace or close the notification.
 */
#include "Velloby/shell/NotificationStatusDisplay.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>

namespace {
const QString notificationsPath = QStringLiteral("/org/freedesktop/Notifications");
const QString notificationsInterface = QStringLiteral("org.freedesktop.Notifications");
} // namespace

NotificationStatusDisplay::NotificationStatusDisplay(QDBusConnection bus, QString service, QObject* parent)
    : QObject(parent), m_bus(bus), m_service(std::move(service))
{
}

QString NotificationStatusDisplay::iconName(const QString& symbol)
{
    if (symbol == QLatin1String("checkmark.circle"))
        return QStringLiteral("emblem-ok-symbolic");
    if (symbol == QLatin1String("hourglass"))
        return QStringLiteral("content-loading-symbolic");
    if (symbol.startsWith(QLatin1String("exclamationmark")) || symbol.startsWith(QLatin1String("xmark")))
        return QStringLiteral("dialog-warning-symbolic");
    return QStringLiteral("com.quorvane.velloby");
}

void NotificationStatusDisplay::showMessage(const QString& message, const QString& symbol,
                                            std::optional<Seconds> lasting, Anchor)
{
    // Seconds become milliseconds, so 2.5 gives 2500. Zero means no expiry, so a duration that
    // rounds down to it, such as 0.0004, is raised to 1.
    send({message, iconName(symbol), lasting ? qMax(1, int(lasting->count() * 1000)) : 0, false});
}

void NotificationStatusDisplay::showProgress(const QString& message, Anchor)
{
    send({message, iconName(QStringLiteral("hourglass")), 0, false});
}

void NotificationStatusDisplay::hide()
{
    send({{}, {}, 0, true});
}

void NotificationStatusDisplay::send(const Note& note)
{
    // Replacing needs the id of the notification shown: until the server has said it, only
    // the newest message waits; older ones would be gone at once anyway.
    if (m_waitingForId) {
        // Overwrites any note already waiting, a close request included: if B and then C arrive
        // while A awaits its id, B is never sent.
        m_next = note;
        return;
    }
    deliver(note);
}

void NotificationStatusDisplay::deliver(const Note& note)
{
    if (note.close) {
        if (m_shownId != 0) {
            QDBusMessage close = QDBusMessage::createMethodCall(m_service, notificationsPath, notificationsInterface,
                                                                QStringLiteral("CloseNotification"));
            close.setArguments({m_shownId});
            m_bus.asyncCall(close);
            // With the id cleared, the next message opens a new notification, and a second hide
            // does nothing.
            m_shownId = 0;
        }
        return;
    }
    QDBusMessage notify = QDBusMessage::createMethodCall(m_service, notificationsPath, notificationsInterface,
                                                         QStringLiteral("Notify"));
    // Transient: the message is about this moment and does not belong in the history.
    const QVariantMap hints{{QStringLiteral("transient"), true},
                            {QStringLiteral("urgency"), QVariant::fromValue(uchar(0))},
                            {QStringLiteral("desktop-entry"), QStringLiteral("com.quorvane.velloby")}};
    // The second argument is the id to replace; 0 asks the server for a new notification.
    notify.setArguments({QStringLiteral("Velloby"), m_shownId, note.icon, note.summary, QString(),
                         QStringList(), hints, note.expireMs});
    m_waitingForId = true;
    // The five-second limit makes a silent server end in an error, so `finished` still comes and
    // the waiting note is not stuck.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(notify, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        QDBusPendingReply<uint> reply = *w;
        // The flag and the id must be settled before the waiting note goes out, because
        // `deliver()` uses the id and may set the flag again. After an error the id is 0, so the
        // next message starts afresh.
        m_waitingForId = false;
        m_shownId = reply.isError() ? 0 : reply.value();
        if (m_next) {
            const Note next = *m_next;
            m_next.reset();
            deliver(next);
        }
    });
}
