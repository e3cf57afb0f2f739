#pragma once
// The one table between the key positions that stored shortcuts name (the key codes of the
// ANSI keyboard the shortcuts were first defined on) and the Linux input (evdev) code of the
// key in the same place. Needs no display server: X11 and Wayland both use it.

#include <QtGlobal>
#include <optional>

namespace PhysicalKeys {
// X and xkb keycodes are the evdev code plus this offset; so is the native scan code that Qt
// reports for a key event on X11 and on Wayland.
constexpr quint32 xkbOffset = 8;

// The evdev code of the key at a stored position; none for positions without a key on a PC
// keyboard (or that no shortcut may use, such as the modifier keys).
std::optional<quint32> evdevCode(quint32 position);
// The stored position of the key with an evdev code; none for keys outside the table.
std::optional<quint32> position(quint32 evdevCode);
} // namespace PhysicalKeys
