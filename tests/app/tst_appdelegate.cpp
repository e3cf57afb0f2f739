#include "tests/preferences/PaneFixture.h"
#include "Velloby/AppDelegate.h"
#include "tests/support/FakeAIBackend.h"
#include "tests/support/FakeLoginItem.h"
#include "tests/support/FakeNotificationBus.h"
#include "tests/support/FakePasteboard.h"
#include "tests/support/FakePreviewPresenter.h"
#include "tests/support/FakeSelectionSource.h"
#include "tests/support/FakeStatusDisplay.h"
#include "Velloby/PreferencesWindowController.h"
#include "QuorKit/hub/QuorHubClient.h"
#include "QuorKit/hub/QuorHubProtocol.h"
#include "Velloby/pipeline/VellController.h"
#include "Velloby/shell/Alerts.h"
#include "QuorKit/updater/QuorUpdater.h"

#include <QMenu>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTimer>
#include <QtTest>

namespace {
// Records each alert with what was on screen when it appeared, and answers from a script, from
// the event loop as a click would, or only when the test says so.
class RecordingAlerts : public Alerts {
public:
    struct Shown {
        QString message;
        QString text;
        QStringList buttons;
        bool preferencesVisible;
    };
    QList<Shown> shown;
    QList<int> answers; // taken in order; the first button when none is left
    std::function<bool()> preferencesVisible;
    // While set, alerts stay up until answerOldest(): a user still reading them.
    bool holdAnswers = false;
    qsizetype unanswered() const { return m_held.size(); }
    void answerOldest()
    {
        if (!m_held.isEmpty())
            m_held.takeFirst()();
    }

    void show(const QString& message, const QString& text, const QStringList& buttons,
              std::function<void(int)> onChoice) override
    {
        shown.append({message, text, buttons, preferencesVisible()});
        const int answer = answers.isEmpty() ? 0 : answers.takeFirst();
        std::function<void()> click = [onChoice = std::move(onChoice), answer] { onChoice(answer); };
        if (holdAnswers)
            m_held.append(std::move(click));
        else
            QTimer::singleShot(0, qApp, std::move(click));
    }

private:
    QList<std::function<void()>> m_held;
};

// Global shortcuts that also note, at each release, whether the hub had been signed off.
class OrderedHotkeys : public FakeGlobalHotkeys {
public:
    std::function<bool()> signedOff;
    QList<bool> releasedAfterSignOff;
    void unregisterHotkey(int id) override
    {
        releasedAfterSignOff.append(signedOff());
        FakeGlobalHotkeys::unregisterHotkey(id);
    }
};

// One launch of the application over fakes; `stored` carries the settings between launches.
struct Launch {
    PaneFixture f;
    OrderedHotkeys globalHotkeys;
    HotkeyCenter hotkeys{f.temp.store(), globalHotkeys, f.notifications};
    FakeAIBackend backend;
    FakeSelectionSource selection;
    FakeStatusDisplay hud;
    FakePreviewPresenter preview;
    FakePasteboard pasteboard;
    VellController vell{VellServices{backend, selection, hud, preview, f.workspace, pasteboard,
                                     f.keys, f.settings}};
    FakeNotificationBus bus;
    QuorHubClient hub{bus};
    RecordingAlerts alerts;
    PreferencesWindowController preferences{PaneServices{
        f.settings, f.ai, hotkeys, f.notifications, f.keys, f.workspace}};
    FakeLoginItem loginItem;
    QNetworkAccessManager network;
    std::unique_ptr<AppDelegate> delegate;
    // How often the delegate asked for the Preferences window, and prepared the first run
    // (with whether the tray icon was there at that moment).
    int preferencesAsked = 0;
    QList<bool> firstRunPrepared;

