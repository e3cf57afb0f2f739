#include "tests/support/FakePortal.h"

#include "Platform/portal/PortalRequest.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QTimer>

namespace {
const QString portalPrefix = QStringLiteral("org.freedesktop.portal.");

QString senderPathPart(const QString& sender)
{
    QString part = sender;
    if (part.startsWith(u':'))
        part.remove(0, 1);
    return part.replace(u'.', u'_');
}
} // namespace

QVariantMap FakePortal::mapFrom(const QVariant& value)
{
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    return value.toMap();
}

QVariantMap FakePortal::Call::options() const
{
    return arguments.isEmpty() ? QVariantMap() : mapFrom(arguments.last());
}

FakePortal::FakePortal(QDBusConnection bus) : m_bus(bus)
{
    PortalShortcut::registerMetaTypes();
    m_registered = m_bus.registerVirtualObject(QString::fromLatin1(PortalRequest::desktopPath), this,
                                               QDBusConnection::SubPath)
                   && m_bus.registerService(QString::fromLatin1(PortalRequest::desktopService));
}

FakePortal::~FakePortal()
{
    m_bus.unregisterService(QString::fromLatin1(PortalRequest::desktopService));
    m_bus.unregisterObject(QString::fromLatin1(PortalRequest::desktopPath), QDBusConnection::UnregisterTree);
}

QList<FakePortal::Call> FakePortal::callsTo(const QString& member) const
{
    QList<Call> found;
    for (const Call& call : calls)
        if (call.member == member)
            found.append(call);
    return found;
}

QString FakePortal::introspect(const QString&) const
{
    return {};
}

void FakePortal::emitSignal(const QString& interface, const QString& member,
                            const QVariantList& arguments)
{
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(PortalRequest::desktopPath),
                                                     portalPrefix + interface, member);
    signal.setArguments(arguments);
    m_bus.send(signal);
}

bool FakePortal::releaseHeldReply()
{
    if (m_heldReplies.isEmpty())
        return false;
    return m_bus.send(m_heldReplies.takeFirst());
}

void FakePortal::endSession(const QString& sessionPath)
{
    sessions.removeAll(sessionPath);
    QDBusMessage closed = QDBusMessage::createSignal(sessionPath, QStringLiteral("org.freedesktop.portal.Session"),
                                                     QStringLiteral("Closed"));
    closed.setArguments({QVariantMap()});
    m_bus.send(closed);
}

bool FakePortal::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    Call call{message.interface(), message.member(), message.path(), message.arguments()};
    if (call.interface.startsWith(portalPrefix))
        call.interface.remove(0, portalPrefix.size());
    calls.append(call);

    if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties")) {
        answerProperties(message, call);
        return true;
    }
    if (call.member == QLatin1String("Close")) { // a Request or a Session
        if (sessions.contains(call.path))
            sessions.removeAll(call.path);
        connection.send(message.createReply());
        return true;
    }
    if (!versions.contains(call.interface)) {
        connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                                 QStringLiteral("No such interface “%1”").arg(message.interface())));
        return true;
    }
    const QVariantMap options = call.options();
    if (!options.contains(QStringLiteral("handle_token"))) { // a plain method (keys, clipboard)
        if (holdPlainReplies)
            m_heldReplies.append(message.createReply());
        else
            connection.send(message.createReply());
        return true;
    }
    const QString handle = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                               .arg(senderPathPart(message.service()),
                                    options.value(QStringLiteral("handle_token")).toString());
    const auto script = scripts.value(call.interface + u'.' + call.member);
    const Answer answer = script ? script(call) : defaultAnswer(call);
    const QDBusMessage reply = message.createReply(QVariant::fromValue(QDBusObjectPath(handle)));
    if (answer.never) {
        connection.send(reply);
        return true;
    }
    QDBusMessage response = QDBusMessage::createSignal(handle, QStringLiteral("org.freedesktop.portal.Request"),
                                                       QStringLiteral("Response"));
    response.setArguments({answer.code, answer.results});
    if (answer.beforeReply) {
        m_bus.send(response);
        connection.send(reply);
        return true;
    }
    connection.send(reply);
    // After the reply, as a portal that shows a dialog answers.
    QTimer::singleShot(0, this, [bus = m_bus, response]() mutable { bus.send(response); });
    return true;
}

FakePortal::Answer FakePortal::defaultAnswer(const Call& call)
{
    const QVariantMap options = call.options();
    Answer answer;
    if (call.member == QLatin1String("CreateSession")) {
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                                 .arg(senderPathPart(m_bus.baseService()),
                                      options.value(QStringLiteral("session_handle_token")).toString());
        sessions.append(path);
        answer.results.insert(QStringLiteral("session_handle"), path);
    } else if (call.interface == QLatin1String("RemoteDesktop") && call.member == QLatin1String("Start")) {
        answer.results.insert(QStringLiteral("devices"), 1u);
        QVariantMap select;
        for (const Call& c : std::as_const(calls))
            if (c.member == QLatin1String("SelectDevices"))
                select = c.options();
        // A valid token restores the earlier grant without asking; it is used up either way.
        const QString offered = select.value(QStringLiteral("restore_token")).toString();
        if (offered.isEmpty() || !validRestoreTokens.removeOne(offered))
            ++consentDialogs;
        if (select.value(QStringLiteral("persist_mode")).toUInt() != 0) {
            const QString token = QStringLiteral("restore-%1").arg(++m_tokens);
            validRestoreTokens.append(token);
            answer.results.insert(QStringLiteral("restore_token"), token);
        }
    } else if (call.member == QLatin1String("BindShortcuts")) {
        boundShortcuts.clear();
        for (PortalShortcut shortcut : PortalShortcut::listFrom(call.arguments.value(1))) {
            shortcut.properties = {{QStringLiteral("description"), shortcut.properties.value(QStringLiteral("description"))},
                                   {QStringLiteral("trigger_description"),
                                    shortcut.properties.value(QStringLiteral("preferred_trigger"))}};
            boundShortcuts.append(shortcut);
        }
        answer.results.insert(QStringLiteral("shortcuts"), QVariant::fromValue(boundShortcuts));
    } else if (call.member == QLatin1String("ListShortcuts")) {
        answer.results.insert(QStringLiteral("shortcuts"), QVariant::fromValue(boundShortcuts));
    }
    return answer;
}

void FakePortal::answerProperties(const QDBusMessage& message, const Call& call)
{
    QString interface = call.arguments.value(0).toString();
    if (interface.startsWith(portalPrefix))
        interface.remove(0, portalPrefix.size());
    if (!versions.contains(interface)) {
        m_bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"),
                                            QStringLiteral("No such interface “%1”").arg(call.arguments.value(0).toString())));
        return;
    }
    QVariantMap properties{{QStringLiteral("version"), versions.value(interface)}};
    if (interface == QLatin1String("RemoteDesktop"))
        properties.insert(QStringLiteral("AvailableDeviceTypes"), availableDeviceTypes);
    if (call.member == QLatin1String("GetAll")) {
        m_bus.send(message.createReply(properties));
        return;
    }
    const QString name = call.arguments.value(1).toString();
    if (!properties.contains(name)) {
        m_bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"),
                                            name));
        return;
    }
    m_bus.send(message.createReply(QVariant::fromValue(QDBusVariant(properties.value(name)))));
}
