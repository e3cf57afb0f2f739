// The portal clients against a real KDE Plasma desktop (headless KWin with xdg-desktop-portal
// and its KDE backend, started by scripts/kde-portal-desktop.sh): the shortcut is registered
// through the GlobalShortcuts portal and fires when Ctrl+; is typed through the RemoteDesktop
// portal, and a later keyboard session of the same program starts as well. (Plasma 5.27 grants
// host programs without a dialog and hands out no restore token; the token's round trip is
// covered against the scripted portal.)

#include "Platform/portal/PortalGlobalHotkeys.h"
#include "Platform/portal/PortalKeySender.h"
#include "Platform/portal/PortalRegistry.h"
#include "Velloby/common/AwaitTask.h"
#include "tests/support/TempSettings.h"
#include "tests/support/TestDesktop.h"

#include <QtTest>

namespace {
constexpr quint32 evdevLeftCtrl = 29;
constexpr quint32 evdevSemicolon = 39;
} // namespace

class TestKdePortals : public QObject {
    Q_OBJECT
    TempSettings m_settings;

public:
    static void initMain() { TestDesktop::require(TestDesktop::Kind::Plasma); }

private Q_SLOTS:
    void initTestCase()
    {
        // Named before the first portal call, as the application does.
        PortalRegistry::setApplicationId(QDBusConnection::sessionBus(),
                                         QStringLiteral("com.quorvane.velloby"));
    }

    void shortcutRegisteredAndFiredThroughThePortals()
    {
        PortalKeySender keys(QDBusConnection::sessionBus(), m_settings.store());
        QVERIFY2(awaitTask(keys.start()), qPrintable(keys.problem()));
        QVERIFY(keys.hasInputAccess());

        PortalGlobalHotkeys hotkeys(QDBusConnection::sessionBus());
        hotkeys.setShortcutName(1, QStringLiteral("fix-selection"), QStringLiteral("Fix selected text"));
        QList<int> pressed;
        hotkeys.onPressed = [&pressed](int id) { pressed.append(id); };
        QVERIFY(hotkeys.registerHotkey(1, evdevSemicolon, Qt::ControlModifier));
        QTRY_VERIFY_WITH_TIMEOUT(hotkeys.state() != PortalGlobalHotkeys::State::Binding
                                     && hotkeys.state() != PortalGlobalHotkeys::State::Idle,
                                 20000);
        QVERIFY2(hotkeys.state() == PortalGlobalHotkeys::State::Bound, qPrintable(hotkeys.problem()));
        qInfo("KWin bound fix-selection to \"%s\"", qPrintable(hotkeys.boundTrigger(1)));

        // A key that is not the shortcut does not fire it; Ctrl+; does, once.
        QVERIFY(keys.typeChord({evdevLeftCtrl, 30}));
        QTest::qWait(700);
        QVERIFY(pressed.isEmpty());
        // On a desktop that has just started, KWin may take the new binding live a moment after
        // it answered: the chord is typed again until the first press arrives, then no more.
        for (int attempt = 0; attempt < 10; ++attempt) {
            QVERIFY(keys.typeChord({evdevLeftCtrl, evdevSemicolon}));
            if (QTest::qWaitFor([&pressed] { return !pressed.isEmpty(); }, 3000))
                break;
        }
        QTest::qWait(500);
        QCOMPARE(pressed, QList<int>{1});
    }

    void laterKeyboardSessionStartsToo()
    {
        const QString first = m_settings.store().stringValue(PortalKeySender::restoreTokenKey()).value_or(QString());
        qInfo("restore token after the first start: \"%s\"", qPrintable(first));
        PortalKeySender again(QDBusConnection::sessionBus(), m_settings.store());
        QVERIFY2(awaitTask(again.start()), qPrintable(again.problem()));
        QVERIFY(again.hasInputAccess());
    }
};

QTEST_GUILESS_MAIN(TestKdePortals)
#include "tst_kdeportals.moc"
