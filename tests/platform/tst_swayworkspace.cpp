// The compositor IPC behind the Wayland workspace, against a fake compositor on a real Unix
// socket served by the test's own thread: the focused window's process, id and names from a
// layout tree, and what happens when the compositor answers with garbage, too much, or nothing
// (the thread goes on meanwhile).

#include "Platform/wayland/SwayWorkspace.h"
#include "Velloby/common/AwaitTask.h"
#include "tests/support/FakeCompositorSocket.h"
#include "tests/support/LoopTicker.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// An IPC message as the compositor frames it: magic, payload length, type, payload.
QByteArray frame(quint32 type, const QByteArray& payload)
{
    QByteArray message("i3-ipc");
    const quint32 header[2] = {quint32(payload.size()), type};
    message.append(reinterpret_cast<const char*>(header), sizeof header);
    return message + payload;
}

QJsonObject window(qint64 id, qint64 pid, const QString& appId, bool focused)
{
    QJsonObject node{{"id", id},
                     {"pid", pid},
                     {"type", "con"},
                     {"focused", focused},
                     {"rect", QJsonObject{{"x", 100}, {"y", 50}, {"width", 400}, {"height", 300}}}};
    if (!appId.isEmpty())
        node.insert("app_id", appId);
    else
        node.insert("window_properties",
                    QJsonObject{{"instance", "xterm"}, {"class", "XTerm"}});
    return node;
}