    Launch()
    {
        alerts.preferencesVisible = [this] { return preferences.isVisible(); };
        globalHotkeys.signedOff = [this] {
            return bus.postedNames().contains(QuorHubProtocol::unregisterName);
        };
    }
    ~Launch()
    {
        // The launch and the AI pane read the key asynchronously; let those answers arrive
        // while everything that awaits them still exists.
        if (!QTest::qWaitFor([this] { return f.secrets.idle(); }, 2000))
            qFatal("the keyring fake still has calls without an answer");
    }
    bool trayThere = true;
    void makeDelegate()
    {
        delegate = std::make_unique<AppDelegate>(AppDelegate::Environment{
            f.settings, f.ai, hotkeys, hub, f.notifications, vell, hud, f.workspace, f.keys,
            alerts,
            [this]() -> PreferencesWindowController& {
                ++preferencesAsked;
                return preferences;
            },
            loginItem, network, [this] { return trayThere; },
            [this] { firstRunPrepared.append(delegate->statusItem() != nullptr); }});
    }
    void start()
    {
        makeDelegate();
        QSignalSpy finished(delegate.get(), &AppDelegate::afterLaunchFinished);
        delegate->applicationDidFinishLaunching();
        QVERIFY(finished.isEmpty()); // one turn of the event loop later
        QVERIFY(finished.wait(2000));
    }
    void configureProvider()
    {
        f.ai.setProvider(ProviderKind::Custom);
        f.ai.setCustomBaseURL(QStringLiteral("http://127.0.0.1:9/v1"));
        f.ai.setModel(QStringLiteral("m"), ProviderKind::Custom);
    }
    QStringList menuTitles() const
    {
        QStringList titles;
        for (QAction* action : delegate->statusMenu()->actions())
            titles << (action->isSeparator() ? QStringLiteral("-") : title(action));
        return titles;
    }
    QAction* menuItem(const QString& title) const
    {
        for (QAction* action : delegate->statusMenu()->actions())
            if (Launch::title(action) == title)
                return action;
        return nullptr;
    }
    // An item's title without the shortcut shown after a tab.
    static QString title(const QAction* action) { return action->text().section('\t', 0, 0); }
    // The shortcut shown beside an item.
    static QString shortcutShown(const QAction* action) { return action->text().section('\t', 1); }
};

// The maker's web site, to see whether an update check asks it anything.
class MakerSite : public QTcpServer {
public:
    QList<QByteArray> requests;
    MakerSite()
    {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                auto answer = [this, socket] {
                    if (!socket->canReadLine())
                        return;
                    const QByteArray line = socket->readLine().trimmed();
                    socket->readAll();
                    requests.append(line);
                    socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
                    socket->disconnectFromHost();
                };
                connect(socket, &QTcpSocket::readyRead, socket, answer);
                answer();
            }
        });
        qputenv("QUORKIT_BASE_URL",
                QStringLiteral("http://127.0.0.1:%1").arg(serverPort()).toUtf8());
    }
    ~MakerSite() override { qunsetenv("QUORKIT_BASE_URL"); }
};
} // namespace

class TestAppDelegate : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firstLaunchOrder();
    void laterLaunchShowsNoAlerts_data();
    void laterLaunchShowsNoAlerts();
    void updateAnswerDecidesTheCheck_data();
    void updateAnswerDecidesTheCheck();
    void launchGoesOnFromEachAnswer();
    void answerAfterTheDelegateIsGoneDoesNothing();
    void refusedShortcutIsReported();
    void menuContents();
    void plainClickOpensMenu();
    void menuShortcuts_data();
    void menuShortcuts();
    void menuFollowsShortcutChanges();
    void trayFollowsSetting();
    void waitsForTheTray();
    void busyIconAndHub();
    void menuCommandsStartRuns();
    void quittingSignsOffBeforeReleasingShortcuts();
};

