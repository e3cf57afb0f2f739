// Global shortcuts through the GlobalShortcuts portal: what is asked for, what the desktop
// binds (or refuses, or never answers), and which presses reach Velloby.

#include "Platform/portal/PortalGlobalHotkeys.h"
#include "Platform/portal/PortalRegistry.h"
#include "Platform/portal/PortalShortcut.h"
#include "tests/support/FakePortal.h"
#include "tests/support/PrivateSessionBus.h"

#include <QtTest>

using namespace std::chrono_literals;
using State = PortalGlobalHotkeys::State;

namespace {
// Runs a PortalGlobalHotkeys on a private session bus against a FakePortal, which records the
// calls it gets and answers or signals as a test tells it to. A test registers shortcuts, lets the
// event loop turn until the asynchronous binding has settled, then compares the recorded calls
// with the state, trigger and problem text the object reports. Presses come back through the
// callbacks set in makeHotkeys and collect in m_pressed. The bus must run first, then the portal
// with its versions, then the client, and init and cleanup keep that order.
constexpr quint32 evdevSemicolon = 39;
constexpr quint32 evdevP = 25;
const QString appId = QStringLiteral("com.quorvane.velloby");
} // namespace

// Qt Test runs init and cleanup around each test function and each data row, on this one object.
// The members therefore carry over between tests unless init resets them. The helpers stay outside
// the private slots, or they would be run as tests.
class TestPortalGlobalHotkeys : public QObject {
    Q_OBJECT
    PrivateSessionBus m_bus;
    // Declared after the bus, so that the portal and the hotkeys are destroyed before it.
    std::unique_ptr<FakePortal> m_portal;
    std::unique_ptr<PortalGlobalHotkeys> m_hotkeys;
    // A QDBusConnection cannot be constructed without a name, so this is a placeholder until
    // makeHotkeys assigns the real connection.
    QDBusConnection m_client{QString()};
    // Numbers the connection names of portal and client alike: Qt hands back the existing
    // connection when a name is reused, and two sides or two tests would then share one.
    int m_connections = 0;
    QList<int> m_pressed;
    int m_changes = 0;

    // init calls this with the default timeout; outcome() calls it again with a shorter one, which
    // replaces the object and its connection but leaves the portal as it is.
    void makeHotkeys(std::chrono::milliseconds timeout = 5s)
    {
        m_client = QDBusConnection::connectToBus(QString::fromUtf8(m_bus.address()), QStringLiteral("client%1").arg(++m_connections));
        // Has to come before the hotkeys make their first portal call, since the desktop ties the
        // application's name to the connection.
        PortalRegistry::setApplicationId(m_client, appId);
        m_hotkeys = std::make_unique<PortalGlobalHotkeys>(m_client, timeout);
        // The integer is the id used by callers and by onPressed, the string the id the portal
        // sees. An Activated for "polish-selection" thus arrives as onPressed(2).
        m_hotkeys->setShortcutName(1, QStringLiteral("fix-selection"), QStringLiteral("Fix selected text"));
        m_hotkeys->setShortcutName(2, QStringLiteral("polish-selection"), QStringLiteral("Polish selected text"));
        m_hotkeys->onPressed = [this](int id) { m_pressed.append(id); };
        m_hotkeys->onBindingsChanged = [this] { ++m_changes; };
    }
    // Registers the fix shortcut Ctrl+; and waits for the portal's outcome.
    void registerFix()
    {
        // True only means that the request was accepted locally; the portal's answer comes later,
        // through the event loop.
        QVERIFY(m_hotkeys->registerHotkey(1, evdevSemicolon, Qt::ControlModifier));
        // Leaves on any outcome, refusals and timeouts included, so a test that needs a particular
        // one compares the state itself.
        QTRY_VERIFY(m_hotkeys->state() != State::Idle && m_hotkeys->state() != State::Binding);
    }

private Q_SLOTS:
    // One bus serves all tests. If it does not start, Qt Test runs none of them.
    void initTestCase() { QVERIFY2(m_bus.start(), "dbus-daemon did not start (scripts/install-deps.sh)"); }
    void init()
    {
        // A new portal for each test, so the recorded calls, scripts and sessions start empty.
        m_portal = std::make_unique<FakePortal>(QDBusConnection::connectToBus(QString::fromUtf8(m_bus.address()), QStringLiteral("portal%1").arg(++m_connections)));
        QVERIFY(m_portal->isRegistered());
        // The entries in versions decide which portals the client finds. Tests remove one to play
        // a desktop without it, or overwrite the number.
        m_portal->versions.insert(QStringLiteral("GlobalShortcuts"), 1);
        m_portal->versions.insert(QStringLiteral("org.freedesktop.host.portal.Registry"), 1);
        m_pressed.clear();
        m_changes = 0;
        makeHotkeys();
    }
    void cleanup()
    {
        // The client goes first, while the portal it talks to still exists.
        m_hotkeys.reset();
        m_portal.reset();
    }

