// The fake provider as a program of its own, for tests that run Velloby where the test
// process cannot host the server itself (an installed package in a separate root).
//
//   velloby-fake-provider ANSWER SECONDS
//
// Listens on 127.0.0.1, prints its base URL as the first line of standard output, answers
// every OpenAI-compatible chat request with ANSWER, and prints one line per request: the
// method, the path and the body, the body as compact JSON. Ends after SECONDS, so a test that
// dies cannot leave it behind.

#include "tests/support/FakeProviderServer.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <cstdio>

namespace {
void printLine(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    bool secondsOk = false;
    const int seconds = args.value(2).toInt(&secondsOk);
    if (args.size() != 3 || !secondsOk || seconds <= 0) {
        std::fputs("usage: velloby-fake-provider ANSWER SECONDS\n", stderr);
        return 2;
    }

    FakeProviderServer server;
    const QJsonObject answer{
        {"choices", QJsonArray{QJsonObject{{"message", QJsonObject{{"content", args[1]}}}}}}};
    server.setFallback(FakeProviderServer::Reply::json(answer));
    QObject::connect(&server, &FakeProviderServer::requestReceived, &server, [&server] {
        const FakeProviderServer::Request& request = server.requests().constLast();
        printLine(request.method + ' ' + request.path() + ' ' +
                  QJsonDocument(request.json()).toJson(QJsonDocument::Compact));
    });
    printLine(server.baseUrl().toUtf8());
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    return app.exec();
}
