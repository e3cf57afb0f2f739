/*
 * Pure functions over plain lists and bytes that prepare a chord: which keys to press, and which
 * held modifiers to lift first. The codes from chordModifierKeycodes() are meant as input for
 * heldModifierKeycodes(), which tests them against the keyboard state.
 */
#include "Platform/x11/KeystrokePlan.h"

#include <algorithm>

namespace {
// X11 keysyms (X11/keysymdef.h), spelled out so this file needs no X headers.
constexpr quint32 keysymControlL = 0xffe3;
// Lowercase letters, so the chord needs no Shift.
constexpr quint32 keysymC = 0x0063;
constexpr quint32 keysymV = 0x0076;
} // namespace

namespace KeystrokePlan {

QStringList parseWmClass(const QByteArray& property)
{
    QStringList parts;
    // "xterm\0XTerm\0" splits into three parts, the last one empty and dropped.
    for (const QByteArray& part : property.split('\0'))
        if (!part.isEmpty())
            parts.append(QString::fromLocal8Bit(part));
    return parts;
}

QList<quint32> chordKeysyms(KeySender::Keystroke keystroke)
{
    return {keysymControlL, keystroke == KeySender::Keystroke::Copy ? keysymC : keysymV};
}

QList<quint8> chordModifierKeycodes(const QList<quint8>& mapping, int perModifier)
{
    constexpr int lockRow = 1;
    constexpr int mod2Row = 4;
    QList<quint8> codes;
    for (int row = 0; row < 8; ++row) {
        if (row == lockRow || row == mod2Row)
            continue;
        for (int i = 0; i < perModifier; ++i) {
            // With four keycodes per modifier, Control (row 2) covers indexes 8 to 11; the size
            // check tolerates a short mapping.
            const int index = row * perModifier + i;
            if (index < mapping.size() && mapping[index] != 0 && !codes.contains(mapping[index]))
                codes.append(mapping[index]);
        }
    }
    return codes;
}

QList<quint8> heldModifierKeycodes(const QByteArray& keymap, const QList<quint8>& modifierKeycodes)
{
    QList<quint8> held;
    for (quint8 code : modifierKeycodes) {
        // Keycode 0 fills unused slots of the modifier mapping.
        if (code == 0 || code / 8 >= keymap.size())
            continue;
        // One bit per key: keycode 37 is bit 5 of byte 4.
        if ((quint8(keymap[code / 8]) >> (code % 8)) & 1)
            if (!held.contains(code))
                held.append(code);
    }
    std::sort(held.begin(), held.end());
    return held;
}

} // namespace KeystrokePlan
