#pragma once
// What a correction run needs of the focused application: its selected text, and pasting the
// result over it. Both keep the user's clipboard as it was.

#include <QCoroTask>
#include <QString>
#include <optional>

class SelectionSource {
public:
    virtual ~SelectionSource() = default;

    // The selected text of the frontmost application, or none. The clipboard is as before when
    // this returns.
    virtual QCoro::Task<std::optional<QString>> captureSelection() = 0;
    // Pastes the text into the frontmost application; returns after the previous clipboard
    // contents are back.
    virtual QCoro::Task<> pasteText(QString text) = 0;
};
