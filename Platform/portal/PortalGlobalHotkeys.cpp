/*
 * Keeps the set of wanted shortcuts and brings the desktop in line with it by binding the whole
 * set anew in a fresh portal session after a change. Registering and unregistering only edit
 * m_wanted and schedule bindAll(), which runs from the event loop, one at a time, and ends in
 * setState() and onBindingsChanged. Signals from the portal count only when they name the current
 * m_session. Presses go to onPressed and are remembered in m_held until their release, so that a
 * caller can wait for the keys to be up before sending keystrokes.
 */
#include "Platform/portal/PortalGlobalHotkeys.h"

#include "Platform/LogCategories.h"
#include "Platform/portal/PortalRequest.h"
#include "Platform/portal/PortalShortcut.h"
#include "Platform/portal/PortalTrigger.h"

#include <QCoroTimer>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QPointer>
#include <QTimer>

namespace {
const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

} // namespace

PortalGlobalHotkeys::PortalGlobalHotkeys(QDBusConnection bus, std::chrono::milliseconds timeout,
                                         QString service)
    : m_bus(bus), m_service(std::move(service)), m_timeout(timeout)
{
    // Lists of PortalShortcut travel as D-Bus arguments later on, and Qt can marshal a custom type
    // only once it is registered.
    PortalShortcut::registerMetaTypes();
    const QString path = QString::fromLatin1(PortalRequest::desktopPath);
    // These subscriptions belong to the object and outlive each session, so the handlers have to
    // compare the session path themselves.
    m_bus.connect(m_service, path, shortcutsInterface, QStringLiteral("Activated"), this,
                  SLOT(onActivated(QDBusMessage)));
    m_bus.connect(m_service, path, shortcutsInterface, QStringLiteral("Deactivated"), this,
                  SLOT(onDeactivated(QDBusMessage)));
    m_bus.connect(m_service, path, shortcutsInterface, QStringLiteral("ShortcutsChanged"), this,
                  SLOT(onShortcutsChanged(QDBusMessage)));
}

PortalGlobalHotkeys::~PortalGlobalHotkeys()
{
    closeSession();
}

void PortalGlobalHotkeys::setShortcutName(int id, const QString& portalId, const QString& description)
{
    // Storing a name starts no bind; it reaches the desktop with the next one. Lookups by
    // portalId() use it at once, so a new portal id for a bound shortcut no longer finds its
    // trigger until then.
    m_names.insert(id, {portalId, description});
}

QString PortalGlobalHotkeys::portalId(int id) const
{
    return m_names.contains(id) ? m_names.value(id).first : QStringLiteral("shortcut-%1").arg(id);
}

bool PortalGlobalHotkeys::registerHotkey(int id, quint32 evdevCode, Qt::KeyboardModifiers modifiers)
{
    const QString trigger = PortalTrigger::preferredTrigger(evdevCode, modifiers);
    if (trigger.isEmpty())
        return false;
    // Two ids may not ask for the same trigger. The same id may register again, which replaces its
    // trigger.
    for (auto it = m_wanted.cbegin(); it != m_wanted.cend(); ++it)
        if (it.key() != id && it->trigger == trigger)
            return false;
    m_wanted.insert(id, {trigger});
    // This also runs after Unavailable: m_version is still 0 then, so the next bind looks for the
    // portal again although this call returns false.
    scheduleBind();
    // The desktop decides later; what it decided is told through onBindingsChanged.
    return m_state != State::Unavailable;
}

void PortalGlobalHotkeys::unregisterHotkey(int id)
{
    // An id that was not registered leaves the session alone, sparing a needless rebind.
    if (m_wanted.remove(id) > 0)
        scheduleBind();
}

QString PortalGlobalHotkeys::boundTrigger(int id) const
{
    return m_bound.value(portalId(id));
}

