// Copy and paste keystrokes through the RemoteDesktop portal: the consent is asked once and
// restored from the kept token afterwards; refusals, revoked tokens and silent portals each
// end in their own state and message, and no key is sent without access.

#include "Platform/portal/PortalGlobalHotkeys.h"
#include "Platform/portal/PortalKeySender.h"
#include "Velloby/common/AwaitTask.h"
#include "tests/support/FakePortal.h"
#include "tests/support/PrivateSessionBus.h"
#include "tests/support/TempSettings.h"

#include <QtTest>

using namespace std::chrono_literals;
using State = PortalKeySender::State;
using Keystroke = KeySender::Keystroke;

class TestPortalKeySender : public QObject {
    Q_OBJECT
    PrivateSessionBus m_bus;
    std::unique_ptr<FakePortal> m_portal;
    std::unique_ptr<TempSettings> m_settings;
    int m_connections = 0;
    QStringList m_focusedClass;

    std::unique_ptr<PortalKeySender> makeSender(std::chrono::milliseconds timeout = 5s)
    {
        return std::make_unique<PortalKeySender>(QDBusConnection::connectToBus(QString::fromUtf8(m_bus.address()), QStringLiteral("client%1").arg(++m_connections)),
                                                 m_settings->store(), [this] { return m_focusedClass; }, timeout);
    }
    // The key events the portal received through `method`: (code, pressed) in order.
    QList<QPair<int, bool>> keysSentBy(const QString& method) const
    {
        QList<QPair<int, bool>> keys;
        for (const FakePortal::Call& call : m_portal->callsTo(method))
            keys.append({call.arguments.value(2).toInt(), call.arguments.value(3).toUInt() == 1});
        return keys;
    }
    // Keysyms (which the desktop maps through the active layout) and evdev codes (physical keys).
    QList<QPair<int, bool>> keysymsSent() const { return keysSentBy(QStringLiteral("NotifyKeyboardKeysym")); }
    QList<QPair<int, bool>> keycodesSent() const { return keysSentBy(QStringLiteral("NotifyKeyboardKeycode")); }
    int keyEventsSent() const { return int(keysymsSent().size() + keycodesSent().size()); }
    QString storedToken() const
    {
        return m_settings->store().stringValue(PortalKeySender::restoreTokenKey()).value_or(QString());
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(m_bus.start(), "dbus-daemon did not start (scripts/install-deps.sh)"); }
    void init()
    {
        m_portal = std::make_unique<FakePortal>(QDBusConnection::connectToBus(QString::fromUtf8(m_bus.address()), QStringLiteral("portal%1").arg(++m_connections)));
        QVERIFY(m_portal->isRegistered());
        m_portal->versions.insert(QStringLiteral("RemoteDesktop"), 1);
        m_settings = std::make_unique<TempSettings>();
        m_focusedClass = {QStringLiteral("kwrite"), QStringLiteral("org.kde.kwrite")};
    }
    void cleanup() { m_portal.reset(); }

    void consentIsAskedOnceAndRestoredAfterwards()
    {
        {
            auto sender = makeSender();
            QVERIFY(!sender->hasInputAccess());
            QVERIFY2(sender->inputAccessAdvice().contains(QLatin1String("Answer its dialog")),
                     qPrintable(sender->inputAccessAdvice()));
            QVERIFY(awaitTask(sender->start()));
            QCOMPARE(sender->state(), State::Ready);
            QVERIFY(sender->problem().isEmpty());
            const QVariantMap select = m_portal->callsTo(QStringLiteral("SelectDevices")).first().options();
            QCOMPARE(select.value(QStringLiteral("types")).toUInt(), 1u); // keyboard only
            QCOMPARE(select.value(QStringLiteral("persist_mode")).toUInt(), 2u); // until revoked
            QVERIFY(!select.contains(QStringLiteral("restore_token")));
        }
        QCOMPARE(m_portal->consentDialogs, 1);
        const QString first = storedToken();
        QVERIFY(!first.isEmpty());

        // The next launch: the kept token is offered and the desktop does not ask again.
        auto again = makeSender();
        QVERIFY(awaitTask(again->start()));
        QCOMPARE(m_portal->callsTo(QStringLiteral("SelectDevices")).last().options().value(QStringLiteral("restore_token")).toString(),
                 first);
        QCOMPARE(m_portal->consentDialogs, 1);
        // Tokens are good once: the new one replaces it.
        QVERIFY(!storedToken().isEmpty());
        QVERIFY(storedToken() != first);
    }

