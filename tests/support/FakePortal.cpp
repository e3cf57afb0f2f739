/*
 * Answers D-Bus method calls on the desktop portal's path and the paths below it, and sends the
 * signals that follow from them. handleMessage is the way in: it records the call, then tries
 * property reads, Close, unknown interfaces, the clipboard and plain methods in that order, and
 * what is left is a request. A request gets its handle as the method reply, and its Answer, from
 * the test's script or from defaultAnswer, goes out as a Response signal. The public lists and
 * flags are shared between the test and the default answers, which both read and change them, so
 * earlier calls shape later answers. Clipboard data travels through pipes, and some of them need a
 * running event loop.
 */
#include "tests/support/FakePortal.h"

#include "Platform/portal/PortalRequest.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {
const QString portalPrefix = QStringLiteral("org.freedesktop.portal.");

// Turns a unique bus name into one element of an object path, where colons and dots are not
// allowed: ":1.42" becomes "1_42".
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
    return PortalRequest::vardictOf(value);
}

QVariantMap FakePortal::Call::options() const
{
    return arguments.isEmpty() ? QVariantMap() : mapFrom(arguments.last());
}

FakePortal::FakePortal(QDBusConnection bus) : m_bus(bus)
{
    PortalShortcut::registerMetaTypes();
    // SubPath routes calls on request and session paths here too, though no object is registered
    // for them. The name is claimed only after the object is in place, so a client that sees the
    // name finds something answering.
    m_registered = m_bus.registerVirtualObject(QString::fromLatin1(PortalRequest::desktopPath), this,
                                               QDBusConnection::SubPath)
                   && m_bus.registerService(QString::fromLatin1(PortalRequest::desktopService));
}

FakePortal::~FakePortal()
{
    // Closing these write ends finally gives readers of silent formats their end of file.
    for (int fd : std::as_const(m_silentPipes))
        ::close(fd);
    // Streams whose reader has left took themselves off this list, so no descriptor is closed
    // twice here.
    for (int fd : std::as_const(m_streamingPipes))
        ::close(fd);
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
    // No XML is offered, so clients cannot discover interfaces by introspection; calls are matched
    // by name in handleMessage.
    return {};
}

void FakePortal::emitSignal(const QString& interface, const QString& member,
                            const QVariantList& arguments)
{
    // Takes the short interface name and puts back the prefix that handleMessage strips:
    // "Clipboard" is sent as "org.freedesktop.portal.Clipboard".
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(PortalRequest::desktopPath),
                                                     portalPrefix + interface, member);
    signal.setArguments(arguments);
    m_bus.send(signal);
}

bool FakePortal::releaseHeldReply()
{
    if (m_heldReplies.isEmpty())
        return false;
    // The reply leaves the queue whether or not sending works; the result is that of the send.
    return m_bus.send(m_heldReplies.takeFirst());
}

void FakePortal::endSession(const QString& sessionPath)
{
    // A path that is not listed is no error, and Closed is still sent for it. The signal comes
    // from the session's own path, which is why emitSignal does not serve here.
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
    // Interfaces outside the portal prefix, such as the Properties one, keep their full name in
    // the record.
    Call call{message.interface(), message.member(), message.path(), message.arguments()};
    if (call.interface.startsWith(portalPrefix))
        call.interface.remove(0, portalPrefix.size());
    // Recorded before any decision, so refused and unanswered calls are listed too, and
    // defaultAnswer can look back through the list.
    calls.append(call);

    if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties")) {
        answerProperties(message, call);
        return true;
    }
    // Stands before the version check so that a test need not list Request or Session in versions.
    // Closing a session this way emits no Closed signal, and closing a request does not stop a
    // Response already scheduled.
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
    // Clipboard methods have no Request object, so neither scripts nor Answer play a part in them.
    if (call.interface == QLatin1String("Clipboard")) {
        answerClipboard(message, call);
        return true;
    }
    const QVariantMap options = call.options();
    if (!options.contains(QStringLiteral("handle_token"))) { // a plain method (keys)
        // A held call is already in the record, so a test can wait for it to arrive before
        // releasing its reply.
        if (holdPlainReplies)
            m_heldReplies.append(message.createReply());
        else
            connection.send(message.createReply());
        return true;
    }
    // The path depends only on the caller's bus name and its token, so the caller can work it out
    // and subscribe before it calls. Sender ":1.42" with token "t1" gives a path ending in
    // "request/1_42/t1".
    const QString handle = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                               .arg(senderPathPart(message.service()),
                                    options.value(QStringLiteral("handle_token")).toString());
    const auto script = scripts.value(call.interface + u'.' + call.member);
    // A script replaces the default altogether: defaultAnswer's side effects, such as listing a
    // session or issuing a restore token, do not happen then.
    const Answer answer = script ? script(call) : defaultAnswer(call);
    const QDBusMessage reply = message.createReply(QVariant::fromValue(QDBusObjectPath(handle)));
    // The caller still receives its handle; only the Response stays out.
    if (answer.never) {
        connection.send(reply);
        return true;
    }
    QDBusMessage response = QDBusMessage::createSignal(handle, QStringLiteral("org.freedesktop.portal.Request"),
                                                       QStringLiteral("Response"));
    response.setArguments({answer.code, answer.results});
    const QString closedSession = answer.closesSession ? PortalRequest::objectPathOf(call.arguments.value(0)) : QString();
    // With this order a client that subscribes only after reading the handle from the reply misses
    // the Response.
    if (answer.beforeReply) {
        m_bus.send(response);
        if (!closedSession.isEmpty())
            endSession(closedSession);
        connection.send(reply);
        return true;
    }
    connection.send(reply);
    // After the reply, as a portal that shows a dialog answers.
    QTimer::singleShot(0, this, [this, response, closedSession] {
        // Response and Closed leave in one callback, so the fake handles no other call between
        // them. The timer is bound to this object and does not fire once it is destroyed.
        m_bus.send(response);
        if (!closedSession.isEmpty())
            endSession(closedSession);
    });
    return true;
}

