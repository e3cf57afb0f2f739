/*
 * Builds the addresses, headers and bodies of Gemini requests and turns the JSON that comes back
 * into corrected text, a failure or a list of models. Both kinds of request pass through
 * signedRequest, which adds the key to what requestTo accepts, so a bad address gives no request
 * at all. The model travels in the path instead of the body, so its name is first stripped of its
 * prefix and then percent-encoded. No state is kept between calls: everything comes from the
 * arguments and the environment variable that host reads.
 */
#include "Velloby/ai/providers/GeminiProvider.h"

#include "Velloby/ai/providers/AnswerJson.h"

#include <QJsonArray>

QString GeminiProvider::rawValue() const
{
    return QStringLiteral("gemini");
}

QString GeminiProvider::title() const
{
    return QStringLiteral("Google Gemini");
}

QString GeminiProvider::host() const
{
    return hostedHost("VELLOBY_GEMINI_BASE_URL",
                      QStringLiteral("https://generativelanguage.googleapis.com"));
}

// Accepts both forms of a name: "models/gemini-3.8-flash" and "gemini-3.8-flash" both give the
// second. The 7 is the length of "models/", so the two must change together.
QString GeminiProvider::bareModel(const QString& model)
{
    return model.startsWith(QLatin1String("models/")) ? model.mid(7) : model;
}

// Checks the UTF-16 text first, then encodes its UTF-8 bytes one at a time. "/" and ":" stay as
// they are, while "?", "#" and "%" are escaped, so a name cannot start a query or fragment.
std::optional<QString> GeminiProvider::encodeModelForPath(const QString& model)
{
    // A lone surrogate has no UTF-8 form; it would silently become "?" otherwise.
    for (qsizetype i = 0; i < model.size(); ++i) {
        const QChar c = model[i];
        // A high surrogate followed by a low one is a whole character, so both units are skipped;
        // the size check keeps the look-ahead inside the string.
        if (c.isHighSurrogate() && i + 1 < model.size() && model[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate())
            return std::nullopt;
    }
    static const QByteArray allowed = QByteArrayLiteral("!$&'()*+,-./:=@_~");
    static const char hex[] = "0123456789ABCDEF";
    QString encoded;
    for (const char byte : model.toUtf8()) {
        // Plain char may be signed; without the cast, bytes from 0x80 up could turn negative and
        // index outside hex below.
        const auto b = static_cast<unsigned char>(byte);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
            (b < 0x80 && allowed.contains(char(b)))) {
            encoded.append(QChar(b));
        } else {
            // Two upper-case hex digits per byte: "é" is C3 A9 in UTF-8 and becomes "%C3%A9".
            encoded.append(u'%');
            encoded.append(QChar(hex[b >> 4]));
            encoded.append(QChar(hex[b & 0xF]));
        }
    }
    return encoded;
}

std::optional<QNetworkRequest> GeminiProvider::signedRequest(const QString& address,
                                                             const AITarget& target)
{
    auto request = requestTo(address);
    if (!request)
        return std::nullopt;
    request->setRawHeader("x-goog-api-key", target.apiKey.toUtf8());
    return request;
}

std::optional<QNetworkRequest> GeminiProvider::correctionRequest(const AITarget& target) const
{
    const std::optional<QString> encoded = encodeModelForPath(bareModel(target.model));
    if (!encoded)
        return std::nullopt;
    // The ":generateContent" suffix is added after encoding, as it belongs to the address and not
    // to the model name.
    return signedRequest(host() + QStringLiteral("/v1beta/models/") + *encoded +
                             QStringLiteral(":generateContent"),
                         target);
}

