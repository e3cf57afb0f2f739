/*
 * Sends portal calls over D-Bus and turns their answers into plain values. A call that answers
 * through a Request object goes through a collector, which takes whichever comes first of a
 * Response signal, a failed method call or the time limit, and ignores what follows. Plain methods
 * skip the collector and hand back their reply message, on which the version query builds. Both
 * routes wait for the application's registration before they send anything. The two value helpers
 * unpack what arrives in messages, giving something empty when the type does not fit.
 */
#include "Platform/portal/PortalRequest.h"

#include "Platform/portal/PortalRegistry.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QCoro/QCoroSignal>
#include <QPointer>
#include <memory>

namespace {

constexpr char requestInterface[] = "org.freedesktop.portal.Request";

// Collects the two halves of a request, the method's reply and the Request's Response
// signal, and says `finished` once the outcome is known.
class ResponseCollector : public QObject {
    Q_OBJECT
public:
    // Filled in before finished is emitted, because the waiting coroutine reads it as soon as it
    // resumes.
    PortalResponse response;
    // The Request path in use: the predicted one at first, replaced when the portal reports
    // another. Close and the final disconnect go to this path.
    QString handle;
    // Set once, by the first outcome; from then on a late Response or call error changes nothing.
    bool done = false;

public Q_SLOTS:
    void onResponse(uint code, const QVariantMap& results)
    {
        if (done)
            return;
        response.results = results;
        // Code 0 is success and 1 is the user's refusal; every other code, 2 for instance, becomes
        // Ended.
        response.status = code == 0   ? PortalResponse::Status::Success
                          : code == 1 ? PortalResponse::Status::Cancelled
                                      : PortalResponse::Status::Ended;
        finish();
    }
    // The method call itself went wrong, so no Response is expected. An outcome already recorded
    // wins over the error.
    void fail(const QString& error)
    {
        if (done)
            return;
        response.status = PortalResponse::Status::Failed;
        response.error = error;
        finish();
    }

Q_SIGNALS:
    void finished();

private:
    void finish()
    {
        done = true;
        Q_EMIT finished();
    }
};

} // namespace

// Predicts the path from the connection's unique name: ":1.42" loses its colon and its dot becomes
// an underscore, so token "velloby1" gives ".../request/1_42/velloby1". It must match the portal's
// own rule, or the early subscription listens at the wrong place.
QString PortalRequest::requestPath(const QDBusConnection& bus, const QString& handleToken)
{
    QString sender = bus.baseService();
    if (sender.startsWith(u':'))
        sender.remove(0, 1);
    sender.replace(u'.', u'_');
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, handleToken);
}

QString PortalRequest::nextToken(const QString& prefix)
{
    // One counter serves all prefixes, so numbers never restart within the process; the first
    // token with the default prefix is "velloby1". The increment is unguarded, which main-thread
    // use allows.
    static quint64 counter = 0;
    return prefix + QString::number(++counter);
}

