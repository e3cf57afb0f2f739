/*
 * Declares the provider that keeps the base class's defaults for needing a key, taking a base URL
 * and taking an effort, and so overrides only the addresses, the body and the reading of answers.
 */
#pragma once
// OpenAI's Responses API at api.openai.com (or VELLOBY_OPENAI_BASE_URL), signed with a bearer key.

#include "Velloby/ai/providers/Provider.h"

class OpenAIProvider : public Provider {
public:
    ProviderKind kind() const override { return ProviderKind::OpenAI; }
    QString rawValue() const override;
    QString title() const override;
    QString host() const override;
    std::optional<QNetworkRequest> correctionRequest(const AITarget& target) const override;
    QJsonObject correctionBody(const QString& system, const QString& user,
                               const AITarget& target) const override;
    AIResult<QString> answerText(const QJsonObject& answer) const override;
    std::optional<QNetworkRequest> modelListRequest(const AITarget& target) const override;
    QStringList builtInModels() const override;
    std::optional<QUrl> keyPage() const override;

protected:
    // Called through the public modelIDs, which sorts the result, so the order given here doesn't
    // matter.
    QStringList readModelIDs(const QJsonObject& answer) const override;
};