    void asksWithPreferredTriggersInCreateAndBind()
    {
        registerFix();
        QCOMPARE(m_hotkeys->state(), State::Bound);
        // The application is named before the session, so the desktop files the shortcuts
        // under Velloby rather than under a session token.
        const auto registered = m_portal->callsTo(QStringLiteral("Register"));
        QCOMPARE(registered.size(), 1);
        QCOMPARE(registered.first().arguments.value(0).toString(), appId);
        QStringList order;
        for (const FakePortal::Call& call : std::as_const(m_portal->calls))
            order.append(call.member);
        // indexOf gives -1 for a missing call, so this also fails when CreateSession was never
        // called; Register is known to be present from the count above.
        QVERIFY(order.indexOf(QStringLiteral("Register")) < order.indexOf(QStringLiteral("CreateSession")));
        const auto created = m_portal->callsTo(QStringLiteral("CreateSession"));
        QCOMPARE(created.size(), 1);
        // The shortcuts travel twice, as an option of CreateSession and as argument 1 of
        // BindShortcuts (argument 0 is the session), and both lists must say the same.
        for (const QList<PortalShortcut>& asked :
             {PortalShortcut::listFrom(created.first().options().value(QStringLiteral("shortcuts"))),
              PortalShortcut::listFrom(m_portal->callsTo(QStringLiteral("BindShortcuts")).first().arguments.value(1))}) {
            QCOMPARE(asked.size(), 1);
            QCOMPARE(asked.first().id, QStringLiteral("fix-selection"));
            QCOMPARE(asked.first().properties.value(QStringLiteral("description")).toString(),
                     QStringLiteral("Fix selected text"));
            // Key code 39 with the Control modifier has to come out as this trigger text.
            QCOMPARE(asked.first().properties.value(QStringLiteral("preferred_trigger")).toString(),
                     QStringLiteral("CTRL+semicolon"));
        }
        QCOMPARE(m_hotkeys->boundTrigger(1), QStringLiteral("CTRL+semicolon"));
        QVERIFY(m_hotkeys->problem().isEmpty());
        QVERIFY(m_changes > 0);
    }

    void portalWithoutRegistryStillBinds()
    {
        // Takes effect on the hotkeys object init has made; the binding has to succeed all the
        // same.
        m_portal->versions.remove(QStringLiteral("org.freedesktop.host.portal.Registry"));
        registerFix();
        QCOMPARE(m_hotkeys->state(), State::Bound);
    }

