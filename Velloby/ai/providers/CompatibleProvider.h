#pragma once
// A server that speaks the OpenAI chat-completions protocol at a base URL the user gives (a
// local model server, a gateway); the key is optional.

#include "Velloby/ai/providers/Provider.h"

class CompatibleProvider : public Provider {
public:
    ProviderKind kind() const override { return ProviderKind::Custom; }
    QString rawValue() const override;
    QString title() const override;
    bool needsAPIKey() const override { return false; }
    bool takesBaseURL() const override { return true; }
    QString host() const override;
    std::optional<QNetworkRequest> correctionRequest(const AITarget& target) const override;
    QJsonObject correctionBody(const QString& system, const QString& user,
                               const AITarget& target) const override;
    AIResult<QString> answerText(const QJsonObject& answer) const override;
    std::optional<QNetworkRequest> modelListRequest(const AITarget& target) const override;
    QStringList builtInModels() const override;
    std::optional<QUrl> keyPage() const override;

protected:
    QStringList readModelIDs(const QJsonObject& answer) const override;
};
