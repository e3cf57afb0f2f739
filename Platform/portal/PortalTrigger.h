#pragma once
// The trigger text the GlobalShortcuts portal expects for a preferred shortcut
// ("CTRL+SHIFT+semicolon"): modifier names, then the key's keysym name on a keyboard layout.
// Needs no display: the layout is compiled by xkbcommon from its name.

#include <QString>
#include <Qt>

namespace PortalTrigger {

// The keysym name that the key with this evdev code types without modifiers on `layout`
// ("us", "de", "fr"; empty means the system's default layout), or an empty string when that
// key types nothing there.
QString keysymName(quint32 evdevCode, const QString& layout = {});

// The whole trigger: CTRL, ALT, SHIFT and LOGO (the Super key) joined with '+' before the key;
// empty when the key has no name on that layout.
QString preferredTrigger(quint32 evdevCode, Qt::KeyboardModifiers modifiers,
                         const QString& layout = {});

} // namespace PortalTrigger
