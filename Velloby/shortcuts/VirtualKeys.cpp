/*
 * Translates between Qt keys and the numeric key codes that shortcuts are stored with. Two
 * constant tables hold the pairs, one for the main keyboard and one for the keypad, because both
 * contain the same Qt keys, such as Key_1, under different codes. fromQtKey uses KeypadModifier to
 * choose the table and accepts shifted symbols too; toQtKey searches by code and gives back the
 * unshifted key. A key or code without a row yields no value.
 */
#include "Velloby/shortcuts/VirtualKeys.h"

#include <array>

namespace {
// One row serves both directions. Codes must stay unique across the two tables, and Qt keys unique
// within each, because the searches stop at the first match.
struct Entry {
    quint32 code;
    Qt::Key key;     // what the key gives without Shift; the key registered for the code
    Qt::Key shifted; // what it gives with Shift on the ANSI layout (Key_unknown: same key)
};

// Main keyboard: letters, digits, punctuation and the named keys.
constexpr std::array mainKeys{
    Entry{0, Qt::Key_A, Qt::Key_unknown},
    Entry{1, Qt::Key_S, Qt::Key_unknown},
    Entry{2, Qt::Key_D, Qt::Key_unknown},
    Entry{3, Qt::Key_F, Qt::Key_unknown},
    Entry{4, Qt::Key_H, Qt::Key_unknown},
    Entry{5, Qt::Key_G, Qt::Key_unknown},
    Entry{6, Qt::Key_Z, Qt::Key_unknown},
    Entry{7, Qt::Key_X, Qt::Key_unknown},
    Entry{8, Qt::Key_C, Qt::Key_unknown},
    Entry{9, Qt::Key_V, Qt::Key_unknown},
    Entry{11, Qt::Key_B, Qt::Key_unknown},
    Entry{12, Qt::Key_Q, Qt::Key_unknown},
    Entry{13, Qt::Key_W, Qt::Key_unknown},
    Entry{14, Qt::Key_E, Qt::Key_unknown},
    Entry{15, Qt::Key_R, Qt::Key_unknown},
    Entry{16, Qt::Key_Y, Qt::Key_unknown},
    Entry{17, Qt::Key_T, Qt::Key_unknown},
    Entry{18, Qt::Key_1, Qt::Key_Exclam},
    Entry{19, Qt::Key_2, Qt::Key_At},
    Entry{20, Qt::Key_3, Qt::Key_NumberSign},
    Entry{21, Qt::Key_4, Qt::Key_Dollar},
    Entry{22, Qt::Key_6, Qt::Key_AsciiCircum},
    Entry{23, Qt::Key_5, Qt::Key_Percent},
    Entry{24, Qt::Key_Equal, Qt::Key_Plus},
    Entry{25, Qt::Key_9, Qt::Key_ParenLeft},
    Entry{26, Qt::Key_7, Qt::Key_Ampersand},
    Entry{27, Qt::Key_Minus, Qt::Key_Underscore},
    Entry{28, Qt::Key_8, Qt::Key_Asterisk},
    Entry{29, Qt::Key_0, Qt::Key_ParenRight},
    Entry{30, Qt::Key_BracketRight, Qt::Key_BraceRight},
    Entry{31, Qt::Key_O, Qt::Key_unknown},
    Entry{32, Qt::Key_U, Qt::Key_unknown},
    Entry{33, Qt::Key_BracketLeft, Qt::Key_BraceLeft},
    Entry{34, Qt::Key_I, Qt::Key_unknown},
    Entry{35, Qt::Key_P, Qt::Key_unknown},
    Entry{36, Qt::Key_Return, Qt::Key_unknown},
    Entry{37, Qt::Key_L, Qt::Key_unknown},
    Entry{38, Qt::Key_J, Qt::Key_unknown},
    Entry{39, Qt::Key_Apostrophe, Qt::Key_QuoteDbl},
    Entry{40, Qt::Key_K, Qt::Key_unknown},
    Entry{41, Qt::Key_Semicolon, Qt::Key_Colon},
    Entry{42, Qt::Key_Backslash, Qt::Key_Bar},
    Entry{43, Qt::Key_Comma, Qt::Key_Less},
    Entry{44, Qt::Key_Slash, Qt::Key_Question},
    Entry{45, Qt::Key_N, Qt::Key_unknown},
    Entry{46, Qt::Key_M, Qt::Key_unknown},
    Entry{47, Qt::Key_Period, Qt::Key_Greater},
    Entry{48, Qt::Key_Tab, Qt::Key_Backtab},
    Entry{49, Qt::Key_Space, Qt::Key_unknown},
    Entry{50, Qt::Key_QuoteLeft, Qt::Key_AsciiTilde},
    Entry{51, Qt::Key_Backspace, Qt::Key_unknown},
    Entry{53, Qt::Key_Escape, Qt::Key_unknown},
    Entry{64, Qt::Key_F17, Qt::Key_unknown},
    Entry{79, Qt::Key_F18, Qt::Key_unknown},
    Entry{80, Qt::Key_F19, Qt::Key_unknown},
    Entry{90, Qt::Key_F20, Qt::Key_unknown},
    Entry{96, Qt::Key_F5, Qt::Key_unknown},
    Entry{97, Qt::Key_F6, Qt::Key_unknown},
    Entry{98, Qt::Key_F7, Qt::Key_unknown},
    Entry{99, Qt::Key_F3, Qt::Key_unknown},
    Entry{100, Qt::Key_F8, Qt::Key_unknown},
    Entry{101, Qt::Key_F9, Qt::Key_unknown},
    Entry{103, Qt::Key_F11, Qt::Key_unknown},
    Entry{105, Qt::Key_F13, Qt::Key_unknown},
    Entry{106, Qt::Key_F16, Qt::Key_unknown},
    Entry{107, Qt::Key_F14, Qt::Key_unknown},
    Entry{109, Qt::Key_F10, Qt::Key_unknown},
    Entry{111, Qt::Key_F12, Qt::Key_unknown},
    Entry{113, Qt::Key_F15, Qt::Key_unknown},
    // The PC keyboard has Insert where the ANSI layout has Help.
    Entry{114, Qt::Key_Insert, Qt::Key_unknown},
    Entry{115, Qt::Key_Home, Qt::Key_unknown},
    Entry{116, Qt::Key_PageUp, Qt::Key_unknown},
    Entry{117, Qt::Key_Delete, Qt::Key_unknown},
    Entry{118, Qt::Key_F4, Qt::Key_unknown},
    Entry{119, Qt::Key_End, Qt::Key_unknown},
    Entry{120, Qt::Key_F2, Qt::Key_unknown},
    Entry{121, Qt::Key_PageDown, Qt::Key_unknown},
    Entry{122, Qt::Key_F1, Qt::Key_unknown},
    Entry{123, Qt::Key_Left, Qt::Key_unknown},
    Entry{124, Qt::Key_Right, Qt::Key_unknown},
    Entry{125, Qt::Key_Down, Qt::Key_unknown},
    Entry{126, Qt::Key_Up, Qt::Key_unknown},
};

// The numeric keypad (Qt reports these keys with Qt::KeypadModifier).
constexpr std::array keypadKeys{
    Entry{65, Qt::Key_Period, Qt::Key_Comma},  Entry{67, Qt::Key_Asterisk, Qt::Key_unknown},
    Entry{69, Qt::Key_Plus, Qt::Key_unknown},  Entry{71, Qt::Key_Clear, Qt::Key_NumLock},
    Entry{75, Qt::Key_Slash, Qt::Key_unknown}, Entry{76, Qt::Key_Enter, Qt::Key_unknown},
    Entry{78, Qt::Key_Minus, Qt::Key_unknown}, Entry{81, Qt::Key_Equal, Qt::Key_unknown},
    Entry{82, Qt::Key_0, Qt::Key_Insert},      Entry{83, Qt::Key_1, Qt::Key_End},
    Entry{84, Qt::Key_2, Qt::Key_Down},        Entry{85, Qt::Key_3, Qt::Key_PageDown},
    Entry{86, Qt::Key_4, Qt::Key_Left},        Entry{87, Qt::Key_5, Qt::Key_unknown},
    Entry{88, Qt::Key_6, Qt::Key_Right},       Entry{89, Qt::Key_7, Qt::Key_Home},
    Entry{91, Qt::Key_8, Qt::Key_Up},          Entry{92, Qt::Key_9, Qt::Key_PageUp},
};

// A template because the two arrays differ in length and so in type. The Key_unknown check
// matters: without it, looking up Key_unknown itself would match the first row that has no shifted
// key and return 0, the code of A. Matching the shifted key lets Shift with semicolon, which
// arrives as Key_Colon, still give 41; Shift itself is recorded separately as a modifier.
template <typename Table> std::optional<quint32> find(const Table& table, int key)
{
    for (const Entry& e : table) {
        if (e.key == key || (e.shifted != Qt::Key_unknown && e.shifted == key))
            return e.code;
    }
    return std::nullopt;
}
} // namespace

