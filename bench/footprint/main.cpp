// Measures the running tray application from the outside, on the test desktop:
//   start-up until its tray icon is embedded, resident memory (idle, peak and after the
//   corrections, with its anonymous and file-backed parts), wake-ups while idle, and for one
//   correction: shortcut → request at the provider (accessibility read and synthetic copy),
//   provider answer → paste keystroke → the user's clipboard back, and whether a second
//   request reuses the connection. The provider is the fake server on loopback; the text is in
//   the test editor.
// Usage (via scripts/bench-footprint.sh): velloby-bench-footprint [idle seconds, default 10]
// VELLOBY_BENCH_BINARY=<path> measures that velloby instead of this build's.
#include "bench/support/BenchKeys.h"
#include "tests/support/FakeProviderServer.h"
#include "tests/support/TestEditorProcess.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <algorithm>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}
double msBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// A window of class `cls` that is viewable and whose parent is not the root: a tray icon that
// the tray has embedded.
bool embeddedWindowOfClass(Display* dpy, Window w, Window root, const char* cls)
{
    Window r, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(dpy, w, &r, &parent, &children, &count))
        return false;
    bool found = false;
    XClassHint hint{};
    if (w != root && parent != root && XGetClassHint(dpy, w, &hint)) {
        XWindowAttributes attrs;
        found = hint.res_class && QByteArray(hint.res_class).toLower() == cls &&
                XGetWindowAttributes(dpy, w, &attrs) && attrs.map_state == IsViewable;
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    for (unsigned i = 0; i < count && !found; ++i)
        found = embeddedWindowOfClass(dpy, children[i], root, cls);
    if (children)
        XFree(children);
    return found;
}

// Voluntary plus involuntary context switches of every thread: each is a wake-up.
qint64 contextSwitches(qint64 pid)
{
    qint64 total = 0;
    for (const QString& task : QDir(QStringLiteral("/proc/%1/task").arg(pid))
                                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(QStringLiteral("/proc/%1/task/%2/status").arg(pid).arg(task));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : file.readAll().split('\n'))
            if (line.contains("ctxt_switches:"))
                total += line.split(':').value(1).trimmed().toLongLong();
    }
    return total;
}