// Grants everything: the code stays 0, and a method without a branch here, such as SelectDevices,
// gets empty results.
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
        // Unsigned, so that it travels as a D-Bus uint32; 1 stands for the keyboard.
        answer.results.insert(QStringLiteral("devices"), 1u);
        const QString session = PortalRequest::objectPathOf(call.arguments.value(0));
        // The key appears only if this same session called RequestClipboard earlier. A session
        // that asked and was turned down gets false, one that never asked gets no key.
        for (const Call& c : std::as_const(calls))
            if (c.member == QLatin1String("RequestClipboard") && PortalRequest::objectPathOf(c.arguments.value(0)) == session)
                answer.results.insert(QStringLiteral("clipboard_enabled"), grantsClipboard);
        QVariantMap select;
        // The last SelectDevices wins, whichever session it named.
        for (const Call& c : std::as_const(calls))
            if (c.member == QLatin1String("SelectDevices"))
                select = c.options();
        // A valid token restores the earlier grant without asking; it is used up either way.
        const QString offered = select.value(QStringLiteral("restore_token")).toString();
        // removeOne both tests and consumes the token. With "restore-1" in the list, the first
        // Start offering it adds no dialog; a second one offering it again does.
        if (offered.isEmpty() || !validRestoreTokens.removeOne(offered))
            ++consentDialogs;
        // The counter never goes back, so each issued token differs from earlier ones:
        // "restore-1", then "restore-2".
        if (select.value(QStringLiteral("persist_mode")).toUInt() != 0) {
            const QString token = QStringLiteral("restore-%1").arg(++m_tokens);
            validRestoreTokens.append(token);
            answer.results.insert(QStringLiteral("restore_token"), token);
        }
    } else if (call.member == QLatin1String("BindShortcuts")) {
        boundShortcuts.clear();
        // Grants each shortcut the trigger it preferred: a preferred_trigger of "CTRL+a" comes
        // back as the trigger_description "CTRL+a". Other properties are dropped, and the new list
        // replaces the former one instead of adding to it.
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
    // The call's own interface is the Properties one; the portal interface asked about is the
    // first argument, with its full name, so the prefix is stripped again.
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
    // Whatever is not GetAll is treated as Get, with the property name as second argument.
    const QString name = call.arguments.value(1).toString();
    if (!properties.contains(name)) {
        m_bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"),
                                            name));
        return;
    }
    // Get returns a D-Bus variant. Without the QDBusVariant wrapper the reply would carry a bare
    // uint, with a different signature.
    m_bus.send(message.createReply(QVariant::fromValue(QDBusVariant(properties.value(name)))));
}