void TestAppDelegate::firstLaunchOrder()
{
    MakerSite site;
    Launch app;
    app.f.keys.inputAccess = false;
    app.start();
    QCOMPARE(app.alerts.shown.size(), 2);
    const auto& welcome = app.alerts.shown[0];
    QCOMPARE(welcome.message, QStringLiteral("Welcome to Velloby"));
    QVERIFY(welcome.text.startsWith(QStringLiteral("Select text in any app and press Ctrl+; — ")));
    QVERIFY(welcome.text.contains(QStringLiteral("from this computer to the provider")));
    QCOMPARE(welcome.text.count(QStringLiteral("\n\n")), 3);
    QCOMPARE(welcome.buttons, QStringList{"OK"});
    const auto& question = app.alerts.shown[1];
    QCOMPARE(question.message, QStringLiteral("Check for updates automatically?"));
    QCOMPARE(question.buttons, QStringList({"Check Automatically", "Don't Check"}));
    // Preferences comes last, on the AI pane.
    QVERIFY(!welcome.preferencesVisible && !question.preferencesVisible);
    QVERIFY(app.preferences.isVisible());
    QCOMPARE(app.preferences.currentPane(), PrefPane::AI);
    QVERIFY(app.f.settings.hasShownPrivacyNotice());
    QVERIFY(app.f.settings.hasShownUpdatePrompt());
    // The launch registered the shortcut and joined the hub.
    QVERIFY(app.globalHotkeys.registered.contains(HotkeyCenter::hotkeyId(VellMode::Fix)));
    QVERIFY(app.bus.postedNames().contains(QuorHubProtocol::registerName));
    QCOMPARE(app.hub.statusBarSymbolName, std::optional<QString>(QStringLiteral("wand.and.stars")));
    QVERIFY(app.delegate->statusItem());
    QCOMPARE(app.delegate->statusItem()->toolTip(), QStringLiteral("Velloby"));
}

void TestAppDelegate::laterLaunchShowsNoAlerts_data()
{
    QTest::addColumn<bool>("configured");
    QTest::newRow("provider missing") << false;
    QTest::newRow("provider set up") << true;
}

void TestAppDelegate::laterLaunchShowsNoAlerts()
{
    QFETCH(bool, configured);
    Launch app;
    app.f.settings.setHasShownPrivacyNotice(true);
    app.f.settings.setHasShownUpdatePrompt(true);
    if (configured)
        app.configureProvider();
    app.start();
    QVERIFY(app.alerts.shown.isEmpty());
    QCOMPARE(app.preferences.isVisible(), !configured);
    // A set-up launch never builds Preferences; the first run is prepared once, with the tray
    // icon already up, and nothing repeats it.
    QCOMPARE(app.preferencesAsked, configured ? 0 : 1);
    QTRY_COMPARE(app.firstRunPrepared, QList<bool>{true});
    QTest::qWait(2 * AppDelegate::firstRunPreparationDelayMs);
    QCOMPARE(app.firstRunPrepared, QList<bool>{true});
}

void TestAppDelegate::updateAnswerDecidesTheCheck_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("checks");
    QTest::newRow("Check Automatically") << 0 << true;
    QTest::newRow("Don't Check") << 1 << false;
}

void TestAppDelegate::updateAnswerDecidesTheCheck()
{
    QFETCH(int, answer);
    QFETCH(bool, checks);
    MakerSite site;
    {
        Launch app;
        app.alerts.answers = {0, answer};
        app.configureProvider();
        app.start();
        QCOMPARE(app.f.settings.autoCheckUpdates(), checks);
        if (checks) {
            QTRY_COMPARE(site.requests.size(), 1);
            QCOMPARE(site.requests.first(), QByteArray("GET /velloby/version.json HTTP/1.1"));
        }
    }
    QCoreApplication::processEvents();
    if (!checks)
        QVERIFY(site.requests.isEmpty());
}

