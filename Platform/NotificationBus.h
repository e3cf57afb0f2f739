#pragma once
// Named notifications with a small key–value payload, broadcast to every process of the user's
// session that observes the name. Delivery is asynchronous and unacknowledged; observers are
// called on the main thread. Main thread only.

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>

class NotificationBus {
public:
    using Handler = std::function<void(const QVariantMap& userInfo)>;

    virtual ~NotificationBus() = default;

    // Calls `handler` for every notification named `name` from any process (this one
    // included) until removeObserver(observer) or until `observer` is destroyed.
    virtual void addObserver(QObject* observer, const QString& name, Handler handler) = 0;
    // Stops every delivery to `observer`.
    virtual void removeObserver(QObject* observer) = 0;
    // Broadcasts a notification. Values are strings, byte arrays, Booleans or numbers.
    virtual void post(const QString& name, const QVariantMap& userInfo) = 0;

    // Claims a well-known name for this process, so that others can tell it is running.
    virtual bool claimName(const QString& name) = 0;
    // Whether some process holds the well-known name.
    virtual bool hasOwner(const QString& name) const = 0;
};