QCoro::Task<PortalResponse> PortalRequest::call(QDBusConnection bus, QString service, QString path,
                                                QString interface, QString method,
                                                QVariantList arguments,
                                                std::chrono::milliseconds timeout)
{
    auto collector = std::make_unique<ResponseCollector>();
    // The token is written into the last argument, so without a map there the call ends as Failed
    // before anything reaches the bus.
    if (arguments.isEmpty() || arguments.last().metaType() != QMetaType::fromType<QVariantMap>()) {
        collector->fail(QStringLiteral("%1.%2 was called without its options").arg(interface, method));
        co_return collector->response;
    }
    // This wait has its own limit and is not counted in `timeout`, so the whole call can last
    // longer than `timeout`.
    co_await PortalRegistry::ensureRegistered(bus, service);
    const QString token = nextToken();
    // The map is copied out, extended and put back, which keeps the caller's other options.
    QVariantMap options = arguments.last().toMap();
    options.insert(QStringLiteral("handle_token"), token);
    arguments.last() = options;

    // Subscribed before the call: a portal may answer before its method reply arrives.
    const QString expected = requestPath(bus, token);
    bus.connect(service, expected, QString::fromLatin1(requestInterface), QStringLiteral("Response"),
                collector.get(), SLOT(onResponse(uint, QVariantMap)));
    collector->handle = expected;

    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    // The collector owns the watcher, so both go when the coroutine ends and the lambda below
    // cannot run with a dangling collector pointer.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, int(timeout.count())),
                                                collector.get());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, collector.get(),
                     [bus, service, expected, c = collector.get()](QDBusPendingCallWatcher* w) mutable {
                         QDBusPendingReply<QDBusObjectPath> reply = *w;
                         // On success nothing is finished here: the reply only carries the
                         // Request's path, and the outcome still has to come by signal.
                         if (reply.isError()) {
                             c->fail(reply.error().message().isEmpty() ? reply.error().name()
                                                                       : reply.error().message());
                             return;
                         }
                         // Portals older than 0.9 ignore the token and choose their own path.
                         const QString handle = reply.value().path();
                         // With the predicted path confirmed, the first subscription is enough.
                         // Once an outcome is recorded, another one would serve nothing.
                         if (handle != expected && !c->done) {
                             c->handle = handle;
                             bus.connect(service, handle, QString::fromLatin1(requestInterface),
                                         QStringLiteral("Response"), c,
                                         SLOT(onResponse(uint, QVariantMap)));
                         }
                     });

    // A finish that happened before this point would not be signalled again, so waiting for it
    // would use up the whole timeout.
    if (!collector->done) {
        const auto outcome =
            co_await qCoro(collector.get(), &ResponseCollector::finished, timeout);
        // An empty outcome means the wait timed out. Marking the collector done first keeps a
        // Response arriving from now on from overwriting NoAnswer.
        if (!outcome.has_value() && !collector->done) {
            collector->done = true;
            collector->response.status = PortalResponse::Status::NoAnswer;
            // Only the last part of the interface name is shown, and milliseconds become seconds:
            // 1500 reads as 1.5.
            collector->response.error =
                QStringLiteral("%1.%2 gave no answer within %3 seconds")
                    .arg(interface.section(u'.', -1), method)
                    .arg(double(timeout.count()) / 1000.0);
            // Sent without waiting for its reply, since the result is already settled.
            bus.asyncCall(QDBusMessage::createMethodCall(service, collector->handle,
                                                         QString::fromLatin1(requestInterface),
                                                         QStringLiteral("Close")));
        }
    }
    bus.disconnect(service, collector->handle, QString::fromLatin1(requestInterface),
                   QStringLiteral("Response"), collector.get(), SLOT(onResponse(uint, QVariantMap)));
    // A portal that chose its own path leaves two subscriptions, and the predicted one has to be
    // removed as well.
    if (collector->handle != expected)
        bus.disconnect(service, expected, QString::fromLatin1(requestInterface),
                       QStringLiteral("Response"), collector.get(),
                       SLOT(onResponse(uint, QVariantMap)));
    co_return collector->response;
}

QString PortalRequest::objectPathOf(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

// Accepts both a still marshalled argument and a ready map; a value that is neither gives an empty
// map.
QVariantMap PortalRequest::vardictOf(const QVariant& value)
{
    if (value.canConvert<QDBusArgument>()) {
        const auto argument = value.value<QDBusArgument>();
        // Any other type read as a dictionary takes the D-Bus library off the end of the
        // message: a portal (or whoever took its name) that answers oddly gets no answer read.
        if (argument.currentSignature() != QLatin1String("a{sv}"))
            return {};
        return qdbus_cast<QVariantMap>(argument);
    }
    return value.toMap();
}

// Errors come back as a message too, so callers must check its type before reading arguments. The
// wait for registration comes on top of `timeout`.
QCoro::Task<QDBusMessage> PortalRequest::callMethod(QDBusConnection bus, QDBusMessage message,
                                                    std::chrono::milliseconds timeout)
{
    const QString service = message.service();
    co_await PortalRegistry::ensureRegistered(bus, service);
    QDBusPendingCallWatcher watcher(bus.asyncCall(message, int(timeout.count())));
    // A call that has already finished is not awaited, as its signal may not come again.
    if (!watcher.isFinished())
        co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    co_return watcher.reply();
}

QCoro::Task<std::optional<uint>> PortalRequest::interfaceVersion(QDBusConnection bus, QString service,
                                                                 QString interface,
                                                                 std::chrono::milliseconds timeout)
{
    QDBusMessage get = QDBusMessage::createMethodCall(service, QString::fromLatin1(desktopPath),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get.setArguments({interface, QStringLiteral("version")});
    const QDBusMessage reply = co_await callMethod(bus, get, timeout);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return std::nullopt;
    // Properties.Get wraps its answer in a variant, so the number sits one level deeper. An answer
    // of another type yields an invalid value here, which the conversion below rejects.
    const QVariant value = reply.arguments().constFirst().value<QDBusVariant>().variant();
    bool ok = false;
    const uint version = value.toUInt(&ok);
    // Keeps an unreadable version apart from a real version 0.
    if (!ok)
        co_return std::nullopt;
    co_return version;
}

#include "PortalRequest.moc"
