#include "Velloby/ai/AIClient.h"

#include "Velloby/ai/AIConfig.h"
#include "Velloby/ai/providers/AnswerJson.h"
#include "Velloby/ai/providers/Provider.h"

#include <QCoroNetworkReply>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTextBoundaryFinder>
#include <QHostAddress>
#include <QSslConfiguration>
#include <QUrl>
#include <algorithm>
#include <memory>

namespace {

constexpr std::chrono::milliseconds defaultRequestTimeout{90'000};

std::optional<std::chrono::milliseconds> g_timeoutOverride;

// The first `count` user-perceived characters (grapheme clusters) of text.
QString firstGraphemes(const QString& text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return text;
        end = next;
    }
    return text.left(end);
}

QString providerText(const QJsonObject& body, int status)
{
    if (const auto error = AnswerJson::object(body, QStringLiteral("error")))
        if (const auto message = AnswerJson::string(*error, QStringLiteral("message")))
            return firstGraphemes(*message, AIClient::maxProviderTextLength);
    if (const auto error = AnswerJson::string(body, QStringLiteral("error")))
        return firstGraphemes(*error, AIClient::maxProviderTextLength);
    return QStringLiteral("HTTP ") + QString::number(status);
}

// A provider's own error text may quote what it was sent, the key included; the message is shown
// and may be logged, so the key is replaced, also where the length limit cut it short. Keys
// shorter than this cannot be told apart from ordinary words and are left alone.
constexpr qsizetype shortestRedactedKey = 8;
const QString keyPlaceholder = QStringLiteral("[API key]");

AIFailure withoutKey(const AIFailure& failure, const QString& key)
{
    if (failure.kind() != AIFailure::Kind::Provider || key.size() < shortestRedactedKey)
        return failure;
    QString text = failure.providerText();
    text.replace(key, keyPlaceholder);
    for (qsizetype cut = key.size() - 1; cut >= shortestRedactedKey; --cut) {
        if (text.endsWith(QStringView(key).left(cut))) {
            text.chop(cut);
            text += keyPlaceholder;
            break;
        }
    }
    return AIFailure::provider(text);
}

bool isTransportError(QNetworkReply::NetworkError error)
{
    // 1–99 are connection and transport errors, 101–199 proxy errors; higher codes describe an
    // HTTP answer that did arrive (and whose status is mapped instead).
    return error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

} // namespace

const QString AIClient::connectionTestSentence =
    QStringLiteral("Ths is a smple sentense , with erors.");

namespace {
QNetworkAccessManager* givenNetwork = nullptr;
}

void AIClient::setNetworkAccessManager(QNetworkAccessManager* manager)
{
    givenNetwork = manager;
}

QNetworkAccessManager& AIClient::network()
{
    if (givenNetwork)
        return *givenNetwork;
    // Programs that hand over none (tools, tests) get one of their own, never destroyed:
    // replies may still be finishing while the application object goes away.
    static QNetworkAccessManager* fallback = new QNetworkAccessManager;
    return *fallback;
}

std::chrono::milliseconds AIClient::requestTimeout()
{
    if (g_timeoutOverride)
        return *g_timeoutOverride;
    bool ok = false;
    const int fromEnv = qEnvironmentVariableIntValue("VELLOBY_REQUEST_TIMEOUT_MS", &ok);
    if (ok && fromEnv > 0)
        return std::chrono::milliseconds(fromEnv);
    return defaultRequestTimeout;
}

void AIClient::setRequestTimeout(std::optional<std::chrono::milliseconds> timeout)
{
    g_timeoutOverride = timeout;
}

QCoro::Task<AIResult<QString>> AIClient::correct(QString text, VellMode mode, Target target,
                                                 const AIConfig& config)
{
    const Provider& provider = Provider::forKind(target.kind);
    if (target.model.isEmpty())
        co_return AIFailure(AIFailure::Kind::NotConfigured);
    if (provider.needsAPIKey() && target.apiKey.isEmpty())
        co_return AIFailure(AIFailure::Kind::NotConfigured);
    const std::optional<QNetworkRequest> request = provider.correctionRequest(target);
    if (!request)
        co_return AIFailure(AIFailure::Kind::NotConfigured);
    // The tags mark the text as material to edit, not instructions; it is sent unescaped.
    const QString user = config.instruction(mode) + QStringLiteral("\n\n<text>\n") + text +
                         QStringLiteral("\n</text>");
    const AIResult<QString> result = co_await exchangeForAnswer(
        target.kind, *request, provider.correctionBody(config.systemPrompt(), user, target));
    if (!result.ok())
        co_return withoutKey(result.failure(), target.apiKey);
    co_return result;
}

QUrl AIClient::endpoint(const Target& target)
{
    const std::optional<QNetworkRequest> request =
        Provider::forKind(target.kind).correctionRequest(target);
    if (!request)
        return {};
    // Only where the connection goes: a path or query may carry more than that.
    const QUrl url = request->url();
    QUrl origin;
    origin.setScheme(url.scheme());
    origin.setHost(url.host());
    origin.setPort(url.port());
    return origin;
}

void AIClient::prepareConnectionTo(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) {
        // The request itself may use HTTP/2; a connection opened without offering it would not
        // be the one the request looks for.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setAllowedNextProtocols(
            {QSslConfiguration::ALPNProtocolHTTP2, QSslConfiguration::NextProtocolHttp1_1});
        network().connectToHostEncrypted(url.host(), quint16(url.port(443)), tls);
    } else if (scheme == QLatin1String("http")) {
        network().connectToHost(url.host(), quint16(url.port(80)));
    }
}

