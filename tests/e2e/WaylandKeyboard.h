#pragma once
// A keyboard for end-to-end tests on a Wayland desktop: one virtual keyboard with a full US
// layout that stays the same for the whole test, so the applications under test learn it once.
// (Tools that upload a fresh keymap for every key leave GTK's shortcut tables behind, and its
// Ctrl+A / Ctrl+S then do nothing.)

#include <QtGlobal>

class WaylandConnection;
struct zwp_virtual_keyboard_manager_v1;
struct zwp_virtual_keyboard_v1;

class WaylandKeyboard {
public:
    // Makes the keyboard and waits until clients can know its keymap; check isReady().
    explicit WaylandKeyboard(WaylandConnection& connection);
    ~WaylandKeyboard();

    bool isReady() const { return m_ready; }
    // Presses and releases Ctrl and the key with this evdev code (30 is A, 31 is S).
    void controlChord(quint32 evdevCode);

private:
    WaylandConnection& m_connection;
    zwp_virtual_keyboard_manager_v1* m_manager = nullptr;
    zwp_virtual_keyboard_v1* m_keyboard = nullptr;
    bool m_ready = false;
};