    void revokedTokenAsksAgainAndKeepsTheNewToken()
    {
        QVERIFY(awaitTask(makeSender()->start()));
        m_portal->validRestoreTokens.clear(); // the user revoked the permission in the settings
        auto sender = makeSender();
        QVERIFY(awaitTask(sender->start()));
        QCOMPARE(m_portal->consentDialogs, 2);
        QVERIFY(m_portal->validRestoreTokens.contains(storedToken()));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QString>("problemMentions");
        QTest::addColumn<bool>("tokenKept");
        QTest::newRow("user refuses") << "refuse" << int(State::Refused) << "not allowed" << false;
        QTest::newRow("keyboard left out of the grant") << "no keyboard granted" << int(State::Refused) << "not allowed" << false;
        QTest::newRow("dialog never answered") << "never" << int(State::NoAnswer) << "did not answer" << true;
        QTest::newRow("no RemoteDesktop portal") << "missing" << int(State::Unavailable) << "Fix Clipboard Text" << true;
        QTest::newRow("portal offers no keyboard") << "pointer only" << int(State::Unavailable) << "Fix Clipboard Text" << true;
    }
    void failures()
    {
        QFETCH(QString, situation);
        QFETCH(int, expected);
        QFETCH(QString, problemMentions);
        QFETCH(bool, tokenKept);
        m_settings->store().setString(PortalKeySender::restoreTokenKey(), QStringLiteral("earlier"));
        if (situation == QLatin1String("missing"))
            m_portal->versions.clear();
        if (situation == QLatin1String("pointer only"))
            m_portal->availableDeviceTypes = 2;
        m_portal->scripts.insert(QStringLiteral("RemoteDesktop.Start"), [situation](const FakePortal::Call&) {
            FakePortal::Answer answer;
            answer.code = situation == QLatin1String("refuse") ? 1 : 0;
            answer.never = situation == QLatin1String("never");
            answer.results.insert(QStringLiteral("devices"), situation == QLatin1String("no keyboard granted") ? 2u : 1u);
            return answer;
        });
        auto sender = makeSender(400ms);
        QSignalSpy changes(sender.get(), &PortalKeySender::stateChanged);
        QVERIFY(!awaitTask(sender->start()));
        QCOMPARE(int(sender->state()), expected);
        QVERIFY(changes.count() >= 1);
        QVERIFY2(sender->problem().contains(problemMentions), qPrintable(sender->problem()));
        // The run's message without access is the same advice, not another desktop's.
        QCOMPARE(sender->inputAccessAdvice(), sender->problem());
        QCOMPARE(storedToken() == QLatin1String("earlier"), tokenKept);
        // Without access nothing is typed.
        QVERIFY(!sender->hasInputAccess());
        QVERIFY(!awaitTask(sender->post(Keystroke::Copy)));
        QTest::qWait(50);
        QCOMPARE(keyEventsSent(), 0);
    }

    // The chords go out as keysyms, so the desktop finds C and V wherever the active layout
    // puts them (Dvorak, AZERTY); no physical key code is sent for them.
    void chords_data()
    {
        QTest::addColumn<int>("keystroke");
        QTest::addColumn<int>("letter");
        QTest::newRow("copy") << int(Keystroke::Copy) << 0x63; // XK_c
        QTest::newRow("paste") << int(Keystroke::Paste) << 0x76; // XK_v
    }
    void chords()
    {
        QFETCH(int, keystroke);
        QFETCH(int, letter);
        constexpr int controlL = 0xffe3; // XK_Control_L
        auto sender = makeSender();
        QVERIFY(awaitTask(sender->start()));
        QVERIFY(awaitTask(sender->post(Keystroke(keystroke))));
        const QList<QPair<int, bool>> expected{{controlL, true}, {letter, true}, {letter, false}, {controlL, false}};
        QTRY_COMPARE(keysymsSent(), expected);
        QTest::qWait(30);
        QVERIFY(keycodesSent().isEmpty());
        QCOMPARE(keysymsSent(), expected);
        const QString session = m_portal->callsTo(QStringLiteral("NotifyKeyboardKeysym")).first().arguments.value(0).value<QDBusObjectPath>().path();
        QCOMPARE(session, m_portal->callsTo(QStringLiteral("Start")).first().arguments.value(0).value<QDBusObjectPath>().path());
    }

