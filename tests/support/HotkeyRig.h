#pragma once
// A HotkeyCenter over the real X11 grabs and a temporary store, recording the modes it reports.

#include "Platform/NotificationCenter.h"
#include "Platform/x11/X11GlobalHotkeys.h"
#include "tests/support/TempSettings.h"
#include "Velloby/shortcuts/HotkeyCenter.h"

#include <QList>

struct HotkeyRig {
    TempSettings settings;
    X11GlobalHotkeys hotkeys;
    NotificationCenter notifications;
    HotkeyCenter center{settings.store(), hotkeys, notifications};
    QList<VellMode> calls;

    HotkeyRig()
    {
        center.onHotkey = [this](VellMode mode) { calls.append(mode); };
    }
    HotkeyRig(const HotkeyRig&) = delete;
    HotkeyRig& operator=(const HotkeyRig&) = delete;
    ~HotkeyRig() { center.unregisterAll(); }

    // The stored shortcut of a mode as the Shortcuts pane shows it, or empty.
    QString shown(VellMode mode) const
    {
        const auto hotkey = center.storedHotkey(mode);
        return hotkey ? Hotkey::displayString(*hotkey) : QString();
    }
};