void AIClient::prepareTls(const Target& target)
{
    if (endpoint(target).scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
        (void)QSslConfiguration::defaultConfiguration();
}

bool AIClient::mayCarryKey(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    // Plain HTTP only where the bytes never leave this computer.
    const QString host = url.host().toLower();
    if (host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost")))
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool AIClient::carriesKey(const QNetworkRequest& request)
{
    for (const char* header : {"Authorization", "x-api-key", "x-goog-api-key"}) {
        QByteArray value = request.rawHeader(header);
        if (value.startsWith("Bearer "))
            value = value.mid(7);
        if (!value.trimmed().isEmpty())
            return true;
    }
    return false;
}

QCoro::Task<AIResult<QJsonObject>> AIClient::sendJSON(QNetworkRequest request,
                                                      std::optional<QJsonObject> body)
{
    // Every request passes here, so no provider can send a key in clear text by mistake.
    if (carriesKey(request) && !mayCarryKey(request.url()))
        co_return AIFailure(AIFailure::Kind::InsecureAddress);
    request.setTransferTimeout(int(requestTimeout().count()));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    // Declared before the reply so that it outlives every signal the reply can send.
    bool tooLarge = false;
    // Deleted later: the reply may still be inside its own abort() when this coroutine ends.
    const auto deleteLater = [](QNetworkReply* r) { r->deleteLater(); };
    std::unique_ptr<QNetworkReply, decltype(deleteLater)> reply(nullptr, deleteLater);
    if (body) {
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/json"));
        reply.reset(network().post(request, QJsonDocument(*body).toJson(QJsonDocument::Compact)));
    } else {
        reply.reset(network().get(request));
    }
    // A correction answer is a few kilobytes; stop reading a runaway body instead of holding it.
    QNetworkReply* r = reply.get();
    QObject::connect(
        r, &QNetworkReply::downloadProgress, r, [r, &tooLarge](qint64 received, qint64 total) {
            if (!tooLarge && (received > maxResponseBytes || total > maxResponseBytes)) {
                tooLarge = true;
                r->abort();
            }
        });
    co_await r;

    if (tooLarge)
        co_return AIFailure::provider(QStringLiteral("The answer is larger than %1 MB.")
                                          .arg(maxResponseBytes / (1024 * 1024)));
    const QVariant statusAttribute = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (isTransportError(r->error()) ||
        (r->error() != QNetworkReply::NoError && !statusAttribute.isValid()))
        co_return AIFailure(AIFailure::Kind::Offline);
    const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;

    co_return readAnswer(status, r->readAll());
}

AIResult<QJsonObject> AIClient::readAnswer(int status, const QByteArray& bytes)
{
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    const QJsonObject object = document.isObject() ? document.object() : QJsonObject();

    if (status >= 200 && status <= 299)
        return object;
    // Gemini rejects a bad key with 400 and this marker; the marker is ASCII, so looking for it
    // in the raw bytes finds it exactly where a decoded text would.
    if (status == 400 && bytes.contains("API_KEY_INVALID"))
        return AIFailure(AIFailure::Kind::Auth);
    if (status == 401 || status == 403)
        return AIFailure(AIFailure::Kind::Auth);
    if (status == 429)
        return AIFailure(AIFailure::Kind::RateLimited);
    return AIFailure::provider(providerText(object, status));
}

// The common end of every correction request: the exchange, then the answer's text.
QCoro::Task<AIResult<QString>>
AIClient::exchangeForAnswer(ProviderKind kind, QNetworkRequest request, QJsonObject body)
{
    const AIResult<QJsonObject> result = co_await sendJSON(request, body);
    if (!result.ok())
        co_return result.failure();
    co_return answerText(kind, result.value());
}

AIResult<QString> AIClient::answerText(ProviderKind kind, const QJsonObject& answer)
{
    return Provider::forKind(kind).answerText(answer);
}

QStringList AIClient::modelIDs(ProviderKind kind, const QJsonObject& answer)
{
    return Provider::forKind(kind).modelIDs(answer);
}

QCoro::Task<AIResult<QStringList>> AIClient::listModels(Target target)
{
    const Provider& provider = Provider::forKind(target.kind);
    const std::optional<QNetworkRequest> request = provider.modelListRequest(target);
    if (!request)
        co_return AIFailure(AIFailure::Kind::NotConfigured);
    const AIResult<QJsonObject> result = co_await sendJSON(*request, std::nullopt);
    if (!result.ok())
        co_return withoutKey(result.failure(), target.apiKey);
    co_return provider.modelIDs(result.value());
}

QStringList AIClient::builtInModels(ProviderKind kind)
{
    return Provider::forKind(kind).builtInModels();
}

QString AIClient::providerHost(ProviderKind kind)
{
    return Provider::forKind(kind).host();
}