    // typeChord presses physical keys (the tests press a shortcut's position with it). Its keys
    // and a keystroke's keysyms share one queue: a chord queued after another follows it.
    void physicalChordsAndKeystrokesKeepTheirOrder()
    {
        constexpr int evdevLeftCtrl = 29;
        constexpr int evdevSemicolon = 39;
        auto sender = makeSender();
        QVERIFY(awaitTask(sender->start()));
        m_portal->holdPlainReplies = true;
        QVERIFY(sender->typeChord({evdevLeftCtrl, evdevSemicolon}));
        QVERIFY(awaitTask(sender->post(Keystroke::Copy)));
        for (int sent = 1; sent <= 8; ++sent) {
            QTRY_COMPARE(keyEventsSent(), sent);
            QVERIFY(m_portal->releaseHeldReply());
        }
        const QList<QPair<int, bool>> physical{{evdevLeftCtrl, true}, {evdevSemicolon, true},
                                               {evdevSemicolon, false}, {evdevLeftCtrl, false}};
        QCOMPARE(keycodesSent(), physical);
        QCOMPARE(keysymsSent(), (QList<QPair<int, bool>>{{0xffe3, true}, {0x63, true}, {0x63, false}, {0xffe3, false}}));
        QStringList methods;
        for (const FakePortal::Call& call : std::as_const(m_portal->calls))
            if (call.member.startsWith(QLatin1String("NotifyKeyboard")))
                methods.append(call.member);
        QCOMPARE(methods, QStringList(4, QStringLiteral("NotifyKeyboardKeycode")) + QStringList(4, QStringLiteral("NotifyKeyboardKeysym")));
    }

    // A portal may handle calls on several threads: the next key goes out only once the one
    // before has been answered, so the desktop cannot see V before Ctrl. A second chord queued
    // meanwhile follows the first in order.
    void keysWaitForTheAnswerToTheKeyBefore()
    {
        auto sender = makeSender();
        QVERIFY(awaitTask(sender->start()));
        m_portal->holdPlainReplies = true;
        QVERIFY(awaitTask(sender->post(Keystroke::Paste)));
        QVERIFY(awaitTask(sender->post(Keystroke::Copy)));
        constexpr int ctrl = 0xffe3;
        const QList<QPair<int, bool>> expected{{ctrl, true}, {0x76, true}, {0x76, false}, {ctrl, false},
                                               {ctrl, true}, {0x63, true}, {0x63, false}, {ctrl, false}};
        for (int sent = 1; sent <= expected.size(); ++sent) {
            QTRY_COMPARE(keysymsSent(), expected.mid(0, sent));
            QTest::qWait(30);
            QCOMPARE(keysymsSent().size(), sent); // nothing more until the portal answers
            QVERIFY(m_portal->releaseHeldReply());
        }
        QTest::qWait(30);
        QCOMPARE(keysymsSent(), expected);
    }

