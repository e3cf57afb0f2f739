// Hyprland's IPC behind the Wayland workspace, against a fake compositor on a real Unix socket:
// the focused window's process, handle and class, focusing it again by its full address, and
// what happens when the compositor answers with garbage, too much, or nothing.

#include "Platform/wayland/HyprlandWorkspace.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

namespace {
// A fake compositor in its own thread (the workspace's requests block while they wait): it
// answers every command with `reply` and closes the connection, unless `hang` is set.
class FakeHyprland : public QThread {
public:
    explicit FakeHyprland(QString path) : m_path(std::move(path)) {}
    QByteArray reply;
    bool hang = false;
    QList<QByteArray> commands;
    bool waitUntilListening() { return m_ready.tryAcquire(1, 5000); }

protected:
    void run() override
    {
        QLocalServer server;
        if (!server.listen(m_path))
            return;
        m_ready.release();
        while (!isInterruptionRequested()) {
            if (!server.waitForNewConnection(50))
                continue;
            std::unique_ptr<QLocalSocket> client(server.nextPendingConnection());
            if (client->waitForReadyRead(1000))
                commands.append(client->readAll());
            if (hang) {
                client->waitForDisconnected(1500);
                continue;
            }
            client->write(reply);
            client->flush();
            client->waitForBytesWritten(1000);
            client->disconnectFromServer();
        }
    }

private:
    QString m_path;
    QSemaphore m_ready;
};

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
    std::unique_ptr<FakeHyprland> m_compositor;

    QString fakeSocket() const { return m_dir.filePath(QStringLiteral("hypr.sock")); }

private Q_SLOTS:
    void init()
    {
        m_compositor = std::make_unique<FakeHyprland>(fakeSocket());
        m_compositor->start();
        QVERIFY(m_compositor->waitUntilListening());
    }
    void cleanup()
    {
        m_compositor->requestInterruption();
        m_compositor->wait();
        m_compositor.reset();
    }

    // The active window gives its process, a handle from its address and its class; the
    // handle brings the same window back with its full 64-bit address.
    void activeWindowIsFrontmostAndFocusedAgain()
    {
        m_compositor->reply = activeWindow("0x55d0c0a1b2c0", 4242, "org.xfce.mousepad");
        HyprlandWorkspace workspace(fakeSocket());
        const std::optional<RunningApplication> app = workspace.frontmostApplication();
        QVERIFY(app);
        QCOMPARE(app->processId, qint64(4242));
        QCOMPARE(app->window, quint32(0xc0a1b2c0));
        QCOMPARE(app->windowClass, QStringList{"org.xfce.mousepad"});
        QCOMPARE(workspace.cursorPosition(), QPoint(110, 70));

        m_compositor->reply = "ok";
        workspace.activate(*app);
        QCOMPARE(m_compositor->commands.last(),
                 QByteArray("dispatch focuswindow address:0x55d0c0a1b2c0"));
        QCOMPARE(m_compositor->commands.first(), QByteArray("j/activewindow"));

        // A handle this workspace never gave out focuses nothing.
        const qsizetype sent = m_compositor->commands.size();
        workspace.activate(RunningApplication{4242, 7, {}});
        QCOMPARE(m_compositor->commands.size(), sent);
    }

    // Anything but a proper active window gives none, within the bounded wait.
    void noWindow_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("hang");
        QTest::newRow("no window focused") << QByteArray("{}") << false;
        QTest::newRow("not JSON") << QByteArray("\xff\x00garbage", 9) << false;
        QTest::newRow("address not hex") << activeWindow("window-1", 42, "x") << false;
        QTest::newRow("no pid") << activeWindow("0x1234", 0, "x") << false;
        QTest::newRow("address of zero low bits") << activeWindow("0x100000000", 42, "x") << false;
        QTest::newRow("too long") << QByteArray(2 * 1024 * 1024, ' ') << false;
        QTest::newRow("never answers") << QByteArray() << true;
    }
    void noWindow()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, hang);
        m_compositor->reply = reply;
        m_compositor->hang = hang;
        HyprlandWorkspace workspace(fakeSocket());
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!workspace.frontmostApplication().has_value());
        QVERIFY(clock.elapsed() < 3000);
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
