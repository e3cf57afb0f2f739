#pragma once
// A primary selection whose text and owner the test sets; counts how often it was read.

#include "Platform/PrimarySelection.h"

#include <QCoroTimer>
#include <QStringList>
#include <QTimer>

class FakePrimarySelection : public PrimarySelection {
public:
    // Nobody owns the selection unless the test says so.
    std::optional<PrimaryText> current;
    int reads = 0;
    // Receives "primary" for each read, next to the other fakes' entries.
    QStringList* journal = nullptr;

    QCoro::Task<std::optional<PrimaryText>> read() override
    {
        ++reads;
        if (journal)
            journal->append(QStringLiteral("primary"));
        std::optional<PrimaryText> copy = current; // co_return would move from the member
        co_return copy;
    }
};