    // The shortcut that started a run may still be down when its chord is due, and its
    // modifiers would join the chord. The chord waits for the desktop's Deactivated, for the
    // sender's deadline at most, and not at all while no shortcut is held (a run from the menu).
    void chordsWaitForTheShortcutRelease_data()
    {
        QTest::addColumn<bool>("pressed");
        QTest::addColumn<QString>("release");
        QTest::newRow("released before the paste") << true << "before";
        QTest::newRow("released while the paste waits") << true << "late";
        QTest::newRow("release never reported") << true << "never";
        QTest::newRow("no shortcut (run from the menu)") << false << "none";
    }
    void chordsWaitForTheShortcutRelease()
    {
        QFETCH(bool, pressed);
        QFETCH(QString, release);
        constexpr quint32 evdevSemicolon = 39;
        m_portal->versions.insert(QStringLiteral("GlobalShortcuts"), 1);
        PortalGlobalHotkeys hotkeys(QDBusConnection::connectToBus(QString::fromUtf8(m_bus.address()), QStringLiteral("client%1").arg(++m_connections)));
        hotkeys.setShortcutName(1, QStringLiteral("fix-selection"), QStringLiteral("Fix selected text"));
        QVERIFY(hotkeys.registerHotkey(1, evdevSemicolon, Qt::ControlModifier | Qt::ShiftModifier));
        QTRY_COMPARE(hotkeys.state(), PortalGlobalHotkeys::State::Bound);
        const QString shortcutSession = m_portal->callsTo(QStringLiteral("BindShortcuts")).first().arguments.value(0).value<QDBusObjectPath>().path();
        const auto shortcutSignal = [this, &shortcutSession](const QString& member) {
            m_portal->emitSignal(QStringLiteral("GlobalShortcuts"), member,
                                 {QVariant::fromValue(QDBusObjectPath(shortcutSession)), QStringLiteral("fix-selection"),
                                  qulonglong(1), QVariantMap()});
        };

        auto sender = makeSender();
        QVERIFY(awaitTask(sender->start()));
        // Wired as the application does, except that where a release is reported (or nothing is
        // held) the wait gets no deadline of its own: only the release may let the keys go.
        QList<std::chrono::milliseconds> deadlines;
        sender->setShortcutRelease([&](std::chrono::milliseconds deadline) {
            deadlines.append(deadline);
            return hotkeys.waitUntilReleased(release == QLatin1String("never") ? deadline : std::chrono::milliseconds(60s));
        });

        if (pressed) {
            shortcutSignal(QStringLiteral("Activated"));
            QTRY_VERIFY(hotkeys.isShortcutHeld());
        }
        if (release == QLatin1String("before")) {
            shortcutSignal(QStringLiteral("Deactivated"));
            QTRY_VERIFY(!hotkeys.isShortcutHeld());
        }
        QCoro::Task<bool> posted = sender->post(Keystroke::Paste);
        if (release == QLatin1String("late")) {
            QTest::qWait(100);
            QCOMPARE(keyEventsSent(), 0); // held back while the shortcut is down
            QVERIFY(hotkeys.isShortcutHeld());
            shortcutSignal(QStringLiteral("Deactivated"));
        }
        const QList<QPair<int, bool>> expected{{0xffe3, true}, {0x76, true}, {0x76, false}, {0xffe3, false}};
        QTRY_COMPARE_WITH_TIMEOUT(keysymsSent(), expected, 10000);
        QVERIFY(awaitTask(std::move(posted)));
        QVERIFY(!hotkeys.isShortcutHeld()); // released, or given up on at the deadline
        QCOMPARE(deadlines.size(), 1);
        QCOMPARE(deadlines.first().count(), PortalKeySender::shortcutReleaseDeadline.count());
    }

