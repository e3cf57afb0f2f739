#pragma once
// Synthetic copy and paste chords through the XTEST extension, sent to whichever window has the
// keyboard focus, never to one whose class says the chords mean something else there.

#include "Platform/KeySender.h"

#include <QStringList>

struct xcb_connection_t;

class X11KeySender : public KeySender {
public:
    X11KeySender();

    bool hasInputAccess() const override;
    QString inputAccessAdvice() const override;
    // XTEST takes the keys at once: the step is done when it returns.
    QCoro::Task<bool> post(Keystroke keystroke) override;
    // The same, sent directly.
    bool postChord(Keystroke keystroke);

    // The WM_CLASS strings of the window that receives keystrokes now: the active window, or
    // without a window manager the focus window or its nearest ancestor that has a class.
    QStringList focusedWindowClass() const;

private:
    xcb_connection_t* m_connection = nullptr;
    quint32 m_root = 0;
};
