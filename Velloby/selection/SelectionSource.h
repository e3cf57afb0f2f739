#pragma once
// What a correction run needs of the focused application: its selected text, and pasting the
// result over it. Both keep the user's clipboard as it was. Text the user asks to copy goes
// onto the clipboard in turn with them.

#include "Platform/Workspace.h"

#include <QCoroTask>
#include <QString>
#include <optional>

class SelectionSource {
public:
    enum class PasteResult {
        Pasted,
        // The focused window is no longer the target: nothing was pasted.
        TargetChanged,
        // The target's paste shortcut is not Ctrl+V (terminals, vim, emacs), or keystrokes cannot
        // be sent: nothing was pasted.
        NotAllowed,
        // The user's clipboard could not be saved whole (see lastClipboardProblem): nothing was
        // pasted and the clipboard was not touched.
        ClipboardNotSaved,
        // The keystroke went to the target, but it never fetched the text within the paste
        // window (a read-only view, a window that ignores Ctrl+V): nothing was pasted, and the
        // user's contents are back as after any paste.
        NotFetched,
    };
    // Why the last capture or paste left the clipboard alone instead of using it.
    enum class ClipboardProblem {
        None,
        TooLarge,     // it holds more data than Velloby keeps in memory to put back
        NotAnswering, // the program holding it did not hand over all of its data in time
    };

    virtual ~SelectionSource() = default;

    // The text selected now in `target` (the frontmost application when the run started), or
    // none. The clipboard is as before when this returns.
    virtual QCoro::Task<std::optional<QString>>
    captureSelection(std::optional<RunningApplication> target) = 0;
    // Pastes the text into `target`, provided its window still has the focus just before the
    // paste keystroke; returns after the previous clipboard contents are back, or, when the user
    // copied something else meanwhile, with that left on the clipboard.
    virtual QCoro::Task<PasteResult> pasteText(QString text,
                                               std::optional<RunningApplication> target) = 0;
    // Puts the text on the clipboard for the user to paste (plain text, nothing put back later)
    // once no capture or paste is using the clipboard: a paste's restore never writes over it,
    // and no capture saves it as the user's contents halfway.
    virtual QCoro::Task<> copyText(QString text) = 0;
    // Set by each capture and paste: None, or why the clipboard could not be used. A capture
    // that gives no text with a problem here did not look at the selection at all.
    virtual ClipboardProblem lastClipboardProblem() const = 0;
    // Set by each capture: whether the selection was marked as a password manager's secret, so
    // that nothing was taken.
    virtual bool lastCaptureMarkedSecret() const = 0;
};