// The system prompt has its own field, apart from the user's message, and the model is absent
// because correctionRequest puts it in the path.
QJsonObject GeminiProvider::correctionBody(const QString& system, const QString& user,
                                           const AITarget& target) const
{
    const auto textParts = [](const QString& text) {
        return QJsonArray{QJsonObject{{QStringLiteral("text"), text}}};
    };
    QJsonObject body{{QStringLiteral("systemInstruction"),
                      QJsonObject{{QStringLiteral("parts"), textParts(system)}}},
                     {QStringLiteral("contents"),
                      QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                                             {QStringLiteral("parts"), textParts(user)}}}}};
    // Only the third generation of models takes a thinking level.
    if (target.effort != QLatin1String("default") &&
        bareModel(target.model).startsWith(QLatin1String("gemini-3")))
        body.insert(QStringLiteral("generationConfig"),
                    QJsonObject{{QStringLiteral("thinkingConfig"),
                                 QJsonObject{{QStringLiteral("thinkingLevel"), target.effort}}}});
    return body;
}

// Looks for a blocked prompt first, then for a candidate, then at why it stopped, and only then
// gathers text. The order decides which failure is reported.
AIResult<QString> GeminiProvider::answerText(const QJsonObject& answer) const
{
    using namespace AnswerJson;
    // Tested before the candidates, since a blocked prompt may come without any and would then be
    // reported as Empty instead of Refused.
    if (const auto feedback = object(answer, QStringLiteral("promptFeedback")))
        if (feedback->contains(QStringLiteral("blockReason")))
            return AIFailure(AIFailure::Kind::Refused);
    const auto candidates = objects(answer, QStringLiteral("candidates"));
    if (!candidates || candidates->isEmpty())
        return AIFailure(AIFailure::Kind::Empty);
    const QJsonObject& candidate = candidates->first();
    static const QStringList blocking{QStringLiteral("SAFETY"), QStringLiteral("RECITATION"),
                                      QStringLiteral("BLOCKLIST"),
                                      QStringLiteral("PROHIBITED_CONTENT"), QStringLiteral("SPII")};
    // Checked before the text is read, so a cut-off or blocked candidate never passes its partial
    // text on as a correction. A missing reason, or one not named here, goes on to the text.
    if (const auto finish = string(candidate, QStringLiteral("finishReason"))) {
        if (blocking.contains(*finish))
            return AIFailure(AIFailure::Kind::Refused);
        if (*finish == QLatin1String("MAX_TOKENS"))
            return AIFailure(AIFailure::Kind::TooLong);
    }
    // Stays empty when the content or its parts are missing, which ends as Empty in
    // nonEmptyAnswer.
    QList<QJsonObject> parts;
    if (const auto content = object(candidate, QStringLiteral("content")))
        parts = objects(*content, QStringLiteral("parts")).value_or(QList<QJsonObject>());
    QString text;
    for (const QJsonObject& part : parts) {
        // Thought summaries are the model's reasoning, not the corrected text.
        if (part.value(QStringLiteral("thought")) == QJsonValue(true))
            continue;
        text += string(part, QStringLiteral("text")).value_or(QString());
    }
    return nonEmptyAnswer(text);
}

// Asks for up to 1000 models at once, because readModelIDs works on a single answer.
std::optional<QNetworkRequest> GeminiProvider::modelListRequest(const AITarget& target) const
{
    return signedRequest(host() + QStringLiteral("/v1beta/models?pageSize=1000"), target);
}

QStringList GeminiProvider::readModelIDs(const QJsonObject& answer) const
{
    using namespace AnswerJson;
    // Only models that can answer a correction request; names come as "models/<id>".
    QStringList ids;
    for (const QJsonObject& model :
         objects(answer, QStringLiteral("models")).value_or(QList<QJsonObject>())) {
        // A model that doesn't list its methods is left out, the same as one that lists others.
        const auto methods = strings(model, QStringLiteral("supportedGenerationMethods"));
        if (!methods || !methods->contains(QStringLiteral("generateContent")))
            continue;
        if (auto name = string(model, QStringLiteral("name")))
            ids.append(name->remove(QStringLiteral("models/")));
    }
    return ids;
}

QStringList GeminiProvider::builtInModels() const
{
    return {QStringLiteral("gemini-3.8-flash")};
}

std::optional<QUrl> GeminiProvider::keyPage() const
{
    return QUrl(QStringLiteral("https://aistudio.google.com/app/apikey"));
}
