#pragma once
// Anthropic's Messages API at api.anthropic.com (or VELLOBY_ANTHROPIC_BASE_URL), signed with
// the x-api-key header.

#include "Velloby/ai/providers/Provider.h"

class AnthropicProvider : public Provider {
public:
    ProviderKind kind() const override { return ProviderKind::Anthropic; }
    QString rawValue() const override;
    QString title() const override;
    bool takesEffort() const override { return true; }
    QString host() const override;
    std::optional<QNetworkRequest> correctionRequest(const AITarget& target) const override;
    QJsonObject correctionBody(const QString& system, const QString& user,
                               const AITarget& target) const override;
    AIResult<QString> answerText(const QJsonObject& answer) const override;
    std::optional<QNetworkRequest> modelListRequest(const AITarget& target) const override;
    QStringList builtInModels() const override;
    std::optional<QUrl> keyPage() const override;

    // Models that are sent the server-side fallback option.
    static bool isServerFallbackModel(const QString& model);

protected:
    QStringList readModelIDs(const QJsonObject& answer) const override;

private:
    // A request to address with the key and API version headers; none when it is no valid URL.
    static std::optional<QNetworkRequest> signedRequest(const QString& address,
                                                        const AITarget& target);
};
