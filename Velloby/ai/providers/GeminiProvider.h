#pragma once
// Google's Gemini API at generativelanguage.googleapis.com (or VELLOBY_GEMINI_BASE_URL), signed
// with the x-goog-api-key header; the model is part of the request's path.

#include "Velloby/ai/providers/Provider.h"

class GeminiProvider : public Provider {
public:
    ProviderKind kind() const override { return ProviderKind::Gemini; }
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

    // A model identifier percent-encoded for a URL path segment; none when it is not valid text.
    static std::optional<QString> encodeModelForPath(const QString& model);

protected:
    QStringList readModelIDs(const QJsonObject& answer) const override;

private:
    // The identifier without the "models/" prefix the model list gives names.
    static QString bareModel(const QString& model);
    static std::optional<QNetworkRequest> signedRequest(const QString& address,
                                                        const AITarget& target);
};
