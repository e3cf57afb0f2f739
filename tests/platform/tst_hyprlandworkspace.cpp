// Hyprland's IPC behind the Wayland workspace, against a fake compositor on a real Unix socket
// served by the test's own thread: the focused window's process, handle and class, focusing it
// again by its full address, and what happens when the compositor answers with garbage, too
// much, or nothing (the thread goes on meanwhile).

#include "Platform/wayland/HyprlandWorkspace.h"
#include "Velloby/common/AwaitTask.h"
#include "tests/support/FakeCompositorSocket.h"
#include "tests/support/LoopTicker.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

namespace {
QByteArray activeWindow(const QString& address, qint64 pid, const QString& cls)
{
    return QJsonDocument(QJsonObject{{"address", address},
                                     {"pid", pid},
                                     {"class", cls},
                                     {"initialClass", cls},
                                     {"at", QJsonArray{10, 20}},
                                     {"size", QJsonArray{200, 100}}})
        .toJson(QJsonDocument::Compact);
}
} // namespace

class TestHyprlandWorkspace : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<FakeCompositorSocket> m_compositor;

    QString fakeSocket() const { return m_dir.filePath(QStringLiteral("hypr.sock")); }

private Q_SLOTS:
    void init()
    {
        m_compositor = std::make_unique<FakeCompositorSocket>(
            FakeCompositorSocket::Framing::Hyprland, fakeSocket());
        QVERIFY(m_compositor->isListening());
    }
    void cleanup() { m_compositor.reset(); }

    // The active window gives its process, its 64-bit address as the handle and its class; the
    // handle brings the same window back with its full address.
    void activeWindowIsFrontmostAndFocusedAgain()
    {
        m_compositor->reply = activeWindow("0x55d0c0a1b2c0", 4242, "org.xfce.mousepad");
        HyprlandWorkspace workspace(fakeSocket());
        const std::optional<RunningApplication> app = awaitTask(workspace.frontmostApplication());
        QVERIFY(app);
        QCOMPARE(app->processId, qint64(4242));
        QCOMPARE(app->window, quint64(0x55d0c0a1b2c0));
        QCOMPARE(app->windowClass, QStringList{"org.xfce.mousepad"});
        QCOMPARE(workspace.cursorPosition(), QPoint(110, 70));

        m_compositor->reply = "ok";
        workspace.activate(*app);
        QTRY_COMPARE(m_compositor->requests.size(), 2);
        QCOMPARE(m_compositor->requests.last(),
                 QByteArray("dispatch focuswindow address:0x55d0c0a1b2c0"));
        QCOMPARE(m_compositor->requests.first(), QByteArray("j/activewindow"));

        // A handle this workspace never gave out focuses nothing.
        workspace.activate(RunningApplication{4242, 7, {}});
        QTest::qWait(100);
        QCOMPARE(m_compositor->requests.size(), 2);
    }

    // Two windows of one process whose addresses differ only above the low 32 bits are two
    // windows: each keeps its whole address as its handle and is focused again by it.
    void windowsApartOnlyInUpperHalf_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("same low half") << "0x55d0c0a1b2c0" << "0x7f12c0a1b2c0";
        QTest::newRow("low half zero") << "0x100000000" << "0x200000000";
        QTest::newRow("top bit") << "0xc0a1b2c0" << "0x80000000c0a1b2c0";
    }
    void windowsApartOnlyInUpperHalf()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        HyprlandWorkspace workspace(fakeSocket());
        m_compositor->reply = activeWindow(first, 4242, "org.xfce.mousepad");
        const std::optional<RunningApplication> one = awaitTask(workspace.frontmostApplication());
        m_compositor->reply = activeWindow(second, 4242, "org.xfce.mousepad");
        const std::optional<RunningApplication> two = awaitTask(workspace.frontmostApplication());
        QVERIFY(one);
        QVERIFY(two);
        QCOMPARE(one->window, first.mid(2).toULongLong(nullptr, 16));
        QCOMPARE(two->window, second.mid(2).toULongLong(nullptr, 16));
        QVERIFY(!one->isSameWindow(*two));

        m_compositor->reply = "ok";
        workspace.activate(*one);
        QTRY_COMPARE(m_compositor->requests.size(), 3);
        QCOMPARE(m_compositor->requests.last(), "dispatch focuswindow address:" + first.toLatin1());
        workspace.activate(*two);
        QTRY_COMPARE(m_compositor->requests.size(), 4);
        QCOMPARE(m_compositor->requests.last(),
                 "dispatch focuswindow address:" + second.toLatin1());
    }

    // Anything but a proper active window gives none, within the bounded wait.
    void noWindow_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("silent");
        QTest::newRow("no window focused") << QByteArray("{}") << false;
        QTest::newRow("not JSON") << QByteArray("\xff\x00garbage", 9) << false;
        QTest::newRow("address not hex") << activeWindow("window-1", 42, "x") << false;
        QTest::newRow("no pid") << activeWindow("0x1234", 0, "x") << false;
        QTest::newRow("address zero") << activeWindow("0x0", 42, "x") << false;
        QTest::newRow("address beyond 64 bits") << activeWindow("0x10000000000000000", 42, "x")
                                                << false;
        QTest::newRow("too long") << QByteArray(2 * 1024 * 1024, ' ') << false;
        QTest::newRow("never answers") << QByteArray() << true;
    }
    void noWindow()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, silent);
        m_compositor->reply = reply;
        m_compositor->silent = silent;
        HyprlandWorkspace workspace(fakeSocket());
        // Timers keep firing while the workspace waits, however the compositor answers.
        const LoopTicker ticker;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!awaitTask(workspace.frontmostApplication()).has_value());
        const qint64 waited = clock.elapsed();
        QCOMPARE(m_compositor->requests, QList<QByteArray>{"j/activewindow"});
        QVERIFY(waited < 3000);
        if (silent) {
            // The request's bound ended the wait, and the thread ran all along.
            QVERIFY2(waited >= 450, qPrintable(QString::number(waited)));
            QVERIFY2(ticker.ticks() >= 10, qPrintable(ticker.report(waited)));
        }
    }

    // The socket is found from the instance signature, never outside the hypr folder.
    void socketPath_data()
    {
        QTest::addColumn<QString>("signature");
        QTest::addColumn<QString>("path");
        QTest::newRow("outside Hyprland") << QString() << QString();
        QTest::newRow("older Hyprland, /tmp") << "abc_123" << "/tmp/hypr/abc_123/.socket.sock";
        QTest::newRow("climbs out") << "../../etc" << QString();
        QTest::newRow("hidden folder") << ".x" << QString();
    }
    void socketPath()
    {
        QFETCH(QString, signature);
        QFETCH(QString, path);
        QCOMPARE(HyprlandWorkspace::socketPathFrom(signature, m_dir.path()), path);
    }
    void socketPathInRuntimeFolder()
    {
        QVERIFY(QDir().mkpath(m_dir.filePath("hypr/sig")));
        QFile socket(m_dir.filePath("hypr/sig/.socket.sock"));
        QVERIFY(socket.open(QIODevice::WriteOnly));
        QCOMPARE(HyprlandWorkspace::socketPathFrom("sig", m_dir.path()),
                 m_dir.filePath("hypr/sig/.socket.sock"));
    }
};

QTEST_GUILESS_MAIN(TestHyprlandWorkspace)
#include "tst_hyprlandworkspace.moc"
