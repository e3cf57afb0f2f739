#include "Platform/portal/PortalKeySender.h"

#include "Platform/Defaults.h"
#include "Platform/KeyConvention.h"
#include "Platform/LogCategories.h"
#include "Platform/portal/PortalRequest.h"
#include "Platform/portal/RemoteDesktopGrant.h"

#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QPointer>
#include <QCoro/QCoroSignal>

namespace {
const QString remoteDesktopInterface = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
constexpr uint keyboardDevice = 1;
constexpr uint persistUntilRevoked = 2;
// X11 keysyms (X11/keysymdef.h). Sent as keysyms, the chord goes through the active layout:
// on Dvorak or AZERTY the C and V letters sit on other keys than on QWERTY.
constexpr quint32 keysymControlL = 0xffe3;
constexpr quint32 keysymC = 0x0063;
constexpr quint32 keysymV = 0x0076;

// Wakes one start() once the keyboard access has left Starting. It lives in that start()'s
// frame and receives the queued wake-up itself, so a wake-up still queued when the frame ends
// goes with it: two state changes in one turn of the event loop (the answer to Start and the
// session's Closed) must not resume a start() that has already returned.
class StartOutcome : public QObject {
    Q_OBJECT
public:
    explicit StartOutcome(PortalKeySender& sender)
    {
        connect(&sender, &PortalKeySender::stateChanged, this, [this, watched = &sender] {
            if (watched->state() != PortalKeySender::State::Starting)
                settle();
        });
        connect(&sender, &QObject::destroyed, this, &StartOutcome::settle);
    }

Q_SIGNALS:
    void settled();

private:
    void settle()
    {
        if (m_settled)
            return;
        m_settled = true;
        Q_EMIT settled();
    }

    bool m_settled = false;
};

} // namespace

QString PortalKeySender::restoreTokenKey()
{
    return QStringLiteral("remoteDesktopRestoreToken");
}

PortalKeySender::PortalKeySender(QDBusConnection bus, Defaults& store,
                                 std::function<QStringList()> focusedWindowClass,
                                 std::chrono::milliseconds timeout, QString service)
    : m_bus(bus), m_store(store), m_focusedWindowClass(std::move(focusedWindowClass)),
      m_timeout(timeout), m_service(std::move(service))
{
}

PortalKeySender::~PortalKeySender()
{
    if (!m_session.isEmpty())
        m_bus.asyncCall(QDBusMessage::createMethodCall(m_service, m_session,
                                                       QStringLiteral("org.freedesktop.portal.Session"),
                                                       QStringLiteral("Close")));
}

QList<quint32> PortalKeySender::chordKeysyms(Keystroke keystroke)
{
    return {keysymControlL, keystroke == Keystroke::Copy ? keysymC : keysymV};
}

QString PortalKeySender::problem() const
{
    switch (m_state) {
    case State::Idle:
    case State::Starting:
    case State::Ready:
        return {};
    case State::Unavailable:
        return tr("This desktop does not let applications type keys, so Velloby cannot copy or "
                  "paste for you. Use “Fix Clipboard Text…” from the menu instead.");
    case State::Refused:
        return tr("Velloby was not allowed to control the keyboard, so it cannot copy or paste "
                  "for you. Restart Velloby to be asked again, or use “Fix Clipboard Text…”.");
    case State::NoAnswer:
        return tr("The desktop did not answer the request for keyboard access (%1). Restart "
                  "Velloby to ask again.")
            .arg(m_detail);
    case State::Failed:
        return tr("The desktop could not give Velloby keyboard access (%1).").arg(m_detail);
    case State::Ended:
        return tr("The desktop ended Velloby's keyboard access. Restart Velloby to ask for it "
                  "again.");
    }
    return {};
}

QString PortalKeySender::inputAccessAdvice() const
{
    const QString why = problem();
    if (!why.isEmpty())
        return why;
    return tr("Velloby is still asking the desktop for keyboard access. Answer its dialog, then "
              "try again.");
}

void PortalKeySender::setState(State state, const QString& detail)
{
    if (state == m_state && detail == m_detail)
        return;
    m_state = state;
    m_detail = detail;
    if (state != State::Starting)
        qCInfo(lcPlatformPortal).noquote() << "keyboard access:" << int(state) << detail;
    Q_EMIT stateChanged();
}

QCoro::Task<bool> PortalKeySender::start()
{
    if (m_state == State::Ready)
        co_return true;
    QPointer<PortalKeySender> self(this);
    if (m_state != State::Starting)
        run();
    if (m_state == State::Starting) {
        StartOutcome outcome(*this);
        co_await qCoro(&outcome, &StartOutcome::settled);
    }
    co_return self && m_state == State::Ready;
}

