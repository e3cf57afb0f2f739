/*
 * Talks to OpenAI's Responses API: the model, the prompts and the storage choice go in the JSON
 * body, so the correction address is the same for every model. Both requests are built by
 * requestTo and signed by withBearer, and neither is made when the address is unusable. Answers
 * are read by walking the nested output list and joining its text parts, with truncation and
 * refusal reported as failures. The model list is left to the shared dataIDs helper.
 */
#include "Velloby/ai/providers/OpenAIProvider.h"

#include "Velloby/ai/providers/AnswerJson.h"

QString OpenAIProvider::rawValue() const
{
    return QStringLiteral("openai");
}

QString OpenAIProvider::title() const
{
    return QStringLiteral("OpenAI");
}

QString OpenAIProvider::host() const
{
    return hostedHost("VELLOBY_OPENAI_BASE_URL", QStringLiteral("https://api.openai.com"));
}

std::optional<QNetworkRequest> OpenAIProvider::correctionRequest(const AITarget& target) const
{
    const auto request = requestTo(host() + QStringLiteral("/v1/responses"));
    if (!request)
        return std::nullopt;
    // With false, the Authorization header is set even for an empty key.
    return withBearer(*request, target.apiKey, false);
}

// The effort in the target isn't sent, in line with takesEffort, which this class leaves at false.
QJsonObject OpenAIProvider::correctionBody(const QString& system, const QString& user,
                                           const AITarget& target) const
{
    // Not stored on the provider's side: the text is the user's and is only corrected once.
    return QJsonObject{{QStringLiteral("model"), target.model},
                       {QStringLiteral("instructions"), system},
                       {QStringLiteral("input"), user},
                       {QStringLiteral("store"), false}};
}

// Joins the text parts of every message in order. A missing output or content list counts as an
// empty one, so an answer without text reaches nonEmptyAnswer as an empty string and becomes
// Empty.
AIResult<QString> OpenAIProvider::answerText(const QJsonObject& answer) const
{
    using namespace AnswerJson;
    // Comes before the output is read, as an incomplete answer can hold partial text that would
    // otherwise be taken for the whole correction.
    if (isString(answer, QStringLiteral("status"), QStringLiteral("incomplete")))
        return AIFailure(AIFailure::Kind::TooLong);
    QString text;
    for (const QJsonObject& element :
         objects(answer, QStringLiteral("output")).value_or(QList<QJsonObject>())) {
        // The output can also hold elements of other types, such as reasoning, which are not part
        // of the corrected text.
        if (!isString(element, QStringLiteral("type"), QStringLiteral("message")))
            continue;
        for (const QJsonObject& part :
             objects(element, QStringLiteral("content")).value_or(QList<QJsonObject>())) {
            // One refusal ends the reading at once and drops the text gathered so far.
            if (isString(part, QStringLiteral("type"), QStringLiteral("refusal")))
                return AIFailure(AIFailure::Kind::Refused);
            if (isString(part, QStringLiteral("type"), QStringLiteral("output_text")))
                text += string(part, QStringLiteral("text")).value_or(QString());
        }
    }
    return nonEmptyAnswer(text);
}

std::optional<QNetworkRequest> OpenAIProvider::modelListRequest(const AITarget& target) const
{
    const auto request = requestTo(host() + QStringLiteral("/v1/models"));
    if (!request)
        return std::nullopt;
    return withBearer(*request, target.apiKey, false);
}

// Gives every identifier in the list, with no filter on what a model can do, unlike the Gemini
// reader.
QStringList OpenAIProvider::readModelIDs(const QJsonObject& answer) const
{
    return dataIDs(answer);
}

// Order matters at the front: Provider::defaultModel takes the first entry, here "gpt-5.6-terra".
// This list doesn't pass through the sorting in modelIDs.
QStringList OpenAIProvider::builtInModels() const
{
    return {QStringLiteral("gpt-5.6-terra"),
            QStringLiteral("gpt-5.6-sol"),
            QStringLiteral("gpt-5.6-luna"),
            QStringLiteral("gpt-5.5"),
            QStringLiteral("gpt-5.5-2026-04-23"),
            QStringLiteral("gpt-5.5-pro"),
            QStringLiteral("gpt-5.5-pro-2026-04-23"),
            QStringLiteral("gpt-5.4"),
            QStringLiteral("gpt-5.4-2026-03-05"),
            QStringLiteral("gpt-5.4-mini"),
            QStringLiteral("gpt-5.4-mini-2026-03-17"),
            QStringLiteral("gpt-5.4-nano"),
            QStringLiteral("gpt-5.4-nano-2026-03-17"),
            QStringLiteral("gpt-5.4-pro"),
            QStringLiteral("gpt-5.4-pro-2026-03-05"),
            QStringLiteral("gpt-5.2"),
            QStringLiteral("gpt-5.2-2025-12-11"),
            QStringLiteral("gpt-5.2-pro"),
            QStringLiteral("gpt-5.2-pro-2025-12-11"),
            QStringLiteral("gpt-5.1"),
            QStringLiteral("gpt-5.1-2025-11-13"),
            QStringLiteral("gpt-5"),
            QStringLiteral("gpt-5-2025-08-07"),
            QStringLiteral("gpt-5-mini"),
            QStringLiteral("gpt-5-mini-2025-08-07"),
            QStringLiteral("gpt-5-nano"),
            QStringLiteral("gpt-5-nano-2025-08-07"),
            QStringLiteral("gpt-5-pro"),
            QStringLiteral("gpt-5-pro-2025-10-06"),
            QStringLiteral("gpt-4.1"),
            QStringLiteral("gpt-4.1-2025-04-14"),
            QStringLiteral("gpt-4.1-mini"),
            QStringLiteral("gpt-4.1-mini-2025-04-14"),
            QStringLiteral("gpt-4o"),
            QStringLiteral("gpt-4o-2024-11-20"),
            QStringLiteral("gpt-4o-2024-08-06"),
            QStringLiteral("gpt-4o-mini"),
            QStringLiteral("gpt-4o-mini-2024-07-18")};
}

std::optional<QUrl> OpenAIProvider::keyPage() const
{
    return QUrl(QStringLiteral("https://platform.openai.com/api-keys"));
}
