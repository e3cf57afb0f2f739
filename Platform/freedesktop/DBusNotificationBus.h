#pragma once
// Notifications as D-Bus broadcast signals: the name "a.b.c.member" is the signal `member` of
// interface "a.b.c" at object path /a/b/c, with one a{sv} argument carrying the user info.

#include "Platform/NotificationBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QPointer>
#include <QSet>
#include <vector>

class DBusNotificationBus : public QObject, public NotificationBus {
    Q_OBJECT
public:
    explicit DBusNotificationBus(const QDBusConnection& connection, QObject* parent = nullptr);

    void addObserver(QObject* observer, const QString& name, Handler handler) override;
    void removeObserver(QObject* observer) override;
    void post(const QString& name, const QVariantMap& userInfo) override;
    bool claimName(const QString& name) override;
    bool hasOwner(const QString& name) const override;

    // Whether `name` is a well-known bus name (reverse-DNS, not unique ":1.42" names).
    static bool isValidBusName(const QString& name);
    // Splits a notification name into the signal's path, interface and member; false when the
    // name cannot be one.
    static bool signalAddress(const QString& name, QString* path, QString* interface,
                              QString* member);
    // The user info of a received signal: its a{sv} argument, empty when it has no argument.
    // nullopt for any other signature, which is no notification of ours.
    static std::optional<QVariantMap> userInfo(const QDBusMessage& message);

private Q_SLOTS:
    void deliver(const QDBusMessage& message);

private:
    struct Observer {
        QPointer<QObject> object;
        QString name;
        Handler handler;
    };
    void subscribe(const QString& name);
    void unsubscribeUnused();

    QDBusConnection m_connection;
    std::vector<Observer> m_observers;
    QSet<QString> m_subscribed;
};
