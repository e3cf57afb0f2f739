#pragma once
// An accessibility read that returns a scripted answer and counts how often it was asked.

#include "Platform/SelectionReader.h"

#include <QStringList>

class FakeSelectionReader : public SelectionReader {
public:
    // What the focused control reports; none when nothing could be read.
    std::optional<QString> selected;
    int reads = 0;
    // Plays a focused password field.
    bool password = false;
    // Receives "read" for each call, next to the other fakes' entries.
    QStringList* journal = nullptr;

    QCoro::Task<std::optional<QString>> focusedSelectedText() override
    {
        ++reads;
        if (journal)
            journal->append(QStringLiteral("read"));
        co_return password ? std::nullopt : selected;
    }
    bool lastFocusWasPassword() const override { return password; }
};
