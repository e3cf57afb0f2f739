/*
 * Speaks the chat-completions protocol to an address taken from the target instead of a fixed
 * host. Both requests append their path to the normalized base URL and attach the key as a bearer
 * token; the body carries the system prompt and the user text as two messages. answerText() then
 * reduces the reply to one text or one failure.
 */
#include "Velloby/ai/providers/CompatibleProvider.h"

#include "Velloby/ai/providers/AnswerJson.h"

#include <QJsonArray>

QString CompatibleProvider::rawValue() const
{
    return QStringLiteral("custom");
}

QString CompatibleProvider::title() const
{
    return QStringLiteral("OpenAI-compatible (custom URL)");
}

QString CompatibleProvider::host() const
{
    return {};
}

std::optional<QNetworkRequest> CompatibleProvider::correctionRequest(const AITarget& target) const
{
    const auto request =
        requestTo(normalizeBaseURL(target.baseURL) + QStringLiteral("/chat/completions"));
    // No request could be built from the address, so the caller gets none instead of one that
    // leads nowhere.
    if (!request)
        return std::nullopt;
    return withBearer(*request, target.apiKey, true);
}

QJsonObject CompatibleProvider::correctionBody(const QString& system, const QString& user,
                                               const AITarget& target) const
{
    return QJsonObject{{QStringLiteral("model"), target.model},
                       {QStringLiteral("messages"),
                        QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("system")},
                                               {QStringLiteral("content"), system}},
                                   QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                                               {QStringLiteral("content"), user}}}}};
}

AIResult<QString> CompatibleProvider::answerText(const QJsonObject& answer) const
{
    using namespace AnswerJson;
    const auto choices = objects(answer, QStringLiteral("choices"));
    if (!choices || choices->isEmpty())
        return AIFailure(AIFailure::Kind::Empty);
    // Only the first choice is read; further ones are ignored.
    const QJsonObject& choice = choices->first();
    const auto message = object(choice, QStringLiteral("message"));
    if (!message)
        return AIFailure(AIFailure::Kind::Empty);
    // Tested before length and content, so a refusal is reported as one even if it was also cut
    // off. A null or missing refusal counts as none.
    if (!string(*message, QStringLiteral("refusal")).value_or(QString()).isEmpty())
        return AIFailure(AIFailure::Kind::Refused);
    // "length" means the model stopped at its token limit. Returning the content would replace the
    // user's text with a truncated version.
    if (isString(choice, QStringLiteral("finish_reason"), QStringLiteral("length")))
        return AIFailure(AIFailure::Kind::TooLong);
    return nonEmptyAnswer(string(*message, QStringLiteral("content")).value_or(QString()));
}

std::optional<QNetworkRequest> CompatibleProvider::modelListRequest(const AITarget& target) const
{
    const auto request = requestTo(normalizeBaseURL(target.baseURL) + QStringLiteral("/models"));
    if (!request)
        return std::nullopt;
    return withBearer(*request, target.apiKey, true);
}

QStringList CompatibleProvider::readModelIDs(const QJsonObject& answer) const
{
    return dataIDs(answer);
}

QStringList CompatibleProvider::builtInModels() const
{
    return {};
}

std::optional<QUrl> CompatibleProvider::keyPage() const
{
    return std::nullopt;
}
