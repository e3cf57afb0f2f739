#pragma once
// The AI layer of a correction run in the application: the stored provider settings and the
// provider exchange behind the AIBackend interface.

#include "Velloby/ai/AIBackend.h"

class ProviderBackend : public AIBackend {
public:
    explicit ProviderBackend(AIConfig& config);

    QCoro::Task<AIConfig::Readiness> readiness() override;
    void prepareConnection(const AITarget& target) override;
    void unlockKeyring() override;
    QCoro::Task<AIResult<QString>> correct(QString text, VellMode mode, AITarget target) override;

private:
    AIConfig& m_config;
};