// The first-run alerts run no event loop of their own: the launch sequence returns while the
// welcome is up, the update question follows the welcome's answer, and the update choice,
// Preferences and the first-run preparation follow the last answer.
void TestAppDelegate::launchGoesOnFromEachAnswer()
{
    Launch app;
    app.alerts.holdAnswers = true;
    app.alerts.answers = {0, 1}; // OK, then "Don't Check"
    app.makeDelegate();
    QSignalSpy finished(app.delegate.get(), &AppDelegate::afterLaunchFinished);
    app.delegate->applicationDidFinishLaunching();
    QTRY_COMPARE(app.alerts.unanswered(), 1);
    QCOMPARE(app.alerts.shown.size(), 1);
    QCOMPARE(app.alerts.shown.first().message, QStringLiteral("Welcome to Velloby"));
    // Nothing goes on past the welcome until it is answered.
    QTest::qWait(2 * AppDelegate::firstRunPreparationDelayMs);
    QCOMPARE(app.alerts.shown.size(), 1);
    QVERIFY(finished.isEmpty());
    QVERIFY(!app.f.settings.hasShownUpdatePrompt());
    QVERIFY(!app.preferences.isVisible());
    QVERIFY(app.firstRunPrepared.isEmpty());

    app.alerts.answerOldest();
    QCOMPARE(app.alerts.shown.size(), 2);
    QCOMPARE(app.alerts.shown[1].message, QStringLiteral("Check for updates automatically?"));
    QVERIFY(app.f.settings.hasShownUpdatePrompt());
    QVERIFY(finished.isEmpty());

    app.alerts.answerOldest();
    QVERIFY(finished.wait(2000));
    QVERIFY(!app.f.settings.autoCheckUpdates());
    QVERIFY(app.preferences.isVisible()); // no provider set up: Preferences, on the AI pane
    QCOMPARE(app.preferences.currentPane(), PrefPane::AI);
    QTRY_COMPARE(app.firstRunPrepared, QList<bool>{true});
}

// Quitting while an alert is up: the answer that still comes in asks nothing more.
void TestAppDelegate::answerAfterTheDelegateIsGoneDoesNothing()
{
    Launch app;
    app.alerts.holdAnswers = true;
    app.makeDelegate();
    app.delegate->applicationDidFinishLaunching();
    QTRY_COMPARE(app.alerts.unanswered(), 1);
    app.delegate.reset();
    app.alerts.answerOldest();
    QCOMPARE(app.alerts.shown.size(), 1);
    QCOMPARE(app.alerts.unanswered(), 0);
    QVERIFY(!app.f.settings.hasShownUpdatePrompt());
    QVERIFY(app.firstRunPrepared.isEmpty());
}

void TestAppDelegate::refusedShortcutIsReported()
{
    Launch app;
    app.globalHotkeys.taken.append({39, Qt::ControlModifier}); // the semicolon key
    app.start();
    QVERIFY(!app.hud.events.isEmpty());
    const auto& shown = app.hud.events.first();
    QCOMPARE(shown.message,
             QStringLiteral("Shortcut Ctrl+; is used by another app. Change it in Preferences."));
    QCOMPARE(shown.symbol, QStringLiteral("keyboard"));
    QCOMPARE(shown.seconds, std::optional<double>(4.0));
    QCOMPARE(shown.anchor, std::nullopt);
    // A mode without a shortcut adds nothing; no refusal, no message.
    QCOMPARE(app.delegate->conflictMessage({VellMode::Polish}), QString());
    // A key this keyboard lacks is not another app's doing, and says so.
    app.hotkeys.save(Hotkey{52, Hotkey::Option, QStringLiteral("?")}, VellMode::Polish);
    QCOMPARE(app.hotkeys.unsupportedModes(), QList<VellMode>{VellMode::Polish});
    QCOMPARE(app.delegate->conflictMessage({VellMode::Fix}, {VellMode::Polish}),
             QStringLiteral("Shortcut Ctrl+; is used by another app. Change it in Preferences. "
                            "Shortcut Alt+? has no key on this keyboard. Change it in "
                            "Preferences."));
}

