#pragma once
// A Secret Service on the session bus that misbehaves on purpose: Hung takes every call and
// never answers it; Locked answers like a keyring whose one matching item is locked, and
// unlocks it when asked; InMemory is an unlocked keyring that keeps its items in memory (its
// default collection is "login") and refuses to store one while `failCreateItem` is set.
// Records the member of every call it receives.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMap>
#include <QStringList>

// A secret as the Secret Service exchanges it, the struct (oayays): the session it is encoded
// for, the encoding's parameters (none for a plain session), the bytes and their content type.
struct FakeSecretValue {
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};
Q_DECLARE_METATYPE(FakeSecretValue)

inline QDBusArgument& operator<<(QDBusArgument& argument, const FakeSecretValue& secret)
{
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

inline const QDBusArgument& operator>>(const QDBusArgument& argument, FakeSecretValue& secret)
{
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

class FakeSecretService : public QDBusVirtualObject {
public:
    enum class Mode { Hung, Locked, InMemory };

    static inline const QString itemPath =
        QStringLiteral("/org/freedesktop/secrets/collection/login/1");
    static inline const QString collectionPrefix =
        QStringLiteral("/org/freedesktop/secrets/collection/");

    // One item of the InMemory keyring.
    struct Item {
        QString collection; // the collection's name: "login", "other", …
        QMap<QString, QString> attributes;
        QByteArray secret;
        QString label;
    };

    explicit FakeSecretService(Mode mode) : m_mode(mode)
    {
        qDBusRegisterMetaType<FakeSecretValue>();
        qDBusRegisterMetaType<QMap<QDBusObjectPath, FakeSecretValue>>();
    }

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

    // InMemory: the items by object path, and whether CreateItem answers with an error (a
    // keyring that cannot write, or a write refused) instead of storing.
    QMap<QString, Item> items;
    bool failCreateItem = false;

    // InMemory: puts an item into a collection as another program would have; its path.
    QString addItem(const Item& item)
    {
        const QString path =
            collectionPrefix + item.collection + u'/' + QString::number(++m_lastId);
        items.insert(path, item);
        return path;
    }
    // The secrets of the items whose attributes include all of `wanted`, in path order.
    QList<QByteArray> secretsMatching(const QMap<QString, QString>& wanted) const
    {
        QList<QByteArray> found;
        for (const Item& item : items)
            if (matches(item, wanted))
                found.append(item.secret);
        return found;
    }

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
                    QVariant::fromValue(QDBusObjectPath(sessionPath))});
        } else if (m_mode == Mode::InMemory) {
            reply = answerInMemory(message);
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
            reply = unknownMethod(message);
        }
        connection.send(reply);
        return true;
    }

private:
    static inline const QString sessionPath =
        QStringLiteral("/org/freedesktop/secrets/session/1");
    static inline const QString defaultAlias =
        QStringLiteral("/org/freedesktop/secrets/aliases/default");

    static bool matches(const Item& item, const QMap<QString, QString>& wanted)
    {
        for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
            const auto found = item.attributes.constFind(it.key());
            if (found == item.attributes.cend() || *found != it.value())
                return false;
        }
        return true;
    }

    static QDBusMessage unknownMethod(const QDBusMessage& message)
    {
        return message.createErrorReply(
            QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), message.member());
    }

    // The few calls libsecret makes to search, store, read and delete items.
    QDBusMessage answerInMemory(const QDBusMessage& message)
    {
        const QString member = message.member();
        const QDBusObjectPath noPrompt(QStringLiteral("/"));
        if (member == QLatin1String("SearchItems")) {
            const auto wanted = qdbus_cast<QMap<QString, QString>>(message.arguments().value(0));
            QList<QDBusObjectPath> unlocked;
            for (auto it = items.cbegin(); it != items.cend(); ++it)
                if (matches(*it, wanted))
                    unlocked.append(QDBusObjectPath(it.key()));
            return message.createReply(QList<QVariant>{
                QVariant::fromValue(unlocked), QVariant::fromValue(QList<QDBusObjectPath>())});
        }
        if (member == QLatin1String("CreateItem")) {
            if (failCreateItem)
                return message.createErrorReply(
                    QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                    QStringLiteral("the keyring could not be written"));
            QString collection = message.path();
            if (collection == defaultAlias)
                collection = collectionPrefix + QStringLiteral("login");
            if (!collection.startsWith(collectionPrefix))
                return message.createErrorReply(
                    QStringLiteral("org.freedesktop.Secret.Error.NoSuchObject"), collection);
            const auto properties = qdbus_cast<QVariantMap>(message.arguments().value(0));
            const auto secret = qdbus_cast<FakeSecretValue>(message.arguments().value(1));
            const bool replace = message.arguments().value(2).toBool();
            Item item;
            item.collection = collection.mid(collectionPrefix.size());
            item.attributes = qdbus_cast<QMap<QString, QString>>(
                properties.value(QStringLiteral("org.freedesktop.Secret.Item.Attributes")));
            item.label =
                properties.value(QStringLiteral("org.freedesktop.Secret.Item.Label")).toString();
            item.secret = secret.value;
            // Replacing: an item of the same collection with the same attributes takes the new
            // secret and keeps its path.
            QString path;
            if (replace)
                for (auto it = items.begin(); it != items.end(); ++it)
                    if (it->collection == item.collection && it->attributes == item.attributes)
                        path = it.key();
            if (path.isEmpty())
                path = addItem(item);
            else
                items[path] = item;
            return message.createReply(QList<QVariant>{
                QVariant::fromValue(QDBusObjectPath(path)), QVariant::fromValue(noPrompt)});
        }
        if (member == QLatin1String("Delete")) {
            if (items.remove(message.path()) == 0)
                return message.createErrorReply(
                    QStringLiteral("org.freedesktop.Secret.Error.NoSuchObject"), message.path());
            return message.createReply(QVariant::fromValue(noPrompt));
        }
        if (member == QLatin1String("GetSecrets")) {
            const auto paths = qdbus_cast<QList<QDBusObjectPath>>(message.arguments().value(0));
            const auto session = qdbus_cast<QDBusObjectPath>(message.arguments().value(1));
            QMap<QDBusObjectPath, FakeSecretValue> secrets;
            for (const QDBusObjectPath& path : paths)
                if (items.contains(path.path()))
                    secrets.insert(path, FakeSecretValue{session, {},
                                                         items.value(path.path()).secret,
                                                         QStringLiteral("text/plain")});
            return message.createReply(QVariant::fromValue(secrets));
        }
        return unknownMethod(message);
    }

    Mode m_mode;
    QList<QDBusMessage> m_unanswered;
    int m_lastId = 0;
};