void FakePortal::answerClipboard(const QDBusMessage& message, const Call& call)
{
    const QString session = PortalRequest::objectPathOf(call.arguments.value(0));
    if (call.member == QLatin1String("SetSelection")) {
        const QVariant types = call.options().value(QStringLiteral("mime_types"));
        // The list may arrive still marshalled or already unpacked, depending on how the options
        // map was decoded.
        sessionOffer = types.canConvert<QDBusArgument>() ? qdbus_cast<QStringList>(types.value<QDBusArgument>())
                                                         : types.toStringList();
        m_bus.send(message.createReply());
        // The session hears of its own offer too, and only session_is_owner tells it apart from
        // another program's.
        emitSignal(QStringLiteral("Clipboard"), QStringLiteral("SelectionOwnerChanged"),
                   {QVariant::fromValue(QDBusObjectPath(session)),
                    QVariantMap{{QStringLiteral("mime_types"), sessionOffer},
                                {QStringLiteral("session_is_owner"), true}}});
        return;
    }
    if (call.member == QLatin1String("SelectionRead")) {
        const QString format = call.arguments.value(1).toString();
        const auto found = std::find_if(foreignClipboard.cbegin(), foreignClipboard.cend(),
                                        [&](const auto& f) { return f.first == format; });
        int fds[2];
        // The lookup is tested first, so an unknown format creates no pipe and this path has no
        // descriptors to close.
        if (found == foreignClipboard.cend() || ::pipe2(fds, O_CLOEXEC) != 0) {
            m_bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.Failed"),
                                                QStringLiteral("No such format")));
            return;
        }
        // QDBusUnixFileDescriptor holds a duplicate, so the local read end can be closed
        // afterwards. It has to be: while it stayed open, a writer would not notice that the
        // client had stopped reading.
        m_bus.send(message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(fds[0]))));
        ::close(fds[0]);
        // Closing the write end would look like an empty but finished answer. Kept open, it leaves
        // the reader waiting until the destructor runs. A format in both lists counts as silent.
        if (silentFormats.contains(format)) {
            m_silentPipes.append(fds[1]);
            return;
        }
        if (endlessFormats.contains(format)) {
            streamWithoutEnd(fds[1]);
            return;
        }
        // Test data fits in the pipe's buffer.
        [[maybe_unused]] const ssize_t written = ::write(fds[1], found->second.constData(), size_t(found->second.size()));
        ::close(fds[1]);
        return;
    }
    if (call.member == QLatin1String("SelectionWrite")) {
        const uint serial = call.arguments.value(1).toUInt();
        int fds[2];
        // Only serials handed out by requestTransfer are known. The pipe is non-blocking so that
        // the read loop below can stop when it is drained.
        if (!m_transfers.contains(serial) || ::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
            m_bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.Failed"),
                                                QStringLiteral("No such transfer")));
            return;
        }
        // The local write end must go, or the reads below would never report end of file.
        m_bus.send(message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(fds[1]))));
        ::close(fds[1]);
        // Read what the session writes, until it closes its end.
        auto* notifier = new QSocketNotifier(fds[0], QSocketNotifier::Read, this);
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [this, notifier, serial, fd = fds[0]] {
            char buffer[4096];
            for (;;) {
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n > 0) {
                    // Data comes in pieces: 10000 bytes need at least three reads of up to 4096.
                    m_transfers[serial].bytes.append(buffer, n);
                    continue;
                }
                // Drained, but the session still has its end open; the notifier fires again when
                // more arrives.
                if (n < 0 && errno == EAGAIN)
                    return;
                break;
            }
            // Stop watching before the descriptor is closed, since its number may be reused.
            // Deletion is deferred because this code runs inside the notifier's own signal.
            notifier->setEnabled(false);
            ::close(fd);
            notifier->deleteLater();
        });
        return;
    }
    if (call.member == QLatin1String("SelectionWriteDone")) {
        // The flags come from this message and the bytes from the pipe, so the two can arrive in
        // either order.
        Transfer& transfer = m_transfers[call.arguments.value(1).toUInt()];
        transfer.done = true;
        transfer.success = call.arguments.value(2).toBool();
    }
    m_bus.send(message.createReply()); // RequestClipboard, SelectionWriteDone
}

void FakePortal::streamWithoutEnd(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    // Listed while open, so that the destructor can close it if the reader never leaves.
    m_streamingPipes.append(fd);
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [this, notifier, fd] {
        const QByteArray chunk(64 * 1024, 'x');
        for (;;) {
            const ssize_t n = ::write(fd, chunk.constData(), size_t(chunk.size()));
            if (n > 0)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                return; // full: again once the reader has taken some
            break;      // EPIPE: the reader has closed its end
        }
        notifier->setEnabled(false);
        // Off the list before closing, or the destructor might later close an unrelated descriptor
        // that got the same number.
        m_streamingPipes.removeOne(fd);
        ::close(fd);
        notifier->deleteLater();
    });
}

void FakePortal::announceForeignClipboard(const QString& sessionPath)
{
    QStringList types;
    for (const auto& format : std::as_const(foreignClipboard))
        types.append(format.first);
    emitSignal(QStringLiteral("Clipboard"), QStringLiteral("SelectionOwnerChanged"),
               {QVariant::fromValue(QDBusObjectPath(sessionPath)),
                QVariantMap{{QStringLiteral("mime_types"), types}, {QStringLiteral("session_is_owner"), false}}});
}

uint FakePortal::requestTransfer(const QString& sessionPath, const QString& format)
{
    const uint serial = m_nextSerial++;
    // The record must exist before the signal goes out, because SelectionWrite refuses serials it
    // does not find.
    m_transfers.insert(serial, Transfer());
    emitSignal(QStringLiteral("Clipboard"), QStringLiteral("SelectionTransfer"),
               {QVariant::fromValue(QDBusObjectPath(sessionPath)), format, serial});
    return serial;
}
