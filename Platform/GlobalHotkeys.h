#pragma once
// System-wide keyboard shortcuts: a key combination pressed anywhere on the desktop reaches
// Velloby, whichever application has the keyboard focus. Main thread only.

#include <QKeyCombination>
#include <functional>

class GlobalHotkeys {
public:
    virtual ~GlobalHotkeys() = default;

    // Claims `combination` under `id` (any id the caller chooses; one combination per id, a
    // second call replaces the first). The combination is a Qt key with any of Ctrl, Alt,
    // Shift and Meta (the Super key); keypad keys carry Qt::KeypadModifier. Lock keys (Caps
    // Lock, Num Lock, Scroll Lock) never matter. Returns false when it is refused: another
    // program holds it, another id holds it already, the key does not exist on this keyboard,
    // or there is no desktop that supports global shortcuts (no X11 display). Nothing stays
    // claimed then.
    virtual bool registerHotkey(int id, QKeyCombination combination) = 0;
    // Releases the combination claimed under `id`; unknown ids are ignored.
    virtual void unregisterHotkey(int id) = 0;

    // Called with the id each time its combination is pressed: once per press, however long
    // the key is held. Called from event processing on the main thread, possibly while another
    // event is being handled: receivers that do real work should defer it.
    std::function<void(int id)> onPressed;
};
