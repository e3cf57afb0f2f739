// A broadcast notification as any program on the session bus may send it: one of the hub's
// names or any other, with arguments of any D-Bus type, mostly one user info of the hub's keys
// and others. The arguments go through a real D-Bus connection and are read as the bus reads a
// signal: the name as a signal address, the arguments as user info, and that user info by the
// hub's readers and handlers.
#include "Platform/freedesktop/DBusNotificationBus.h"
#include "QuorKit/hub/QuorHubClient.h"
#include "QuorKit/hub/QuorHubProtocol.h"
#include "QuorKit/hub/QuorHubServer.h"
#include "fuzz/ByteReader.h"
#include "fuzz/DBusLoopback.h"
#include "fuzz/DBusValues.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/SilentBus.h"

#include <QDBusObjectPath>
#include <cmath>

namespace {
// A name without a signal address is a normal outcome and ends the check; only an address that was
// given out has to hold together. The first validity call is made just to run it on any name, its
// result unused.
void readName(const QString& name)
{
    QString path, interface, member;
    DBusNotificationBus::isValidBusName(name);
    if (!DBusNotificationBus::signalAddress(name, &path, &interface, &member))
        return;
    FuzzInput::require(interface + u'.' + member == name, "the interface and member make the name");
    FuzzInput::require(DBusNotificationBus::isValidBusName(interface), "the interface is a name");
    // QDBusObjectPath empties itself when given a malformed path, so such a path would not read
    // back the same.
    FuzzInput::require(QDBusObjectPath(path).path() == path, "the path is an object path");
}

// Runs the hub's readers directly on the user info, then passes the same map to one handler of a
// new server or client. A reader may return nothing for a missing or unsuitable value; only what
// it does return is held to its bounds.
void readUserInfo(const QVariantMap& info, quint8 handler)
{
    using namespace QuorHubProtocol;
    if (const std::optional<QPointF> point = anchor(info))
        FuzzInput::require(std::isfinite(point->x()) && std::isfinite(point->y()) &&
                               std::abs(point->x()) <= maxCoordinate &&
                               std::abs(point->y()) <= maxCoordinate,
                           "an anchor is a finite point on some screen");
    for (const QString& key : {appIDKey, appNameKey, statusTitleKey, statusSymbolNameKey})
        if (const std::optional<QString> text = stringValue(info, key))
            FuzzInput::require(text->size() <= maxTextLength, "a text is within its bound");
    if (const std::optional<QByteArray> image = dataValue(info, statusImageDataKey))
        FuzzInput::require(image->size() <= maxImageDataSize, "an image is within its bound");

    SilentBus bus;
    // Odd values go to the server, even ones to the client, and each side picks its handler from
    // the remaining bits: 5 registers (5 % 4 is 1), 3 unregisters, and 6 activates (6 / 2 % 4 is
    // 3).
    if (handler % 2) {
        QuorHubServer server(bus);
        server.symbolImage = [](const QString&) { return QIcon(); };
        if (handler % 4 == 1)
            server.handleRegister(info);
        else
            server.handleUnregister(info);
        for (const QuorHubApp& app : server.apps())
            FuzzInput::require(!app.id.isEmpty() && app.id.size() <= 255,
                               "registered ids are sane");
        return;
    }
    QuorHubClient client(bus);
    client.start(QuorAppConfig{QStringLiteral("velloby"), QStringLiteral("Velloby"),
                               QStringLiteral("http://127.0.0.1:1")});
    switch (handler / 2 % 4) {
    case 0:
        client.handleDiscover(info);
        break;
    case 1:
        client.handleHide(info);
        break;
    case 2:
        client.handleShow(info);
        break;
    default:
        client.handleActivate(info);
        break;
    }
    client.stop();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput::ensureGuiApplication();
    FuzzInput::quiet();
    // Made on the first input and kept for later ones, so the connection is set up once. It has to
    // come after the application object, because setting it up runs the event loop. It is never
    // deleted, so no destructor runs at exit.
    static DBusLoopback* const loopback = new DBusLoopback;
    using namespace QuorHubProtocol;
    static const QStringList names{discoverName, registerName, unregisterName,
                                   hideIconName, showIconName, activateName};
    static const QStringList keys{
        appIDKey,       appNameKey,  bundleIDKey, statusSymbolNameKey, statusImageDataKey,
        statusTitleKey, targetIDKey, anchorXKey,  anchorYKey};
    ByteReader in(FuzzInput::bytes(data, size));
    readName(in.oneOf(names));
    // Read before the arguments, which take a varying number of bytes, though it is used only at
    // the end.
    const quint8 handler = in.byte();

    // Mostly one user info; else any arguments, none included.
    QVariantList arguments;
    QVariantMap sent;
    // Three out of four byte values choose a single user info; multiples of 4 choose zero to three
    // arbitrary values.
    const bool oneUserInfo = in.byte() % 4 != 0;
    if (oneUserInfo) {
        sent = FuzzDBus::vardict(in, keys);
        arguments.append(sent);
    } else {
        for (int n = in.byte() % 4; n > 0; --n)
            arguments.append(FuzzDBus::value(in));
    }
    const std::optional<QDBusMessage> received = loopback->roundTrip(arguments);
    // Without a received message, the values are read as they were built, so the readers still run
    // on this input.
    QDBusMessage message = received.value_or(
        QDBusMessage::createSignal(QStringLiteral("/com/quorvane/hub"),
                                   QStringLiteral("com.quorvane.hub"), QStringLiteral("register")));
    if (!received)
        message.setArguments(arguments);

    const std::optional<QVariantMap> info = DBusNotificationBus::userInfo(message);
    // Entries may be dropped on the way but none added, and a filled map must not arrive empty: of
    // five entries sent, one to five may arrive. This is asked only of messages that really
    // crossed the connection.
    if (received && oneUserInfo)
        FuzzInput::require(info && info->size() <= sent.size() && info->isEmpty() == sent.isEmpty(),
                           "a user info arrives as one");
    // Only the arbitrary branch can get here, with a count of zero, since a single user info is
    // appended even when its map is empty.
    if (received && arguments.isEmpty())
        FuzzInput::require(info && info->isEmpty(), "a signal without arguments has no user info");
    if (info)
        readUserInfo(*info, handler);
    return 0;
}