namespace VirtualKeys {

std::optional<quint32> fromQtKey(int key, Qt::KeyboardModifiers modifiers)
{
    // The keypad table must be asked first, since the main one would also accept these keys: Key_1
    // is 83 with the keypad flag and 18 without it, and Key_Home is 89 or 115. A flagged key with
    // no keypad row, such as Key_Delete, falls through to the main table and gives 117.
    if (modifiers & Qt::KeypadModifier) {
        // Keypad digits and operators have their own codes. With Num Lock off the keypad
        // gives navigation keys (Home, arrows…), which count as the keypad key they sit on;
        // Qt::Key_Enter only ever comes from the keypad.
        if (const auto code = find(keypadKeys, key))
            return code;
    }
    // Reached when Key_Enter comes without the keypad flag. The main table lists only Key_Return,
    // so without this line the key would not be recognised.
    if (key == Qt::Key_Enter)
        return KeypadEnter;
    // Callers must test whether there is a value rather than compare it with zero, as 0 stands for
    // A. A letter outside the table, such as Key_Odiaeresis, gives nothing, and HotkeyRecorder
    // answers that with a beep.
    return find(mainKeys, key);
}

// Not an exact inverse of fromQtKey: Key_Colon goes to 41, and 41 comes back as Key_Semicolon. The
// result carries no Shift, Ctrl or similar modifier.
std::optional<QKeyCombination> toQtKey(quint32 keyCode)
{
    // The flag keeps keypad keys apart from their twins on the main keyboard: 83 gives Key_1 with
    // KeypadModifier, 18 gives plain Key_1. No code is in both tables, so the order of the loops
    // does not change the result.
    for (const Entry& e : keypadKeys) {
        if (e.code == keyCode)
            return QKeyCombination(Qt::KeypadModifier, e.key);
    }
    for (const Entry& e : mainKeys) {
        if (e.code == keyCode)
            return QKeyCombination(e.key);
    }
    // The codes have gaps, 10 and 52 for instance, and stored data may hold any 32-bit number, so
    // callers need to handle the empty result.
    return std::nullopt;
}

} // namespace VirtualKeys
