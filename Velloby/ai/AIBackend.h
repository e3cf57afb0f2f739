#pragma once
// What a correction run needs of the AI layer: whether a provider is set up, the target built
// from the settings at this moment, and the correction request itself.

#include "Velloby/ai/AIFailure.h"
#include "Velloby/ai/AITarget.h"
#include "Velloby/common/VellMode.h"

#include <QCoroTask>

class AIBackend {
public:
    virtual ~AIBackend() = default;

    // True when a request can be sent with the stored provider settings.
    virtual bool isConfigured() const = 0;
    // The selected provider, its model and key, the custom base URL and the effort, read now.
    virtual AITarget currentTarget() const = 0;
    // The provider's answer to the text (untrimmed, never blank) or the failure. Resumes on the
    // main thread.
    virtual QCoro::Task<AIResult<QString>> correct(QString text, VellMode mode,
                                                   AITarget target) = 0;
};
