// Heads-up messages as desktop notifications: one at a time, each replacing the last, the
// newest always winning, and gone when the run hides them.

#include "Velloby/shell/NotificationStatusDisplay.h"
#include "tests/support/FakeNotificationServer.h"
#include "tests/support/PrivateSessionBus.h"

#include <QtTest>

using namespace std::chrono_literals;

// Drives the notification display against a fake notification server on a private session bus, so
// what is checked is what arrives over D-Bus. The bus is started once and shared, while init and
// cleanup give each test or data row its own server and display on separate connections. Calls on
// the display return before the server has handled them, so the tests poll the server's record of
// shown notifications until it settles.
class TestNotificationStatusDisplay : public QObject {
    Q_OBJECT
    PrivateSessionBus m_bus;
    std::unique_ptr<FakeNotificationServer> m_server;
    std::unique_ptr<NotificationStatusDisplay> m_display;
    // Never reset between tests: Qt hands back the existing connection when a name is reused, so
    // the first test gets server1 and app2, the next server3 and app4.
    int m_connections = 0;

private Q_SLOTS:
    void initTestCase() { QVERIFY2(m_bus.start(), "dbus-daemon did not start (scripts/install-deps.sh)"); }
    void init()
    {
        m_server = std::make_unique<FakeNotificationServer>(QDBusConnection::connectToBus(QString::fromUtf8(m_bus.address()), QStringLiteral("server%1").arg(++m_connections)));
        QVERIFY(m_server->isRegistered());
        m_display = std::make_unique<NotificationStatusDisplay>(QDBusConnection::connectToBus(QString::fromUtf8(m_bus.address()), QStringLiteral("app%1").arg(++m_connections)));
    }
    void cleanup()
    {
        // The display goes first, while its server is still on the bus.
        m_display.reset();
        m_server.reset();
    }

    void runShowsOneNotificationAtATime()
    {
        m_display->showProgress(QStringLiteral("Fixing…"), StatusDisplay::atPointer);
        QTRY_COMPARE(m_server->shown.size(), 1);
        m_display->showMessage(QStringLiteral("Fixed"), QStringLiteral("checkmark.circle"), 1.5s, StatusDisplay::atPointer);
        // Polls the text, not the count: the count is already 1 from the progress notification and
        // would pass before the replacement arrives.
        QTRY_COMPARE(m_server->shown.first().summary, QStringLiteral("Fixed"));
        QCOMPARE(m_server->shown.size(), 1);
        QCOMPARE(m_server->shown.first().expireMs, 1500);
        QVERIFY(m_server->shown.first().hints.value(QStringLiteral("transient")).toBool());
        m_display->hide();
        QTRY_VERIFY(m_server->shown.isEmpty());
    }

    void burstEndsWithTheNewestOnly_data()
    {
        QTest::addColumn<int>("messages");
        QTest::newRow("two") << 2;
        QTest::newRow("five") << 5;
    }
    void burstEndsWithTheNewestOnly()
    {
        QFETCH(int, messages);
        // All sent in one turn of the event loop, before the server has answered the first.
        for (int i = 1; i <= messages; ++i)
            m_display->showMessage(QStringLiteral("message %1").arg(i), QString(), std::nullopt, StatusDisplay::atPointer);
        QTRY_COMPARE(m_server->shown.value(m_server->shown.firstKey()).summary, QStringLiteral("message %1").arg(messages));
        // Leaves time for a surplus notification to turn up before the count is taken.
        QTest::qWait(50);
        QCOMPARE(m_server->shown.size(), 1);
        QCOMPARE(m_server->shown.first().expireMs, 0); // stays until replaced
    }

    void hideBeforeTheIdArrivesStillCloses()
    {
        m_display->showProgress(QStringLiteral("Fixing…"), StatusDisplay::atPointer);
        m_display->hide();
        // Nothing is shown at the start either, so the check for emptiness means something only
        // after the journal has two entries.
        QTRY_VERIFY(m_server->journal.size() >= 2);
        QTRY_VERIFY(m_server->shown.isEmpty());
    }

    void serverStartingLateGetsTheNewestMessage()
    {
        // Takes the server from init off the bus, so both messages are sent with nobody to receive
        // them.
        m_server.reset();
        m_display->showProgress(QStringLiteral("Fixing…"), StatusDisplay::atPointer);
        m_display->showMessage(QStringLiteral("Fixed"), QString(), 1s, StatusDisplay::atPointer);
        // The first call fails (nobody owns the name); the newest message waits for its answer.
        m_server = std::make_unique<FakeNotificationServer>(QDBusConnection::connectToBus(QString::fromUtf8(m_bus.address()), QStringLiteral("server%1").arg(++m_connections)));
        QVERIFY(m_server->isRegistered());
        QTRY_COMPARE(m_server->shown.size(), 1);
        QCOMPARE(m_server->shown.first().summary, QStringLiteral("Fixed"));
        // A further message must still replace the late one, so the failed first call has not left
        // the display stuck.
        m_display->showMessage(QStringLiteral("Again"), QString(), 1s, StatusDisplay::atPointer);
        QTRY_COMPARE(m_server->shown.first().summary, QStringLiteral("Again"));
        QCOMPARE(m_server->shown.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestNotificationStatusDisplay)
#include "tst_notificationstatusdisplay.moc"