// A value in kB from /proc/<pid>/<file>: "status" ("VmRSS", "VmHWM", "RssAnon", "RssFile") or
// "smaps_rollup" ("Pss").
qint64 procKB(qint64 pid, const QByteArray& field, const char* file = "status")
{
    QFile proc(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(file)));
    if (!proc.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : proc.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Resident memory and its parts: the process's own (anonymous) pages, the pages of files it
// maps (libraries, fonts), and the proportional share that counts each shared page once over
// the processes that map it.
void printResident(qint64 pid, const char* label, const char* goal)
{
    std::printf("%-32s %8.1f MB   %s\n", label, procKB(pid, "VmRSS") / 1024.0, goal);
    std::printf("  anonymous %.1f MB, file-backed %.1f MB; proportional (PSS) %.1f MB\n",
                procKB(pid, "RssAnon") / 1024.0, procKB(pid, "RssFile") / 1024.0,
                procKB(pid, "Pss", "smaps_rollup") / 1024.0);
}

QByteArray answerBody(const QString& text)
{
    return QJsonDocument(
               QJsonObject{{QStringLiteral("choices"),
                            QJsonArray{QJsonObject{
                                {QStringLiteral("message"),
                                 QJsonObject{{QStringLiteral("role"), QStringLiteral("assistant")},
                                             {QStringLiteral("content"), text}}},
                                {QStringLiteral("finish_reason"), QStringLiteral("stop")}}}}})
        .toJson(QJsonDocument::Compact);
}

struct Correction {
    double toRequest = -1; // shortcut → request at the provider
    double toCopy = -1;    // shortcut → copy keystroke seen by the editor (copy path only)
    double toPaste = -1;   // answer sent → paste keystroke seen by the editor
    double toRestore = -1; // paste keystroke → the user's clipboard written back
    bool pasted = false;
};

// One correction on the editor's selected text.
Correction correct(Display* dpy, FakeProviderServer& server, TestEditorProcess& editor)
{
    Correction c;
    Clock::time_point request{}, copy{}, paste{};
    bool gotRequest = false;
    const auto connection = QObject::connect(&server, &FakeProviderServer::requestReceived, [&] {
        request = Clock::now();
        gotRequest = true;
    });
    if (qEnvironmentVariableIsSet("VELLOBY_BENCH_EXTRA_RELEASE")) {
        XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, XK_semicolon), False, 0);
        XFlush(dpy);
        QTest::qWait(100);
    }
    const qsizetype linesBefore = editor.lines().size();
    const auto start = Clock::now();
    BenchKeys::pressShortcut(dpy);
    // Lines arrive through the event loop; stamp each the moment it is seen. The loop sleeps
    // until something arrives, so that this process takes no CPU from the ones being measured;
    // the timer only bounds the wait.
    QElapsedTimer guard;
    guard.start();
    QTimer wake;
    wake.start(100);
    qsizetype seen = linesBefore;
    while (guard.elapsed() < 10000 && paste == Clock::time_point{}) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const QList<QByteArray> lines = editor.lines();
        for (; seen < lines.size(); ++seen) {
            if (lines[seen] == "key Ctrl+C" && copy == Clock::time_point{})
                copy = Clock::now();
            if (lines[seen] == "key Ctrl+V")
                paste = Clock::now();
        }
    }
    // The user's clipboard goes back once the editor has read the text: the last change of the
    // clipboard after the paste keystroke, seen through the same change events as Velloby's.
    Clock::time_point lastChange{};
    const auto watch = QObject::connect(QGuiApplication::clipboard(), &QClipboard::changed,
                                        [&](QClipboard::Mode mode) {
                                            if (mode == QClipboard::Clipboard)
                                                lastChange = Clock::now();
                                        });
    if (paste != Clock::time_point{}) {
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 800)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (lastChange > paste)
            c.toRestore = msBetween(paste, lastChange);
    }
    QObject::disconnect(watch);
    QObject::disconnect(connection);
    if (gotRequest)
        c.toRequest = msBetween(start, request);
    if (copy != Clock::time_point{})
        c.toCopy = msBetween(start, copy);
    if (gotRequest && paste != Clock::time_point{}) {
        c.toPaste = msBetween(request, paste);
        c.pasted = true;
    }
    return c;
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    const int idleSeconds = argc > 1 ? QByteArray(argv[1]).toInt() : 10;
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "no X display: run through scripts/bench-footprint.sh\n");
        return 1;
    }

    FakeProviderServer server;
    server.setFallback(FakeProviderServer::Reply::raw(
        200, answerBody(QStringLiteral("The fixed text.")), "application/json"));
    QTemporaryDir dir;
    const QString settingsPath = dir.filePath(QStringLiteral("settings.json"));
    {
        QFile settings(settingsPath);
        settings.open(QIODevice::WriteOnly);
        settings.write(
            QJsonDocument(QJsonObject{{QStringLiteral("ai.provider"), QStringLiteral("custom")},
                                      {QStringLiteral("ai.customBaseURL"), server.baseUrl()},
                                      {QStringLiteral("ai.model.custom"), QStringLiteral("bench")},
                                      {QStringLiteral("hasShownPrivacyNotice"), true},
                                      {QStringLiteral("hasShownUpdatePrompt"), true},
                                      {QStringLiteral("autoCheckUpdates"), false}})
                .toJson());
    }

    QProcess velloby;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELLOBY_SETTINGS_FILE"), settingsPath);
    env.insert(QStringLiteral("QUORKIT_BASE_URL"), QStringLiteral("http://127.0.0.1:9"));
    velloby.setProcessEnvironment(env);
    velloby.setProcessChannelMode(QProcess::ForwardedChannels);

    const auto launched = Clock::now();
    // Another build (main, for a before/after table) when the environment names one.
    const QString binary = qEnvironmentVariable("VELLOBY_BENCH_BINARY", QStringLiteral(VELLOBY_BINARY));
    velloby.start(binary, {});
    if (!velloby.waitForStarted()) {
        std::fprintf(stderr, "velloby did not start\n");
        return 1;
    }
    const Window root = DefaultRootWindow(dpy);
    double toTray = -1;
    while (msSince(launched) < 10000) {
        if (embeddedWindowOfClass(dpy, root, root, "velloby")) {
            toTray = msSince(launched);
            break;
        }
        if (velloby.state() != QProcess::Running)
            break;
        QThread::usleep(500);
    }
    const qint64 pid = velloby.processId();
    std::printf("start → tray icon embedded      %8.1f ms   (goal ≤ 150 ms)\n", toTray);
    if (toTray < 0) {
        std::fprintf(stderr, "no tray icon appeared; is the tray application in this build?\n");
        return 1;
    }

    // Idle: settle, then count wake-ups with Preferences closed.
    QTest::qWait(2000);
    printResident(pid, "idle resident memory", "(goal ≤ 28 MB)");
    const qint64 switchesBefore = contextSwitches(pid);
    QThread::sleep(idleSeconds); // this process sleeps too: nothing of ours wakes Velloby
    const qint64 switches = contextSwitches(pid) - switchesBefore;
    std::printf("idle wake-ups                    %8.2f /s   over %d s (goal: none)\n",
                double(switches) / idleSeconds, idleSeconds);

    // Corrections: by accessibility read, then in an editor that exposes nothing, by copy.
    struct Run {
        const char* name;
        bool accessible;
    };
    const int repeats = 5;
    const auto median = BenchKeys::median;
    for (const Run& run : {Run{"accessibility read", true}, Run{"synthetic copy", false}}) {
        QList<Correction> results;
        for (int i = 0; i < repeats; ++i) {
            TestEditorProcess editor(QStringLiteral(VELLOBY_TEST_EDITOR));
            // The editor inherits this environment. Without a session bus it cannot reach the
            // accessibility bus, so its text is not exposed and only a copy can read it.
            const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
            if (!run.accessible)
                qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velloby-bench");
            const bool started =
                editor.start({QStringLiteral("--text"), QStringLiteral("Ths is a smple sentense."),
                              QStringLiteral("--report-keys")});
            qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
            if (!started) {
                std::fprintf(stderr, "the test editor did not start\n");
                return 1;
            }
            QTest::qWait(300);
            results.append(correct(dpy, server, editor));
            if (qEnvironmentVariableIsSet("VELLOBY_BENCH_VERBOSE"))
                std::fprintf(
                    stderr,
                    "run %d: request %.1f copy %.1f paste %.1f; requests %lld; editor: %s\n", i,
                    results.last().toRequest, results.last().toCopy, results.last().toPaste,
                    static_cast<long long>(server.requests().size()),
                    editor.lines().join(" | ").constData());
            editor.stop();
            QTest::qWait(qEnvironmentVariableIntValue("VELLOBY_BENCH_GAP_MS") ?: 1200);
        }
        QList<double> request, copy, copyToRequest, paste;
        for (qsizetype i = 1; i < results.size(); ++i) {
            const Correction& c = results[i];
            request.append(c.toRequest);
            copy.append(c.toCopy);
            copyToRequest.append(c.toCopy >= 0 && c.toRequest >= 0 ? c.toRequest - c.toCopy : -1);
            paste.append(c.toPaste);
        }
        std::printf("%-18s shortcut → request %8.1f ms   first %.1f ms%s\n", run.name,
                    median(request), results[0].toRequest,
                    run.accessible ? " (goal ≤ 20 ms, first ≤ 1.5× warm)" : "");
        if (!run.accessible)
            std::printf(
                "%-18s shortcut → copy    %8.1f ms;  copy → request %.1f ms (goal ≤ 10 ms)\n",
                run.name, median(copy), median(copyToRequest));
        std::printf("%-18s answer → paste key %8.1f ms   first %.1f ms (goal ≤ 10 ms + the fixed "
                    "50 ms wait)\n",
                    run.name, median(paste), results[0].toPaste);
        QList<double> restore;
        for (qsizetype i = 1; i < results.size(); ++i)
            restore.append(results[i].toRestore);
        std::printf("%-18s paste key → clipboard back %6.1f ms  (goal about 50 ms)\n", run.name,
                    median(restore));
    }
    std::printf("(medians of %d warm runs per way of reading; \"first\" is the cold run)\n",
                repeats - 1);
    std::printf("connections for %lld requests      %8d      (goal: 1, the connection is reused)\n",
                static_cast<long long>(server.requests().size()), server.connectionCount());
    std::printf("peak resident memory             %8.1f MB\n", procKB(pid, "VmHWM") / 1024.0);
    printResident(pid, "resident after the corrections", "");

    velloby.terminate();
    velloby.waitForFinished(5000);
    XCloseDisplay(dpy);
    return 0;
}
