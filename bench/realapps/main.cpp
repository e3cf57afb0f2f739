// Shortcut → request in real applications, as a new user meets it: for each application a fresh
// velloby (its tray icon up), the application started with a word selected, and the shortcut
// pressed five times through XTest: the first run and four warm ones. The fake provider answers
// with the selection unchanged, so nothing is pasted and the selection stays for the next run.
// Prints per application how the selection was read and shortcut → request (first, and the
// median of the warm runs).
// Usage (through scripts/bench-realapps.sh): velloby-bench-realapps [application…]
// VELLOBY_BENCH_BEFORE=<path> also measures that velloby build (main, say), alternating with
// this one application by application, so both see the same machine load.
#include "bench/support/BenchKeys.h"
#include "tests/e2e/RealApplication.h"
#include "tests/support/Desktop.h"
#include "tests/support/FakeProviderServer.h"
#include "tests/support/VellobyProcess.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <cstdio>

#include <X11/Xlib.h> // last: its macros (Status, Bool) clash with Qt's headers

namespace {

using Clock = std::chrono::steady_clock;

constexpr int runs = 5;
// Apart by more than a second: a press within a second of the previous one may be taken for
// the key's auto-repeat.
constexpr int gapMs = 1300;

FakeProviderServer::Reply unchanged(const QString& text)
{
    return FakeProviderServer::Reply::json(QJsonObject{
        {QStringLiteral("choices"),
         QJsonArray{QJsonObject{{QStringLiteral("message"),
                                 QJsonObject{{QStringLiteral("role"), QStringLiteral("assistant")},
                                             {QStringLiteral("content"), text}}},
                                {QStringLiteral("finish_reason"), QStringLiteral("stop")}}}}});
}

struct Measured {
    QString readPath;   // of the first run, and of the last warm run
    QString warmPath;
    QList<double> toRequest; // per run, -1 where no request came
    QString problem;
};

// One application with a fresh velloby `binary`.
Measured measure(Display* display, const RealApplication::Profile& profile, const QString& binary,
                 FakeProviderServer& provider, const QString& folder)
{
    Measured m;
    VellobyProcess velloby;
    velloby.program = binary;
    velloby.useProvider(provider.baseUrl());
    provider.reset();
    provider.setFallback(unchanged(RealApplication::word));
    if (!velloby.start() ||
        !QTest::qWaitFor([&] { return !Desktop::trayIcons(velloby.processId()).isEmpty(); },
                         15000)) {
        m.problem = QStringLiteral("velloby's tray icon did not come up");
        return m;
    }
    RealApplication app(profile, folder);
    const std::optional<quint32> window = app.start(false);
    if (!window || !app.select(*window, false)) {
        m.problem = QStringLiteral("the application did not come up or select");
        velloby.stop();
        return m;
    }
    QTest::qWait(500);
    for (int run = 0; run < runs; ++run) {
        const qsizetype before = provider.requests().size();
        Clock::time_point arrived{};
        const auto stamp = QObject::connect(&provider, &FakeProviderServer::requestReceived,
                                            [&] { arrived = Clock::now(); });
        const Clock::time_point pressed = Clock::now();
        BenchKeys::pressShortcut(display);
        // The loop sleeps until something arrives, so that this process takes no CPU from the
        // ones measured; the request is stamped the moment the server reads it.
        const bool came =
            BenchKeys::waitUntil([&] { return provider.requests().size() > before; }, 10000);
        QObject::disconnect(stamp);
        m.toRequest.append(
            came ? std::chrono::duration<double, std::milli>(arrived - pressed).count() : -1);
        (void)velloby.waitForHud(QStringLiteral("Looks good — nothing to change"), run + 1, 5000);
        if (run == 0)
            m.readPath = RealApplication::readPath(velloby.log());
        QTest::qWait(gapMs);
    }
    m.warmPath = RealApplication::readPath(velloby.log());
    velloby.stop();
    return m;
}

void print(const char* build, const RealApplication::Profile& profile, const Measured& m)
{
    if (!m.problem.isEmpty()) {
        std::printf("| %s | %s | %s | | |\n", qPrintable(profile.name), build, qPrintable(m.problem));
        return;
    }
    const double first = m.toRequest.value(0, -1);
    const double warm = BenchKeys::median(m.toRequest.mid(1));
    std::printf("| %s | %s | %s; warm: %s | %.1f ms | %.1f ms |\n", qPrintable(profile.name), build,
                qPrintable(m.readPath), qPrintable(m.warmPath), first, warm);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication application(argc, argv);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no X display: run through scripts/bench-realapps.sh\n");
        return 1;
    }
    QStringList names = application.arguments().mid(1);
    if (names.isEmpty())
        names = {QStringLiteral("test editor"), QStringLiteral("mousepad"),
                 QStringLiteral("featherpad"), QStringLiteral("xterm"),
                 QStringLiteral("xfce4-terminal"), QStringLiteral("gvim")};
    const QString before = qEnvironmentVariable("VELLOBY_BENCH_BEFORE");

    FakeProviderServer provider;
    QTemporaryDir folder;
    std::printf("| application | build | read path (first run; warm) | shortcut → request, first "
                "| warm (median of %d) |\n|---|---|---|---|---|\n",
                runs - 1);
    std::fflush(stdout);
    int missing = 0;
    for (const QString& name : names) {
        const std::optional<RealApplication::Profile> profile = RealApplication::named(name);
        if (!profile || !RealApplication::isInstalled(*profile)) {
            std::fprintf(stderr, "%s is not installed (scripts/install-deps.sh)\n",
                         qPrintable(name));
            ++missing;
            continue;
        }
        if (!before.isEmpty())
            print("before", *profile, measure(display, *profile, before, provider, folder.path()));
        print(before.isEmpty() ? "this" : "after", *profile,
              measure(display, *profile, QStringLiteral(VELLOBY_BINARY), provider, folder.path()));
    }
    XCloseDisplay(display);
    return missing ? 1 : 0;
}
