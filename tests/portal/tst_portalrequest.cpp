// A portal request ends in exactly one outcome, whatever the portal does: answers at once,
// after a dialog, refuses, ends it, lacks the interface, or never answers.

#include "Platform/portal/PortalRequest.h"
#include "Velloby/common/AwaitTask.h"
#include "tests/support/FakePortal.h"
#include "tests/support/PrivateSessionBus.h"

#include <QElapsedTimer>
#include <QtTest>

using namespace std::chrono_literals;
using Status = PortalResponse::Status;

// The client connection is made once and shared by all tests, while init() gives each test a new
// FakePortal on its own connection, so scripts, versions and recorded calls never carry over.
class TestPortalRequest : public QObject {
    Q_OBJECT
    PrivateSessionBus m_bus;
    std::unique_ptr<FakePortal> m_portal;
    // QDBusConnection has no default constructor, so the member needs some handle here;
    // initTestCase() replaces it once the bus has an address.
    QDBusConnection m_client{QString()};
    // Goes into the connection name: connectToBus() returns the existing connection when a name is
    // already taken, so each portal needs a new one.
    int m_portals = 0;

    // Blocks until the request has its outcome. The options map has to be the last argument,
    // because the handle token is put into it.
    PortalResponse screenshot(std::chrono::milliseconds timeout = 5s)
    {
        return awaitTask(PortalRequest::call(m_client, QString::fromLatin1(PortalRequest::desktopService),
                                             QString::fromLatin1(PortalRequest::desktopPath),
                                             QStringLiteral("org.freedesktop.portal.Screenshot"),
                                             QStringLiteral("Screenshot"), {QString(), QVariantMap()},
                                             timeout));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_bus.start(), "dbus-daemon did not start (scripts/install-deps.sh)");
        m_client = QDBusConnection::connectToBus(QString::fromUtf8(m_bus.address()), QStringLiteral("client"));
        QVERIFY(m_client.isConnected());
    }
    void init()
    {
        m_portal = std::make_unique<FakePortal>(QDBusConnection::connectToBus(QString::fromUtf8(m_bus.address()), QStringLiteral("portal%1").arg(++m_portals)));
        QVERIFY(m_portal->isRegistered());
        // The same 2 is expected by interfaceVersion(); tests for a missing interface clear this
        // map.
        m_portal->versions.insert(QStringLiteral("Screenshot"), 2);
    }
    void cleanup() { m_portal.reset(); }

    void requestPathFollowsTheSender()
    {
        // A unique name such as ":1.42" becomes "1_42": the colon is dropped and the dot replaced,
        // since object path elements allow only letters, digits and underscores.
        QString sender = m_client.baseService().mid(1).replace(u'.', u'_');
        QCOMPARE(PortalRequest::requestPath(m_client, QStringLiteral("tok1")),
                 QStringLiteral("/org/freedesktop/portal/desktop/request/%1/tok1").arg(sender));
        // The token is the last element of the path, so a repeated one would give two requests the
        // same path.
        QVERIFY(PortalRequest::nextToken() != PortalRequest::nextToken());
    }

    void outcome_data()
    {
        QTest::addColumn<int>("code");
        // When true, the outcome comes ahead of the method's own reply; a client that began
        // listening after the reply would miss it.
        QTest::addColumn<bool>("beforeReply");
        QTest::addColumn<int>("expected");
        QTest::newRow("granted after the reply") << 0 << false << int(Status::Success);
        QTest::newRow("granted before the reply") << 0 << true << int(Status::Success);
        QTest::newRow("user refused") << 1 << false << int(Status::Cancelled);
        QTest::newRow("refused before the reply") << 1 << true << int(Status::Cancelled);
        QTest::newRow("ended by the portal") << 2 << false << int(Status::Ended);
    }
    void outcome()
    {
        QFETCH(int, code);
        QFETCH(bool, beforeReply);
        QFETCH(int, expected);
        m_portal->scripts.insert(QStringLiteral("Screenshot.Screenshot"), [=](const FakePortal::Call&) {
            FakePortal::Answer answer;
            answer.code = uint(code);
            answer.beforeReply = beforeReply;
            answer.results.insert(QStringLiteral("uri"), QStringLiteral("file:///tmp/shot.png"));
            return answer;
        });
        const PortalResponse response = screenshot();
        QCOMPARE(int(response.status), expected);
        // Checked for refusals as well: the script adds the uri for every code, and the results
        // must reach the caller whatever the status.
        QCOMPARE(response.results.value(QStringLiteral("uri")).toString(), QStringLiteral("file:///tmp/shot.png"));
        // The token the portal saw is the one whose Request was awaited.
        const auto calls = m_portal->callsTo(QStringLiteral("Screenshot"));
        QCOMPARE(calls.size(), 1);
        // screenshot() passes an empty options map, so a token found here was added by
        // PortalRequest.
        QVERIFY(calls.first().options().value(QStringLiteral("handle_token")).toString().startsWith(QLatin1String("velloby")));
    }

    void missingInterfaceFailsWithTheError()
    {
        // The portal stays on the bus without the interface, unlike missingPortalFails(), where
        // the service itself is gone.
        m_portal->versions.clear();
        const PortalResponse response = screenshot();
        QCOMPARE(response.status, Status::Failed);
        QVERIFY2(response.error.contains(QLatin1String("Screenshot")), qPrintable(response.error));
    }

    void missingPortalFails()
    {
        m_portal.reset();
        const PortalResponse response = screenshot(2s);
        // An absent service is an error, not silence: the status must be Failed and not NoAnswer.
        QCOMPARE(response.status, Status::Failed);
        QVERIFY(!response.error.isEmpty());
    }

    void unansweredRequestEndsAndIsClosed()
    {
        m_portal->scripts.insert(QStringLiteral("Screenshot.Screenshot"), [](const FakePortal::Call&) {
            FakePortal::Answer answer;
            answer.never = true;
            return answer;
        });
        QElapsedTimer clock;
        clock.start();
        const PortalResponse response = screenshot(400ms);
        QCOMPARE(response.status, Status::NoAnswer);
        // The message names what was called and gives the limit in seconds, so 400 ms reads as
        // 0.4.
        QVERIFY2(response.error.contains(QLatin1String("Screenshot")) && response.error.contains(QLatin1String("0.4")),
                 qPrintable(response.error));
        // Coarse timers may fire up to 5 % early.
        QVERIFY(clock.elapsed() >= 380);
        // The dialog nobody answered is closed with its request.
        const QString handle = PortalRequest::requestPath(
            m_client, m_portal->callsTo(QStringLiteral("Screenshot")).first().options().value(QStringLiteral("handle_token")).toString());
        // Close may reach the portal after the caller already has its response, hence the retry.
        QTRY_VERIFY(!m_portal->callsTo(QStringLiteral("Close")).isEmpty());
        QCOMPARE(m_portal->callsTo(QStringLiteral("Close")).first().path, handle);
    }

    void callWithoutOptionsFailsWithoutCalling()
    {
        // The argument list ends in a string instead of an options map, which leaves no place for
        // the handle token; the call must fail before anything is sent.
        const PortalResponse response = awaitTask(PortalRequest::call(
            m_client, QString::fromLatin1(PortalRequest::desktopService), QString::fromLatin1(PortalRequest::desktopPath),
            QStringLiteral("org.freedesktop.portal.Screenshot"), QStringLiteral("Screenshot"), {QString()}, 1s));
        QCOMPARE(response.status, Status::Failed);
        QVERIFY(m_portal->calls.isEmpty());
    }

    void interfaceVersion_data()
    {
        QTest::addColumn<bool>("offered");
        QTest::newRow("offered") << true;
        QTest::newRow("missing") << false;
    }
    void interfaceVersion()
    {
        QFETCH(bool, offered);
        if (!offered)
            m_portal->versions.clear();
        const auto version = awaitTask(PortalRequest::interfaceVersion(
            m_client, QString::fromLatin1(PortalRequest::desktopService),
            QStringLiteral("org.freedesktop.portal.Screenshot"), 2s));
        // A missing interface gives an empty optional, not version 0.
        QCOMPARE(version.has_value(), offered);
        if (offered)
            QCOMPARE(*version, 2u);
    }
};

// No widgets are used, so a QCoreApplication without a display is enough.
QTEST_GUILESS_MAIN(TestPortalRequest)
#include "tst_portalrequest.moc"
