// The application id goes to the portal's registry once per connection, before the first
// portal call of any kind on it (the version reads included), where the portal has a registry;
// a portal without one is used as before. At launch the keyboard session and the shortcuts
// start together on one connection.

#include "Platform/portal/PortalGlobalHotkeys.h"
#include "Platform/portal/PortalKeySender.h"
#include "Platform/portal/PortalRegistry.h"
#include "Platform/portal/PortalRequest.h"
#include "Velloby/common/AwaitTask.h"
#include "tests/support/FakePortal.h"
#include "tests/support/PrivateSessionBus.h"
#include "tests/support/TempSettings.h"

#include <QtTest>

using namespace std::chrono_literals;

namespace {
const QString appId = QStringLiteral("com.quorvane.velloby");
const QString registry = QString::fromLatin1(PortalRegistry::registryInterface);
constexpr quint32 evdevSemicolon = 39;
} // namespace

class TestPortalRegistry : public QObject {
    Q_OBJECT
    PrivateSessionBus m_bus;
    std::unique_ptr<FakePortal> m_portal;
    std::unique_ptr<TempSettings> m_settings;
    int m_connections = 0;

    QDBusConnection connection(const QString& name)
    {
        return QDBusConnection::connectToBus(QString::fromUtf8(m_bus.address()),
                                             name + QString::number(++m_connections));
    }
    // The portal's version of the RemoteDesktop interface, read on `bus`.
    std::optional<uint> remoteDesktopVersion(const QDBusConnection& bus)
    {
        return awaitTask(PortalRequest::interfaceVersion(bus, QString::fromLatin1(PortalRequest::desktopService),
                                                         QStringLiteral("org.freedesktop.portal.RemoteDesktop"), 2s));
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(m_bus.start(), "dbus-daemon did not start (scripts/install-deps.sh)"); }
    void init()
    {
        m_portal = std::make_unique<FakePortal>(connection(QStringLiteral("portal")));
        QVERIFY(m_portal->isRegistered());
        m_portal->versions.insert(QStringLiteral("GlobalShortcuts"), 1);
        m_portal->versions.insert(QStringLiteral("RemoteDesktop"), 1);
        m_settings = std::make_unique<TempSettings>();
    }
    void cleanup() { m_portal.reset(); }

    void registersOnceBeforeAnySession_data()
    {
        QTest::addColumn<bool>("registryPresent");
        QTest::newRow("registry present") << true;
        QTest::newRow("registry absent") << false;
    }
    void registersOnceBeforeAnySession()
    {
        QFETCH(bool, registryPresent);
        if (registryPresent)
            m_portal->versions.insert(registry, 1);
        const QDBusConnection bus = connection(QStringLiteral("velloby"));
        PortalRegistry::setApplicationId(bus, appId);
        PortalKeySender keys(bus, m_settings->store());
        PortalGlobalHotkeys hotkeys(bus, 5s);

        // As at launch: the keyboard session is started and the shortcut asked for at once.
        keys.start();
        QVERIFY(hotkeys.registerHotkey(1, evdevSemicolon, Qt::ControlModifier));
        QVERIFY2(awaitTask(keys.start()), qPrintable(keys.problem()));
        QTRY_COMPARE(hotkeys.state(), PortalGlobalHotkeys::State::Bound);

        // Asked once, with the app id, before anything else reached the portal; with or
        // without a registry there, both sessions were created.
        const QList<FakePortal::Call> registered = m_portal->callsTo(QStringLiteral("Register"));
        QCOMPARE(registered.size(), 1);
        QCOMPARE(registered.first().interface, registry);
        QCOMPARE(registered.first().arguments.value(0).toString(), appId);
        QCOMPARE(m_portal->calls.first().member, QStringLiteral("Register"));
        QStringList created;
        for (const FakePortal::Call& call : m_portal->callsTo(QStringLiteral("CreateSession")))
            created.append(call.interface);
        created.sort();
        QCOMPARE(created, (QStringList{QStringLiteral("GlobalShortcuts"), QStringLiteral("RemoteDesktop")}));
        QVERIFY(keys.hasInputAccess());
        QCOMPARE(hotkeys.boundTrigger(1), QStringLiteral("CTRL+semicolon"));
    }

    // Once per connection: a second connection registers for itself, and one without an app id
    // (a test's, a helper's) registers nothing.
    void eachConnectionRegistersOnItsOwn()
    {
        m_portal->versions.insert(registry, 1);
        const QDBusConnection first = connection(QStringLiteral("velloby"));
        const QDBusConnection second = connection(QStringLiteral("velloby"));
        const QDBusConnection unnamed = connection(QStringLiteral("helper"));
        PortalRegistry::setApplicationId(first, appId);
        PortalRegistry::setApplicationId(second, appId);

        for (const QDBusConnection& bus : {first, first, unnamed})
            QCOMPARE(remoteDesktopVersion(bus), std::optional<uint>(1));
        QCOMPARE(m_portal->callsTo(QStringLiteral("Register")).size(), 1);

        QCOMPARE(remoteDesktopVersion(second), std::optional<uint>(1));
        QCOMPARE(m_portal->callsTo(QStringLiteral("Register")).size(), 2);
        QCOMPARE(m_portal->calls.size(), 6); // each read, and the two registrations before theirs
        QCOMPARE(m_portal->calls.at(0).member, QStringLiteral("Register"));
        QCOMPARE(m_portal->calls.at(4).member, QStringLiteral("Register"));
    }
};

QTEST_GUILESS_MAIN(TestPortalRegistry)
#include "tst_portalregistry.moc"