// root → output → workspace → [the windows]; a second, floating window under the workspace.
QByteArray tree(const QJsonObject& tiled, const QJsonObject& floating)
{
    const QJsonObject workspace{{"id", 3}, {"type", "workspace"}, {"focused", false},
                                {"nodes", QJsonArray{tiled}},
                                {"floating_nodes", QJsonArray{floating}}};
    const QJsonObject output{{"id", 2}, {"type", "output"}, {"nodes", QJsonArray{workspace}}};
    return QJsonDocument(QJsonObject{{"id", 1}, {"type", "root"}, {"nodes", QJsonArray{output}}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

class TestSwayWorkspace : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<FakeCompositorSocket> m_compositor;

    QString socketPath() const { return m_dir.filePath(QStringLiteral("ipc.sock")); }

private Q_SLOTS:
    void init()
    {
        m_compositor = std::make_unique<FakeCompositorSocket>(FakeCompositorSocket::Framing::Sway,
                                                              socketPath());
        QVERIFY(m_compositor->isListening());
    }
    void cleanup() { m_compositor.reset(); }

    // The focused window, wherever it sits in the tree, gives the process, the container id and
    // the names the window rules go by; a tree whose focus is on no window gives none.
    void frontmostApplication_data()
    {
        QTest::addColumn<QByteArray>("layout");
        QTest::addColumn<qint64>("pid");
        QTest::addColumn<quint32>("id");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("tiled native window")
            << tree(window(10, 4242, "org.xfce.mousepad", true), window(11, 77, "foot", false))
            << qint64(4242) << quint32(10) << QStringList{"org.xfce.mousepad"};
        QTest::newRow("floating terminal")
            << tree(window(10, 4242, "org.xfce.mousepad", false), window(11, 77, "foot", true))
            << qint64(77) << quint32(11) << QStringList{"foot"};
        QTest::newRow("XWayland window")
            << tree(window(12, 900, QString(), true), window(11, 77, "foot", false))
            << qint64(900) << quint32(12) << QStringList{"xterm", "XTerm"};
        QTest::newRow("empty workspace focused")
            << tree(window(10, 4242, "a", false), window(11, 77, "b", false)) << qint64(0)
            << quint32(0) << QStringList();
    }
    void frontmostApplication()
    {
        QFETCH(QByteArray, layout);
        QFETCH(qint64, pid);
        QFETCH(quint32, id);
        QFETCH(QStringList, names);
        m_compositor->reply = frame(4, layout);
        SwayWorkspace workspace(socketPath());
        const std::optional<RunningApplication> app = awaitTask(workspace.frontmostApplication());
        QCOMPARE(app.has_value(), pid != 0);
        if (app) {
            QCOMPARE(app->processId, pid);
            QCOMPARE(app->window, id);
            QCOMPARE(app->windowClass, names);
            // Overlays open over the focused window's centre.
            QCOMPARE(workspace.cursorPosition(), QPoint(300, 200));
        }
        QCOMPARE(m_compositor->types, QList<quint32>{4});
    }

    // Whatever the compositor sends back that is not a proper answer gives no application and
    // no crash, within the request's bounded wait.
    void badAnswers_data()
    {
        const QByteArray good = tree(window(10, 4242, "x", true), window(11, 7, "y", false));
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("nothing") << QByteArray();
        QTest::newRow("wrong magic") << QByteArray("i3-ipX") + frame(4, good).mid(6);
        QTest::newRow("truncated payload") << frame(4, good).left(40);
        QByteArray huge = frame(4, "{}");
        const quint32 tooLong = 0x7fffffff;
        std::memcpy(huge.data() + 6, &tooLong, sizeof tooLong);
        QTest::newRow("absurd length") << huge;
        QTest::newRow("not JSON") << frame(4, "\xff\xfe not json at all");
        QTest::newRow("JSON array") << frame(4, "[1,2,3]");
        QByteArray negative = good;
        negative.replace("\"pid\":4242", "\"pid\":-5");
        QTest::newRow("negative pid") << frame(4, negative);
    }
    void badAnswers()
    {
        QFETCH(QByteArray, reply);
        m_compositor->reply = reply;
        SwayWorkspace workspace(socketPath());
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!awaitTask(workspace.frontmostApplication()).has_value());
        QVERIFY(clock.elapsed() < 3000);
    }

    // A compositor that takes the request and never answers holds neither the thread nor the
    // run: timers keep firing while the workspace waits, and the request's bound ends the wait
    // with no application.
    void silentCompositorLeavesTheThreadRunning()
    {
        m_compositor->silent = true;
        SwayWorkspace workspace(socketPath());
        const LoopTicker ticker;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!awaitTask(workspace.frontmostApplication()).has_value());
        const qint64 waited = clock.elapsed();
        QCOMPARE(m_compositor->types, QList<quint32>{4});
        QVERIFY2(waited >= 450 && waited < 3000, qPrintable(QString::number(waited)));
        QVERIFY2(ticker.ticks() >= 10, qPrintable(ticker.report(waited)));
    }

    // Requests that find the compositor's queue of new connections full (sway keeps three) wait
    // their turn within their bound instead of failing at once.
    void fullConnectionQueueIsWaitedFor()
    {
        m_compositor.reset();
        m_compositor = std::make_unique<FakeCompositorSocket>(FakeCompositorSocket::Framing::Sway,
                                                              socketPath(), 1);
        QVERIFY(m_compositor->isListening());
        m_compositor->reply =
            frame(4, tree(window(10, 4242, "a", true), window(11, 77, "b", false)));
        SwayWorkspace workspace(socketPath());
        // All connect before the compositor's thread takes the first one.
        std::vector<QCoro::Task<std::optional<RunningApplication>>> asked;
        for (int i = 0; i < 12; ++i)
            asked.push_back(workspace.frontmostApplication());
        for (auto& answer : asked)
            QCOMPARE(awaitTask(std::move(answer)).value_or(RunningApplication{}).processId,
                     qint64(4242));
        QCOMPARE(m_compositor->types.size(), 12);
    }

    // Bringing the read window back names its container in a focus command.
    void activateFocusesContainer()
    {
        m_compositor->reply = frame(0, "[{\"success\":true}]");
        SwayWorkspace workspace(socketPath());
        workspace.activate(RunningApplication{4242, 10, {}});
        QTRY_COMPARE(m_compositor->payloads, QList<QByteArray>{"[con_id=10] focus"});
        QCOMPARE(m_compositor->types, QList<quint32>{0});
    }

    // Without a compositor at the socket, the workspace says it is not available.
    void unavailableWithoutCompositor()
    {
        QVERIFY(SwayWorkspace(socketPath()).isAvailable());
        QVERIFY(!SwayWorkspace(m_dir.filePath(QStringLiteral("absent.sock"))).isAvailable());
        QVERIFY(!SwayWorkspace(QString()).isAvailable());
        QVERIFY(!awaitTask(
            SwayWorkspace(m_dir.filePath(QStringLiteral("absent.sock"))).frontmostApplication()));
    }
};

QTEST_GUILESS_MAIN(TestSwayWorkspace)
#include "tst_swayworkspace.moc"