    void outcome_data()
    {
        // outcome() reads this text by its parts: a leading "refuse" answers 1, a leading "end"
        // answers 2, and a trailing "listing shortcuts" adds a shortcut list. A new row must fit
        // that scheme or get a case of its own.
        QTest::addColumn<QString>("situation");
        // Kept as int, so the enum need not be declared as a meta type for the column.
        QTest::addColumn<int>("expected");
        QTest::addColumn<QString>("bound");
        QTest::addColumn<QString>("problemMentions");
        QTest::newRow("desktop binds another key") << "other key" << int(State::Bound) << "Ctrl+Alt+F" << "";
        QTest::newRow("user refuses in the dialog") << "refuse" << int(State::Refused) << "" << "did not allow";
        QTest::newRow("portal ends the request") << "end" << int(State::Refused) << "" << "did not allow";
        // GNOME 48 answers 2 although it bound the shortcuts (they are listed and fire).
        QTest::newRow("ended, yet the shortcuts are listed") << "end listing shortcuts" << int(State::Bound)
                                                             << "Ctrl+Alt+F" << "";
        QTest::newRow("refused, although shortcuts are listed") << "refuse listing shortcuts" << int(State::Refused)
                                                                << "" << "did not allow";
        QTest::newRow("dialog never answered") << "never" << int(State::NoAnswer) << "" << "did not answer";
        QTest::newRow("no GlobalShortcuts portal") << "missing" << int(State::Unavailable) << ""
                                                   << "velloby trigger fix";
        QTest::newRow("session refused") << "session refused" << int(State::Refused) << "" << "did not allow";
    }
    void outcome()
    {
        QFETCH(QString, situation);
        QFETCH(int, expected);
        QFETCH(QString, bound);
        QFETCH(QString, problemMentions);
        // The row that never gets an answer must reach its timeout well within the five seconds
        // QTRY_VERIFY waits in registerFix.
        makeHotkeys(400ms);
        FakePortal::Answer answer;
        // The listed trigger differs from the Ctrl+; asked for, so boundTrigger can only match if
        // it is taken from the answer.
        if (situation == QLatin1String("other key") || situation.endsWith(QLatin1String("listing shortcuts"))) {
            answer.results.insert(QStringLiteral("shortcuts"),
                                  QVariant::fromValue(QList<PortalShortcut>{
                                      {QStringLiteral("fix-selection"),
                                       {{QStringLiteral("trigger_description"), QStringLiteral("Ctrl+Alt+F")}}}}));
        }
        // "end listing shortcuts" gives 2 with a list and must end Bound; "refuse listing
        // shortcuts" gives 1 with the same list and must end Refused. "session refused" does not
        // begin with "refuse", hence its own comparison.
        answer.code = situation.startsWith(QLatin1String("refuse")) || situation == QLatin1String("session refused") ? 1
                      : situation.startsWith(QLatin1String("end"))                                                  ? 2
                                                                                                                  : 0;
        answer.never = situation == QLatin1String("never");
        if (situation == QLatin1String("missing"))
            m_portal->versions.remove(QStringLiteral("GlobalShortcuts"));
        // Only one of the two methods is scripted, so a row fails at the step it names. The answer
        // is captured by value because the portal keeps the function.
        m_portal->scripts.insert(situation == QLatin1String("session refused") ? QStringLiteral("GlobalShortcuts.CreateSession")
                                                                                : QStringLiteral("GlobalShortcuts.BindShortcuts"),
                                 [answer](const FakePortal::Call&) { return answer; });
        registerFix();
        QCOMPARE(int(m_hotkeys->state()), expected);
        QCOMPARE(m_hotkeys->boundTrigger(1), bound);
        // Every string contains the empty one, so a row without a problem needs the stricter
        // check.
        if (problemMentions.isEmpty())
            QVERIFY(m_hotkeys->problem().isEmpty());
        else
            QVERIFY2(m_hotkeys->problem().contains(problemMentions), qPrintable(m_hotkeys->problem()));
        // The session that holds bound shortcuts stays open (their presses arrive on it)...
        if (expected == int(State::Bound))
            QCOMPARE(m_portal->sessions.size(), 1);
        // ... and nothing half-works: a refused or unanswered session is not kept open.
        if (expected != int(State::Bound) && !m_portal->callsTo(QStringLiteral("CreateSession")).isEmpty()
            && situation != QLatin1String("session refused"))
            QTRY_VERIFY(m_portal->sessions.isEmpty());
    }

