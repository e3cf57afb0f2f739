#pragma once
// Copy and paste keystrokes through the desktop's RemoteDesktop portal (KDE Plasma, GNOME),
// for Wayland desktops without a virtual-keyboard protocol: one keyboard-only session for the
// whole run, started once, and kept "until revoked" so the desktop asks the user only the first
// time (the restore token lives in the settings). Main thread only; nothing here blocks.

#include "Platform/KeySender.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>

class Defaults;

class PortalKeySender : public QObject, public KeySender {
    Q_OBJECT
public:
    enum class State {
        Idle,        // not started
        Starting,    // the session is being set up or the consent dialog is open
        Ready,       // keys can be sent
        Unavailable, // no RemoteDesktop portal, or it offers no keyboard
        Refused,     // the user declined in the consent dialog
        NoAnswer,    // the portal did not answer in time
        Failed,      // the portal answered with an error
        Ended,       // the desktop ended the session (access revoked, or the portal restarted)
    };

    // The settings key under which the restore token is kept.
    static QString restoreTokenKey();

    // `store` keeps the restore token. `focusedWindowClass` names the focused application's
    // class (or app id) so that terminals and editors with their own chords are refused; empty
    // when unknown. `timeout` bounds each request, the consent dialog included.
    PortalKeySender(QDBusConnection bus, Defaults& store,
                    std::function<QStringList()> focusedWindowClass = {},
                    std::chrono::milliseconds timeout = std::chrono::seconds(120),
                    QString service = QStringLiteral("org.freedesktop.portal.Desktop"));
    ~PortalKeySender() override;

    // Sets up the session (asking the user the first time); true once keys can be sent. A
    // second call while one runs waits for the same outcome.
    QCoro::Task<bool> start();

    bool hasInputAccess() const override { return m_state == State::Ready; }
    // problem(), or, while the desktop is still asked, to answer its dialog first.
    QString inputAccessAdvice() const override;
    // The chord is sent as keysyms, which the desktop maps through the active layout: Ctrl+C
    // copies on Dvorak or AZERTY too. It first waits for the shortcut release (see
    // setShortcutRelease); then the portal call goes out at once: the step is done when it
    // returns.
    QCoro::Task<bool> post(Keystroke keystroke) override;

    // Awaits the release of the global shortcut that started the run, at most `deadline`, and
    // resumes at once when none is held.
    using ShortcutRelease = std::function<QCoro::Task<>(std::chrono::milliseconds deadline)>;
    // Each chord of post() awaits `release` first: the modifiers of a shortcut still held would
    // join the chord (Shift makes Ctrl+V Ctrl+Shift+V, Alt another command). A portal key
    // cannot lift a key the user holds, as XTEST does on X11, so the chord waits instead.
    void setShortcutRelease(ShortcutRelease release) { m_shortcutRelease = std::move(release); }
    // How long a chord waits for that release; past it the chord goes out anyway, so a release
    // the desktop never reports costs a moment, not the copy or the paste.
    static constexpr std::chrono::milliseconds shortcutReleaseDeadline{600};

    // Presses the keys with these evdev codes in order and releases them in reverse, as one
    // chord of physical keys (whatever they type on the active layout); false (nothing sent)
    // without keyboard access.
    bool typeChord(const QList<quint32>& evdevCodes);

    // Asks the desktop for clipboard access on the same session (the Clipboard portal), for
    // desktops without data control; set before start(). Whether the desktop granted it:
    // clipboardEnabled(), once the session is ready.
    void setWantsClipboard(bool wants) { m_wantsClipboard = wants; }
    bool clipboardEnabled() const { return m_state == State::Ready && m_clipboardEnabled; }
    // The session's object path at the portal (empty before it is created).
    QString sessionHandle() const { return m_session; }

    State state() const { return m_state; }
    // What went wrong and what to do, for the user; empty while nothing is wrong.
    QString problem() const;

    // The keysyms of a keystroke's keys (Control_L, then c or v), in the order they are
    // pressed (released in reverse).
    static QList<quint32> chordKeysyms(Keystroke keystroke);

Q_SIGNALS:
    // state() (and with it problem()) has changed.
    void stateChanged();

private Q_SLOTS:
    void onSessionClosed(const QDBusMessage& message);

private:
    QCoro::Task<> run();
    void setState(State state, const QString& detail = {});

    // One key event: an evdev code (a physical key) or a keysym, pressed or released.
    struct PendingKey {
        quint32 code = 0;
        bool isKeysym = false;
        bool pressed = false;
    };
    // Queues `codes` pressed in order and released in reverse; false without keyboard access.
    bool queueChord(const QList<quint32>& codes, bool areKeysyms);
    // Queues one key event; the queue is sent in order, one event at a time.
    void sendKey(const PendingKey& key);
    QCoro::Task<> sendPendingKeys();

    static constexpr std::chrono::seconds keyAnswerTimeout{2};

    QDBusConnection m_bus;
    Defaults& m_store;
    std::function<QStringList()> m_focusedWindowClass;
    ShortcutRelease m_shortcutRelease;
    std::chrono::milliseconds m_timeout;
    QString m_service;
    QString m_session;
    State m_state = State::Idle;
    QString m_detail;
    QList<PendingKey> m_pendingKeys;
    bool m_sendingKeys = false;
    bool m_wantsClipboard = false;
    bool m_clipboardEnabled = false;
};
