#pragma once
// Synthetic copy and paste chords on Wayland through the virtual-keyboard protocol: one
// keyboard for the whole session, whose small keymap holds just the keys it sends, made ready
// before its first key (a fresh keyboard drops keys that arrive before clients know its keymap).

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
    // `focusedAppIds` names the focused window (its app id), for the terminal chords; it may be
    // empty when the desktop cannot tell.
    VirtualKeyboardKeySender(WaylandConnection& connection,
                             std::function<QStringList()> focusedAppIds,
                             QObject* parent = nullptr);
    ~VirtualKeyboardKeySender() override;

    bool hasInputAccess() const override { return m_keyboard != nullptr; }
    // Sent at once when the keyboard is ready, else as soon as it is.
    void post(Keystroke keystroke) override;

    // Whether clients have had time to learn the keymap.
    bool isReady() const { return m_ready; }

    // The keymap uploaded for the keyboard (XKB text format), holding Control, Shift, C and V.
    static QByteArray keymap();
    // Evdev key codes of the chord's letters.
    static constexpr quint32 evdevKeyC = 46;
    static constexpr quint32 evdevKeyV = 47;
    // Time after the keymap round trip before the first key, for clients to take the keymap.
    static constexpr int settleMs = 120;

    // Called from the protocol's callback once the compositor has the keymap.
    void keymapAcknowledged();

private:
    void send(Keystroke keystroke);

    WaylandConnection& m_connection;
    std::function<QStringList()> m_focusedAppIds;
    zwp_virtual_keyboard_manager_v1* m_manager = nullptr;
    zwp_virtual_keyboard_v1* m_keyboard = nullptr;
    bool m_ready = false;
    QList<Keystroke> m_waiting;
};