void TestAppDelegate::menuContents()
{
    Launch app;
    app.start();
    Q_EMIT app.delegate->statusMenu()->aboutToShow();
    QCOMPARE(app.menuTitles(),
             QStringList({"Fix Selected Text", "Polish Selected Text", "-", "Fix Clipboard Text…",
                          "-", "Preferences…", "Check for Updates…", "More from Quorvane", "-",
                          "Launch at Login", "-", "Quit Velloby"}));
    // Built afresh at every opening, not appended.
    Q_EMIT app.delegate->statusMenu()->aboutToShow();
    QCOMPARE(app.menuTitles().size(), 12);
}

void TestAppDelegate::plainClickOpensMenu()
{
    Launch app;
    app.start();
    QVERIFY(app.delegate->statusItem());
    QMenu* menu = app.delegate->statusMenu();
    Q_EMIT app.delegate->statusItem()->activated(QSystemTrayIcon::DoubleClick);
    QVERIFY(!menu->isVisible());
    Q_EMIT app.delegate->statusItem()->activated(QSystemTrayIcon::Trigger);
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(app.menuTitles().first(), QStringLiteral("Fix Selected Text"));
    menu->hide();
}

void TestAppDelegate::menuShortcuts_data()
{
    QTest::addColumn<quint32>("keyCode");
    QTest::addColumn<quint32>("modifiers");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter with Alt and Shift")
        << quint32(37) << quint32(Hotkey::Option | Hotkey::Shift) << "L"
        << "Alt+Shift+L";
    QTest::newRow("Super, never Meta")
        << quint32(40) << quint32(Hotkey::Control | Hotkey::Command) << "K"
        << "Ctrl+Super+K";
    QTest::newRow("recorded on a German layout") << quint32(41) << quint32(Hotkey::Command) << "Ö"
                                                 << "Ctrl+Ö";
    QTest::newRow("function key") << quint32(96) << quint32(Hotkey::Command) << "F5"
                                  << "";
}

void TestAppDelegate::menuShortcuts()
{
    QFETCH(quint32, keyCode);
    QFETCH(quint32, modifiers);
    QFETCH(QString, label);
    QFETCH(QString, shown);
    Launch app;
    app.start();
    app.hotkeys.save(Hotkey{keyCode, modifiers, label}, VellMode::Fix);
    Q_EMIT app.delegate->statusMenu()->aboutToShow();
    QAction* fix = app.menuItem(QStringLiteral("Fix Selected Text"));
    QAction* polish = app.menuItem(QStringLiteral("Polish Selected Text"));
    QVERIFY(fix && polish);
    QCOMPARE(Launch::shortcutShown(fix), shown);
    // Shown only: the global shortcut does the work, the menu claims no key.
    QVERIFY(fix->shortcut().isEmpty());
    QCOMPARE(Launch::shortcutShown(polish), QString()); // never set
}

void TestAppDelegate::menuFollowsShortcutChanges()
{
    Launch app;
    app.start();
    QAction* fix = app.menuItem(QStringLiteral("Fix Selected Text"));
    QVERIFY(fix);
    QCOMPARE(Launch::shortcutShown(fix), QStringLiteral("Ctrl+;"));
    // A switch to a German layout relabels the default: the same key types "ö" there.
    app.globalHotkeys.switchLayout({{39, QStringLiteral("Ö")}});
    fix = app.menuItem(QStringLiteral("Fix Selected Text"));
    QVERIFY(fix);
    QCOMPARE(Launch::shortcutShown(fix), QStringLiteral("Ctrl+Ö"));
    QVERIFY(app.delegate->welcomeText().startsWith(
        QStringLiteral("Select text in any app and press Ctrl+Ö — ")));
    // A new shortcut is announced; the menu changes without being opened.
    app.hotkeys.save(std::nullopt, VellMode::Fix);
    fix = app.menuItem(QStringLiteral("Fix Selected Text"));
    QVERIFY(fix);
    QCOMPARE(Launch::shortcutShown(fix), QString());
}

