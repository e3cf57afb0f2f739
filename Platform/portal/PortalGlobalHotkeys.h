#pragma once
// Global shortcuts through the desktop's GlobalShortcuts portal (KDE Plasma, GNOME 48 and
// later): the desktop binds them, possibly after asking the user, possibly to other keys than
// the ones asked for, and reports presses as Activated signals. Main thread only; every portal
// call is asynchronous, so registerHotkey only asks and the outcome arrives later through
// onBindingsChanged.

#include "Platform/GlobalHotkeys.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QCoro/QCoroTask>
#include <chrono>

class PortalGlobalHotkeys : public QObject, public GlobalHotkeys {
    Q_OBJECT
public:
    enum class State {
        Idle,        // nothing asked yet
        Binding,     // a request is on its way or a consent dialog is open
        Bound,       // the desktop answered with its bindings
        Unavailable, // this desktop has no GlobalShortcuts portal
        Refused,     // the user (or the desktop) declined
        NoAnswer,    // the portal did not answer in time
        Failed,      // the portal answered with an error
    };

    // `service` is the portal's bus name (tests put their own portal there). The desktop files
    // the shortcuts under the application id that `bus` registers (PortalRegistry). `timeout`
    // bounds each request, consent dialogs included.
    explicit PortalGlobalHotkeys(QDBusConnection bus,
                                 std::chrono::milliseconds timeout = std::chrono::seconds(120),
                                 QString service = QStringLiteral("org.freedesktop.portal.Desktop"));
    ~PortalGlobalHotkeys() override;

    // The portal id and the description the desktop shows for `id` (defaults: "shortcut-<id>").
    void setShortcutName(int id, const QString& portalId, const QString& description);

    bool registerHotkey(int id, quint32 evdevCode, Qt::KeyboardModifiers modifiers) override;
    void unregisterHotkey(int id) override;
    QString boundTrigger(int id) const override;
    QString problem() const override;
    bool canChangeBindings() const override;
    void changeBindings() override;

    State state() const { return m_state; }
    // The GlobalShortcuts portal version found (0 before the first answer or without one).
    uint portalVersion() const { return m_version; }

    // Whether one of the shortcuts is held down now: the desktop reported its press
    // (Activated) and not yet its release (Deactivated).
    bool isShortcutHeld() const { return !m_held.isEmpty(); }
    // Resumes once no shortcut is held: at once when none is, and after `deadline` at the
    // latest, since a release the desktop never reports must not hold keystrokes back for
    // good. Shortcuts still held then are given up on, so the next wait does not wait again.
    QCoro::Task<> waitUntilReleased(std::chrono::milliseconds deadline);

Q_SIGNALS:
    // The last shortcut that was held has been released (or its session has gone).
    void shortcutsReleased();

private Q_SLOTS:
    void onActivated(const QDBusMessage& message);
    void onDeactivated(const QDBusMessage& message);
    void onShortcutsChanged(const QDBusMessage& message);

private:
    struct Wanted {
        QString trigger; // the preferred trigger, "CTRL+semicolon"
    };
    QCoro::Task<> bindAll();
    void scheduleBind();
    void setState(State state, const QString& detail = {});
    void takeBindings(const QVariant& shortcuts);
    QString portalId(int id) const;
    void closeSession();
    // Forgets the held shortcuts, telling those who wait for their release.
    void releaseAllHeld();

    QDBusConnection m_bus;
    QString m_service;
    std::chrono::milliseconds m_timeout;
    QMap<int, Wanted> m_wanted;
    QMap<int, QPair<QString, QString>> m_names;
    QMap<QString, QString> m_bound; // portal id → trigger description
    QSet<QString> m_held;           // portal ids pressed and not released since
    QString m_session;
    State m_state = State::Idle;
    QString m_detail;
    uint m_version = 0;
    bool m_bindScheduled = false;
    bool m_binding = false;
    bool m_bindAgain = false;
};
