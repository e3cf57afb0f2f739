// A keyring that never answers, and one that is locked, behind the real libsecret client on a
// private session bus: runs stay responsive and end with the right message, and a locked
// keyring is asked to unlock instead of sending the user to set-up.
//
// The fake service lives in this process on the main thread, so a client call that blocked
// the main thread would never be answered: these tests also prove nothing waits there.

#include "tests/support/FakeKeySender.h"
#include "tests/support/FakePasteboard.h"
#include "tests/support/FakePreviewPresenter.h"
#include "tests/support/FakeSecretService.h"
#include "tests/support/FakeSelectionSource.h"
#include "tests/support/FakeStatusDisplay.h"
#include "tests/support/FakeWorkspace.h"
#include "tests/support/PrivateSessionBus.h"
#include "tests/support/TempSettings.h"
#include "Platform/freedesktop/SecretServiceStore.h"
#include "Velloby/ai/AIConfig.h"
#include "Velloby/ai/ProviderBackend.h"
#include "Velloby/common/AppSettings.h"
#include "Velloby/pipeline/VellController.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QtTest>

namespace {
constexpr int keyringTimeoutMs = 1500;

// The longest time the event loop went without turning, sampled every 10 ms.
class LoopWatch {
public:
    LoopWatch()
    {
        m_clock.start();
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = qMax(m_longest, m_clock.restart());
        });
        m_timer.start(10);
    }
    qint64 longestStallMs() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

struct Rig {
    TempSettings temp;
    AppSettings settings{temp.store()};
    SecretServiceStore secrets{keyringTimeoutMs};
    AIConfig config{temp.store(), secrets};
    ProviderBackend ai{config};
    FakeSelectionSource selection;
    FakeStatusDisplay hud;
    FakePreviewPresenter preview;
    FakeWorkspace workspace;
    FakePasteboard pasteboard;
    FakeKeySender keys;
    VellController controller{
        VellServices{ai, selection, hud, preview, workspace, pasteboard, keys, settings}};
    int needsSetup = 0;

    Rig()
    {
        config.setProvider(ProviderKind::OpenAI);
        config.setModel(QStringLiteral("gpt-5"), ProviderKind::OpenAI);
        selection.selectedText = QStringLiteral("teh text");
        controller.onNeedsSetup = [this] { ++needsSetup; };
    }
    QString lastMessage() const
    {
        return hud.events.isEmpty() ? QString() : hud.events.last().message;
    }
};
} // namespace

class TestKeyringStall : public QObject {
    Q_OBJECT

    PrivateSessionBus m_bus;

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_bus.start()); }

    void hungKeyringEndsTheRunWithItsMessage()
    {
        FakeSecretService service(FakeSecretService::Mode::Hung);
        QVERIFY(service.registerOn(QDBusConnection::sessionBus()));
        Rig rig;
        LoopWatch watch;
        rig.controller.runOnSelection(VellMode::Fix);
        QVERIFY(rig.controller.isBusy());
        // The shortcut pressed again meanwhile is taken and ignored, not queued behind a wait.
        rig.controller.runOnSelection(VellMode::Polish);
        QTRY_VERIFY_WITH_TIMEOUT(!rig.controller.isBusy(), keyringTimeoutMs * 4);
        QVERIFY2(!service.calls.isEmpty(), "the keyring was never asked");
        QCOMPARE(rig.lastMessage(), QStringLiteral("The desktop keyring is not answering."));
        QCOMPARE(rig.needsSetup, 0);      // not a missing set-up
        QCOMPARE(rig.selection.captureCount, 0); // nothing was read, nothing sent
        QVERIFY2(watch.longestStallMs() < 500,
                 qPrintable(QString::number(watch.longestStallMs())));
        QDBusConnection::sessionBus().unregisterService(QStringLiteral("org.freedesktop.secrets"));
        QDBusConnection::sessionBus().unregisterObject(QStringLiteral("/org/freedesktop/secrets"),
                                                       QDBusConnection::UnregisterTree);
    }

    void lockedKeyringAsksForUnlock()
    {
        FakeSecretService service(FakeSecretService::Mode::Locked);
        QVERIFY(service.registerOn(QDBusConnection::sessionBus()));
        Rig rig;
        LoopWatch watch;
        rig.controller.runOnSelection(VellMode::Fix);
        QTRY_VERIFY_WITH_TIMEOUT(!rig.controller.isBusy(), keyringTimeoutMs * 4);
        QCOMPARE(rig.lastMessage(), QStringLiteral("The desktop keyring is locked."));
        QCOMPARE(rig.needsSetup, 0);
        QCOMPARE(rig.selection.captureCount, 0);
        // The run asked the service itself to unlock the item it found locked.
        QTRY_COMPARE(service.unlockRequests.size(), 1);
        QCOMPARE(service.unlockRequests.first(),
                 QList<QDBusObjectPath>{QDBusObjectPath(FakeSecretService::itemPath)});
        QVERIFY(!service.locked);
        QVERIFY(watch.longestStallMs() < 500);
        QDBusConnection::sessionBus().unregisterService(QStringLiteral("org.freedesktop.secrets"));
        QDBusConnection::sessionBus().unregisterObject(QStringLiteral("/org/freedesktop/secrets"),
                                                       QDBusConnection::UnregisterTree);
    }
};

QTEST_GUILESS_MAIN(TestKeyringStall)
#include "tst_keyringstall.moc"
