#pragma once
// Makes the stored shortcuts work system-wide: registers them, turns presses into calls of
// onHotkey with the mode, and owns saving, clearing and resetting the stored shortcuts.

#include "Velloby/shortcuts/Hotkey.h"
#include "Velloby/common/VellMode.h"

#include <QList>
#include <QObject>
#include <functional>
#include <optional>

class Defaults;
class GlobalHotkeys;
class NotificationCenter;

class HotkeyCenter : public QObject {
    Q_OBJECT
public:
    // Changes of the stored shortcuts are announced on `notifications`.
    HotkeyCenter(Defaults& store, GlobalHotkeys& hotkeys, NotificationCenter& notifications,
                 QObject* parent = nullptr);

    // The registration id of a mode's shortcut: 1 for fix, 2 for polish.
    static int hotkeyId(VellMode mode);

    // Called with the mode of a pressed shortcut, always in a later turn of the event loop
    // than the press itself, so it may start a run or open windows freely.
    std::function<void(VellMode)> onHotkey;

    // Replaces every registration by the shortcuts stored now. Returns the modes whose
    // shortcut the desktop refused (another program holds it), in the order fix, polish;
    // modes without a shortcut are not refusals, nor are keys this keyboard does not have
    // (see unsupportedModes).
    QList<VellMode> registerAll();
    // The modes whose stored key the last registerAll could not find on this keyboard.
    QList<VellMode> unsupportedModes() const { return m_unsupported; }
    // Releases every registration.
    void unregisterAll();
    // Stores the shortcut of a mode (none clears it), registers again and announces it.
    void save(const std::optional<Hotkey>& hotkey, VellMode mode);
    // Forgets both stored shortcuts (fix returns to Ctrl+;, polish to none), registers again
    // and announces it.
    void resetToDefaults();

    // What the key at a stored position types on the active layout, alone or with Shift, in
    // upper case; empty when the desktop does not tell.
    QString keyLabel(quint32 position, bool shifted) const;
    // A mode's default shortcut, labelled with what its key types on the active layout.
    std::optional<Hotkey> defaultHotkey(VellMode mode) const;
    // The shortcut in force for a mode, from this center's store. The default, which nobody
    // recorded, is labelled with what its key types on the active keyboard layout.
    std::optional<Hotkey> storedHotkey(VellMode mode) const;
    // Whether the user binds `velloby trigger` in the desktop's own settings instead, as this
    // desktop lets no application claim a shortcut.
    bool needsDesktopBinding() const;
    // The modes registered now.
    QList<VellMode> registeredModes() const { return m_registered; }

    // Where the desktop binds shortcuts on Velloby's behalf (the GlobalShortcuts portal): what it
    // bound for a mode, in its own words; empty elsewhere or while nothing is bound.
    QString desktopBinding(VellMode mode) const;
    // Why the shortcuts do not work on this desktop and what to do instead; empty when fine.
    QString shortcutsProblem() const;
    // Whether the desktop has its own dialog for changing the bindings, and opening it.
    bool canChangeDesktopBindings() const;
    void changeDesktopBindings();

Q_SIGNALS:
    // What the desktop bound, or the problem with it, has changed.
    void desktopBindingsChanged();
    // The keyboard layout (or its active group) changed: labels shown for keys may differ now.
    void keyboardLayoutChanged();

private:
    void dispatch(int id);

    Defaults& m_store;
    GlobalHotkeys& m_hotkeys;
    NotificationCenter& m_notifications;
    QList<VellMode> m_registered;
    QList<VellMode> m_unsupported;
};
