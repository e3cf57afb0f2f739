#pragma once
// Reads the text selected in the focused control of another application without touching the
// clipboard (on Linux through the accessibility bus). Main thread only.

#include <QCoroTask>
#include <QString>
#include <optional>

class SelectionReader {
public:
    virtual ~SelectionReader() = default;

    // The focused control's selected text (possibly empty), or none when there is no focused
    // text control, the application does not expose one, or it does not answer in time. Returns
    // within a short, fixed time even when the application hangs.
    virtual QCoro::Task<std::optional<QString>> focusedSelectedText() = 0;
    // Whether the focused control found by the last read is a password field. Its text is never
    // read (the read above gives none), and nothing may be read in its place.
    virtual bool lastFocusWasPassword() const = 0;
    // Connects to what the reads go through, ahead of the first read, so that it does not pay
    // for it. Reads nothing from any application. Nothing to do by default.
    virtual void prepare() {}
};
