#pragma once
// Reads the text selected in the focused control of another application without touching the
// clipboard (on Linux through the accessibility bus). Main thread only.

#include <QString>
#include <optional>

class SelectionReader {
public:
    virtual ~SelectionReader() = default;

    // The focused control's selected text (possibly empty), or none when there is no focused
    // text control, the application does not expose one, or it does not answer in time. Returns
    // within a short, fixed time even when the application hangs.
    virtual std::optional<QString> focusedSelectedText() = 0;
};