QCoro::Task<> PortalKeySender::run()
{
    QPointer<PortalKeySender> self(this);
    setState(State::Starting);
    const QString path = QString::fromLatin1(PortalRequest::desktopPath);

    // Keyboard only: the desktop's dialog then asks for nothing more than Velloby needs.
    QDBusMessage types = QDBusMessage::createMethodCall(m_service, path,
                                                        QStringLiteral("org.freedesktop.DBus.Properties"),
                                                        QStringLiteral("Get"));
    types.setArguments({remoteDesktopInterface, QStringLiteral("AvailableDeviceTypes")});
    const auto typesTimeout = std::chrono::seconds(5);
    const QDBusMessage typesReply = co_await PortalRequest::callMethod(m_bus, types, typesTimeout);
    if (!self)
        co_return;
    if (typesReply.type() != QDBusMessage::ReplyMessage || typesReply.arguments().isEmpty()) {
        setState(State::Unavailable);
        co_return;
    }
    if (!(typesReply.arguments().constFirst().value<QDBusVariant>().variant().toUInt() & keyboardDevice)) {
        setState(State::Unavailable);
        co_return;
    }

    // Arguments are built before each co_await: g++ 12 cannot keep string literals alive
    // across one.
    const QVariantList createArguments{QVariantMap{
        {QStringLiteral("session_handle_token"), PortalRequest::nextToken(QStringLiteral("vellobykeys"))}}};
    const QString createSession = QStringLiteral("CreateSession");
    PortalResponse response = co_await PortalRequest::call(m_bus, m_service, path, remoteDesktopInterface,
                                                           createSession, createArguments, m_timeout);
    if (!self)
        co_return;
    if (response.succeeded()) {
        m_session = PortalRequest::objectPathOf(response.results.value(QStringLiteral("session_handle")));
        m_bus.connect(m_service, m_session, QStringLiteral("org.freedesktop.portal.Session"),
                      QStringLiteral("Closed"), this, SLOT(onSessionClosed(QDBusMessage)));
        QVariantMap select{{QStringLiteral("types"), keyboardDevice},
                           {QStringLiteral("persist_mode"), persistUntilRevoked}};
        const QString token = m_store.stringValue(restoreTokenKey()).value_or(QString());
        if (!token.isEmpty())
            select.insert(QStringLiteral("restore_token"), token);
        const QVariantList selectArguments{QVariant::fromValue(QDBusObjectPath(m_session)), select};
        const QString selectDevices = QStringLiteral("SelectDevices");
        response = co_await PortalRequest::call(m_bus, m_service, path, remoteDesktopInterface, selectDevices,
                                                selectArguments, m_timeout);
        if (!self)
            co_return;
    }
    if (response.succeeded() && m_wantsClipboard) {
        // Clipboard access is asked for on the session before it starts; the consent dialog
        // then covers both.
        const QString clipboard = QStringLiteral("org.freedesktop.portal.Clipboard");
        const std::optional<uint> version =
            co_await PortalRequest::interfaceVersion(m_bus, m_service, clipboard, std::chrono::seconds(5));
        if (!self)
            co_return;
        if (version) {
            QDBusMessage request = QDBusMessage::createMethodCall(m_service, path, clipboard,
                                                                  QStringLiteral("RequestClipboard"));
            request.setArguments({QVariant::fromValue(QDBusObjectPath(m_session)), QVariantMap()});
            const QDBusMessage answer = co_await PortalRequest::callMethod(m_bus, request, std::chrono::seconds(5));
            if (!self)
                co_return;
            if (answer.type() != QDBusMessage::ReplyMessage)
                qCWarning(lcPlatformPortal).noquote() << "The desktop refused clipboard access:" << answer.errorMessage();
        }
    }
    if (response.succeeded()) {
        // Here the desktop shows its consent dialog, unless the restore token still holds.
        const QVariantList startArguments{QVariant::fromValue(QDBusObjectPath(m_session)), QString(),
                                          QVariantMap()};
        const QString start = QStringLiteral("Start");
        response = co_await PortalRequest::call(m_bus, m_service, path, remoteDesktopInterface, start,
                                                startArguments, m_timeout);
        if (!self)
            co_return;
    }

    switch (response.status) {
    case PortalResponse::Status::Success: {
        const RemoteDesktopGrant grant = RemoteDesktopGrant::fromResults(response.results);
        // A token is good for one start: keep the new one (or forget a spent one).
        if (grant.restoreToken.isEmpty())
            m_store.remove(restoreTokenKey());
        else
            m_store.setString(restoreTokenKey(), grant.restoreToken);
        m_clipboardEnabled = grant.clipboardEnabled;
        if (!grant.keyboard) {
            setState(State::Refused);
            break;
        }
        // Granted on a session the desktop closed meanwhile: no key can go out on it.
        if (m_session.isEmpty()) {
            setState(State::Ended);
            break;
        }
        setState(State::Ready);
        break;
    }
    case PortalResponse::Status::Cancelled:
    case PortalResponse::Status::Ended:
        m_store.remove(restoreTokenKey());
        setState(State::Refused);
        break;
    case PortalResponse::Status::NoAnswer:
        setState(State::NoAnswer, response.error);
        break;
    case PortalResponse::Status::Failed:
        setState(m_session.isEmpty() && response.error.contains(QLatin1String("interface"))
                     ? State::Unavailable
                     : State::Failed,
                 response.error);
        break;
    }
}

