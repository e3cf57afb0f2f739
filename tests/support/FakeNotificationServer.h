#pragma once
// A desktop notification server on a test's own bus: keeps what is shown now, by id, and
// records every call, so a test sees exactly what a person would see on the screen.

#include <QDBusConnection>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown {
        QString summary;
        QString icon;
        int expireMs = 0;
        QVariantMap hints;
    };
    QMap<uint, Shown> shown; // what is on screen now
    QStringList journal;     // "notify <replaces> -> <id> <summary>", "close <id>"

    explicit FakeNotificationServer(QDBusConnection bus) : m_bus(bus)
    {
        m_registered = m_bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                            QDBusConnection::ExportAllSlots)
                       && m_bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    ~FakeNotificationServer() override
    {
        m_bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        m_bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    }
    bool isRegistered() const { return m_registered; }

public Q_SLOTS:
    uint Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expireMs)
    {
        // A replaced id that is no longer shown gets a new notification, as real servers do.
        const uint id = replacesId != 0 && shown.contains(replacesId) ? replacesId : ++m_lastId;
        shown.insert(id, {summary, icon, expireMs, hints});
        journal.append(QStringLiteral("notify %1 -> %2 %3").arg(replacesId).arg(id).arg(summary));
        return id;
    }
    void CloseNotification(uint id)
    {
        shown.remove(id);
        journal.append(QStringLiteral("close %1").arg(id));
    }
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }

private:
    QDBusConnection m_bus;
    bool m_registered = false;
    uint m_lastId = 0;
};
