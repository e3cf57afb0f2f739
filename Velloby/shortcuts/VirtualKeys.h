#pragma once
// Translation between the stored key codes (the virtual key codes of the ANSI keyboard layout,
// which keep a shortcut meaning the same key everywhere) and Qt keys.

#include <QKeyCombination>
#include <optional>

namespace VirtualKeys {
// The key codes the shortcut code refers to by name.
enum : quint32 {
    K = 40,
    Semicolon = 41,
    Return = 36,
    Tab = 48,
    Space = 49,
    Delete = 51,
    Escape = 53,
    KeypadEnter = 76,
    F5 = 96,
    F1 = 122,
    Help = 114,
    ForwardDelete = 117,
    LeftArrow = 123,
    UpArrow = 126,
};

// The key code of a Qt key. Keypad keys carry Qt::KeypadModifier in `modifiers`; other
// modifiers are ignored. Shifted punctuation (":" or "!") gives the key it is typed on.
// None for keys without a code (modifier keys alone, media keys, letters of other alphabets).
std::optional<quint32> fromQtKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// The Qt key of a key code, with Qt::KeypadModifier for keypad keys; none for unknown codes.
std::optional<QKeyCombination> toQtKey(quint32 keyCode);
} // namespace VirtualKeys
