#include "Velloby/shell/SingleInstance.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance()
{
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
        qWarning("Velloby: no D-Bus session bus; more than one instance may run.");
        return Claim::NoBus;
    }
    const QString service = QString::fromLatin1(serviceName);
    const QString path = QString::fromLatin1(objectPath);
    // The object goes up before the name, so a start that sees the name can always call it.
    bus.registerObject(path, this, QDBusConnection::ExportScriptableSlots);
    // Two tries: the owner may quit between our refused claim and our call.
    for (int attempt = 0; attempt < 2; ++attempt) {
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
        const QDBusMessage answer = bus.call(call, QDBus::Block, 5000);
        if (answer.type() == QDBusMessage::ReplyMessage) {
            bus.unregisterObject(path);
            return Claim::Forwarded;
        }
    }
    bus.unregisterObject(path);
    qWarning("Velloby: could not reach the running instance; starting anyway.");
    return Claim::NoBus;
}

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
