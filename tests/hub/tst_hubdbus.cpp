// The hub on a real session bus: a server and clients in separate processes (quorhub), plus
// messages of every shape sent by this test as any other process on the bus could.

#include "tests/support/HubProcess.h"
#include "tests/support/TestDesktop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QTest>
#include <memory>

namespace {
QString const hubPath = QStringLiteral("/com/quorvane/hub");
QString const hubInterface = QStringLiteral("com.quorvane.hub");

void sendSignal(const QString& member, const QList<QVariant>& arguments)
{
    QDBusMessage signal = QDBusMessage::createSignal(hubPath, hubInterface, member);
    signal.setArguments(arguments);
    QVERIFY(QDBusConnection::sessionBus().send(signal));
}

std::unique_ptr<HubProcess> client(const QString& id, const QString& name,
                                   const QString& bundle = QString())
{
    QStringList arguments{"client", id, name};
    if (!bundle.isEmpty())
        arguments << bundle;
    auto process = std::make_unique<HubProcess>(arguments);
    process->waitFor("ready");
    return process;
}

std::unique_ptr<HubProcess> server()
{
    auto process = std::make_unique<HubProcess>(QStringList{"server"});
    process->waitFor("ready");
    return process;
}
} // namespace

class TestHubDBus : public QObject {
    Q_OBJECT
public:
    static void initMain() { TestDesktop::require(); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(),
                 "needs a session bus: run on the test desktop");
    }

    void registerOnStartAndOnDiscover()
    {
        auto hub = server();
        auto beta = client("beta", "beta");
        auto alpha = client("alpha", "Alpha");
        auto gamma = client("gamma", "gamma");
        const QString all = "registry Alpha(alpha),beta(beta),gamma(gamma)";
        QVERIFY(hub->waitFor(all));
        // A server that starts later learns of the running clients through its roll call.
        auto late = server();
        QVERIFY(late->waitFor(all));
    }

    void unregisterOnStopAndAtExit()
    {
        auto hub = server();
        auto alpha = client("alpha", "Alpha");
        auto beta = client("beta", "beta");
        QVERIFY(hub->waitFor("registry Alpha(alpha),beta(beta)"));
        alpha->send("stop");
        QVERIFY(hub->waitFor("registry beta(beta)"));
        beta.reset();                      // end of input: signs off and quits
        QVERIFY(hub->waitFor("registry")); // now empty
    }

    void hideAndShowTargetedAndBroadcast()
    {
        auto hub = server();
        auto alpha = client("alpha", "Alpha");
        auto beta = client("beta", "beta");
        QVERIFY(hub->waitFor("registry Alpha(alpha),beta(beta)"));

        hub->send("hide alpha 10.5 20.0");
        QVERIFY(alpha->waitFor("hide 10.5 20.0"));
        hub->send("showAll");
        QVERIFY(alpha->waitFor("show"));
        QVERIFY(beta->waitFor("show"));
        // Messages from one sender arrive in order: beta saw the targeted hide before showAll.
        QVERIFY(!beta->lines().join('\n').contains("hide"));

        // Broadcast without anchor: everyone hides, keeping the anchor it had.
        hub->send("hideAll");
        QVERIFY(alpha->waitFor("hide 10.5 20.0", 2));
        QVERIFY(beta->waitFor("hide -"));

        hub->send("show beta");
        hub->send("activate alpha"); // a later message, to know alpha has seen "show beta"
        QVERIFY(alpha->waitFor("activate - 10.5 20.0"));
        QCOMPARE(alpha->count("show"), 1);
        QVERIFY(beta->waitFor("show", 2));
    }

    void activateWithAndWithoutAnchor()
    {
        auto hub = server();
        auto alpha = client("alpha", "Alpha");
        auto beta = client("beta", "beta");
        QVERIFY(hub->waitFor("registry Alpha(alpha),beta(beta)"));
        hub->send("activate alpha 512.0 -3.5");
        QVERIFY(alpha->waitFor("activate 512.0 -3.5 512.0 -3.5"));
        hub->send("activate alpha");
        QVERIFY(alpha->waitFor("activate - 512.0 -3.5"));
        hub->send("activate beta 1.0 2.0");
        QVERIFY(beta->waitFor("activate 1.0 2.0 1.0 2.0"));
        QCOMPARE(beta->lines().filter("activate").size(), 1);
        QCOMPARE(alpha->lines().filter("activate").size(), 2);
    }

    void pruneDropsAppsThatAreGone()
    {
        auto hub = server();
        auto alpha = client("alpha", "Alpha", "com.example.hubtest.alpha");
        auto beta = client("beta", "beta"); // no bundle identifier: always kept
        QVERIFY(hub->waitFor("registry Alpha(alpha),beta(beta)"));
        hub->send("prune");
        hub->send("registry");
        QVERIFY(hub->waitFor("registry Alpha(alpha),beta(beta)", 2));
        alpha->kill(); // gone without signing off
        // The bus releases the name once it notices the closed connection.
        QVERIFY(QTest::qWaitFor(
            [&] {
                hub->send("prune");
                return hub->count("registry beta(beta)") > 0;
            },
            15000));
    }

    void malformedMessagesAreIgnored()
    {
        auto hub = server();
        auto alpha = client("alpha", "Alpha");
        QVERIFY(hub->waitFor("registry Alpha(alpha)"));

        // Registers with unusable fields.
        sendSignal("register", {QVariant::fromValue(QVariantMap{{"appID", 7}})});
        sendSignal("register", {QVariant::fromValue(QVariantMap{{"appName", "NoId"}})});
        sendSignal("register", {QVariant::fromValue(QVariantMap{{"appID", ""}})});
        sendSignal("register", {QString("appID")});
        sendSignal("register", {QString("a"), QString("b")});
        sendSignal("register", {});
        sendSignal("register", {QVariant::fromValue(QVariantMap{{"appID", QString(300, 'x')}})});
        sendSignal(
            "register",
            {QVariant::fromValue(QVariantMap{{"appID", "nested"},
                                             {"appName", QVariantMap{{"deep", "map"}}},
                                             {"bundleID", QStringList{"a", "b"}},
                                             {"statusImageData", QByteArray(2 * 1024 * 1024, 'x')},
                                             {"statusTitle", 3.5}})});
        sendSignal("register", {QVariant::fromValue(QVariantMap{
                                   {"appID", "huge"}, {"appName", QString(1 << 20, 'n')}})});
        QProcess::execute("dbus-send", {"--session", "--type=signal", hubPath,
                                        hubInterface + ".register", "string:appID"});
        sendSignal("unregister", {QVariant::fromValue(QVariantMap{{"appID", 1}})});
        sendSignal("unregister", {QString("alpha")});

        // Requests with bad anchors and targets reach the client without them.
        sendSignal("hideIcon",
                   {QVariant::fromValue(QVariantMap{{"anchorX", "abc"}, {"anchorY", "1.0"}})});
        sendSignal("hideIcon",
                   {QVariant::fromValue(QVariantMap{{"anchorX", 5.0}, {"anchorY", 6.0}})});
        sendSignal("activate", {QVariant::fromValue(QVariantMap{
                                   {"targetID", 42}, {"anchorX", "1e999"}, {"anchorY", "2.0"}})});
        sendSignal("activate", {QString("alpha")});
        sendSignal("showIcon", {QVariant::fromValue(QVariantMap{{"targetID", "someone-else"}})});
        // A well-formed register after all of them: once the server shows it, it has seen the
        // rest (one sender's messages arrive in order).
        sendSignal("register",
                   {QVariant::fromValue(QVariantMap{{"appID", "zeta"}, {"appName", "Zeta"}})});
        QVERIFY(hub->waitFor("registry Alpha(alpha),huge(huge),nested(nested),Zeta(zeta)"));
        QVERIFY(alpha->waitFor("activate - -"));
        QCOMPARE(alpha->lines().filter(QRegularExpression("^(hide|show|activate)")),
                 (QStringList{"hide -", "hide -", "activate - -"}));
        QVERIFY(hub->running());
        QVERIFY(alpha->running());
        // Every registry the server printed held only usable entries.
        for (const QString& line : hub->lines())
            QVERIFY2(!line.contains("NoId") && !line.contains("xxxxx") && !line.contains("nnnn"),
                     qPrintable(line.left(200)));
    }
};

QTEST_GUILESS_MAIN(TestHubDBus)
#include "tst_hubdbus.moc"
