#pragma once
// Records the synthetic keystrokes it was asked to post.

#include "Platform/KeySender.h"

#include <QList>
#include <QStringList>
#include <functional>

class FakeKeySender : public KeySender {
public:
    bool inputAccess = true;
    // What inputAccessAdvice() says.
    QString advice = QStringLiteral("This desktop lacks a keyboard; do this.");
    // What post() answers; false plays a window that refuses the chords.
    bool accepts = true;
    QList<Keystroke> posted;
    // Runs after each keystroke, e.g. to play the application that reacts to it.
    std::function<void(Keystroke)> onPost;
    // Receives "copy" or "paste" for each keystroke, next to the other fakes' entries.
    QStringList* journal = nullptr;

    bool hasInputAccess() const override { return inputAccess; }
    QString inputAccessAdvice() const override { return advice; }
    QCoro::Task<bool> post(Keystroke keystroke) override
    {
        posted.append(keystroke);
        if (journal)
            journal->append(keystroke == Keystroke::Copy ? QStringLiteral("copy")
                                                         : QStringLiteral("paste"));
        if (accepts && onPost)
            onPost(keystroke);
        co_return accepts;
    }
};