    void activationsOfOwnSessionOnly()
    {
        registerFix();
        // A second shortcut does not join the open session: the whole set is bound anew on
        // another.
        QVERIFY(m_hotkeys->registerHotkey(2, evdevP, Qt::ControlModifier | Qt::ShiftModifier));
        // The state may still be Bound from the first binding, so the second session has to be
        // seen before the state means anything.
        QTRY_COMPARE(m_portal->callsTo(QStringLiteral("CreateSession")).size(), 2);
        QTRY_COMPARE(m_hotkeys->state(), State::Bound);
        QCOMPARE(m_portal->sessions.size(), 1); // the first one was closed
        const QString own = m_portal->sessions.first();
        const QVariant ownPath = QVariant::fromValue(QDBusObjectPath(own));
        // Still a well-formed object path, but of a session that is not Velloby's.
        const QVariant otherPath = QVariant::fromValue(QDBusObjectPath(own + QStringLiteral("x")));
        m_portal->emitSignal(QStringLiteral("GlobalShortcuts"), QStringLiteral("Activated"),
                             {otherPath, QStringLiteral("fix-selection"), qulonglong(1), QVariantMap()});
        m_portal->emitSignal(QStringLiteral("GlobalShortcuts"), QStringLiteral("Activated"),
                             {ownPath, QStringLiteral("unknown"), qulonglong(2), QVariantMap()});
        m_portal->emitSignal(QStringLiteral("GlobalShortcuts"), QStringLiteral("Activated"),
                             {ownPath, QStringLiteral("polish-selection"), qulonglong(3), QVariantMap()});
        m_portal->emitSignal(QStringLiteral("GlobalShortcuts"), QStringLiteral("Activated"),
                             {ownPath, QStringLiteral("fix-selection"), qulonglong(4), QVariantMap()});
        // Signals from one sender arrive in order, so once 2 and 1 are here the foreign session
        // and the unknown id have been handled too, and neither left an entry.
        QTRY_COMPARE(m_pressed, (QList<int>{2, 1}));
    }

    // A shortcut is held from its Activated to its Deactivated, on Velloby's own session and for
    // its own ids only; the release is announced once the last held one is let go, and a
    // session that closes (the shortcuts are bound anew) lets go of what it held.
    void heldFromActivatedUntilDeactivated()
    {
        registerFix();
        QVERIFY(m_hotkeys->registerHotkey(2, evdevP, Qt::ControlModifier | Qt::ShiftModifier));
        QTRY_COMPARE(m_portal->callsTo(QStringLiteral("CreateSession")).size(), 2);
        QTRY_COMPARE(m_hotkeys->state(), State::Bound);
        const QString own = m_portal->sessions.first();
        const auto send = [this](const QString& member, const QString& session, const QString& shortcutId) {
            m_portal->emitSignal(QStringLiteral("GlobalShortcuts"), member,
                                 {QVariant::fromValue(QDBusObjectPath(session)), shortcutId, qulonglong(1), QVariantMap()});
        };
        const QString activated = QStringLiteral("Activated");
        const QString deactivated = QStringLiteral("Deactivated");
        QSignalSpy released(m_hotkeys.get(), &PortalGlobalHotkeys::shortcutsReleased);
        QVERIFY(!m_hotkeys->isShortcutHeld());

        send(activated, own + QStringLiteral("x"), QStringLiteral("fix-selection"));
        send(activated, own, QStringLiteral("unknown"));
        send(activated, own, QStringLiteral("polish-selection"));
        // The two signals before it must leave no trace: only polish-selection counts.
        QTRY_COMPARE(m_pressed, QList<int>{2});
        QVERIFY(m_hotkeys->isShortcutHeld());
        send(activated, own, QStringLiteral("fix-selection"));
        QTRY_COMPARE(m_pressed, (QList<int>{2, 1}));

        send(deactivated, own + QStringLiteral("x"), QStringLiteral("polish-selection"));
        send(deactivated, own, QStringLiteral("unknown"));
        send(deactivated, own, QStringLiteral("fix-selection"));
        // That nothing happens cannot be polled for, so the three signals get a fixed time to
        // arrive.
        QTest::qWait(50);
        QVERIFY(m_hotkeys->isShortcutHeld()); // polish-selection is still down
        QCOMPARE(released.count(), 0);
        send(deactivated, own, QStringLiteral("polish-selection"));
        QTRY_COMPARE(released.count(), 1);
        QVERIFY(!m_hotkeys->isShortcutHeld());

        send(activated, own, QStringLiteral("fix-selection"));
        QTRY_VERIFY(m_hotkeys->isShortcutHeld());
        // Removing shortcut 2 binds the set anew and closes the session on which shortcut 1 is
        // held. Its Deactivated can no longer come, so the release has to be announced here.
        m_hotkeys->unregisterHotkey(2);
        QTRY_COMPARE(released.count(), 2);
        QVERIFY(!m_hotkeys->isShortcutHeld());
    }

