/*
 * Picks the provider object for a kind and holds the steps the providers share: finding the host,
 * checking an address, signing, and reading identifiers. A hosted provider joins hostedHost with a
 * path, passes that to requestTo and signs the result. The public modelIDs wraps the virtual
 * readModelIDs, so each provider only extracts names and the sorting happens in one place.
 */
#include "Velloby/ai/providers/Provider.h"

#include "Velloby/ai/providers/AnswerJson.h"
#include "Velloby/ai/providers/AnthropicProvider.h"
#include "Velloby/ai/providers/CompatibleProvider.h"
#include "Velloby/ai/providers/GeminiProvider.h"
#include "Velloby/ai/providers/OpenAIProvider.h"
#include "Velloby/common/TextTrimming.h"

#include <algorithm>

const Provider& Provider::forKind(ProviderKind kind)
{
    // Each object is built on the first call and shared from then on, so callers hold a reference
    // and must not delete it.
    static const OpenAIProvider openAI;
    static const AnthropicProvider anthropic;
    static const GeminiProvider gemini;
    static const CompatibleProvider compatible;
    // Without a default label, compilers can warn when a new kind is added but not handled here.
    switch (kind) {
    case ProviderKind::OpenAI:
        return openAI;
    case ProviderKind::Anthropic:
        return anthropic;
    case ProviderKind::Gemini:
        return gemini;
    case ProviderKind::Custom:
        return compatible;
    }
    // Only a value cast from outside the enumeration gets here.
    return openAI;
}

QStringList Provider::modelIDs(const QJsonObject& answer) const
{
    QStringList ids = readModelIDs(answer);
    // Plain code-unit order, which is byte order for the ASCII identifiers providers use.
    std::sort(ids.begin(), ids.end(),
              [](const QString& a, const QString& b) { return a.compare(b) < 0; });
    return ids;
}

QString Provider::defaultModel() const
{
    const QStringList models = builtInModels();
    return models.isEmpty() ? QString() : models.first();
}

// Trimming serves only the test; the text is returned with its own leading and trailing white
// space.
AIResult<QString> Provider::nonEmptyAnswer(const QString& text)
{
    if (TextTrimming::trimmedWhiteSpace(text).isEmpty())
        return AIFailure(AIFailure::Kind::Empty);
    return text;
}

QString Provider::normalizeBaseURL(const QString& text)
{
    QString url = TextTrimming::trimmedWhiteSpace(text);
    // Removes every trailing slash, so "base//" becomes "base" and a path starting with "/" can be
    // added without doubling it.
    while (url.endsWith(u'/'))
        url.chop(1);
    return url;
}

QString Provider::hostedHost(const char* environmentVariable, const QString& publicHost)
{
    const QString overridden =
        TextTrimming::trimmedWhiteSpace(qEnvironmentVariable(environmentVariable));
    if (overridden.isEmpty())
        return publicHost;
    return normalizeBaseURL(overridden);
}

std::optional<QNetworkRequest> Provider::requestTo(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    // The host needs its own test: "/v1/models" alone is a valid relative URL but names no server.
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return QNetworkRequest(url);
}

QNetworkRequest Provider::withBearer(QNetworkRequest request, const QString& key,
                                     bool onlyWhenKeyGiven)
{
    if (!onlyWhenKeyGiven || !key.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + key.toUtf8());
    return request;
}

QStringList Provider::dataIDs(const QJsonObject& answer)
{
    QStringList ids;
    // Elements without a string "id" are skipped, and a missing list gives an empty result.
    for (const QJsonObject& model :
         AnswerJson::objects(answer, QStringLiteral("data")).value_or(QList<QJsonObject>()))
        if (const auto id = AnswerJson::string(model, QStringLiteral("id")))
            ids.append(*id);
    return ids;
}