QString PortalGlobalHotkeys::problem() const
{
    switch (m_state) {
    case State::Idle:
    case State::Binding:
    case State::Bound:
        return {};
    case State::Unavailable:
        return tr("This desktop does not let applications have global shortcuts. Add a custom "
                  "shortcut in your desktop's keyboard settings that runs “velloby trigger fix” "
                  "(and one for “velloby trigger polish”).");
    case State::Refused:
        return tr("The desktop did not allow Velloby's shortcuts. Allow them with “Change in "
                  "Desktop Settings…”, or add a custom shortcut that runs “velloby trigger fix”.");
    case State::NoAnswer:
        return tr("The desktop did not answer the request for global shortcuts (%1). Restart "
                  "Velloby to ask again, or add a custom shortcut that runs “velloby trigger fix”.")
            .arg(m_detail);
    case State::Failed:
        return tr("The desktop could not set up the global shortcuts (%1). Add a custom shortcut "
                  "that runs “velloby trigger fix” instead.")
            .arg(m_detail);
    }
    return {};
}

bool PortalGlobalHotkeys::canChangeBindings() const
{
    // ConfigureShortcuts came with version 2 of the portal.
    return m_version >= 2 && !m_session.isEmpty();
}

void PortalGlobalHotkeys::changeBindings()
{
    if (!canChangeBindings())
        return;
    QDBusMessage configure = QDBusMessage::createMethodCall(
        m_service, QString::fromLatin1(PortalRequest::desktopPath), shortcutsInterface,
        QStringLiteral("ConfigureShortcuts"));
    configure.setArguments({QVariant::fromValue(QDBusObjectPath(m_session)), QString(), QVariantMap()});
    // The reply is not read. Changed triggers come back through onShortcutsChanged.
    m_bus.asyncCall(configure);
}

void PortalGlobalHotkeys::scheduleBind()
{
    // registerAll releases and claims every shortcut in one go: one request for all of them.
    if (m_bindScheduled)
        return;
    m_bindScheduled = true;
    // The zero timer fires once control is back in the event loop: releasing ids 1 and 2 and
    // claiming both again makes four calls but one bind. With this object as its context, it does
    // not fire after destruction.
    QTimer::singleShot(0, this, [this] {
        m_bindScheduled = false;
        if (m_binding) {
            // Two binds at once would both work on m_session, so the running one is left to finish
            // and schedules the next at its end.
            m_bindAgain = true;
            return;
        }
        bindAll();
    });
}

void PortalGlobalHotkeys::setState(State state, const QString& detail)
{
    // State and detail are stored before the callback, which may call problem() or state(). A call
    // without detail clears the text of an earlier failure.
    m_state = state;
    m_detail = detail;
    if (state != State::Binding && state != State::Idle)
        qCInfo(lcPlatformPortal).noquote() << "global shortcuts:" << int(state) << detail;
    if (onBindingsChanged)
        onBindingsChanged();
}

void PortalGlobalHotkeys::releaseAllHeld()
{
    if (m_held.isEmpty())
        return;
    // Emptied before the signal, so that receivers already see isShortcutHeld() as false.
    m_held.clear();
    Q_EMIT shortcutsReleased();
}

QCoro::Task<> PortalGlobalHotkeys::waitUntilReleased(std::chrono::milliseconds deadline)
{
    if (m_held.isEmpty())
        co_return;
    QPointer<PortalGlobalHotkeys> self(this);
    // The timer lives in this frame: the wait ends at the deadline even if this object goes.
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(deadline);
    bool released = false;
    // The timer is the context object, so the connection ends with this frame and the lambda
    // cannot touch its locals afterwards. Restarting the timer at zero ends the wait early, and
    // the flag tells that apart from the deadline.
    connect(this, &PortalGlobalHotkeys::shortcutsReleased, &timer, [&timer, &released] {
        released = true;
        timer.start(0);
    });
    co_await timer;
    // After a release m_held needs no clearing: it was emptied then, and anything in it now is a
    // newer press that has to stay.
    if (!self || released)
        co_return;
    qCInfo(lcPlatformPortal).noquote() << "No release of the shortcut reported within"
                                       << deadline.count() << "ms; going on";
    m_held.clear();
}

