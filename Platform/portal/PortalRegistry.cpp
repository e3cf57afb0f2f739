#include "Platform/portal/PortalRegistry.h"

#include "Platform/LogCategories.h"
#include "Platform/portal/PortalRequest.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QHash>
#include <QObject>
#include <QVariantMap>
#include <QCoro/QCoroSignal>

namespace {

// One connection's registration with one portal. It says `settled` once, when the portal has
// answered; callers that came while it was under way wait for that.
class Registration : public QObject {
    Q_OBJECT
public:
    bool started = false;
    bool done = false;

    void finish()
    {
        done = true;
        Q_EMIT settled();
    }

Q_SIGNALS:
    void settled();
};

// By connection name. Kept for the life of the process, as the connections are.
QHash<QString, QString>& applicationIds()
{
    static QHash<QString, QString> ids;
    return ids;
}

QHash<QString, Registration*>& registrations()
{
    static QHash<QString, Registration*> all;
    return all;
}

// The answers of a portal that has no registry (older than 1.19.4) or is not running.
bool meansNoRegistry(const QString& errorName)
{
    return errorName == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod") ||
           errorName == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface") ||
           errorName == QLatin1String("org.freedesktop.DBus.Error.UnknownObject") ||
           errorName == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown");
}

} // namespace

void PortalRegistry::setApplicationId(const QDBusConnection& bus, const QString& appId)
{
    applicationIds().insert(bus.name(), appId);
}

QString PortalRegistry::applicationId(const QDBusConnection& bus)
{
    return applicationIds().value(bus.name());
}

QCoro::Task<> PortalRegistry::ensureRegistered(QDBusConnection bus, QString service,
                                               std::chrono::milliseconds timeout)
{
    const QString appId = applicationId(bus);
    if (appId.isEmpty())
        co_return;
    Registration*& entry = registrations()[bus.name() + u'\n' + service];
    if (!entry)
        entry = new Registration;
    Registration* registration = entry;
    if (registration->done)
        co_return;
    if (registration->started) {
        co_await qCoro(registration, &Registration::settled);
        co_return;
    }
    registration->started = true;

    QDBusMessage registerApp = QDBusMessage::createMethodCall(
        service, QString::fromLatin1(PortalRequest::desktopPath),
        QString::fromLatin1(registryInterface), QStringLiteral("Register"));
    registerApp.setArguments({appId, QVariantMap()});
    // Not through PortalRequest::callMethod: that waits for this registration first.
    QDBusPendingCallWatcher watcher(bus.asyncCall(registerApp, int(timeout.count())));
    if (!watcher.isFinished())
        co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    const QDBusMessage reply = watcher.reply();
    if (reply.type() == QDBusMessage::ReplyMessage)
        qCInfo(lcPlatformPortal).noquote() << "registered with the desktop portal as" << appId;
    else if (meansNoRegistry(reply.errorName()))
        qCDebug(lcPlatformPortal).noquote()
            << "the desktop portal has no application registry:" << reply.errorName();
    else
        qCWarning(lcPlatformPortal).noquote()
            << "The desktop portal did not take the application id" << appId << "-"
            << reply.errorName() << reply.errorMessage();
    registration->finish();
}

#include "PortalRegistry.moc"
