#pragma once
// Which X modifier bits stand for Alt, Super, Num Lock and Scroll Lock on this keyboard (read
// from the server's modifier map), and how shortcut modifiers and lock states map onto them.

#include <QList>
#include <Qt>
#include <array>

struct X11ModifierMasks {
    // The usual assignment; the modifier map of the running server replaces it.
    quint16 alt = 0x08;   // Mod1
    quint16 super = 0x40; // Mod4
    quint16 numLock = 0;
    quint16 scrollLock = 0;

    static constexpr quint16 shiftMask = 0x01;
    static constexpr quint16 capsLockMask = 0x02;
    static constexpr quint16 controlMask = 0x04;

    // Reads the masks from the keysyms bound to each of the eight modifiers (Shift, Lock,
    // Control, Mod1 … Mod5, in that order). Alt and Super keep their usual bits when the map
    // does not name them; Num Lock and Scroll Lock stay 0 then.
    static X11ModifierMasks fromModifierMap(const std::array<QList<quint32>, 8>& keysyms);

    // The X bits of Ctrl, Alt, Shift and Meta (Super); other Qt modifiers are dropped.
    quint16 fromQt(Qt::KeyboardModifiers modifiers) const;
    // The bits that tell shortcuts apart: Shift, Control, Alt and Super.
    quint16 relevant() const { return shiftMask | controlMask | alt | super; }
    // Whether an event's state carries exactly `wanted`, whatever locks or buttons are on.
    bool matches(quint16 state, quint16 wanted) const { return (state & relevant()) == wanted; }
    // Every combination of the lock bits (Caps Lock, Num Lock, Scroll Lock) that a key grab
    // must cover, starting with none; each combination once.
    QList<quint16> lockCombinations() const;
};
