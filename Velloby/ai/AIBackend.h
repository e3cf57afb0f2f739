#pragma once
// What a correction run needs of the AI layer: the target built from the settings and the
// keyring at this moment (or why there is none), the keyring's unlock, and the request itself.

#include "Velloby/ai/AIConfig.h"
#include "Velloby/ai/AIFailure.h"
#include "Velloby/ai/AITarget.h"
#include "Velloby/common/VellMode.h"

#include <QCoroTask>

class AIBackend {
public:
    virtual ~AIBackend() = default;

    // The selected provider, its model and key, the custom base URL and the effort, read now,
    // or why a request cannot be sent. Resumes on the main thread.
    virtual QCoro::Task<AIConfig::Readiness> readiness() = 0;
    // Opens (or keeps using) a connection to the target's provider ahead of the request, so
    // that its handshake runs while the selection is being read. Sends nothing; returns at once.
    virtual void prepareConnection(const AITarget& target) = 0;
    // Asks the keyring to unlock the selected provider's key; it shows its own prompt.
    virtual void unlockKeyring() = 0;
    // The provider's answer to the text (untrimmed, never blank) or the failure. Resumes on the
    // main thread.
    virtual QCoro::Task<AIResult<QString>> correct(QString text, VellMode mode,
                                                   AITarget target) = 0;
};
