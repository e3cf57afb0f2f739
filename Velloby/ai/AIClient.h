#pragma once
// Turns one correction job into one HTTP request to the user's provider and its answer into the
// corrected text or one AIFailure; also lists a provider's models. What differs between
// providers lives in Velloby/ai/providers/; this class sends and hands each step to the
// provider of the target's kind. Static operations, no state besides the process-wide network
// manager. Main thread (every step resumes there).

#include "Velloby/ai/AIFailure.h"
#include "Velloby/ai/AITarget.h"
#include "Velloby/ai/ProviderKind.h"
#include "Velloby/common/VellMode.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QStringList>
#include <chrono>
#include <optional>

class AIConfig;
class QNetworkAccessManager;

class AIClient {
public:
    using Failure = AIFailure;
    using Target = AITarget;

    // The fixed sentence of the connection test.
    static const QString connectionTestSentence;
    // The most bytes of a response body that are read; a larger answer is refused.
    static constexpr qint64 maxResponseBytes = 8 * 1024 * 1024;
    // The longest provider error text kept, in user-perceived characters.
    static constexpr int maxProviderTextLength = 200;

    // Corrects text (sent unchanged inside text tags after the mode's instruction) with the
    // prompts of config. The answer is untrimmed, never blank.
    static QCoro::Task<AIResult<QString>> correct(QString text, VellMode mode, Target target,
                                                  const AIConfig& config);

    // Where correct() would connect to for the target (scheme, host and port; nothing of the
    // path or query); empty when it would not send.
    static QUrl endpoint(const Target& target);
    // Starts the connection (TCP, and TLS for https) to an endpoint, in the network manager's
    // pool where the request will find it: providers close idle connections, and a new one
    // costs round trips that the request should not wait for. Sends nothing; an address that is
    // not http(s) (or empty) is left alone.
    static void prepareConnectionTo(const QUrl& url);

    // Loads the TLS library ahead of the first connection when correct() would send to an https
    // address (loading it costs tens of milliseconds of the main thread, and memory that a
    // provider on this computer over plain HTTP never needs).
    static void prepareTls(const Target& target);

    // True when a key may travel to url: HTTPS, or plain HTTP to this computer (localhost,
    // 127.0.0.0/8, ::1).
    static bool mayCarryKey(const QUrl& url);
    // True when the request carries a non-empty key header.
    static bool carriesKey(const QNetworkRequest& request);

    // The common exchange (refused with InsecureAddress when a key would travel unencrypted):
    // POST with a JSON body (GET without), inactivity time-out, status
    // mapping. The answer's top-level object (empty when the body is not a JSON object).
    static QCoro::Task<AIResult<QJsonObject>> sendJSON(QNetworkRequest request,
                                                       std::optional<QJsonObject> body);
    // sendJSON followed by answerText: the text of a correction answer, or the failure.
    static QCoro::Task<AIResult<QString>>
    exchangeForAnswer(ProviderKind kind, QNetworkRequest request, QJsonObject body);
    // What came back for an exchange that reached the provider: the top-level JSON object of a
    // 2xx body (empty when the body is not an object), otherwise the failure its status means.
    static AIResult<QJsonObject> readAnswer(int status, const QByteArray& body);
    // The corrected text in a successful answer of a provider of this kind, or the failure the
    // answer reports (refusal, truncation, nothing usable).
    static AIResult<QString> answerText(ProviderKind kind, const QJsonObject& answer);
    // The model identifiers of a model-list answer, sorted; none when it holds no list.
    static QStringList modelIDs(ProviderKind kind, const QJsonObject& answer);

    // The provider's model identifiers, sorted; an answer without a list is an empty list.
    static QCoro::Task<AIResult<QStringList>> listModels(Target target);
    // Suggested identifiers per kind; the first is the kind's default model.
    static QStringList builtInModels(ProviderKind kind);

    // The scheme and host of a hosted provider (kind other than custom): the public API host,
    // or what VELLOBY_OPENAI_BASE_URL / VELLOBY_ANTHROPIC_BASE_URL / VELLOBY_GEMINI_BASE_URL say.
    static QString providerHost(ProviderKind kind);

    // How long a request may go without any data arriving: 90 s, or VELLOBY_REQUEST_TIMEOUT_MS,
    // or what setRequestTimeout set (tests).
    static std::chrono::milliseconds requestTimeout();
    static void setRequestTimeout(std::optional<std::chrono::milliseconds> timeout);

    // The one network manager of the process, so connections to a provider are reused.
    static QNetworkAccessManager& network();
    // The process's network manager, used for every request from now on (the application hands
    // over its one manager at start; null returns to a manager of the client's own).
    static void setNetworkAccessManager(QNetworkAccessManager* manager);
};
