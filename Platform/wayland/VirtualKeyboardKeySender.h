#pragma once
// Synthetic copy and paste chords on Wayland through the virtual-keyboard protocol: one
// keyboard for the whole session with a fixed US keymap, sending the physical C and V keys,
// made ready before its first key (a fresh keyboard drops keys that arrive before clients know
// its keymap). The same window rules as on X11: no chord into terminals and editors where
// Ctrl+C / Ctrl+V mean something else.

#include "Platform/KeySender.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <functional>

class WaylandConnection;
struct zwp_virtual_keyboard_manager_v1;
struct zwp_virtual_keyboard_v1;

class VirtualKeyboardKeySender : public QObject, public KeySender {
    Q_OBJECT
public:
    // Names the focused window (its app id, or X11 instance and class), for the window rules;
    // empty when the desktop cannot tell. Asking the compositor is a coroutine step.
    using FocusedAppIds = std::function<QCoro::Task<QStringList>()>;

    VirtualKeyboardKeySender(WaylandConnection& connection, FocusedAppIds focusedAppIds,
                             QObject* parent = nullptr);
    ~VirtualKeyboardKeySender() override;

    bool hasInputAccess() const override { return m_keyboard != nullptr; }
    QString inputAccessAdvice() const override;
    // Sent at once when the keyboard is ready, else as soon as it is (the window rules are
    // checked again then).
    QCoro::Task<bool> post(Keystroke keystroke) override;

    // Whether clients have had time to learn the keymap.
    bool isReady() const { return m_ready; }

    // The keymap uploaded for the keyboard (XKB text format): the US layout.
    static QByteArray keymap();
    // Evdev codes of the keys sent: the physical C and V keys, as a real keyboard has them
    // (some programs match shortcuts by key position rather than by character).
    static quint32 evdevCode(Keystroke keystroke);
    // Time after the keymap round trip before the first key, for clients to take the keymap.
    static constexpr int settleMs = 120;
    // Time between the Control key and the letter of a chord.
    static constexpr int chordGapMs = 40;

    // Called from the protocol's callback once the compositor has the keymap.
    void keymapAcknowledged();

private:
    QCoro::Task<bool> allowedInFocusedWindow() const;
    QCoro::Task<> sendWaiting();
    void send(Keystroke keystroke);

    WaylandConnection& m_connection;
    FocusedAppIds m_focusedAppIds;
    zwp_virtual_keyboard_manager_v1* m_manager = nullptr;
    zwp_virtual_keyboard_v1* m_keyboard = nullptr;
    bool m_ready = false;
    QList<Keystroke> m_waiting;
};
