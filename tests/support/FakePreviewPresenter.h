#pragma once
// A preview that records what it was asked to show and lets the test decide, keeping the
// contract of the real panel: an open preview is cancelled before a newer one appears.

#include "Velloby/preview/PreviewPresenter.h"

#include <QList>

class FakePreviewPresenter : public PreviewPresenter {
public:
    struct Presented {
        QString original;
        QString improved;
        VellMode mode;
        bool canReplace;
        QPoint anchor;
    };

    QList<Presented> presented;

    void present(const QString& original, const QString& improved, VellMode mode, bool canReplace,
                 QPoint anchor, std::function<void(Choice)> onChoice) override
    {
        if (m_open)
            decide(Choice::Cancel);
        presented.append({original, improved, mode, canReplace, anchor});
        m_open = std::move(onChoice);
    }

    bool isOpen() const { return bool(m_open); }

    // The user's decision in the open preview.
    void decide(Choice choice)
    {
        auto handler = std::move(m_open);
        m_open = nullptr;
        if (handler)
            handler(choice);
    }

private:
    std::function<void(Choice)> m_open;
};
