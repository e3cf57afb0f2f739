#pragma once
// A Secret Service on the session bus that misbehaves on purpose: Hung takes every call and
// never answers it; Locked answers like a keyring whose one matching item is locked, and
// unlocks it when asked. Records the member of every call it receives.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QStringList>

class FakeSecretService : public QDBusVirtualObject {
public:
    enum class Mode { Hung, Locked };

    static inline const QString itemPath =
        QStringLiteral("/org/freedesktop/secrets/collection/login/1");

    explicit FakeSecretService(Mode mode) : m_mode(mode) {}

    // Owns the service name and the object tree on the connection.
    bool registerOn(QDBusConnection bus)
    {
        return bus.registerVirtualObject(QStringLiteral("/org/freedesktop/secrets"), this,
                                         QDBusConnection::SubPath) &&
               bus.registerService(QStringLiteral("org.freedesktop.secrets"));
    }

    QStringList calls;
    // The object paths every Unlock call asked for.
    QList<QList<QDBusObjectPath>> unlockRequests;
    bool locked = true;

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        calls.append(message.member());
        if (m_mode == Mode::Hung) {
            m_unanswered.append(message); // kept, so that no automatic error answers it
            return true;
        }
        const QString member = message.member();
        QDBusMessage reply;
        if (member == QLatin1String("GetAll")) {
            reply = message.createReply(QVariant::fromValue(QVariantMap()));
        } else if (member == QLatin1String("OpenSession")) {
            if (message.arguments().value(0).toString() != QLatin1String("plain"))
                reply = message.createErrorReply(
                    QStringLiteral("org.freedesktop.DBus.Error.NotSupported"),
                    QStringLiteral("only plain sessions"));
            else
                reply = message.createReply(QList<QVariant>{
                    QVariant::fromValue(QDBusVariant(QString())),
                    QVariant::fromValue(
                        QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/session/1")))});
        } else if (member == QLatin1String("SearchItems")) {
            const QList<QDBusObjectPath> item{QDBusObjectPath(itemPath)};
            const QList<QDBusObjectPath> none;
            reply = message.createReply(QList<QVariant>{QVariant::fromValue(locked ? none : item),
                                                        QVariant::fromValue(locked ? item : none)});
        } else if (member == QLatin1String("Unlock")) {
            const QList<QDBusObjectPath> paths =
                qdbus_cast<QList<QDBusObjectPath>>(message.arguments().value(0));
            unlockRequests.append(paths);
            locked = false;
            reply = message.createReply(QList<QVariant>{
                QVariant::fromValue(paths),
                QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")))});
        } else {
            reply = message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                             member);
        }
        connection.send(reply);
        return true;
    }

private:
    Mode m_mode;
    QList<QDBusMessage> m_unanswered;
};
