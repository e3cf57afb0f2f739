// The hub's client and server over an in-process notification bus: what each side sends, what
// it accepts from anyone on the bus, and the registry it keeps.

#include "tests/support/FakeNotificationBus.h"
#include "Platform/freedesktop/DBusNotificationBus.h"
#include "QuorKit/hub/QuorHubClient.h"
#include "QuorKit/hub/QuorHubProtocol.h"
#include "QuorKit/hub/QuorHubServer.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

using namespace QuorHubProtocol;

namespace {
// The identity most client tests start with. The literal "velloby" in their targetID and appID
// values has to match its first field.
const QuorAppConfig velloby{"velloby", "Velloby", "https://example.test"};

QImage icon16()
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::black);
    return image;
}

// Encodes in memory: the buffer writes straight into the byte array, which is then in the form a
// register message carries under statusImageData.
QByteArray png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Keeps the order of the registry, so comparing the result checks the sorting as well as the
// contents.
QStringList names(const QList<QuorHubApp>& apps)
{
    QStringList list;
    for (const QuorHubApp& app : apps)
        list.append(app.name);
    return list;
}

// Collects the log lines written while it lives.
class LogCapture {
public:
    // The target list is set before the handler is installed, so the first message that arrives
    // already has somewhere to go.
    LogCapture()
    {
        s_lines = &m_lines;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        // The earlier handler goes back first and the pointer is cleared after it, the reverse of
        // the constructor, so messages are not sent to a list that is about to be destroyed.
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    QStringList lines() const { return m_lines; }

private:
    // Static because Qt takes a plain function pointer. Messages are only stored and not passed on
    // to the earlier handler, so QTest::ignoreMessage does not see them during a capture.
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        if (s_lines)
            s_lines->append(message);
    }
    // Shared by all instances, so only one capture may live at a time: the end of an inner one
    // would leave the outer one without a target.
    static inline QStringList* s_lines = nullptr;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

QImage filled(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::white);
    return image;
}

