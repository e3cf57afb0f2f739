// The first request after a pause, over HTTPS with a fixed delay per round trip: providers close
// idle connections, and a new connection costs the TCP and the TLS handshakes before the
// request can go. Runs a correction (the real run, provider layer and network manager; the
// selection read stands in for a read of a fixed time) against a local HTTPS provider behind a
// proxy that delays every byte by half a round trip each way, in three situations, alternating:
//   warm          the connection of the previous run is still open;
//   idle, before  the provider has closed it, and the run does not prepare one (as before);
//   idle, after   the provider has closed it, and the run opens one while the selection is read;
// and then, in rounds of their own:
//   idle, kept    the provider has closed it a while after a run, and the connection kept open
//                 for a while after each run was opened again before the next one (looked at
//                 every 400 ms here instead of every 20 s, so that the rounds stay short).
// Prints shortcut → request at the provider and shortcut → answer delivered, medians of each.
// Usage: velloby-bench-firstrequest [round trip ms, default 50] [read ms, default 15] [runs, 7]
// The provider's certificate is made for the run with openssl and trusted in this process only.
#include "Velloby/ai/AIClient.h"
#include "Velloby/ai/AIConfig.h"
#include "Velloby/ai/ProviderBackend.h"
#include "Velloby/pipeline/VellController.h"
#include "bench/support/BenchKeys.h"
#include "tests/support/FakeKeySender.h"
#include "tests/support/FakePasteboard.h"
#include "tests/support/FakePreviewPresenter.h"
#include "tests/support/FakeProviderServer.h"
#include "tests/support/FakeSecretStore.h"
#include "tests/support/FakeSelectionSource.h"
#include "tests/support/FakeStatusDisplay.h"
#include "tests/support/FakeWorkspace.h"
#include "tests/support/TempSettings.h"
#include "Velloby/common/AppSettings.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <deque>

namespace {

using Clock = std::chrono::steady_clock;
double msBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// Bytes in one direction, each handed on `delayMs` after it arrived, in order.
class DelayedPipe : public QObject {
public:
    DelayedPipe(QTcpSocket* from, QTcpSocket* to, int delayMs, QObject* parent)
        : QObject(parent), m_to(to), m_delayMs(delayMs)
    {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, &DelayedPipe::release);
        connect(from, &QTcpSocket::readyRead, this, [this, from] {
            m_queue.push_back({Clock::now() + std::chrono::milliseconds(m_delayMs), from->readAll()});
            if (!m_timer.isActive())
                schedule();
        });
    }

private:
    void schedule()
    {
        if (m_queue.empty())
            return;
        const double wait = msBetween(Clock::now(), m_queue.front().first);
        m_timer.start(std::max(0, int(std::ceil(wait))));
    }
    void release()
    {
        while (!m_queue.empty() && m_queue.front().first <= Clock::now()) {
            m_to->write(m_queue.front().second);
            m_queue.pop_front();
        }
        schedule();
    }

    QTcpSocket* m_to;
    int m_delayMs;
    QTimer m_timer;
    std::deque<std::pair<Clock::time_point, QByteArray>> m_queue;
};

// A TCP proxy that adds one round trip to each new connection (the TCP handshake) and half a
// round trip to every byte in each direction.
class RoundTripProxy : public QTcpServer {
public:
    RoundTripProxy(quint16 upstream, int roundTripMs) : m_upstream(upstream), m_rtt(roundTripMs)
    {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* client = nextPendingConnection())
                accept(client);
        });
    }
    void closeAll()
    {
        for (const QPointer<QTcpSocket>& s : std::as_const(m_sockets))
            if (s)
                s->disconnectFromHost();
        m_sockets.clear();
    }
    int connections() const { return m_connections; }

private:
    void accept(QTcpSocket* client)
    {
        ++m_connections;
        auto* server = new QTcpSocket(client);
        m_sockets << client << server;
        // Data from the client waits (in its socket) until the handshake's round trip is over.
        QTimer::singleShot(m_rtt, client, [this, client, server] {
            server->connectToHost(QHostAddress::LocalHost, m_upstream);
            new DelayedPipe(client, server, m_rtt / 2, client);
            new DelayedPipe(server, client, m_rtt / 2, client);
            connect(server, &QTcpSocket::connected, client, [client] {
                if (client->bytesAvailable())
                    Q_EMIT client->readyRead();
            });
        });
        connect(client, &QTcpSocket::disconnected, server, &QTcpSocket::disconnectFromHost);
        connect(server, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
    }

    quint16 m_upstream;
    int m_rtt;
    int m_connections = 0;
    QList<QPointer<QTcpSocket>> m_sockets;
};