    // Waiting for the release ends with the release, at once when nothing is held, and at the
    // deadline when the desktop never reports it; a shortcut given up on is not waited for again.
    void waitUntilReleased_data()
    {
        QTest::addColumn<bool>("pressed");
        QTest::addColumn<bool>("releaseReported");
        QTest::newRow("nothing held") << false << false;
        QTest::newRow("released") << true << true;
        QTest::newRow("release never reported") << true << false;
    }
    void waitUntilReleased()
    {
        QFETCH(bool, pressed);
        QFETCH(bool, releaseReported);
        registerFix();
        const QVariant own = QVariant::fromValue(QDBusObjectPath(m_portal->sessions.first()));
        if (pressed) {
            m_portal->emitSignal(QStringLiteral("GlobalShortcuts"), QStringLiteral("Activated"),
                                 {own, QStringLiteral("fix-selection"), qulonglong(1), QVariantMap()});
            QTRY_VERIFY(m_hotkeys->isShortcutHeld());
        }
        // Only the row without a reported release may end at the deadline.
        const std::chrono::milliseconds deadline = pressed && !releaseReported ? 300ms : std::chrono::milliseconds(60s);
        bool done = false;
        // Captures nothing and takes pointers as parameters: parameters are copied into the
        // coroutine's frame, while captures would live in the lambda object. The flag must outlive
        // the wait.
        const auto wait = [](PortalGlobalHotkeys* hotkeys, std::chrono::milliseconds limit, bool* finished) -> QCoro::Task<> {
            co_await hotkeys->waitUntilReleased(limit);
            *finished = true;
        };
        // A QCoro task starts at once and runs on to its first suspension, and it continues
        // although the returned task is dropped.
        wait(m_hotkeys.get(), deadline, &done);
        if (pressed && releaseReported) {
            QTest::qWait(50);
            QVERIFY(!done);
            m_portal->emitSignal(QStringLiteral("GlobalShortcuts"), QStringLiteral("Deactivated"),
                                 {own, QStringLiteral("fix-selection"), qulonglong(2), QVariantMap()});
        }
        // Ten seconds is far below the 60 s deadline, so rows using that one pass only if the wait
        // ended for another reason.
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        QVERIFY(!m_hotkeys->isShortcutHeld());
        // Nothing is waited for any more: the next wait ends at once.
        done = false;
        wait(m_hotkeys.get(), 60s, &done);
        // No event loop turn lies between call and check, so the wait has to finish without
        // suspending.
        QVERIFY(done);
    }

