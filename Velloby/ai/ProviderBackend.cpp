/*
 * Joins the stored settings, the provider client and the connection keeper: requests go straight
 * to AIClient, while preparing a connection also starts the period in which it is kept open.
 */
#include "Velloby/ai/ProviderBackend.h"

#include "Velloby/ai/AIClient.h"
#include "Velloby/ai/AIConfig.h"

ProviderBackend::ProviderBackend(AIConfig& config, std::chrono::milliseconds keepOpenInterval,
                                 std::chrono::milliseconds keepOpenFor)
    : m_config(config), m_keeper(&AIClient::prepareConnectionTo, keepOpenInterval, keepOpenFor)
{
}

QCoro::Task<AIConfig::Readiness> ProviderBackend::readiness()
{
    return m_config.readiness();
}

namespace {
// A free coroutine whose task the caller drops, so nobody sees the reply and a failure is only
// logged. The config is held by reference and must outlive the wait.
QCoro::Task<> unlockIn(AIConfig& config)
{
    const SecretStore::Reply reply = co_await config.unlockKeyring(config.provider());
    if (!reply.ok())
        qInfo("The desktop keyring stayed locked: %s", qPrintable(reply.error));
}
} // namespace

void ProviderBackend::prepareConnection(const AITarget& target)
{
    const QUrl endpoint = AIClient::endpoint(target);
    AIClient::prepareConnectionTo(endpoint);
    // An empty endpoint must not replace the address already being kept open.
    if (!endpoint.isEmpty())
        m_keeper.keepOpen(endpoint);
}

void ProviderBackend::unlockKeyring()
{
    unlockIn(m_config);
}

QCoro::Task<AIResult<QString>> ProviderBackend::correct(QString text, VellMode mode,
                                                        AITarget target)
{
    return AIClient::correct(std::move(text), mode, std::move(target), m_config);
}
