#pragma once
// Synthetic keystrokes into the focused application: the copy and paste shortcuts.
// Main thread only; a post may first ask the desktop which window is focused, as a coroutine
// step.

#include <QCoroTask>
#include <QString>

class KeySender {
public:
    enum class Keystroke { Copy, Paste };

    virtual ~KeySender() = default;

    // Input access: whether synthetic keystrokes can be posted at all (on X11: a display
    // whose server has the XTEST extension).
    virtual bool hasInputAccess() const = 0;
    // Without input access: what this desktop lacks and what the user can do about it.
    virtual QString inputAccessAdvice() const = 0;
    // Posts Ctrl+C or Ctrl+V to the focused window exactly as intended, whatever keys the user
    // still holds. Refuses (returns false, sends nothing) when the focused window is one where
    // those chords mean something else (terminals, vim, emacs) or when there is no input access.
    virtual QCoro::Task<bool> post(Keystroke keystroke) = 0;
};