    void registerAllAsksOnceAndUnregisteringReleases()
    {
        registerFix();
        const int before = m_portal->callsTo(QStringLiteral("CreateSession")).size();
        const int bindsBefore = m_portal->callsTo(QStringLiteral("BindShortcuts")).size();
        // What HotkeyCenter::registerAll does in one turn of the event loop.
        m_hotkeys->unregisterHotkey(1);
        // Three calls in one turn, one removal and two registrations, must merge into a single
        // request, which the counts below check as exactly one more session and one more bind.
        QVERIFY(m_hotkeys->registerHotkey(1, evdevSemicolon, Qt::ControlModifier));
        QVERIFY(m_hotkeys->registerHotkey(2, evdevP, Qt::ControlModifier));
        // The state is still Bound from the first binding until the new request goes out, so
        // wait for the request itself before waiting for its answer.
        QTRY_COMPARE(m_portal->callsTo(QStringLiteral("BindShortcuts")).size(), bindsBefore + 1);
        QTRY_COMPARE(m_hotkeys->state(), State::Bound);
        QTest::qWait(50); // nothing more follows
        QCOMPARE(m_portal->callsTo(QStringLiteral("CreateSession")).size(), before + 1);
        QCOMPARE(m_portal->callsTo(QStringLiteral("BindShortcuts")).size(), bindsBefore + 1);
        QCOMPARE(PortalShortcut::listFrom(m_portal->callsTo(QStringLiteral("BindShortcuts")).last().arguments.value(1)).size(), 2);
        // The same combination twice is refused at once, as another program holding it would be.
        QVERIFY(!m_hotkeys->registerHotkey(3, evdevP, Qt::ControlModifier));

        // With no shortcut left there is nothing to bind, so the session is closed and not
        // replaced.
        m_hotkeys->unregisterHotkey(1);
        m_hotkeys->unregisterHotkey(2);
        QTRY_VERIFY(m_portal->sessions.isEmpty());
        QVERIFY(m_hotkeys->boundTrigger(1).isEmpty());
    }

    void desktopChangesTheBinding()
    {
        registerFix();
        const QString own = m_portal->sessions.first();
        // The signal carries the session and the shortcuts with their new triggers. Meta+F has to
        // replace the earlier CTRL+semicolon without a new registration.
        m_portal->emitSignal(QStringLiteral("GlobalShortcuts"), QStringLiteral("ShortcutsChanged"),
                             {QVariant::fromValue(QDBusObjectPath(own)),
                              QVariant::fromValue(QList<PortalShortcut>{
                                  {QStringLiteral("fix-selection"),
                                   {{QStringLiteral("trigger_description"), QStringLiteral("Meta+F")}}}})});
        QTRY_COMPARE(m_hotkeys->boundTrigger(1), QStringLiteral("Meta+F"));
    }

    void changeButtonNeedsVersionTwo_data()
    {
        QTest::addColumn<uint>("version");
        QTest::newRow("version 1") << 1u;
        QTest::newRow("version 2") << 2u;
    }
    void changeButtonNeedsVersionTwo()
    {
        QFETCH(uint, version);
        // Overwrites the 1 from init before the first shortcut is registered.
        m_portal->versions.insert(QStringLiteral("GlobalShortcuts"), version);
        registerFix();
        QCOMPARE(m_hotkeys->canChangeBindings(), version >= 2);
        // Called for both rows on purpose: on version 1 it has to do nothing, even if the caller
        // did not ask canChangeBindings first.
        m_hotkeys->changeBindings();
        if (version >= 2) {
            QTRY_COMPARE(m_portal->callsTo(QStringLiteral("ConfigureShortcuts")).size(), 1);
            QCOMPARE(m_portal->callsTo(QStringLiteral("ConfigureShortcuts")).first().arguments.value(0).value<QDBusObjectPath>().path(),
                     m_portal->sessions.first());
        } else {
            QTest::qWait(50);
            QVERIFY(m_portal->callsTo(QStringLiteral("ConfigureShortcuts")).isEmpty());
        }
    }
};

// Needs no display, but still provides the application object and event loop that D-Bus delivery
// depends on.
QTEST_GUILESS_MAIN(TestPortalGlobalHotkeys)
#include "tst_portalglobalhotkeys.moc"
