#pragma once
// The AI layer of a correction run in the application: the stored provider settings and the
// provider exchange behind the AIBackend interface.

#include "Velloby/ai/AIBackend.h"
#include "Velloby/ai/ConnectionKeeper.h"

class ProviderBackend : public AIBackend {
public:
    // The provider's connection is kept open for `keepOpenFor` after each run, looked at every
    // `keepOpenInterval` (see ConnectionKeeper).
    explicit ProviderBackend(AIConfig& config,
                             std::chrono::milliseconds keepOpenInterval = ConnectionKeeper::defaultInterval,
                             std::chrono::milliseconds keepOpenFor = ConnectionKeeper::defaultWindow);

    QCoro::Task<AIConfig::Readiness> readiness() override;
    void prepareConnection(const AITarget& target) override;
    void unlockKeyring() override;
    QCoro::Task<AIResult<QString>> correct(QString text, VellMode mode, AITarget target) override;

private:
    AIConfig& m_config;
    // Every run's provider connection is kept open for a while after the run.
    ConnectionKeeper m_keeper;
};
