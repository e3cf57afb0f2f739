#pragma once
// The decisions behind a synthetic copy or paste on X11, kept free of any X connection so they
// can be checked case by case: which chord to press, which held keys to lift.

#include "Platform/KeySender.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

namespace KeystrokePlan {

// The two strings of a WM_CLASS property (instance, class), split at their NUL terminators.
QStringList parseWmClass(const QByteArray& property);

// The keysyms to press, in order (and to release in reverse), for the keystroke.
QList<quint32> chordKeysyms(KeySender::Keystroke keystroke);

// The keycodes of the modifier mapping (GetModifierMapping: eight rows of `perModifier` keycodes,
// Shift, Lock, Control, Mod1..Mod5) whose keys change the meaning of a chord when held. The Lock
// row and Mod2 (Num Lock) are left alone: they hold toggles, not keys the user keeps down.
QList<quint8> chordModifierKeycodes(const QList<quint8>& mapping, int perModifier);

// The keycodes among `modifierKeycodes` that are down in `keymap` (the 32-byte bit vector of
// QueryKeymap), each once, in ascending order: the keys to lift before the chord so the
// application sees exactly the intended combination.
QList<quint8> heldModifierKeycodes(const QByteArray& keymap, const QList<quint8>& modifierKeycodes);

} // namespace KeystrokePlan
