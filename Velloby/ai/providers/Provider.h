#pragma once
// What Velloby knows about one kind of language-model provider: where its API lives, how a
// correction request and a model-list request are addressed and signed, what a correction body
// holds, how an answer and a model list are read, the suggested models and the page where the
// user gets a key. One implementation per ProviderKind, found with forKind; AIClient sends.

#include "Velloby/ai/AIFailure.h"
#include "Velloby/ai/AITarget.h"
#include "Velloby/ai/ProviderKind.h"

#include <QJsonObject>
#include <QNetworkRequest>
#include <QStringList>
#include <QUrl>
#include <optional>

class Provider {
public:
    virtual ~Provider() = default;

    // The one provider object of each kind; lives for the whole process.
    static const Provider& forKind(ProviderKind kind);

    virtual ProviderKind kind() const = 0;
    // "openai", "anthropic", "gemini", "custom": the stored form, also naming settings and keys.
    virtual QString rawValue() const = 0;
    // The name the AI pane shows, e.g. "Anthropic (Claude)".
    virtual QString title() const = 0;
    // Whether a request needs an API key (hosted providers) or may go without (a local server).
    virtual bool needsAPIKey() const { return true; }
    // Whether the user gives the server's base URL (the compatible kind) instead of a fixed host.
    virtual bool takesBaseURL() const { return false; }
    // Whether the effort setting changes what is sent.
    virtual bool takesEffort() const { return false; }

    // Scheme and host of a hosted provider's API (the public host unless an environment variable
    // points elsewhere); empty for a provider at a user-given base URL.
    virtual QString host() const = 0;

    // The addressed and signed correction request; none when the target cannot be addressed.
    virtual std::optional<QNetworkRequest> correctionRequest(const AITarget& target) const = 0;
    // The JSON body of a correction: the system prompt, the user's message and the options.
    virtual QJsonObject correctionBody(const QString& system, const QString& user,
                                       const AITarget& target) const = 0;
    // The corrected text in a successful answer, or the failure the answer reports (refusal,
    // truncation, nothing usable).
    virtual AIResult<QString> answerText(const QJsonObject& answer) const = 0;

    // The addressed and signed model-list request; none when the target cannot be addressed.
    virtual std::optional<QNetworkRequest> modelListRequest(const AITarget& target) const = 0;
    // The model identifiers of a model-list answer, sorted; none when it holds no list.
    QStringList modelIDs(const QJsonObject& answer) const;

    // Suggested identifiers; the first is the default model. None for a user's own server.
    virtual QStringList builtInModels() const = 0;
    // The model used while the user has not chosen one; empty when there are no suggestions.
    QString defaultModel() const;
    // The web page where the user creates an API key, when the provider has one.
    virtual std::optional<QUrl> keyPage() const = 0;

    // text itself, or Failure::Empty when it is only white space.
    static AIResult<QString> nonEmptyAnswer(const QString& text);
    // White space trimmed and trailing "/" removed.
    static QString normalizeBaseURL(const QString& text);

protected:
    // The identifiers in the answer, in the answer's order.
    virtual QStringList readModelIDs(const QJsonObject& answer) const = 0;

    // The value of environmentVariable as a base URL, or publicHost when it is unset or blank.
    static QString hostedHost(const char* environmentVariable, const QString& publicHost);
    // A request to address when it is a valid URL with a host.
    static std::optional<QNetworkRequest> requestTo(const QString& address);
    // The request signed with "Authorization: Bearer <key>" (skipped for an empty key when
    // onlyWhenKeyGiven).
    static QNetworkRequest withBearer(QNetworkRequest request, const QString& key,
                                      bool onlyWhenKeyGiven);
    // The "id" of every element of the answer's "data" list (the list form most APIs share).
    static QStringList dataIDs(const QJsonObject& answer);
};