void TestAppDelegate::trayFollowsSetting()
{
    Launch app;
    app.start();
    QVERIFY(app.delegate->statusItem());
    app.f.settings.setShowMenuBarIcon(false);
    app.f.notifications.post(AppSettings::settingsChangedNotification());
    QVERIFY(!app.delegate->statusItem());
    // The hub may not bring it back while the setting is off: once the message has reached
    // Velloby, there is still no icon.
    const QString showIcon = QStringLiteral("com.quorvane.hub.showIcon");
    app.bus.inject(showIcon);
    QTRY_COMPARE(app.bus.deliveries(showIcon), 1);
    QVERIFY(!app.delegate->statusItem());
    app.f.settings.setShowMenuBarIcon(true);
    app.f.notifications.post(AppSettings::settingsChangedNotification());
    QVERIFY(app.delegate->statusItem());
    // The hub hides it whatever the setting says.
    app.bus.inject(QStringLiteral("com.quorvane.hub.hideIcon"));
    QTRY_VERIFY(!app.delegate->statusItem());
}

void TestAppDelegate::waitsForTheTray()
{
    Launch app;
    app.trayThere = false; // Velloby started before the panel
    app.start();
    QVERIFY(!app.delegate->statusItem());
    app.trayThere = true;
    QTRY_VERIFY_WITH_TIMEOUT(app.delegate->statusItem(), 10000);
    QCOMPARE(app.delegate->statusItem()->contextMenu(), app.delegate->statusMenu());
}

void TestAppDelegate::busyIconAndHub()
{
    Launch app;
    app.configureProvider();
    app.start();
    app.backend.delayMs = 50;
    app.selection.selectedText = QStringLiteral("Some text");
    app.vell.runOnSelection(VellMode::Fix);
    QVERIFY(app.vell.isBusy());
    QCOMPARE(app.hub.statusBarSymbolName, std::optional<QString>(QStringLiteral("hourglass")));
    QTRY_VERIFY(!app.vell.isBusy());
    QCOMPARE(app.hub.statusBarSymbolName, std::optional<QString>(QStringLiteral("wand.and.stars")));
}

void TestAppDelegate::menuCommandsStartRuns()
{
    Launch app;
    app.configureProvider();
    app.start();
    app.selection.selectedText = QStringLiteral("Some text");
    Q_EMIT app.delegate->statusMenu()->aboutToShow();
    app.menuItem(QStringLiteral("Fix Selected Text"))->trigger();
    // Not at once: the menu closes and the previous window gets the focus back first.
    QCOMPARE(app.selection.captureCount, 0);
    QTRY_COMPARE(app.selection.captureCount, 1);
    QTRY_COMPARE(app.backend.requests.size(), 1);
    QCOMPARE(app.backend.requests.first().mode, VellMode::Fix);

    app.pasteboard.setText(QStringLiteral("On the clipboard"));
    app.menuItem(QStringLiteral("Fix Clipboard Text…"))->trigger();
    QVERIFY(app.vell.isBusy()); // at once
}

void TestAppDelegate::quittingSignsOffBeforeReleasingShortcuts()
{
    Launch app;
    app.start();
    QVERIFY(!app.globalHotkeys.registered.isEmpty());
    app.delegate->applicationWillTerminate();
    app.delegate->applicationWillTerminate(); // a second way of quitting does nothing more
    QVERIFY(app.globalHotkeys.registered.isEmpty());
    QVERIFY(!app.globalHotkeys.releasedAfterSignOff.isEmpty());
    QVERIFY(!app.globalHotkeys.releasedAfterSignOff.contains(false));
    QCOMPARE(app.bus.postedNames().count(QuorHubProtocol::unregisterName), 1);
}

QTEST_MAIN(TestAppDelegate)
#include "tst_appdelegate.moc"
