#pragma once
// What the clipboard shortcuts mean in an application's window, known from its window class
// (X11 WM_CLASS, or a Wayland app id): whether Velloby may press Ctrl+C / Ctrl+V there at all.

#include <QStringList>

enum class KeyConvention {
    // Ctrl+C copies the selection and Ctrl+V pastes.
    Standard,
    // A terminal emulator: Ctrl+C interrupts the running program, and pasted text is typed at
    // the input cursor (a line ending in a newline runs as a command). No chord is ever sent.
    Terminal,
    // An editor whose Ctrl+C / Ctrl+V do something else (vim cancels the Visual selection,
    // emacs starts a C-c prefix). No chord is ever sent.
    ForeignChords,
};

namespace KeyConventions {

// The convention of a window whose class strings (instance, class) are `windowClass`. Names are
// compared whole and without regard to case: a class that merely contains "term" is not a
// terminal.
KeyConvention forWindowClass(const QStringList& windowClass);

// Whether Velloby may send the copy and paste chords into such a window.
inline bool allowsClipboardChords(KeyConvention convention)
{
    return convention == KeyConvention::Standard;
}

} // namespace KeyConventions
