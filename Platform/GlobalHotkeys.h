#pragma once
// System-wide keyboard shortcuts: a key combination pressed anywhere on the desktop reaches
// Velloby, whichever application has the keyboard focus. Main thread only.

#include <QString>
#include <QtGlobal>
#include <functional>

class GlobalHotkeys {
public:
    virtual ~GlobalHotkeys() = default;

    // Claims a physical key under `id` (any id the caller chooses; one combination per id, a
    // second call replaces the first). The key is its Linux input (evdev) code, see
    // PhysicalKeys: it fires whatever the active layout makes that key type. `modifiers` are
    // any of Ctrl, Alt, Shift and Meta (the Super key). Lock keys (Caps Lock, Num Lock,
    // Scroll Lock) never matter. Returns false when it is refused: another program holds it,
    // another id holds it already, the key does not exist on this keyboard, or there is no
    // desktop that supports global shortcuts (no X11 display). Nothing stays claimed then.
    virtual bool registerHotkey(int id, quint32 evdevCode, Qt::KeyboardModifiers modifiers) = 0;
    // Releases the combination claimed under `id`; unknown ids are ignored.
    virtual void unregisterHotkey(int id) = 0;

    // The character that the key types on the active layout and group, without modifiers or
    // with Shift alone (letters in upper case); empty when that is not known here or the key
    // types nothing.
    virtual QString keyLabel(quint32 evdevCode, bool shifted = false) const { return {}; }

    // Whether this desktop lets no application claim a shortcut, so that the user binds
    // `velloby trigger fix|polish` in the desktop's own settings instead (sway, Hyprland).
    // Registrations then only record the chosen combinations.
    virtual bool needsDesktopBinding() const { return false; }

    // Desktops that bind shortcuts on the application's behalf (the GlobalShortcuts portal)
    // may bind another combination than the one asked for, or none: what is bound for `id` in
    // the desktop's own words ("Ctrl+;"), empty where the desktop binds exactly what was asked
    // (X11) or nothing is bound yet.
    virtual QString boundTrigger(int id) const { return {}; }
    // Why the shortcuts do not work here, and what to do instead, for the user to read; empty
    // while nothing is wrong (or still being set up).
    virtual QString problem() const { return {}; }
    // Whether the desktop offers its own dialog to change the bindings, and opens it.
    virtual bool canChangeBindings() const { return false; }
    virtual void changeBindings() {}
    // Called after boundTrigger, problem or canChangeBindings may have changed.
    std::function<void()> onBindingsChanged;

    // Called with the id each time its combination is pressed: once per press, however long
    // the key is held. Called from event processing on the main thread, possibly while another
    // event is being handled: receivers that do real work should defer it.
    std::function<void(int id)> onPressed;
    // Called after the keyboard layout or its active group has changed, so keyLabel may give
    // other characters now. Registrations stay on their physical keys.
    std::function<void()> onLayoutChanged;
};
