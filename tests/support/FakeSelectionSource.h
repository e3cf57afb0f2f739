#pragma once
// A selection that returns a scripted text and records what was pasted and copied.

#include "Platform/Pasteboard.h"
#include "Velloby/selection/SelectionSource.h"

#include <QCoroTimer>
#include <QStringList>
#include <QTimer>

class FakeSelectionSource : public SelectionSource {
public:
    std::optional<QString> selectedText = QStringLiteral("teh text");
    int captureCount = 0;
    QStringList pasted;
    // What each paste reports; anything but Pasted plays a target that lost the focus,
    // refuses the keystroke or never takes the text, and nothing is recorded as pasted.
    PasteResult pasteResult = PasteResult::Pasted;
    // What lastClipboardProblem reports after each capture and paste.
    ClipboardProblem clipboardProblem = ClipboardProblem::None;
    // What lastCaptureMarkedSecret reports: plays a selection a password manager marked.
    bool markedSecret = false;
    // The target each capture and paste was asked for.
    QList<std::optional<RunningApplication>> targets;
    // How long a capture takes, in milliseconds (0: the next turn of the event loop).
    int readMs = 0;
    // Runs when a paste starts (e.g. to record what else happened before it).
    std::function<void(const QString&)> onPaste;
    // Texts put on the clipboard through copyText, and the clipboard they are written to (none:
    // only recorded).
    QStringList copied;
    Pasteboard* pasteboard = nullptr;

    QCoro::Task<std::optional<QString>>
    captureSelection(std::optional<RunningApplication> target) override
    {
        ++captureCount;
        targets.append(target);
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setSingleShot(true);
        timer.start(readMs);
        co_await timer;
        std::optional<QString> copy = selectedText; // co_return would move from the member
        co_return copy;
    }
    ClipboardProblem lastClipboardProblem() const override { return clipboardProblem; }
    bool lastCaptureMarkedSecret() const override { return markedSecret; }
    QCoro::Task<PasteResult> pasteText(QString text,
                                       std::optional<RunningApplication> target) override
    {
        targets.append(target);
        if (onPaste)
            onPaste(text);
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(0);
        co_await timer;
        if (pasteResult == PasteResult::Pasted)
            pasted.append(text);
        co_return pasteResult;
    }
    QCoro::Task<> copyText(QString text) override
    {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(0);
        co_await timer;
        copied.append(text);
        if (pasteboard) {
            pasteboard->clear();
            pasteboard->setText(text);
        }
    }
};
