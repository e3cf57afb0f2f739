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
    // shortcut the desktop refused, in the order fix, polish; modes without a shortcut are
    // not refusals.
    QList<VellMode> registerAll();
    // Releases every registration.
    void unregisterAll();
    // Stores the shortcut of a mode (none clears it), registers again and announces it.
    void save(const std::optional<Hotkey>& hotkey, VellMode mode);
    // Forgets both stored shortcuts (fix returns to Ctrl+;, polish to none), registers again
    // and announces it.
    void resetToDefaults();

    // The shortcut in force for a mode, from this center's store.
    std::optional<Hotkey> storedHotkey(VellMode mode) const;
    // The modes registered now.
    QList<VellMode> registeredModes() const { return m_registered; }

private:
    void dispatch(int id);

    Defaults& m_store;
    GlobalHotkeys& m_hotkeys;
    NotificationCenter& m_notifications;
    QList<VellMode> m_registered;
};