// Lets queued deliveries of the fake bus run.
void settle()
{
    // Several passes, because handling one delivery can queue another, such as the register that
    // answers a discover.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}
} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus _data. Tests that need a bus make their own, so no registration or observer carries over
// from one to the next and their order does not matter.
class TestHub : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // ---- protocol values ----

    void formatCoordinate_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 512.0 << "512.0";
        QTest::newRow("negative half") << -3.5 << "-3.5";
        QTest::newRow("zero") << 0.0 << "0.0";
        // The text is the shortest one that reads back as the same double, not the full binary
        // expansion of 0.1.
        QTest::newRow("shortest exact") << 0.1 << "0.1";
        QTest::newRow("third") << 1.0 / 3.0 << "0.3333333333333333";
        // A general number format may switch to an exponent for values this large or as small as
        // the next row. The wire form has to stay in plain digits, with at least one after the
        // point.
        QTest::newRow("large, no exponent") << 1.0e7 << "10000000.0";
        QTest::newRow("small, no exponent") << 1.5e-5 << "0.000015";
    }
    void formatCoordinate()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(QuorHubProtocol::formatCoordinate(value), text);
        // Inside std::optional the doubles are compared with ==, not with the tolerance QCOMPARE
        // applies to bare doubles. Reading the text back must therefore give exactly the same
        // value.
        QCOMPARE(parseCoordinate(text), std::optional<double>(value));
    }

    void formatIgnoresTheLocale()
    {
        // A default-constructed QLocale is a copy of the current default, which makes it the value
        // to restore.
        const QLocale saved;
        // German writes -3,5 with a comma, so text formatted through the default locale would
        // differ from the expected "-3.5".
        QLocale::setDefault(QLocale(QLocale::German));
        const QString text = QuorHubProtocol::formatCoordinate(-3.5);
        const auto parsed = parseCoordinate("1.5");
        // Restored before the first QCOMPARE, because a failing QCOMPARE returns at once and would
        // leave the German locale in force for the tests that follow.
        QLocale::setDefault(saved);
        QCOMPARE(text, QStringLiteral("-3.5"));
        QCOMPARE(parsed, std::optional<double>(1.5));
    }

    void parseAnchor_data()
    {
        // Rows marked false carry an empty point only to fill the column; the test does not
        // compare it.
        QTest::addColumn<QVariantMap>("info");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QPointF>("point");
        QTest::newRow("both strings")
            << QVariantMap{{"anchorX", "512.0"}, {"anchorY", "-3.5"}} << true << QPointF(512, -3.5);
        QTest::newRow("integers as text")
            << QVariantMap{{"anchorX", "10"}, {"anchorY", "20"}} << true << QPointF(10, 20);
        // Exponents are accepted on input, although formatCoordinate does not write them.
        QTest::newRow("exponent") << QVariantMap{{"anchorX", "1e2"}, {"anchorY", "2"}} << true
                                  << QPointF(100, 2);
        // An anchor needs both coordinates. One alone gives no anchor rather than a point with a
        // zero in it.
        QTest::newRow("y missing") << QVariantMap{{"anchorX", "1.0"}} << false << QPointF();
        // QVariant would convert these numbers to strings on request, so the row passes only if
        // the stored type is checked.
        QTest::newRow("numbers, not strings")
            << QVariantMap{{"anchorX", 1.0}, {"anchorY", 2.0}} << false << QPointF();
        QTest::newRow("not a number")
            << QVariantMap{{"anchorX", "abc"}, {"anchorY", "1.0"}} << false << QPointF();
        // A comma is not a decimal separator here, whatever the locale.
        QTest::newRow("decimal comma")
            << QVariantMap{{"anchorX", "1,5"}, {"anchorY", "1.0"}} << false << QPointF();
        QTest::newRow("nan") << QVariantMap{{"anchorX", "nan"}, {"anchorY", "1.0"}} << false
                             << QPointF();
        QTest::newRow("infinite") << QVariantMap{{"anchorX", "inf"}, {"anchorY", "1.0"}} << false
                                  << QPointF();
        // 1e300 is a finite double and still has to be refused, so a check for nan and infinity
        // alone is not enough.
        QTest::newRow("huge") << QVariantMap{{"anchorX", "1e300"}, {"anchorY", "1.0"}} << false
                              << QPointF();
        // Bytes convert to a string just as readily as numbers do, so this too depends on checking
        // the type. One bad coordinate is enough to lose the anchor.
        QTest::newRow("bytes") << QVariantMap{{"anchorX", QByteArray("1.0")}, {"anchorY", "1.0"}}
                               << false << QPointF();
    }
    void parseAnchor()
    {
        QFETCH(QVariantMap, info);
        QFETCH(bool, valid);
        QFETCH(QPointF, point);
        const std::optional<QPointF> parsed = QuorHubClient::parseAnchor(info);
        // A mismatch ends the test here, so the dereference below happens only when there is a
        // point.
        QCOMPARE(parsed.has_value(), valid);
        if (valid)
            QCOMPARE(*parsed, point);
    }

    // ---- the D-Bus form of a notification ----

    void signalAddress_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("interface");
        QTest::addColumn<QString>("member");
        // The last element of the name is the member and the rest is the interface. The object
        // path is that interface with slashes for dots and one in front.
        QTest::newRow("register") << registerName << true << "/com/quorvane/hub"
                                  << "com.quorvane.hub"
                                  << "register";
        QTest::newRow("hideIcon") << hideIconName << true << "/com/quorvane/hub"
                                  << "com.quorvane.hub"
                                  << "hideIcon";
        // The refused names start here. This one has no dot, so nothing is left to form an
        // interface.
        QTest::newRow("no interface") << "discover" << false << ""
                                      << ""
                                      << "";
        // D-Bus requires at least two elements in an interface name, and "hub" is only one.
        QTest::newRow("one-element interface") << "hub.discover" << false << ""
                                               << ""
                                               << "";
        // D-Bus member names allow letters, digits and underscores, but no dash. Bus names do
        // allow one, as a row of busNames shows.
        QTest::newRow("dash in member") << "com.quorvane.hub.hide-icon" << false << ""
                                        << ""
                                        << "";
        QTest::newRow("empty element") << "com..hub.discover" << false << ""
                                       << ""
                                       << "";
        // A slash inside an element would add a level to the object path and is not allowed in an
        // interface name.
        QTest::newRow("path characters") << "com.quorvane/x.discover" << false << ""
                                         << ""
                                         << "";
    }
    void signalAddress()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        QFETCH(QString, path);
        QFETCH(QString, interface);
        QFETCH(QString, member);
        QString p, i, m;
        QCOMPARE(DBusNotificationBus::signalAddress(name, &p, &i, &m), valid);
        // For a refused name only the return value is checked, so the test promises nothing about
        // what the three outputs hold then.
        if (valid) {
            QCOMPARE(p, path);
            QCOMPARE(i, interface);
            QCOMPARE(m, member);
        }
    }

    void busNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::newRow("application id") << "com.quorvane.velloby" << true;
        QTest::newRow("dash") << "org.example.my-app" << true;
        // Names that begin with a colon are handed out by the bus itself and cannot be requested
        // by a program.
        QTest::newRow("unique name") << ":1.42" << false;
        QTest::newRow("one element") << "velloby" << false;
        // An element of a bus name may not begin with a digit.
        QTest::newRow("digit start") << "com.9x" << false;
        QTest::newRow("empty") << "" << false;
        // D-Bus limits names to 255 characters, and this one has 2 + 300 = 302.
        QTest::newRow("too long") << "a." + QString(300, 'b') << false;
    }
    void busNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        QCOMPARE(DBusNotificationBus::isValidBusName(name), valid);
    }

    // ---- client ----

    void nothingIsPostedBeforeStart()
    {
        FakeNotificationBus bus;
        QuorHubClient client(bus);
        // A status update, a discover and a stop each cause a post once the client has started.
        // Before that, all three have to stay silent.
        client.updateStatus(std::nullopt, QStringLiteral("hourglass"), std::nullopt);
        bus.inject(discoverName);
        settle();
        client.stop();
        QVERIFY(bus.posts.isEmpty());
    }

    void startRegistersWithIdentityAndSymbol()
    {
        FakeNotificationBus bus;
        QuorHubClient client(bus);
        // These fields are set before start(), because start() posts the first register message
        // from what they hold at that moment.
        client.bundleID = QStringLiteral("com.quorvane.velloby");
        client.statusBarSymbolName = QStringLiteral("wand.and.stars");
        client.statusBarImage = icon16();
        client.start(velloby);
        // Comparing the whole list also shows that start() posts exactly one message.
        QCOMPARE(bus.postedNames(), QStringList{registerName});
        const QVariantMap info = bus.posts[0].userInfo;
        QCOMPARE(info.value("appID"), QVariant("velloby"));
        QCOMPARE(info.value("appName"), QVariant("Velloby"));
        QCOMPARE(info.value("bundleID"), QVariant("com.quorvane.velloby"));
        QCOMPARE(info.value("statusSymbolName"), QVariant("wand.and.stars"));
        // The symbol name goes instead of the image, and no title was set.
        QVERIFY(!info.contains("statusImageData"));
        QVERIFY(!info.contains("statusTitle"));
        // The bundle identifier is held as a bus name so the hub can see the app runs.
        QCOMPARE(bus.claimedNames, QStringList{"com.quorvane.velloby"});
    }

    void imageSentWhenNoSymbol()
    {
        FakeNotificationBus bus;
        QuorHubClient client(bus);
        // An empty identifier is still sent, as an empty string. The last check tells that from a
        // missing key, which would give an invalid QVariant.
        client.bundleID.clear();
        client.statusBarImage = icon16();
        client.start(velloby);
        const QByteArray data = bus.posts.last().userInfo.value("statusImageData").toByteArray();
        // Looks for the start of the PNG signature, which shows that the image was encoded and not
        // sent as raw pixels.
        QVERIFY(data.startsWith("\x89PNG"));
        QCOMPARE(bus.posts.last().userInfo.value("bundleID"), QVariant(QString()));
    }

    void pngFollowsTheScale_data()
    {
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<qreal>("imageRatio");
        QTest::addColumn<QSize>("pixels");
        // The expected size is the pixel size divided by the image's ratio, times the scale. Here
        // 16 / 1 * 2 = 32, and in the last row 16 / 2 * 1.5 = 12.
        QTest::newRow("16 pt at 2x") << 2.0 << 1.0 << QSize(32, 32);
        QTest::newRow("16 pt at 1x") << 1.0 << 1.0 << QSize(16, 16);
        QTest::newRow("hi-dpi image, 8 pt at 1.5x") << 1.5 << 2.0 << QSize(12, 12);
    }
    void pngFollowsTheScale()
    {
        QFETCH(qreal, scale);
        QFETCH(qreal, imageRatio);
        QFETCH(QSize, pixels);
        QImage image = icon16();
        // Changes only the size in points: the image keeps its 16 pixels a side, which at ratio 2
        // count as 8 points.
        image.setDevicePixelRatio(imageRatio);
        const std::optional<QByteArray> data = QuorHubClient::statusImagePNG(image, scale);
        QVERIFY(data);
        QBuffer buffer;
        buffer.setData(*data);
        QImageReader reader(&buffer, "PNG");
        QCOMPARE(reader.size(), pixels);
    }

    void nullImageIsLeftOut()
    {
        QVERIFY(!QuorHubClient::statusImagePNG(QImage(), 2.0));
        FakeNotificationBus bus;
        QuorHubClient client(bus);
        // The optional is set but holds a null image. The key has to be absent then, not present
        // with empty bytes.
        client.statusBarImage = QImage();
        client.start(velloby);
        QVERIFY(!bus.posts.last().userInfo.contains("statusImageData"));
    }

    void updateStatusKeepsWhatIsNotGiven()
    {
        FakeNotificationBus bus;
        QuorHubClient client(bus);
        client.start(velloby);
        // std::nullopt means "leave as it is". The title set here must survive the next call,
        // which passes no title.
        client.updateStatus(std::nullopt, std::nullopt, QStringLiteral("3"));
        client.updateStatus(icon16(), QStringLiteral("hourglass"), std::nullopt);
        const QVariantMap info = bus.posts.last().userInfo;
        // An update is sent as another full register message, so the receiver needs no separate
        // message for status changes.
        QCOMPARE(bus.posts.last().name, registerName);
        QCOMPARE(info.value("statusTitle"), QVariant("3"));
        QCOMPARE(info.value("statusSymbolName"), QVariant("hourglass"));
        QVERIFY(client.statusBarImage.has_value());
    }

    void isForMe_data()
    {
        QTest::addColumn<QVariantMap>("info");
        QTest::addColumn<bool>("forMe");
        // A message without a usable target is meant for everyone. That covers a missing key, an
        // empty string and a value that is not a string.
        QTest::newRow("no target") << QVariantMap{} << true;
        QTest::newRow("empty target") << QVariantMap{{"targetID", ""}} << true;
        QTest::newRow("not a string") << QVariantMap{{"targetID", 42}} << true;
        QTest::newRow("mine") << QVariantMap{{"targetID", "velloby"}} << true;
        QTest::newRow("another app") << QVariantMap{{"targetID", "other"}} << false;
        // Identifiers are compared with case, so the display name "Velloby" does not match the
        // identifier "velloby".
        QTest::newRow("case differs") << QVariantMap{{"targetID", "Velloby"}} << false;
    }
    void isForMe()
    {
        QFETCH(QVariantMap, info);
        QFETCH(bool, forMe);
        FakeNotificationBus bus;
        QuorHubClient client(bus);
        // The client learns its own identifier here, and without it the "mine" row would have
        // nothing to match.
        client.start(velloby);
        QCOMPARE(client.isForMe(info), forMe);
    }

    void targetedMessagesOnlyReachTheTarget_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariantMap>("info");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("hide for me")
            << hideIconName << QVariantMap{{"targetID", "velloby"}} << QStringList{"hide"};
        QTest::newRow("hide for all") << hideIconName << QVariantMap{} << QStringList{"hide"};
        QTest::newRow("show for another")
            << showIconName << QVariantMap{{"targetID", "other"}} << QStringList{};
        QTest::newRow("show with empty target")
            << showIconName << QVariantMap{{"targetID", ""}} << QStringList{"show"};
        QTest::newRow("activate for another")
            << activateName << QVariantMap{{"targetID", "other"}} << QStringList{};
        QTest::newRow("activate for me, anchor")
            << activateName
            << QVariantMap{{"targetID", "velloby"}, {"anchorX", "5.0"}, {"anchorY", "6.0"}}
            << QStringList{"activate 5,6"};
        // Half an anchor counts as none, but the activation itself still has to arrive.
        QTest::newRow("activate, anchorY missing")
            << activateName << QVariantMap{{"targetID", "velloby"}, {"anchorX", "5.0"}}
            << QStringList{"activate none"};
    }
    void targetedMessagesOnlyReachTheTarget()
    {
        QFETCH(QString, name);
        QFETCH(QVariantMap, info);
        QFETCH(QStringList, calls);
        FakeNotificationBus bus;
        QuorHubClient client(bus);
        // Records the handlers in the order they run, so a wrong, repeated or missing call shows
        // up in a single comparison.
        QStringList seen;
        client.onHideIcon = [&seen] { seen << "hide"; };
        client.onShowIcon = [&seen] { seen << "show"; };
        client.onActivate = [&seen](std::optional<QPointF> p) {
            seen << (p ? QStringLiteral("activate %1,%2").arg(p->x()).arg(p->y())
                       : QStringLiteral("activate none"));
        };
        client.start(velloby);
        bus.inject(name, info);
        settle();
        QCOMPARE(seen, calls);
    }

    void anchorsAreRememberedBeforeTheHandler()
    {
        FakeNotificationBus bus;
        QuorHubClient client(bus);
        std::optional<QPointF> anchorAtHide;
        // Reads the client's field from inside the handler, which shows that the anchor was stored
        // before the call and not after it.
        client.onHideIcon = [&] { anchorAtHide = client.hubAnchor; };
        client.onActivate = [](std::optional<QPointF>) {};
        client.start(velloby);
        QVERIFY(!client.hubAnchor);

        bus.inject(hideIconName, {{"anchorX", "512.0"}, {"anchorY", "-3.5"}});
        settle();
        QCOMPARE(anchorAtHide, std::optional<QPointF>(QPointF(512, -3.5)));

        // Without an anchor the previous one is kept, for hide and for activate.
        bus.inject(hideIconName, {});
        bus.inject(activateName, {{"targetID", "velloby"}});
        // The unreadable X makes the whole anchor invalid, so the valid Y must not be stored on
        // its own.
        bus.inject(activateName, {{"targetID", "velloby"}, {"anchorX", "x"}, {"anchorY", "1"}});
        settle();
        // Three messages have passed without a usable anchor, and the point from the first hide
        // still has to be there.
        QCOMPARE(client.hubAnchor, std::optional<QPointF>(QPointF(512, -3.5)));

        bus.inject(activateName, {{"targetID", "velloby"}, {"anchorX", "1.5"}, {"anchorY", "2"}});
        settle();
        QCOMPARE(client.hubAnchor, std::optional<QPointF>(QPointF(1.5, 2)));
    }

    void discoverForAnotherAppIsStillAnswered()
    {
        FakeNotificationBus bus;
        QuorHubClient client(bus);
        client.start(velloby);
        // Drops the register posted by start(), so that only the answers to the two discovers are
        // counted.
        bus.posts.clear();
        bus.inject(discoverName, {{"targetID", "other"}});
        // The contents of a discover are not examined: wrong types and unknown keys still get an
        // answer.
        bus.inject(discoverName, {{"appID", 12}, {"junk", QByteArray(10, 'x')}});
        settle();
        // One register for each discover. Unlike hide, show and activate, a discover is answered
        // even when its targetID names another app.
        QCOMPARE(bus.postedNames(), (QStringList{registerName, registerName}));
    }

    void stopUnregistersAndStopsObserving()
    {
        FakeNotificationBus bus;
        QuorHubClient client(bus);
        int hides = 0;
        client.onHideIcon = [&hides] { ++hides; };
        client.statusBarTitle = QStringLiteral("t");
        client.start(velloby);
        client.stop();
        QCOMPARE(bus.posts.last().name, unregisterName);
        // The unregister carries the same fields as the first register, including the title, as
        // nothing changed in between.
        QCOMPARE(bus.posts.last().userInfo, bus.posts.first().userInfo);
        bus.posts.clear();
        // Both would have an effect on a running client: the first would call the handler and the
        // second would post a register.
        bus.inject(hideIconName);
        bus.inject(discoverName);
        settle();
        QCOMPARE(hides, 0);
        QVERIFY(bus.posts.isEmpty());
        // Checks the bus as well as the behaviour, since an observer left behind could be called
        // after the client is gone.
        QCOMPARE(bus.observerCount(), 0);
    }

    void missingHandlersAreFine()
    {
        FakeNotificationBus bus;
        QuorHubClient client(bus);
        client.start(velloby);
        // No callback is set, so there is nothing to call, but the anchor that came with the
        // message must still be stored.
        bus.inject(hideIconName, {{"anchorX", "1.0"}, {"anchorY", "2.0"}});
        bus.inject(showIconName);
        bus.inject(activateName);
        settle();
        QCOMPARE(client.hubAnchor, std::optional<QPointF>(QPointF(1, 2)));
    }

    // ---- server ----

    void startLogsObservesAndDiscovers()
    {
        FakeNotificationBus bus;
        QuorHubServer server(bus);
        // Has to come before start(). It hides the expected line and also fails the test if that
        // exact text is not logged.
        QTest::ignoreMessage(QtInfoMsg, "[QuorHub] server started — discovering Quor apps");
        server.start();
        QCOMPARE(bus.postedNames(), QStringList{discoverName});
        // The discover names no target, so each client on the bus may answer it.
        QVERIFY(bus.posts[0].userInfo.isEmpty());
        server.rediscover();
        QCOMPARE(bus.postedNames(), (QStringList{discoverName, discoverName}));
    }

    void registryIsSortedByName()
    {
        FakeNotificationBus bus;
        QuorHubServer server(bus);
        server.start();
        // Injected as beta, Alpha, gamma, so keeping the order of arrival would fail the
        // comparison.
        bus.inject(registerName, {{"appID", "b"}, {"appName", "beta"}});
        bus.inject(registerName, {{"appID", "a"}, {"appName", "Alpha"}});
        bus.inject(registerName, {{"appID", "g"}, {"appName", "gamma"}});
        settle();
        QCOMPARE(names(server.apps()), (QStringList{"Alpha", "beta", "gamma"}));
    }

    void equalNamesKeepTheirOrder()
    {
        FakeNotificationBus bus;
        QuorHubServer server(bus);
        server.start();
        bus.inject(registerName, {{"appID", "first"}, {"appName", "Same"}});
        bus.inject(registerName, {{"appID", "second"}, {"appName", "same"}});
        // Sorts ahead of the two equal names and moves them from places 0 and 1 to 1 and 2.
        // "first" must still come before "second" afterwards.
        bus.inject(registerName, {{"appID", "a"}, {"appName", "Aa"}});
        settle();
        QCOMPARE(server.apps().size(), 3);
        QCOMPARE(server.apps()[1].id, QStringLiteral("first"));
        QCOMPARE(server.apps()[2].id, QStringLiteral("second"));
    }

    void reRegisterReplacesAndResorts()
    {
        FakeNotificationBus bus;
        QuorHubServer server(bus);
        int changes = 0;
        server.onRegistryChanged = [&changes] { ++changes; };
        server.start();
        bus.inject(registerName, {{"appID", "a"}, {"appName", "Alpha"}});
        bus.inject(registerName, {{"appID", "b"}, {"appName", "beta"}});
        settle();
        // Each new app calls the callback once.
        QCOMPARE(changes, 2);
        // The count in the message stays at 2, because the known appID replaces its record instead
        // of adding a third.
        QTest::ignoreMessage(QtInfoMsg, "[QuorHub] registered zeta (a) — 2 app(s) now");
        bus.inject(registerName, {{"appID", "a"}, {"appName", "zeta"}});
        settle();
        QCOMPARE(changes, 3);
        // The renamed entry moves from first to last place, so a replacement has to sort the list
        // again and not just overwrite the record where it stands.
        QCOMPARE(names(server.apps()), (QStringList{"beta", "zeta"}));
    }

    void identicalRegisterChangesNothing()
    {
        FakeNotificationBus bus;
        QuorHubServer server(bus);
        // Builds a new pixmap on each call, so two lookups of one symbol give icons with different
        // cache keys. The count of 2 further down holds only if a repeated symbol is not taken for
        // a change on that account.
        server.symbolImage = [](const QString& name) {
            QPixmap pixmap(16, 16);
            pixmap.fill(Qt::black);
            return name == u"wand.and.stars" ? QIcon(pixmap) : QIcon();
        };
        int changes = 0;
        server.onRegistryChanged = [&changes] { ++changes; };
        server.start();
        // The base record. The two variants add only an image source, so any change counted for
        // them comes from the image and not from the name or bundle.
        const QVariantMap plain{{"appID", "v"}, {"appName", "V"}, {"bundleID", "com.x.v"}};
        QVariantMap withSymbol = plain;
        withSymbol.insert("statusSymbolName", "wand.and.stars");
        QVariantMap withPNG = plain;
        withPNG.insert("statusImageData", png(icon16()));

        bus.inject(registerName, plain);
        settle();
        QCOMPARE(changes, 1);
        {
            // Limited to this block, so the test's usual message handler is back in place for the
            // messages after it.
            LogCapture log;
            bus.inject(registerName, plain); // same record, no image, no title: nothing
            settle();
            QCOMPARE(changes, 1);
            // A repeated register must leave no log line either, so clients that answer every
            // discover do not fill the log.
            QCOMPARE(log.lines(), QStringList());
        }
        bus.inject(registerName, withSymbol); // the image changed
        bus.inject(registerName, withSymbol); // the same symbol image again: nothing
        settle();
        QCOMPARE(changes, 2);
        // An image decoded from a message is a new image every time.
        bus.inject(registerName, withPNG);
        bus.inject(registerName, withPNG);
        settle();
        // Both messages with PNG data count, which takes the total from 2 to 4 although their
        // bytes are equal.
        QCOMPARE(changes, 4);
        // All the messages share one appID, so they update a single entry.
        QCOMPARE(server.apps().size(), 1);
    }

    void registerFieldsFromAnyone_data()
    {
        // Where accepted is false the remaining columns are not looked at, because the test
        // returns after checking that the registry is empty.
        QTest::addColumn<QVariantMap>("info");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("bundleID");
        QTest::addColumn<bool>("hasImage");
        QTest::addColumn<bool>("hasTitle");

        QTest::newRow("complete") << QVariantMap{{"appID", "x"},
                                                 {"appName", "X"},
                                                 {"bundleID", "com.x"},
                                                 {"statusTitle", "T"},
                                                 {"statusImageData", png(icon16())}}
                                  << true << "X"
                                  << "com.x" << true << true;
        // The appID is the one field a registration cannot do without. Missing, empty, of the
        // wrong type or 100000 characters long, it causes the whole message to be dropped.
        QTest::newRow("no appID") << QVariantMap{{"appName", "X"}} << false << ""
                                  << "" << false << false;
        QTest::newRow("empty appID") << QVariantMap{{"appID", ""}} << false << ""
                                     << "" << false << false;
        QTest::newRow("appID a number") << QVariantMap{{"appID", 7}} << false << ""
                                        << "" << false << false;
        QTest::newRow("appID huge") << QVariantMap{{"appID", QString(100000, 'a')}} << false << ""
                                    << "" << false << false;
        // A bad value in any other field costs only that field. An unusable name is replaced by
        // the identifier, so the entry still has something to show.
        QTest::newRow("name a number: the id")
            << QVariantMap{{"appID", "x"}, {"appName", 3}} << true << "x"
            << "" << false << false;
        // 1 << 20 is 1048576 characters. A name this long is replaced, not cut short.
        QTest::newRow("name huge: the id")
            << QVariantMap{{"appID", "x"}, {"appName", QString(1 << 20, 'n')}} << true << "x"
            << "" << false << false;
        // The bytes would convert to a plausible identifier, but only a real string is taken.
        QTest::newRow("bundleID bytes: empty")
            << QVariantMap{{"appID", "x"}, {"bundleID", QByteArray("com.x")}} << true << "x"
            << "" << false << false;
        // Data that cannot be decoded leaves the app registered without an image.
        QTest::newRow("image not PNG")
            << QVariantMap{{"appID", "x"}, {"statusImageData", QByteArray("junk")}} << true << "x"
            << "" << false << false;
        // Image data has to arrive as bytes, so text under this key is not tried as an image.
        QTest::newRow("image a string")
            << QVariantMap{{"appID", "x"}, {"statusImageData", "iVBORw0KGgo="}} << true << "x"
            << "" << false << false;
        // A real PNG, 4000 by 10 pixels, so it is turned away for its dimensions and not for its
        // format. The app is registered all the same.
        QTest::newRow("image too large to decode")
            << QVariantMap{{"appID", "x"}, {"statusImageData", png(filled(4000, 10))}} << true
            << "x"
            << "" << false << false;
        // This test sets no symbolImage callback, and a name that leads to no image must not block
        // the registration.
        QTest::newRow("unknown symbol")
            << QVariantMap{{"appID", "x"}, {"statusSymbolName", "no.such.symbol"}} << true << "x"
            << "" << false << false;
        QTest::newRow("title a list")
            << QVariantMap{{"appID", "x"}, {"statusTitle", QStringList{"a"}}} << true << "x"
            << "" << false << false;
    }
    void registerFieldsFromAnyone()
    {
        QFETCH(QVariantMap, info);
        QFETCH(bool, accepted);
        QFETCH(QString, name);
        QFETCH(QString, bundleID);
        QFETCH(bool, hasImage);
        QFETCH(bool, hasTitle);
        FakeNotificationBus bus;
        QuorHubServer server(bus);
        server.start();
        bus.inject(registerName, info);
        settle();
        QCOMPARE(server.apps().size(), accepted ? 1 : 0);
        if (!accepted)
            return;
        const QuorHubApp app = server.apps().first();
        QCOMPARE(app.name, name);
        QCOMPARE(app.bundleID, bundleID);
        // A registered app has a status even when it sent neither an image nor a title; the two
        // are then empty.
        const std::optional<QuorHubStatusInfo> status = server.statusInfo(app);
        QVERIFY(status);
        QCOMPARE(!status->image.isNull(), hasImage);
        QCOMPARE(status->title.has_value(), hasTitle);
        // A received image has to be marked as a mask, which lets the desktop recolour it to suit
        // its panel.
        if (hasImage)
            QVERIFY(status->image.isMask());
    }

    void unregister()
    {
        FakeNotificationBus bus;
        QuorHubServer server(bus);
        int changes = 0;
        server.onRegistryChanged = [&changes] { ++changes; };
        server.start();
        bus.inject(registerName, {{"appID", "a"}, {"appName", "A"}, {"statusTitle", "t"}});
        bus.inject(registerName, {{"appID", "b"}, {"appName", "B"}});
        settle();
        QCOMPARE(changes, 2);
        // An unknown identifier, a number and a missing key all remove nothing, and so must not
        // call the callback.
        bus.inject(unregisterName, {{"appID", "unknown"}});
        bus.inject(unregisterName, {{"appID", 5}});
        bus.inject(unregisterName, {});
        settle();
        QCOMPARE(changes, 2);
        bus.inject(unregisterName, {{"appID", "a"}});
        settle();
        QCOMPARE(changes, 3);
        QCOMPARE(names(server.apps()), QStringList{"B"});
        // The title sent by "a" must be gone with its entry. The empty bundle identifier also
        // rules out the fallback to a running app.
        QVERIFY(!server.statusInfo({"a", "A", ""}));
    }

    void requestsCarryTargetAndAnchor()
    {
        FakeNotificationBus bus;
        QuorHubServer server(bus);
        const QuorHubApp app{"velloby", "Velloby", "com.quorvane.velloby"};
        // The server has not been started here: sending requests does not depend on observing the
        // bus.
        server.hideAll(QPointF(512, -3.5));
        server.hideAll();
        server.showAll();
        server.hide(app, QPointF(1, 2));
        server.show(app);
        server.activate(app, QPointF(0.25, 10));
        server.activate(app);
        QCOMPARE(bus.postedNames(),
                 (QStringList{hideIconName, hideIconName, showIconName, hideIconName, showIconName,
                              activateName, activateName}));
        // Coordinates travel as text in the form formatCoordinate gives, so 512 becomes "512.0".
        QCOMPARE(bus.posts[0].userInfo, (QVariantMap{{"anchorX", "512.0"}, {"anchorY", "-3.5"}}));
        // With no anchor and no target the message is empty, which clients take as addressed to
        // all of them.
        QVERIFY(bus.posts[1].userInfo.isEmpty());
        QVERIFY(bus.posts[2].userInfo.isEmpty());
        QCOMPARE(bus.posts[3].userInfo,
                 (QVariantMap{{"targetID", "velloby"}, {"anchorX", "1.0"}, {"anchorY", "2.0"}}));
        QCOMPARE(bus.posts[4].userInfo, (QVariantMap{{"targetID", "velloby"}}));
        // A target and an anchor are independent and can share one message. 0.25 keeps its digits,
        // while 10 gains ".0".
        QCOMPARE(bus.posts[5].userInfo,
                 (QVariantMap{{"targetID", "velloby"}, {"anchorX", "0.25"}, {"anchorY", "10.0"}}));
        QCOMPARE(bus.posts[6].userInfo, (QVariantMap{{"targetID", "velloby"}}));
    }

    void pruneDeadApps()
    {
        FakeNotificationBus bus;
        QuorHubServer server(bus);
        int changes = 0;
        server.onRegistryChanged = [&changes] { ++changes; };
        server.start();
        // The names the fake bus reports as held. Only the first of the three apps below has its
        // bundle identifier among them.
        bus.ownedNames = {"com.x.alive"};
        bus.inject(registerName, {{"appID", "alive"}, {"bundleID", "com.x.alive"}});
        bus.inject(registerName, {{"appID", "dead"}, {"bundleID", "com.x.dead"}});
        // With no bundle identifier there is no bus name to look for, so this app cannot be shown
        // to be gone and has to stay.
        bus.inject(registerName, {{"appID", "nobundle"}});
        settle();
        QCOMPARE(changes, 3);
        server.pruneDeadApps();
        // One more change for the whole pruning. The second call below finds nothing to remove and
        // must leave the count at 4.
        QCOMPARE(changes, 4);
        QCOMPARE(names(server.apps()), (QStringList{"alive", "nobundle"}));
        server.pruneDeadApps();
        QCOMPARE(changes, 4);
    }

    void statusInfoFallsBackToTheRunningApp()
    {
        FakeNotificationBus bus;
        QuorHubServer server(bus);
        // Not registered, not running: nothing.
        QVERIFY(!server.statusInfo({"v", "V", "com.x.v"}));
        // An empty bundle identifier cannot be looked up on the bus, so there is nothing to fall
        // back to.
        QVERIFY(!server.statusInfo({"v", "V", ""}));
        // Running: the desktop's icon of that name, no title.
        bus.ownedNames = {"com.x.v"};
        const std::optional<QuorHubStatusInfo> info = server.statusInfo({"v", "V", "com.x.v"});
        QVERIFY(info);
        // A title comes only from a registration, so the fallback for a running app has none.
        QVERIFY(!info->title);
    }

    void stopEndsObserving()
    {
        FakeNotificationBus bus;
        QuorHubServer server(bus);
        server.start();
        server.stop();
        // Sent after stop(), so a server that still observed the bus would add this app.
        bus.inject(registerName, {{"appID", "a"}});
        settle();
        QVERIFY(server.apps().isEmpty());
    }

    // ---- both sides on one bus ----

    void clientAndServerTalk()
    {
        // Each side has a bus object of its own and the two share one network, much like two
        // processes on one session bus.
        auto network = std::make_shared<FakeBusNetwork>();
        FakeNotificationBus serverBus(network);
        FakeNotificationBus clientBus(network);
        QuorHubClient client(clientBus);
        // Makes the bundle identifier in the expected record below a known, empty value.
        client.bundleID.clear();
        QStringList seen;
        client.onHideIcon = [&seen] { seen << "hide"; };
        client.onActivate = [&seen](std::optional<QPointF> p) { seen << (p ? "at" : "none"); };
        client.statusBarSymbolName = QStringLiteral("wand.and.stars");
        // Started before the server exists, so this first register reaches no one. The app can
        // appear in the registry only by answering the discover.
        client.start(velloby);
        QuorHubServer server(serverBus);
        server.start(); // learns of the running client through discover
        // Messages between the two sides are delivered through the event loop, so the check is
        // repeated until it holds or times out.
        QTRY_COMPARE(server.apps().size(), 1);
        QCOMPARE(server.apps()[0], (QuorHubApp{"velloby", "Velloby", QString()}));
        server.hide(server.apps()[0], QPointF(3, 4));
        server.activate(server.apps()[0]);
        // Checks the order too: the hide was sent first and must be handled first.
        QTRY_COMPARE(seen, (QStringList{"hide", "none"}));
        // The activation carried no anchor, so the point from the hide is still the one
        // remembered.
        QCOMPARE(client.hubAnchor, std::optional<QPointF>(QPointF(3, 4)));
        client.stop();
        // The unregister sent by stop() has to travel back to the server before the registry is
        // empty.
        QTRY_VERIFY(server.apps().isEmpty());
    }
};

// Supplies a main() that creates the application object first, which the pixmaps and the event
// loop in these tests need.
QTEST_MAIN(TestHub)
#include "tst_hub.moc"