void PortalGlobalHotkeys::closeSession()
{
    // No release comes for a shortcut of a closed session.
    releaseAllHeld();
    if (m_session.isEmpty())
        return;
    m_bus.asyncCall(QDBusMessage::createMethodCall(m_service, m_session,
                                                   QStringLiteral("org.freedesktop.portal.Session"),
                                                   QStringLiteral("Close")));
    // Cleared without waiting for the reply, so late signals of the old session no longer match.
    m_session.clear();
}

QCoro::Task<> PortalGlobalHotkeys::bindAll()
{
    QPointer<PortalGlobalHotkeys> self(this);
    // Stays true across every co_await below and is reset on each way out, except when the object
    // itself is gone. A way out that left it set would block all later binds.
    m_binding = true;
    // Earlier requests are covered by this run, since m_wanted is read further down.
    m_bindAgain = false;
    setState(State::Binding);

    // The version is asked for until one is found and then kept; 0 means not known yet.
    if (m_version == 0) {
        const auto version = co_await PortalRequest::interfaceVersion(m_bus, m_service, shortcutsInterface,
                                                                      std::chrono::seconds(5));
        // The object can be destroyed during any co_await, so no member may be touched before this
        // test.
        if (!self)
            co_return;
        if (!version) {
            m_binding = false;
            setState(State::Unavailable);
            co_return;
        }
        m_version = *version;
    }

    QList<PortalShortcut> shortcuts;
    // Read after the version query, so shortcuts registered during that wait are included.
    for (auto it = m_wanted.cbegin(); it != m_wanted.cend(); ++it) {
        const QString description = m_names.contains(it.key()) ? m_names.value(it.key()).second
                                                                : portalId(it.key());
        shortcuts.append({portalId(it.key()),
                          {{QStringLiteral("description"), description},
                           {QStringLiteral("preferred_trigger"), it->trigger}}});
    }

    // A changed set gets a fresh session: some desktops bind a session's shortcuts only once.
    closeSession();
    // Until the desktop answers, boundTrigger() returns an empty string instead of a trigger from
    // the closed session.
    m_bound.clear();
    if (shortcuts.isEmpty()) {
        m_binding = false;
        setState(State::Idle);
        co_return;
    }
    // Plasma 5.27 takes the shortcuts from CreateSession's options, later portals from
    // BindShortcuts: both get them. (Arguments are built before each co_await: g++ 12
    // cannot keep string literals alive across one.)
    const QString path = QString::fromLatin1(PortalRequest::desktopPath);
    const QVariantList createArguments{QVariantMap{
        {QStringLiteral("session_handle_token"), PortalRequest::nextToken(QStringLiteral("vellobyshortcuts"))},
        {QStringLiteral("shortcuts"), QVariant::fromValue(shortcuts)}}};
    const QString createSession = QStringLiteral("CreateSession");
    const auto created = co_await PortalRequest::call(m_bus, m_service, path, shortcutsInterface, createSession,
                                                      createArguments, m_timeout);
    if (!self)
        co_return;
    PortalResponse bound;
    if (created.succeeded()) {
        // Stored before BindShortcuts is sent, so signals that come in while its dialog is open
        // are accepted, and the destructor can close the session.
        m_session = PortalRequest::objectPathOf(created.results.value(QStringLiteral("session_handle")));
        const QVariantList bindArguments{QVariant::fromValue(QDBusObjectPath(m_session)),
                                         QVariant::fromValue(shortcuts), QString(), QVariantMap()};
        const QString bindShortcuts = QStringLiteral("BindShortcuts");
        bound = co_await PortalRequest::call(m_bus, m_service, path, shortcutsInterface, bindShortcuts,
                                             bindArguments, m_timeout);
        if (!self)
            co_return;
    } else {
        // A failed CreateSession goes through the same switch as a failed BindShortcuts.
        bound = created;
    }

    m_binding = false;
    // GNOME answers BindShortcuts with 2 although it has bound them: the results decide. A
    // user who cancelled (1) bound nothing, whatever the results say.
    const QVariant boundShortcuts = bound.results.value(QStringLiteral("shortcuts"));
    // Requiring created.succeeded() makes an Ended reply to CreateSession a refusal, whatever its
    // results hold.
    const bool endedButBound = bound.status == PortalResponse::Status::Ended && created.succeeded()
                               && !PortalShortcut::listFrom(boundShortcuts).isEmpty();
    switch (bound.status) {
    case PortalResponse::Status::Success:
        takeBindings(boundShortcuts);
        setState(State::Bound);
        break;
    case PortalResponse::Status::Ended:
        if (endedButBound) {
            takeBindings(boundShortcuts);
            setState(State::Bound);
            break;
        }
        // As in the failing cases below, the session is closed first, so the callback run by
        // setState() finds none.
        closeSession();
        setState(State::Refused);
        break;
    case PortalResponse::Status::Cancelled:
        closeSession();
        setState(State::Refused);
        break;
    case PortalResponse::Status::NoAnswer:
        closeSession();
        setState(State::NoAnswer, bound.error);
        break;
    case PortalResponse::Status::Failed:
        closeSession();
        setState(State::Failed, bound.error);
        break;
    }
    // m_binding is already false here, so the scheduled run will not be put off again.
    if (m_bindAgain)
        scheduleBind();
}