// The provider's TLS end: decrypts and hands the plain HTTP to the fake provider server.
class TlsFront : public QTcpServer {
public:
    TlsFront(QSslCertificate certificate, QSslKey key, quint16 upstream)
        : m_certificate(std::move(certificate)), m_key(std::move(key)), m_upstream(upstream)
    {
        listen(QHostAddress::LocalHost);
    }
    void closeAll()
    {
        for (const QPointer<QSslSocket>& s : std::as_const(m_sockets))
            if (s)
                s->disconnectFromHost();
        m_sockets.clear();
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* tls = new QSslSocket(this);
        if (!tls->setSocketDescriptor(descriptor)) {
            delete tls;
            return;
        }
        m_sockets << tls;
        tls->setLocalCertificate(m_certificate);
        tls->setPrivateKey(m_key);
        auto* plain = new QTcpSocket(tls);
        plain->connectToHost(QHostAddress::LocalHost, m_upstream);
        connect(tls, &QSslSocket::readyRead, plain, [tls, plain] { plain->write(tls->readAll()); });
        connect(plain, &QTcpSocket::readyRead, tls, [tls, plain] { tls->write(plain->readAll()); });
        connect(tls, &QSslSocket::disconnected, plain, &QTcpSocket::disconnectFromHost);
        connect(plain, &QTcpSocket::disconnected, tls, &QSslSocket::disconnectFromHost);
        connect(tls, &QSslSocket::disconnected, tls, &QObject::deleteLater);
        tls->startServerEncryption();
    }

private:
    QSslCertificate m_certificate;
    QSslKey m_key;
    quint16 m_upstream;
    QList<QPointer<QSslSocket>> m_sockets;
};

// The run as it was before: no connection is prepared while the selection is read.
class UnpreparedBackend : public ProviderBackend {
public:
    using ProviderBackend::ProviderBackend;
    void prepareConnection(const AITarget&) override {}
};

FakeProviderServer::Reply answer()
{
    return FakeProviderServer::Reply::json(QJsonObject{
        {QStringLiteral("choices"),
         QJsonArray{QJsonObject{{QStringLiteral("message"),
                                 QJsonObject{{QStringLiteral("role"), QStringLiteral("assistant")},
                                             {QStringLiteral("content"),
                                              QStringLiteral("The fixed text.")}}},
                                {QStringLiteral("finish_reason"), QStringLiteral("stop")}}}}});
}

struct Timing {
    double toRequest = -1;
    double toAnswer = -1;
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const int rtt = argc > 1 ? QByteArray(argv[1]).toInt() : 50;
    const int readMs = argc > 2 ? QByteArray(argv[2]).toInt() : 15;
    const int runs = argc > 3 ? QByteArray(argv[3]).toInt() : 7;

    QTemporaryDir dir;
    const QString certPath = dir.filePath(QStringLiteral("cert.pem"));
    const QString keyPath = dir.filePath(QStringLiteral("key.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                   QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-keyout"), keyPath, QStringLiteral("-out"), certPath,
                   QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1")});
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
        std::fprintf(stderr, "openssl could not make a certificate: %s\n",
                     openssl.readAllStandardError().constData());
        return 1;
    }
    QFile certFile(certPath), keyFile(keyPath);
    certFile.open(QIODevice::ReadOnly);
    keyFile.open(QIODevice::ReadOnly);
    const QSslCertificate certificate(certFile.readAll());
    const QSslKey key(keyFile.readAll(), QSsl::Ec);
    // Trusted here, in the benchmark's own process, and nowhere else.
    QSslConfiguration trusted = QSslConfiguration::defaultConfiguration();
    trusted.addCaCertificate(certificate);
    QSslConfiguration::setDefaultConfiguration(trusted);

    FakeProviderServer provider;
    provider.setFallback(answer());
    TlsFront front(certificate, key, QUrl(provider.baseUrl()).port());
    RoundTripProxy proxy(front.serverPort(), rtt);

    TempSettings temp;
    AppSettings settings(temp.store());
    FakeSecretStore secrets;
    AIConfig config(temp.store(), secrets);
    config.setProvider(ProviderKind::Custom);
    config.setCustomBaseURL(QStringLiteral("https://127.0.0.1:%1/v1").arg(proxy.serverPort()));
    config.setModel(QStringLiteral("bench"), ProviderKind::Custom);
    QNetworkAccessManager network;
    AIClient::setNetworkAccessManager(&network);

    using namespace std::chrono_literals;
    // Prepared at the run's start only: nothing is kept open after it.
    ProviderBackend prepared(config, ConnectionKeeper::defaultInterval, 0ms);
    UnpreparedBackend unprepared(config);
    constexpr auto keptInterval = 400ms;
    ProviderBackend kept(config, keptInterval);
    FakeSelectionSource selection;
    selection.readMs = readMs;
    selection.selectedText = QStringLiteral("Ths is a smple sentense.");
    FakeStatusDisplay hud;
    FakePreviewPresenter preview;
    FakeWorkspace workspace;
    FakePasteboard pasteboard;
    FakeKeySender keys;
    VellController before(VellServices{unprepared, selection, hud, preview, workspace, pasteboard,
                                       keys, settings});
    VellController after(VellServices{prepared, selection, hud, preview, workspace, pasteboard,
                                      keys, settings});
    VellController keptOpen(VellServices{kept, selection, hud, preview, workspace, pasteboard,
                                         keys, settings});

