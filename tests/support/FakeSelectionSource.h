#pragma once
// A selection that returns a scripted text and records what was pasted.

#include "Velloby/selection/SelectionSource.h"

#include <QCoroTimer>
#include <QStringList>
#include <QTimer>

class FakeSelectionSource : public SelectionSource {
public:
    std::optional<QString> selectedText = QStringLiteral("teh text");
    int captureCount = 0;
    QStringList pasted;
    // Runs when a paste starts (e.g. to record what else happened before it).
    std::function<void(const QString&)> onPaste;

    QCoro::Task<std::optional<QString>> captureSelection() override
    {
        ++captureCount;
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(0);
        co_await timer;
        std::optional<QString> copy = selectedText; // co_return would move from the member
        co_return copy;
    }
    QCoro::Task<> pasteText(QString text) override
    {
        if (onPaste)
            onPaste(text);
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(0);
        co_await timer;
        pasted.append(text);
    }
};
