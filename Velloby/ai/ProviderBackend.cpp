#include "Velloby/ai/ProviderBackend.h"

#include "Velloby/ai/AIClient.h"
#include "Velloby/ai/AIConfig.h"

ProviderBackend::ProviderBackend(AIConfig& config) : m_config(config) {}

bool ProviderBackend::isConfigured() const
{
    return m_config.isConfigured();
}

AITarget ProviderBackend::currentTarget() const
{
    return m_config.currentTarget();
}

QCoro::Task<AIResult<QString>> ProviderBackend::correct(QString text, VellMode mode,
                                                        AITarget target)
{
    return AIClient::correct(std::move(text), mode, std::move(target), m_config);
}
