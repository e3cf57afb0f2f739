/*
 * Keeps one primary instance per session by owning a bus name, and carries requests from later
 * processes to it. `claim()` either takes the name or calls the owner's slot for the request, and
 * `trigger()` only calls and never claims. In the owner, the scriptable slots receive these calls
 * and pass them to the callbacks, doing nothing where a callback is unset.
 */
#include "Velloby/shell/SingleInstance.h"

#include "Velloby/common/LogCategories.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QTimer>

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance()
{
    // Without the name there is nothing to undo: the other ways out of `claim()` after registering
    // the object have already withdrawn it.
    if (!m_registered)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(QString::fromLatin1(objectPath));
    bus.unregisterService(QString::fromLatin1(serviceName));
}

SingleInstance::Claim SingleInstance::claim(Request request)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) {
        qCWarning(lcVellobyApp, "No D-Bus session bus; more than one instance may run.");
        return Claim::NoBus;
    }
    const QString service = QString::fromLatin1(serviceName);
    const QString path = QString::fromLatin1(objectPath);
    // The object goes up before the name, so a start that sees the name can always call it.
    bus.registerObject(path, this, QDBusConnection::ExportScriptableSlots);
    // Two tries: the owner may quit between our refused claim and our call.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // A taken name is refused at once instead of queuing this process as the next owner, and
        // nobody may replace the owner later.
        const auto reply =
            bus.interface()->registerService(service, QDBusConnectionInterface::DontQueueService,
                                             QDBusConnectionInterface::DontAllowReplacement);
        if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
            m_registered = true;
            return Claim::Primary;
        }
        const QString method = request == Request::FixClipboardText
                                   ? QStringLiteral("FixClipboardText")
                                   : QStringLiteral("ShowPreferences");
        QDBusMessage call = QDBusMessage::createMethodCall(
            service, path, QString::fromLatin1(serviceName), method);
        // Blocks for up to five seconds per try. If the owner quits just before this, the call
        // fails and the second pass can register the name, so this process becomes the primary.
        const QDBusMessage answer = bus.call(call, QDBus::Block, 5000);
        if (answer.type() == QDBusMessage::ReplyMessage) {
            bus.unregisterObject(path);
            return Claim::Forwarded;
        }
    }
    bus.unregisterObject(path);
    qCWarning(lcVellobyApp, "Could not reach the running instance; starting anyway.");
    // This result also covers a working bus where both tries failed; the process then runs without
    // owning the name.
    return Claim::NoBus;
}

// The slot names are the D-Bus method names that `claim()` and `trigger()` send as text, so
// renaming one means changing both sides.
void SingleInstance::ShowPreferences()
{
    if (onShowPreferences)
        onShowPreferences();
}

void SingleInstance::FixClipboardText()
{
    if (onFixClipboardText)
        onFixClipboardText();
}

void SingleInstance::Trigger(const QString& mode)
{
    const std::optional<VellMode> parsed = VellModes::fromRawValue(mode);
    if (!parsed) {
        // The text comes from any program on the bus: it is named back only in a bounded form.
        sendErrorReply(QDBusError::InvalidArgs,
                       QStringLiteral("Unknown mode \"%1\"; use fix or polish.")
                           .arg(mode.left(40)));
        return;
    }
    // The run starts after the reply has gone out, so the caller never waits for it.
    const VellMode run = *parsed;
    // With `this` as the context, the queued run is dropped if the object is destroyed first.
    QTimer::singleShot(0, this, [this, run] {
        if (onTrigger)
            onTrigger(run);
    });
}

SingleInstance::TriggerResult SingleInstance::trigger(VellMode mode, QString* error)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString service = QString::fromLatin1(serviceName);
    // The checks run left to right, so the interface is used only when there is one.
    if (!bus.isConnected() || !bus.interface() ||
        !bus.interface()->isServiceRegistered(service).value())
        return TriggerResult::NotRunning;
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, QString::fromLatin1(objectPath), service,
                                       QStringLiteral("Trigger"));
    call << VellModes::rawValue(mode);
    const QDBusMessage answer = bus.call(call, QDBus::Block, 5000);
    if (answer.type() == QDBusMessage::ReplyMessage)
        return TriggerResult::Started;
    // The owner can vanish between the check above and the call, which counts as not running
    // rather than as a failure.
    if (answer.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown"))
        return TriggerResult::NotRunning;
    // `error` is written only for `Failed`; with the other results it keeps its old content.
    if (error)
        *error = answer.errorMessage();
    return TriggerResult::Failed;
}
