/*
 * Works out which modifier bits Alt, Super, Num Lock and Scroll Lock occupy on a keyboard, and
 * translates Qt modifiers into such bits. fromModifierMap finds the bits that fromQt and
 * lockCombinations then read. fromQt leaves the locks out; lockCombinations lists them apart, so a
 * caller can cover a shortcut under each lock state.
 */
#include "Platform/x11/X11ModifierMasks.h"

namespace {
constexpr quint32 XK_Num_Lock = 0xff7f;
constexpr quint32 XK_Scroll_Lock = 0xff14;
constexpr quint32 XK_Alt_L = 0xffe9;
constexpr quint32 XK_Alt_R = 0xffea;
constexpr quint32 XK_Super_L = 0xffeb;
constexpr quint32 XK_Super_R = 0xffec;
} // namespace

X11ModifierMasks X11ModifierMasks::fromModifierMap(const std::array<QList<quint32>, 8>& keysyms)
{
    X11ModifierMasks m;
    quint16 alt = 0;
    quint16 super = 0;
    // Shift, Lock and Control (bits 0–2) are fixed; only Mod1…Mod5 are assigned per keyboard.
    for (int i = 3; i < 8; ++i) {
        const auto bit = static_cast<quint16>(1u << i);
        for (quint32 sym : keysyms[i]) {
            // For Alt and Super the lowest modifier carrying them wins; a lock found on several
            // takes the highest.
            if (sym == XK_Num_Lock)
                m.numLock = bit;
            else if (sym == XK_Scroll_Lock)
                m.scrollLock = bit;
            else if ((sym == XK_Alt_L || sym == XK_Alt_R) && !alt)
                alt = bit;
            else if ((sym == XK_Super_L || sym == XK_Super_R) && !super)
                super = bit;
        }
    }
    if (alt)
        m.alt = alt;
    if (super)
        m.super = super;
    // A lock that shares its bit with Alt or Super would make every grab include that key.
    if (m.numLock & (m.alt | m.super))
        m.numLock = 0;
    if (m.scrollLock & (m.alt | m.super))
        m.scrollLock = 0;
    return m;
}

quint16 X11ModifierMasks::fromQt(Qt::KeyboardModifiers modifiers) const
{
    quint16 bits = 0;
    if (modifiers & Qt::ShiftModifier)
        bits |= shiftMask;
    if (modifiers & Qt::ControlModifier)
        bits |= controlMask;
    if (modifiers & Qt::AltModifier)
        bits |= alt;
    if (modifiers & Qt::MetaModifier)
        bits |= super;
    return bits;
}

QList<quint16> X11ModifierMasks::lockCombinations() const
{
    QList<quint16> locks;
    // A lock without a bit is 0 and is dropped, and two locks sharing a bit count once, so no
    // combination repeats.
    for (quint16 lock : {capsLockMask, numLock, scrollLock}) {
        if (lock && !locks.contains(lock))
            locks.append(lock);
    }
    QList<quint16> combinations;
    // Each number stands for a set of locks: with three locks, 5 (binary 101) joins the first and
    // third. Subset 0 gives the entry with no lock on.
    for (int subset = 0; subset < (1 << locks.size()); ++subset) {
        quint16 bits = 0;
        for (int i = 0; i < locks.size(); ++i) {
            if (subset & (1 << i))
                bits |= locks[i];
        }
        combinations.append(bits);
    }
    return combinations;
}