    // Clipboard access (for desktops without data control) is asked for on the same session,
    // before it starts, and only where the desktop has the Clipboard portal.
    void clipboardAccess_data()
    {
        QTest::addColumn<bool>("wanted");
        QTest::addColumn<bool>("portalHasClipboard");
        QTest::addColumn<bool>("granted");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("granted") << true << true << true << true;
        QTest::newRow("refused") << true << true << false << false;
        QTest::newRow("no Clipboard portal") << true << false << false << false;
        QTest::newRow("not wanted (data control)") << false << true << true << false;
    }
    void clipboardAccess()
    {
        QFETCH(bool, wanted);
        QFETCH(bool, portalHasClipboard);
        QFETCH(bool, granted);
        QFETCH(bool, enabled);
        if (portalHasClipboard)
            m_portal->versions.insert(QStringLiteral("Clipboard"), 1);
        m_portal->grantsClipboard = granted;
        auto sender = makeSender();
        sender->setWantsClipboard(wanted);
        QVERIFY(awaitTask(sender->start()));
        QCOMPARE(sender->clipboardEnabled(), enabled);
        QStringList order;
        for (const FakePortal::Call& call : std::as_const(m_portal->calls))
            if (call.member == QLatin1String("RequestClipboard") || call.member == QLatin1String("Start"))
                order.append(call.member);
        const QStringList expected = wanted && portalHasClipboard
                                         ? QStringList{QStringLiteral("RequestClipboard"), QStringLiteral("Start")}
                                         : QStringList{QStringLiteral("Start")};
        QCOMPARE(order, expected);
        if (wanted && portalHasClipboard)
            QCOMPARE(m_portal->callsTo(QStringLiteral("RequestClipboard")).first().arguments.value(0).value<QDBusObjectPath>().path(),
                     sender->sessionHandle());
    }

    void terminalsGetNoChord()
    {
        auto sender = makeSender();
        QVERIFY(awaitTask(sender->start()));
        m_focusedClass = {QStringLiteral("konsole"), QStringLiteral("konsole")};
        QVERIFY(!awaitTask(sender->post(Keystroke::Paste)));
        QTest::qWait(50);
        QCOMPARE(keyEventsSent(), 0);
    }

    void desktopEndingTheSessionRevokesAccess()
    {
        auto sender = makeSender();
        QVERIFY(awaitTask(sender->start()));
        const QString session = m_portal->callsTo(QStringLiteral("Start")).first().arguments.value(0).value<QDBusObjectPath>().path();
        m_portal->endSession(session);
        QTRY_COMPARE(sender->state(), State::Ended);
        QVERIFY(!sender->hasInputAccess());
        QVERIFY(sender->problem().contains(QLatin1String("ended")));
    }

    // The desktop answers Start and closes the session in the same turn (Plasma does when it
    // does not grant the keyboard): two state changes reach the waiting start() calls before
    // either has resumed. The launch's own start(), which nobody awaits, and an awaited one both
    // end once, nothing resumes into a start() that has returned, and the answer decides the
    // state whichever of the two messages is handled first.
    void startAnsweredAndSessionClosedAtOnce_data()
    {
        QTest::addColumn<uint>("code");
        QTest::addColumn<int>("expected");
        QTest::newRow("user refuses") << 1u << int(State::Refused);
        QTest::newRow("portal ends the request") << 2u << int(State::Refused);
        QTest::newRow("granted on a session closed at once") << 0u << int(State::Ended);
    }
    void startAnsweredAndSessionClosedAtOnce()
    {
        QFETCH(uint, code);
        QFETCH(int, expected);
        m_portal->scripts.insert(QStringLiteral("RemoteDesktop.Start"), [code](const FakePortal::Call&) {
            FakePortal::Answer answer;
            answer.code = code;
            answer.results.insert(QStringLiteral("devices"), 1u);
            answer.closesSession = true;
            return answer;
        });
        // Several launches: which of the two messages is handled first varies between them.
        for (int launch = 0; launch < 5; ++launch) {
            QList<State> states;
            auto sender = makeSender();
            connect(sender.get(), &PortalKeySender::stateChanged, sender.get(),
                    [&states, watched = sender.get()] { states.append(watched->state()); });
            sender->start(); // as the application does at launch
            const bool started = awaitTask(sender->start());
            QTRY_VERIFY(sender->sessionHandle().isEmpty()); // the Closed signal has been handled
            QCOMPARE(int(sender->state()), expected);
            QVERIFY(!sender->hasInputAccess());
            if (code != 0)
                QVERIFY(!started);
            QCOMPARE(states.first(), State::Starting);
            QCOMPARE(int(states.last()), expected);
            QVERIFY2(!sender->problem().isEmpty(), "a state without access says why");
        }
    }
};

QTEST_GUILESS_MAIN(TestPortalKeySender)
#include "tst_portalkeysender.moc"