    const auto run = [&](VellController& controller) {
        Timing t;
        Clock::time_point request{};
        const auto stamp = QObject::connect(&provider, &FakeProviderServer::requestReceived,
                                            [&] { request = Clock::now(); });
        const qsizetype pastedBefore = selection.pasted.size();
        // The servers run on this thread: the wait sleeps in the event loop, never in steps.
        QEventLoop loop;
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        controller.onBusyChanged = [&loop](bool busy) {
            if (!busy)
                loop.quit();
        };
        const Clock::time_point start = Clock::now();
        controller.runOnSelection(VellMode::Fix);
        if (controller.isBusy())
            loop.exec();
        controller.onBusyChanged = nullptr;
        const bool done = !controller.isBusy();
        const Clock::time_point end = Clock::now();
        QObject::disconnect(stamp);
        if (request != Clock::time_point{})
            t.toRequest = msBetween(start, request);
        if (done && selection.pasted.size() > pastedBefore)
            t.toAnswer = msBetween(start, end);
        return t;
    };
    // The provider closes the idle connection; the client hears of it before the next run.
    const auto pause = [&] {
        front.closeAll();
        proxy.closeAll();
        QTest::qWait(300);
    };

    // One run to load the TLS library and warm everything that is not the connection.
    run(after);
    QList<double> warmRequest, warmAnswer, beforeRequest, beforeAnswer, afterRequest, afterAnswer;
    for (int i = 0; i < runs; ++i) {
        QTest::qWait(100);
        const Timing warm = run(after);
        warmRequest << warm.toRequest;
        warmAnswer << warm.toAnswer;
        pause();
        const Timing idleBefore = run(before);
        beforeRequest << idleBefore.toRequest;
        beforeAnswer << idleBefore.toAnswer;
        pause();
        const Timing idleAfter = run(after);
        afterRequest << idleAfter.toRequest;
        afterAnswer << idleAfter.toAnswer;
        if (qEnvironmentVariableIsSet("VELLOBY_BENCH_VERBOSE"))
            std::fprintf(stderr, "round %d: warm %.1f/%.1f, before %.1f/%.1f, after %.1f/%.1f; %d connections\n", i,
                         warm.toRequest, warm.toAnswer, idleBefore.toRequest, idleBefore.toAnswer,
                         idleAfter.toRequest, idleAfter.toAnswer, proxy.connections());
    }
    // The kept connection's rounds, after the others (its looks would reopen their connections).
    QList<double> keptRequest, keptAnswer;
    const int connectionsBeforeKept = proxy.connections();
    run(keptOpen);
    for (int i = 0; i < runs; ++i) {
        pause();
        QTest::qWait(int(3 * keptInterval.count()));
        const Timing idleKept = run(keptOpen);
        keptRequest << idleKept.toRequest;
        keptAnswer << idleKept.toAnswer;
    }
    const int keptConnections = proxy.connections() - connectionsBeforeKept;

    using BenchKeys::median;
    std::printf("HTTPS provider, %d ms per round trip, selection read %d ms, medians of %d:\n",
                rtt, readMs, runs);
    std::printf("%-40s %8s %8s\n", "", "request", "answer");
    std::printf("%-40s %8.1f %8.1f ms\n", "warm (connection open)", median(warmRequest),
                median(warmAnswer));
    std::printf("%-40s %8.1f %8.1f ms\n", "after idle, no connection prepared", median(beforeRequest),
                median(beforeAnswer));
    std::printf("%-40s %8.1f %8.1f ms\n", "after idle, prepared while reading", median(afterRequest),
                median(afterAnswer));
    std::printf("%-40s %8.1f %8.1f ms\n", "after idle, kept open after the run", median(keptRequest),
                median(keptAnswer));
    std::printf("(shortcut → request at the provider, and → answer delivered; goal: after idle ≤ "
                "warm + 10 ms)\n");
    // A prepared connection that the request did not use would show here as one more per round.
    std::printf("connections through the proxy: %d (goal %d: one per run after idle, plus the "
                "first)\n",
                connectionsBeforeKept, 2 * runs + 1);
    std::printf("connections of the kept rounds: %d (goal %d: one reopened per round, plus the "
                "first)\n",
                keptConnections, runs + 1);
    AIClient::setNetworkAccessManager(nullptr);
    return 0;
}
