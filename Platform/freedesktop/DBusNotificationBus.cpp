/*
 * Carries named notifications over D-Bus by translating each dotted name into a signal address,
 * and an incoming signal's interface and member back into the name. Observers and bus
 * subscriptions are kept apart: several observers of one name share a single subscription, which
 * is dropped once a removal leaves the name without observers. Incoming signals all arrive in one
 * slot, which checks the payload and hands it to the observers registered under the rebuilt name.
 */
#include "Platform/freedesktop/DBusNotificationBus.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QRegularExpression>

namespace {
// Accepts ASCII letters, digits and underscores, not starting with a digit. The dash is optional
// because D-Bus allows it in bus names but not in interface or member names.
bool isElement(QStringView element, bool allowDash)
{
    if (element.isEmpty() || element.front().isDigit())
        return false;
    for (const QChar c : element) {
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                        (c >= u'0' && c <= u'9') || c == u'_' || (allowDash && c == u'-');
        if (!ok)
            return false;
    }
    return true;
}

// Splitting keeps empty parts, so "a..b", ".a.b" and "a.b." each yield an empty element and are
// refused by isElement().
bool isDottedName(const QString& name, bool allowDash)
{
    if (name.size() > 255)
        return false;
    const QStringList elements = name.split(u'.');
    if (elements.size() < 2)
        return false;
    for (const QString& element : elements) {
        if (!isElement(element, allowDash))
            return false;
    }
    return true;
}
} // namespace

DBusNotificationBus::DBusNotificationBus(const QDBusConnection& connection, QObject* parent)
    : QObject(parent), m_connection(connection)
{
}

bool DBusNotificationBus::isValidBusName(const QString& name)
{
    return isDottedName(name, true);
}

// "org.example.App.changed" gives interface "org.example.App", member "changed" and path
// "/org/example/App". "app.changed" is refused, since an interface needs at least two elements.
// The outputs are written only on success.
bool DBusNotificationBus::signalAddress(const QString& name, QString* path, QString* interface,
                                        QString* member)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0)
        return false;
    const QString iface = name.left(dot);
    const QString signal = name.mid(dot + 1);
    if (!isDottedName(iface, false) || !isElement(signal, false) || signal.size() > 255)
        return false;
    *interface = iface;
    *member = signal;
    *path = u'/' + QString(iface).replace(u'.', u'/');
    return true;
}

std::optional<QVariantMap> DBusNotificationBus::userInfo(const QDBusMessage& message)
{
    const QList<QVariant> arguments = message.arguments();
    if (arguments.isEmpty())
        return QVariantMap();
    if (arguments.size() != 1 || message.signature() != u"a{sv}")
        return std::nullopt;
    const QVariant& argument = arguments.first();
    // The map may be present as a plain QVariantMap or still be marshalled in a QDBusArgument,
    // which has to be streamed out; both forms are accepted.
    if (argument.metaType() == QMetaType::fromType<QVariantMap>())
        return argument.toMap();
    if (argument.metaType() != QMetaType::fromType<QDBusArgument>())
        return std::nullopt;
    QVariantMap map;
    argument.value<QDBusArgument>() >> map;
    return map;
}

void DBusNotificationBus::addObserver(QObject* observer, const QString& name, Handler handler)
{
    subscribe(name);
    m_observers.push_back({observer, name, std::move(handler)});
}

// Drops every registration of this object, whatever the name. The erase has to come first, because
// unsubscribeUnused() judges by the observers that remain.
void DBusNotificationBus::removeObserver(QObject* observer)
{
    std::erase_if(m_observers, [observer](const Observer& o) { return o.object == observer; });
    unsubscribeUnused();
}

void DBusNotificationBus::post(const QString& name, const QVariantMap& userInfo)
{
    QString path, interface, member;
    if (!signalAddress(name, &path, &interface, &member)) {
        qWarning("Notification bus: \"%s\" cannot be sent as a signal", qPrintable(name));
        return;
    }
    QDBusMessage signal = QDBusMessage::createSignal(path, interface, member);
    // The map becomes the signal's single a{sv} argument, the form userInfo() expects on the
    // receiving side.
    signal << userInfo;
    m_connection.send(signal);
}

bool DBusNotificationBus::claimName(const QString& name)
{
    if (!isValidBusName(name) || !m_connection.interface())
        return false;
    // Not queueing makes a name that is already taken fail at once instead of being granted later,
    // and refusing replacement keeps other processes from taking it over afterwards.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        m_connection.interface()->registerService(name, QDBusConnectionInterface::DontQueueService,
                                                  QDBusConnectionInterface::DontAllowReplacement);
    return reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
}

bool DBusNotificationBus::hasOwner(const QString& name) const
{
    if (!isValidBusName(name) || !m_connection.interface())
        return false;
    const QDBusReply<bool> reply = m_connection.interface()->isServiceRegistered(name);
    // A failed query also gives false, so false does not prove that the name is free.
    return reply.isValid() && reply.value();
}

void DBusNotificationBus::subscribe(const QString& name)
{
    // One connection per name is enough: a second one would make deliver() run twice for each
    // signal.
    if (m_subscribed.contains(name))
        return;
    QString path, interface, member;
    if (!signalAddress(name, &path, &interface, &member)) {
        qWarning("Notification bus: \"%s\" cannot be observed as a signal", qPrintable(name));
        return;
    }
    // An empty service matches senders of every name: any application's signal arrives.
    if (m_connection.connect(QString(), path, interface, member, this, SLOT(deliver(QDBusMessage))))
        m_subscribed.insert(name);
}

void DBusNotificationBus::unsubscribeUnused()
{
    QSet<QString> used;
    for (const Observer& o : m_observers)
        used.insert(o.name);
    for (auto it = m_subscribed.begin(); it != m_subscribed.end();) {
        if (used.contains(*it)) {
            ++it;
            continue;
        }
        QString path, interface, member;
        // The result needs no check: only names that already passed signalAddress() get into
        // m_subscribed.
        signalAddress(*it, &path, &interface, &member);
        // These arguments have to match those used in subscribe(), or Qt finds no connection to
        // remove.
        m_connection.disconnect(QString(), path, interface, member, this,
                                SLOT(deliver(QDBusMessage)));
        it = m_subscribed.erase(it);
    }
}

void DBusNotificationBus::deliver(const QDBusMessage& message)
{
    const std::optional<QVariantMap> info = userInfo(message);
    if (!info)
        return;
    // Reverses signalAddress(): interface "org.example.App" and member "changed" give
    // "org.example.App.changed" again.
    const QString name = message.interface() + u'.' + message.member();
    // Handlers may add or remove observers; work on a copy and skip the ones gone meanwhile.
    std::vector<Observer> targets;
    for (const Observer& o : m_observers) {
        if (o.name == name && o.object)
            targets.push_back(o);
    }
    for (const Observer& target : targets) {
        // Checked anew before each call, because an earlier handler may have removed or destroyed
        // this observer. One added by a handler is not in the copy and first hears the next
        // signal.
        const bool stillObserving =
            target.object &&
            std::any_of(m_observers.begin(), m_observers.end(), [&target](const Observer& o) {
                return o.object == target.object && o.name == target.name;
            });
        if (stillObserving)
            target.handler(*info);
    }
    // A destroyed observer only nulls its QPointer and leaves its entry behind; such entries are
    // cleared here, after the handlers have run.
    std::erase_if(m_observers, [](const Observer& o) { return o.object.isNull(); });
}
