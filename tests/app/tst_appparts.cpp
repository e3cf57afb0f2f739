// The application's assembly on the private desktop: every user of a platform object, of the
// network manager and of the notification centre is handed the one that AppParts made.

#include "Platform/NotificationCenter.h"
#include "QuorKit/updater/QuorUpdater.h"
#include "Velloby/AppDelegate.h"
#include "Velloby/AppParts.h"
#include "Velloby/PlatformFactory.h"
#include "Velloby/ai/AIClient.h"
#include "Velloby/common/AppSettings.h"
#include "Velloby/shortcuts/Hotkey.h"
#include "Velloby/shortcuts/HotkeyCenter.h"
#include "tests/support/TestDesktop.h"

#include <QTemporaryDir>
#include <QtTest>

// Builds an AppParts in three of the tests and compares the addresses of what it hands out, so a
// second copy of a shared object shows up as a mismatch even if its contents are equal. The
// session test needs no AppParts: it feeds values of the display variable to a static function.
// Declaring the enum as a metatype lets that test keep it in a data column.
Q_DECLARE_METATYPE(PlatformFactory::Session)

class TestAppParts : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

public:
    // Qt Test calls this before it creates the application object, so the desktop is checked
    // before anything connects to a display.
    static void initMain() { TestDesktop::require(); }

private Q_SLOTS:
    // Runs once, before the first AppParts exists, so settings go to the temporary directory. That
    // directory is a member and so lasts through all the tests.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        qputenv("VELLOBY_SETTINGS_FILE", m_dir.filePath(QStringLiteral("settings.json")).toUtf8());
    }

    void everyUserGetsTheSameObjects()
    {
        AppParts parts;
        const AppDelegate::Environment env = parts.environment();
        const PaneServices panes = parts.paneServices();
        QCOMPARE(&panes.keys, &env.keys);
        QCOMPARE(&panes.workspace, &env.workspace);
        QCOMPARE(&panes.notifications, &env.notifications);
        QCOMPARE(&panes.hotkeys, &env.hotkeys);
        QCOMPARE(&panes.ai, &env.ai);
        QCOMPARE(&panes.settings, &env.settings);
        // A second call hands out the same objects, never new ones.
        QCOMPARE(&parts.environment().network, &env.network);
        QCOMPARE(&parts.environment().loginItem, &env.loginItem);
    }

    void oneNetworkManagerForTheProcess()
    {
        AppParts parts;
        const AppDelegate::Environment env = parts.environment();
        // Declared after parts, so it is destroyed first, while the objects behind env still
        // exist.
        AppDelegate delegate(env);
        QCOMPARE(&AIClient::network(), &env.network);
        QCOMPARE(delegate.updater()->networkAccessManager(), &env.network);
    }

    void shortcutChangesAreAnnouncedOnTheApplicationsCentre()
    {
        AppParts parts;
        const AppDelegate::Environment env = parts.environment();
        QSignalSpy posted(&env.notifications, &NotificationCenter::posted);
        // The spy has to be connected before this call. The count is read without running the
        // event loop, so the notification must be posted within save(), and exactly once.
        env.hotkeys.save(std::nullopt, VellMode::Polish);
        QCOMPARE(posted.count(), 1);
        QCOMPARE(posted.at(0).at(0).toString(), AppSettings::shortcutsChangedNotification());
    }

    void sessionComesFromWaylandDisplay_data()
    {
        QTest::addColumn<QString>("waylandDisplay");
        QTest::addColumn<PlatformFactory::Session>("session");
        QTest::newRow("unset") << QString() << PlatformFactory::Session::X11;
        // Two spaces are neither null nor empty, yet they must count as no display name, just like
        // the unset row.
        QTest::newRow("blank") << QStringLiteral("  ") << PlatformFactory::Session::X11;
        QTest::newRow("named") << QStringLiteral("wayland-0") << PlatformFactory::Session::Wayland;
        QTest::newRow("path") << QStringLiteral("/run/user/1000/wayland-1")
                              << PlatformFactory::Session::Wayland;
    }

    void sessionComesFromWaylandDisplay()
    {
        QFETCH(QString, waylandDisplay);
        QFETCH(PlatformFactory::Session, session);
        QCOMPARE(PlatformFactory::sessionFrom(waylandDisplay), session);
    }
};

QTEST_MAIN(TestAppParts)
#include "tst_appparts.moc"
