#include "Platform/PhysicalKeys.h"

#include <utility>

namespace {
// {position, evdev code}. Positions are the ANSI key codes; evdev codes are those of
// <linux/input-event-codes.h> (KEY_A = 30 …), written out so the table builds anywhere.
constexpr std::pair<quint32, quint32> table[] = {
    // Letters.
    {0, 30},   // A
    {1, 31},   // S
    {2, 32},   // D
    {3, 33},   // F
    {4, 35},   // H
    {5, 34},   // G
    {6, 44},   // Z
    {7, 45},   // X
    {8, 46},   // C
    {9, 47},   // V
    {11, 48},  // B
    {12, 16},  // Q
    {13, 17},  // W
    {14, 18},  // E
    {15, 19},  // R
    {16, 21},  // Y
    {17, 20},  // T
    {31, 24},  // O
    {32, 22},  // U
    {34, 23},  // I
    {35, 25},  // P
    {37, 38},  // L
    {38, 36},  // J
    {40, 37},  // K
    {45, 49},  // N
    {46, 50},  // M
    // Digits.
    {18, 2},   // 1
    {19, 3},   // 2
    {20, 4},   // 3
    {21, 5},   // 4
    {23, 6},   // 5
    {22, 7},   // 6
    {26, 8},   // 7
    {28, 9},   // 8
    {25, 10},  // 9
    {29, 11},  // 0
    // Punctuation.
    {27, 12},  // minus
    {24, 13},  // equal
    {33, 26},  // left bracket
    {30, 27},  // right bracket
    {41, 39},  // semicolon
    {39, 40},  // apostrophe
    {50, 41},  // grave, left of 1
    {42, 43},  // backslash
    {43, 51},  // comma
    {47, 52},  // period
    {44, 53},  // slash
    {10, 86},  // the extra key beside the left Shift on ISO keyboards ("<" on German ones)
    {93, 124}, // yen (JIS)
    {94, 89},  // ro, the underscore key (JIS)
    // Named keys.
    {36, 28},  // Return
    {48, 15},  // Tab
    {49, 57},  // Space
    {51, 14},  // Backspace
    {53, 1},   // Escape
    {114, 110}, // Help on the ANSI keyboard, Insert on a PC one
    {115, 102}, // Home
    {116, 104}, // Page Up
    {117, 111}, // Delete (forward)
    {119, 107}, // End
    {121, 109}, // Page Down
    {123, 105}, // Left
    {124, 106}, // Right
    {125, 108}, // Down
    {126, 103}, // Up
    {72, 115},  // Volume Up
    {73, 114},  // Volume Down
    {74, 113},  // Mute
    // Function keys.
    {122, 59},  // F1
    {120, 60},  // F2
    {99, 61},   // F3
    {118, 62},  // F4
    {96, 63},   // F5
    {97, 64},   // F6
    {98, 65},   // F7
    {100, 66},  // F8
    {101, 67},  // F9
    {109, 68},  // F10
    {103, 87},  // F11
    {111, 88},  // F12
    {105, 183}, // F13
    {107, 184}, // F14
    {113, 185}, // F15
    {106, 186}, // F16
    {64, 187},  // F17
    {79, 188},  // F18
    {80, 189},  // F19
    {90, 190},  // F20
    // Numeric keypad.
    {65, 83},   // decimal point
    {67, 55},   // *
    {69, 78},   // +
    {75, 98},   // /
    {76, 96},   // Enter
    {78, 74},   // -
    {81, 117},  // =
    {95, 95},   // comma (JIS)
    {82, 82},   // 0
    {83, 79},   // 1
    {84, 80},   // 2
    {85, 81},   // 3
    {86, 75},   // 4
    {87, 76},   // 5
    {88, 77},   // 6
    {89, 71},   // 7
    {91, 72},   // 8
    {92, 73},   // 9
};
} // namespace

namespace PhysicalKeys {

std::optional<quint32> evdevCode(quint32 position)
{
    for (const auto& [pos, evdev] : table) {
        if (pos == position)
            return evdev;
    }
    return std::nullopt;
}

std::optional<quint32> position(quint32 evdevCode)
{
    for (const auto& [pos, evdev] : table) {
        if (evdev == evdevCode)
            return pos;
    }
    return std::nullopt;
}

} // namespace PhysicalKeys
