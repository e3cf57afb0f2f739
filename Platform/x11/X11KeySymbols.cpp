/*
 * Turns a Qt key into an X keysym by trying the narrower rules first: keypad, function keys, the
 * named table, then Latin-1 arithmetic. The two tables are scanned in order and hold keys that the
 * arithmetic does not cover. The result depends on the argument alone, and 0 means that no rule
 * matched.
 */
#include "Platform/x11/X11KeySymbols.h"

#include <utility>

namespace {
constexpr std::pair<int, quint32> namedKeys[] = {
    {Qt::Key_Return, 0xff0d},    {Qt::Key_Tab, 0xff09},    {Qt::Key_Backtab, 0xfe20},
    {Qt::Key_Backspace, 0xff08}, {Qt::Key_Escape, 0xff1b}, {Qt::Key_Delete, 0xffff},
    {Qt::Key_Insert, 0xff63},    {Qt::Key_Help, 0xff6a},   {Qt::Key_Home, 0xff50},
    {Qt::Key_End, 0xff57},       {Qt::Key_PageUp, 0xff55}, {Qt::Key_PageDown, 0xff56},
    {Qt::Key_Left, 0xff51},      {Qt::Key_Up, 0xff52},     {Qt::Key_Right, 0xff53},
    {Qt::Key_Down, 0xff54},      {Qt::Key_Clear, 0xff0b},  {Qt::Key_Enter, 0xff8d},
};

constexpr std::pair<int, quint32> keypadKeys[] = {
    {Qt::Key_Asterisk, 0xffaa}, {Qt::Key_Plus, 0xffab},   {Qt::Key_Comma, 0xffac},
    {Qt::Key_Minus, 0xffad},    {Qt::Key_Period, 0xffae}, {Qt::Key_Slash, 0xffaf},
    {Qt::Key_Equal, 0xffbd},    {Qt::Key_Enter, 0xff8d},  {Qt::Key_Clear, 0xff9d},
    {Qt::Key_Home, 0xff95},     {Qt::Key_Left, 0xff96},   {Qt::Key_Up, 0xff97},
    {Qt::Key_Right, 0xff98},    {Qt::Key_Down, 0xff99},   {Qt::Key_PageUp, 0xff9a},
    {Qt::Key_PageDown, 0xff9b}, {Qt::Key_End, 0xff9c},    {Qt::Key_Insert, 0xff9e},
    {Qt::Key_Delete, 0xff9f},
};
} // namespace

namespace X11KeySymbols {

quint32 keysym(QKeyCombination combination)
{
    const int key = combination.key();
    if (combination.keyboardModifiers() & Qt::KeypadModifier) {
        if (key >= Qt::Key_0 && key <= Qt::Key_9)
            return 0xffb0 + (key - Qt::Key_0); // KP_0 … KP_9
        // Home is 0xff95 here but 0xff50 in namedKeys, so this table has to be tried first. A
        // keypad key missing from it falls through to the general rules below.
        for (const auto& [k, sym] : keypadKeys) {
            if (k == key)
                return sym;
        }
    }
    // F1 gives 0xffbe and F12 gives 0xffc9.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return 0xffbe + (key - Qt::Key_F1); // F1 … F35 are consecutive
    for (const auto& [k, sym] : namedKeys) {
        if (k == key)
            return sym;
    }
    // Latin-1 keys: the keysym is the character itself; Qt names letters by their capital.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return key - Qt::Key_A + 'a';
    // The letters A to Z have already returned above. À (0xc0) becomes 0xe0, while × (0xd7) and ß
    // (0xdf) come back unchanged.
    if ((key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde) ||
        (key >= Qt::Key_nobreakspace && key <= Qt::Key_ydiaeresis)) {
        // Latin-1 capitals (À…Þ except ×) have their lower case 0x20 above.
        if (key >= 0xc0 && key <= 0xde && key != 0xd7)
            return key + 0x20;
        return key;
    }
    return 0;
}

} // namespace X11KeySymbols