void PortalGlobalHotkeys::takeBindings(const QVariant& shortcuts)
{
    // Replaces the whole map: a shortcut missing from the list has no trigger any more.
    m_bound = PortalShortcut::boundTriggers(shortcuts);
}

void PortalGlobalHotkeys::onActivated(const QDBusMessage& message)
{
    const QVariantList arguments = message.arguments();
    // Both the session and the shortcut id must be there. The test for an empty m_session keeps a
    // signal from matching while no session is open.
    if (arguments.size() < 2 || m_session.isEmpty() || PortalRequest::objectPathOf(arguments.at(0)) != m_session)
        return;
    const QString shortcutId = arguments.at(1).toString();
    // An id that is no longer wanted is neither reported nor marked as held.
    for (auto it = m_wanted.cbegin(); it != m_wanted.cend(); ++it) {
        if (portalId(it.key()) == shortcutId) {
            // Held until Deactivated: keystrokes sent meanwhile would pick up its modifiers.
            m_held.insert(shortcutId);
            // m_held is filled before this call, so the callback can start waitUntilReleased()
            // right away. The return below matters too: the callback may change m_wanted, and the
            // iterator is not used after it.
            if (onPressed)
                onPressed(it.key());
            return;
        }
    }
}

void PortalGlobalHotkeys::onDeactivated(const QDBusMessage& message)
{
    const QVariantList arguments = message.arguments();
    if (arguments.size() < 2 || m_session.isEmpty() || PortalRequest::objectPathOf(arguments.at(0)) != m_session)
        return;
    // With two shortcuts held, the first release is silent and the second emits. A release for one
    // already given up on finds nothing to remove and emits nothing.
    if (m_held.remove(arguments.at(1).toString()) && m_held.isEmpty())
        Q_EMIT shortcutsReleased();
}

void PortalGlobalHotkeys::onShortcutsChanged(const QDBusMessage& message)
{
    const QVariantList arguments = message.arguments();
    if (arguments.size() < 2 || m_session.isEmpty() || PortalRequest::objectPathOf(arguments.at(0)) != m_session)
        return;
    takeBindings(arguments.at(1));
    // Called even when the state is Bound already, because it is what tells onBindingsChanged
    // about the new triggers.
    setState(State::Bound);
}
