#pragma once
// Synthetic keystrokes into the focused application: the copy and paste shortcuts.
// Main thread only.

class KeySender {
public:
    enum class Keystroke { Copy, Paste };

    virtual ~KeySender() = default;

    // Input access: whether synthetic keystrokes can be posted at all (on X11: a display
    // whose server has the XTEST extension).
    virtual bool hasInputAccess() const = 0;
    // Posts the copy or paste shortcut of the focused window (terminal emulators use their own)
    // exactly as intended, whatever keys the user still holds.
    virtual void post(Keystroke keystroke) = 0;
};