QCoro::Task<bool> PortalKeySender::post(Keystroke keystroke)
{
    if (m_state == State::Idle)
        start();
    if (m_state != State::Ready) {
        qCWarning(lcPlatformPortal) << "Cannot post a synthetic keystroke: no keyboard access yet";
        co_return false;
    }
    if (m_shortcutRelease) {
        QPointer<PortalKeySender> self(this);
        co_await m_shortcutRelease(shortcutReleaseDeadline);
        if (!self)
            co_return false;
        if (m_state != State::Ready) {
            qCWarning(lcPlatformPortal)
                << "Cannot post a synthetic keystroke: the keyboard access ended";
            co_return false;
        }
    }
    const QStringList windowClass = m_focusedWindowClass ? m_focusedWindowClass() : QStringList();
    if (!KeyConventions::allowsClipboardChords(KeyConventions::forWindowClass(windowClass))) {
        qCInfo(lcPlatformPortal) << "No clipboard chord into" << windowClass;
        co_return false;
    }
    co_return queueChord(chordKeysyms(keystroke), true);
}

bool PortalKeySender::typeChord(const QList<quint32>& evdevCodes)
{
    return queueChord(evdevCodes, false);
}

bool PortalKeySender::queueChord(const QList<quint32>& codes, bool areKeysyms)
{
    if (m_state != State::Ready)
        return false;
    for (quint32 code : codes)
        sendKey({code, areKeysyms, true});
    for (auto it = codes.crbegin(); it != codes.crend(); ++it)
        sendKey({*it, areKeysyms, false});
    return true;
}

void PortalKeySender::sendKey(const PendingKey& key)
{
    m_pendingKeys.append(key);
    if (!m_sendingKeys)
        sendPendingKeys();
}

QCoro::Task<> PortalKeySender::sendPendingKeys()
{
    // The portal may handle the calls it receives on several threads at once, so keys sent
    // back to back can reach the desktop out of order (V before Ctrl types a "v"). Each key
    // waits for the answer to the one before.
    QPointer<PortalKeySender> self(this);
    m_sendingKeys = true;
    while (self && !m_pendingKeys.isEmpty() && !m_session.isEmpty()) {
        const PendingKey next = m_pendingKeys.takeFirst();
        const QString method = next.isKeysym ? QStringLiteral("NotifyKeyboardKeysym")
                                             : QStringLiteral("NotifyKeyboardKeycode");
        QDBusMessage key = QDBusMessage::createMethodCall(m_service, QString::fromLatin1(PortalRequest::desktopPath),
                                                          remoteDesktopInterface, method);
        key.setArguments({QVariant::fromValue(QDBusObjectPath(m_session)), QVariantMap(),
                          int(next.code), uint(next.pressed ? 1 : 0)});
        const QDBusMessage reply = co_await PortalRequest::callMethod(m_bus, key, keyAnswerTimeout);
        if (self && reply.type() == QDBusMessage::ErrorMessage)
            qCWarning(lcPlatformPortal).noquote() << "The desktop refused a key:" << reply.errorMessage();
    }
    if (self) {
        m_pendingKeys.clear();
        m_sendingKeys = false;
    }
}

void PortalKeySender::onSessionClosed(const QDBusMessage& message)
{
    if (message.path() != m_session)
        return;
    m_session.clear();
    // A session closed after a refusal (or a request that went unanswered) leaves that outcome
    // standing; only access that was granted, or is still being set up, has ended.
    if (m_state == State::Ready || m_state == State::Starting)
        setState(State::Ended);
}

#include "PortalKeySender.moc"
