// Another process on the session bus floods Velloby's hub client with activate requests: at
// most one clipboard run goes out per allowed interval, none while a run or a preview is
// open, and a clipboard marked secret is never sent at all.

#include "tests/support/FakeAIBackend.h"
#include "tests/support/FakeKeySender.h"
#include "tests/support/FakePasteboard.h"
#include "tests/support/FakePreviewPresenter.h"
#include "tests/support/FakeSelectionSource.h"
#include "tests/support/FakeStatusDisplay.h"
#include "tests/support/FakeWorkspace.h"
#include "tests/support/HubProcess.h"
#include "tests/support/TempSettings.h"
#include "tests/support/TestDesktop.h"
#include "Platform/freedesktop/DBusNotificationBus.h"
#include "QuorKit/QuorApp.h"
#include "QuorKit/hub/QuorHubClient.h"
#include "Velloby/common/AppSettings.h"
#include "Velloby/pipeline/VellController.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QtTest>

namespace {
// Puts Velloby's controller on fakes, joins it to a real session bus as the client "velloby", and
// has a separate server process send it activate lines. Each signal travels over the bus to hub,
// whose onActivate counts it and then calls runFromHub. The tests wait on that count before they
// look at what reached the fake AI backend. Members initialise in declared order, so temp must
// precede settings, the fakes controller, and bus hub.
struct Rig {
    TempSettings temp;
    AppSettings settings{temp.store()};
    FakeAIBackend ai;
    FakeSelectionSource selection;
    FakeStatusDisplay hud;
    FakePreviewPresenter preview;
    FakeWorkspace workspace;
    FakePasteboard pasteboard;
    FakeKeySender keys;
    VellController controller{
        VellServices{ai, selection, hud, preview, workspace, pasteboard, keys, settings}};
    DBusNotificationBus bus{QDBusConnection::sessionBus()};
    QuorHubClient hub{bus};
    int activations = 0;

    Rig()
    {
        // Wired as the application wires it.
        hub.onActivate = [this](std::optional<QPointF> point) {
            // Counted before the controller decides, so a test can tell that a request arrived
            // even when no run follows. The callback holds this, so a Rig has to stay where it was
            // built.
            ++activations;
            controller.runFromHub(VellMode::Fix, point ? std::optional<QPoint>(point->toPoint())
                                                       : std::nullopt);
        };
        hub.start(QuorAppConfig{QStringLiteral("velloby"), QStringLiteral("Velloby"),
                                QStringLiteral("https://quorvane.com")});
    }
};

std::unique_ptr<HubProcess> floodingServer()
{
    auto process = std::make_unique<HubProcess>(QStringList{"server"});
    process->waitFor("ready");
    return process;
}
} // namespace

class TestHubFlood : public QObject {
    Q_OBJECT
public:
    static void initMain() { TestDesktop::require(); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(),
                 "needs a session bus: run on the test desktop");
    }

    void floodRunsAtAPersonsPace()
    {
        Rig rig;
        rig.pasteboard.setText(QStringLiteral("teh text"));
        rig.ai.reply = AIResult<QString>(QStringLiteral("teh text")); // unchanged: no preview
        auto hub = floodingServer();
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 200; ++i)
            hub->send(QStringLiteral("activate velloby 10.0 20.0"));
        QVERIFY(QTest::qWaitFor([&] { return rig.activations >= 200; }, 15000));
        QVERIFY(QTest::qWaitFor([&] { return !rig.controller.isBusy(); }, 5000));
        const qint64 elapsed = clock.elapsed();
        // One run at once plus one for each full interval since the clock started. With an
        // interval of 1000 ms, say, and 2500 ms elapsed, that is 1 + 2 = 3. The clock starts
        // before the first send, so the bound can come out generous on a slow machine but not too
        // tight.
        const qint64 allowed = 1 + elapsed / VellController::minHubIntervalMs;
        QVERIFY2(!rig.ai.requests.isEmpty(), "the first request goes through");
        QVERIFY2(rig.ai.requests.size() <= allowed,
                 qPrintable(QStringLiteral("%1 runs in %2 ms")
                                .arg(rig.ai.requests.size())
                                .arg(elapsed)));
    }

    void noneWhilePreviewIsOpen()
    {
        Rig rig;
        rig.pasteboard.setText(QStringLiteral("teh text"));
        rig.ai.reply = AIResult<QString>(QStringLiteral("the text")); // changed: a preview
        auto hub = floodingServer();
        hub->send(QStringLiteral("activate velloby"));
        QVERIFY(QTest::qWaitFor([&] { return rig.preview.isOpen(); }, 15000));
        // Lets the interval pass first, so that the open preview and not the rate limit has to
        // hold back the next 20 requests.
        QTest::qWait(VellController::minHubIntervalMs + 100);
        for (int i = 0; i < 20; ++i)
            hub->send(QStringLiteral("activate velloby"));
        // The request that opened the preview plus the 20 after it.
        QVERIFY(QTest::qWaitFor([&] { return rig.activations >= 21; }, 15000));
        QCOMPARE(rig.ai.requests.size(), 1);
        QCOMPARE(rig.preview.presented.size(), 1);
    }

    void secretClipboardNeverSent()
    {
        Rig rig;
        // One clipboard item in two formats: the text, and the hint by which password managers
        // mark it as secret.
        rig.pasteboard.writeItems({{{QStringLiteral("text/plain"), QByteArray("hunter2")},
                                    {QStringLiteral("x-kde-passwordManagerHint"),
                                     QByteArray("secret")}}});
        auto hub = floodingServer();
        for (int i = 0; i < 50; ++i)
            hub->send(QStringLiteral("activate velloby"));
        QVERIFY(QTest::qWaitFor([&] { return rig.activations >= 50; }, 15000));
        QVERIFY(QTest::qWaitFor([&] { return !rig.controller.isBusy(); }, 5000));
        QVERIFY(rig.ai.requests.isEmpty());
        // Some status was shown, so the empty request list doesn't come from activations that had
        // no effect.
        QVERIFY(!rig.hud.events.isEmpty());
    }
};

QTEST_MAIN(TestHubFlood)
#include "tst_hubflood.moc"
