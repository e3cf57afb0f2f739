// Times SecretServiceStore read, replace and remove against the session's Secret Service: how
// long a run waits for its key. Writes and removes a throw-away item under its own service name
// only.

#include "Platform/freedesktop/SecretServiceStore.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QTextStream>
#include <algorithm>
#include <vector>

namespace {
// Takes the samples by value because sorting reorders them, and needs at least one. With 200
// samples the median is ns[100], the upper of the two middle values, and the 95th percentile is
// ns[190].
void report(QTextStream& out, const char* what, std::vector<qint64> ns)
{
    std::sort(ns.begin(), ns.end());
    out << what << ": median " << ns[ns.size() / 2] / 1000.0 << " µs, 95th percentile "
        << ns[ns.size() * 95 / 100] / 1000.0 << " µs, max " << ns.back() / 1000.0 << " µs\n";
}


QCoro::Task<int> measure(QTextStream& out)
{
    const QString service = QStringLiteral("com.quorvane.velloby.bench");
    SecretServiceStore store;
    // Stores the item that the read rounds look up, and ends the run early with exit code 1 if the
    // keyring cannot be used. This call is not timed.
    const SecretStore::Reply first =
        co_await store.replace(service, "bench", "value", "Velloby benchmark item");
    if (!first.ok()) {
        out << "keyring unavailable: " << first.error << "\n";
        co_return 1;
    }
    constexpr int rounds = 200;
    std::vector<qint64> reads, replaces, removes;
    QElapsedTimer t;
    for (int i = 0; i < rounds; ++i) {
        t.start();
        co_await store.read(service, "bench");
        reads.push_back(t.nsecsElapsed());
    }
    // Each remove clears the item, so only the first replace meets an existing one, and nothing is
    // left stored after the last round.
    for (int i = 0; i < rounds; ++i) {
        t.start();
        co_await store.replace(service, "bench", QString::number(i), "Velloby benchmark item");
        replaces.push_back(t.nsecsElapsed());
        t.start();
        co_await store.remove(service, "bench");
        removes.push_back(t.nsecsElapsed());
    }
    report(out, "read", reads);
    report(out, "replace", replaces);
    report(out, "remove", removes);
    co_return 0;
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    // Runs the event loop until the coroutine finishes, so `out`, held by reference, outlives it.
    return QCoro::waitFor(measure(out));
}
