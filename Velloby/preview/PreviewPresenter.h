#pragma once
// Shows an improved text next to its original and reports the user's one decision.

#include "Velloby/common/VellMode.h"

#include <QPoint>
#include <QString>
#include <functional>

class PreviewPresenter {
public:
    enum class Choice { Replace, Copy, Cancel };

    virtual ~PreviewPresenter() = default;

    // Finishes a preview that is still open with Cancel, then shows the new one. onChoice is
    // called exactly once. Replace is offered only when canReplace is true.
    virtual void present(const QString& original, const QString& improved, VellMode mode,
                         bool canReplace, QPoint anchor, std::function<void(Choice)> onChoice) = 0;
};
