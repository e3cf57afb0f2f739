// The kit's standard menu items: which items, in which order with which separators and keys,
// and what each one does.

#include "tests/support/FakeLoginItem.h"
#include "QuorKit/menu/QuorStandardMenu.h"
#include "QuorKit/updater/QuorUpdater.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

namespace {
// Shared by most tests. The id shows up in the catalogue address and the name in the Quit title,
// so the two can be told apart.
const QuorAppConfig config{"velloby", "Velloby", "https://example.test"};

// The menu as text: "-" for a separator, the title otherwise, with "[x]"/"[ ]" for checkable
// items and the shortcut after a tab.
QStringList describe(const QMenu& menu)
{
    // A checked item becomes "Launch at Login [x]" and one with a key "Quit Velloby", a tab and
    // "Ctrl+Q". Plain text lets one comparison cover items, order, separators, ticks and keys.
    QStringList lines;
    for (const QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            lines << "-";
            continue;
        }
        QString line = action->text();
        if (action->isCheckable())
            line += action->isChecked() ? " [x]" : " [ ]";
        // The portable form spells keys the same on every platform and in every language, so the
        // expected texts can be fixed.
        if (!action->shortcut().isEmpty())
            line += "\t" + action->shortcut().toString(QKeySequence::PortableText);
        lines << line;
    }
    return lines;
}

// Matches the whole title, including the single "…" character, and returns the first hit. It gives
// null when there is none, so callers ask for titles that addItems has just added.
QAction* find(const QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}
} // namespace

// Each test creates a QuorStandardMenu, lets addItems fill an ordinary QMenu, and then reads the
// menu as text or triggers an entry found by its title. What an entry would do to the system is
// caught beforehand: the login setting by a fake, opening addresses and quitting by replaced
// functions. The fake is declared before the menu object that points to it, so it is destroyed
// after it.
class TestStandardMenu : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void items_data()
    {
        QTest::addColumn<bool>("menuHasItems");
        QTest::addColumn<bool>("withPreferences");
        QTest::addColumn<bool>("launchAtLogin");
        QTest::addColumn<bool>("loginEnabled");
        QTest::addColumn<QStringList>("expected");

        // "Fix" stands for the application's own entry. Because the menu already holds something,
        // a separator comes before the standard items.
        QTest::newRow("status menu: all items") << true << true << true << true
                                                << QStringList{"Fix",
                                                               "-",
                                                               "Preferences…\tCtrl+,",
                                                               "Check for Updates…",
                                                               "More from Quorvane",
                                                               "-",
                                                               "Launch at Login [x]",
                                                               "-",
                                                               "Quit Velloby\tCtrl+Q"};
        // With nothing above them, the items start directly with Preferences. The login state is
        // off in this row, so the tick is expected empty.
        QTest::newRow("empty menu: no leading separator")
            << false << true << true << false
            << QStringList{"Preferences…\tCtrl+,", "Check for Updates…",
                           "More from Quorvane",   "-",
                           "Launch at Login [ ]",  "-",
                           "Quit Velloby\tCtrl+Q"};
        // Without a handler the Preferences entry is left out altogether, not shown disabled.
        QTest::newRow("no preferences handler")
            << false << false << true << false
            << QStringList{
                   "Check for Updates…",  "More from Quorvane", "-", "Launch at Login [ ]", "-",
                   "Quit Velloby\tCtrl+Q"};
        // Leaving out the login entry must take one separator with it, or two would stand side by
        // side before Quit. The enabled login state makes no difference here.
        QTest::newRow("without launch at login: one separator before Quit")
            << true << true << false << true
            << QStringList{"Fix",
                           "-",
                           "Preferences…\tCtrl+,",
                           "Check for Updates…",
                           "More from Quorvane",
                           "-",
                           "Quit Velloby\tCtrl+Q"};
    }
    void items()
    {
        QFETCH(bool, menuHasItems);
        QFETCH(bool, withPreferences);
        QFETCH(bool, launchAtLogin);
        QFETCH(bool, loginEnabled);
        QFETCH(QStringList, expected);

        FakeLoginItem login;
        login.enabled = loginEnabled;
        // Only whether the handler is set matters here: a lambda that does nothing still brings
        // the entry, an empty function removes it.
        QuorStandardMenu standard(
            config, nullptr,
            withPreferences ? std::function<void()>([] {}) : std::function<void()>(), &login);
        QMenu menu;
        if (menuHasItems)
            menu.addAction("Fix");
        standard.addItems(&menu, launchAtLogin);
        QCOMPARE(describe(menu), expected);
    }

    void quitTitleUsesTheConfiguredName()
    {
        FakeLoginItem login;
        QuorStandardMenu standard({"other", "Other App", "https://x.test"}, nullptr, {}, &login);
        QMenu menu;
        // Quit is always added last, so the test can take the last action without searching for
        // its title.
        standard.addItems(&menu, false);
        QCOMPARE(menu.actions().last()->text(), QStringLiteral("Quit Other App"));
        QCOMPARE(menu.actions().last()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    }

    void rebuildingShowsTheCurrentLoginState()
    {
        FakeLoginItem login;
        QuorStandardMenu standard(config, nullptr, {}, &login);
        QMenu first;
        standard.addItems(&first, true);
        QVERIFY(!find(first, "Launch at Login")->isChecked());
        // Changes the fake directly, without the menu. The state is read when items are added, so
        // a freshly built menu has to show the new value.
        login.enabled = true; // changed elsewhere, e.g. by the user's session settings
        QMenu second;
        standard.addItems(&second, true);
        QVERIFY(find(second, "Launch at Login")->isChecked());
    }

    void toggleLaunchAtLogin_data()
    {
        QTest::addColumn<bool>("enabledBefore");
        QTest::addColumn<bool>("refuse");
        QTest::addColumn<bool>("requested");
        QTest::addColumn<bool>("checkedAfter");
        QTest::newRow("off → on") << false << false << true << true;
        QTest::newRow("on → off") << true << false << false << false;
        // The request to switch on is made but turned down, so the tick must return to off.
        // Leaving it set would show a state that the system does not have.
        QTest::newRow("refused: stays off") << false << true << true << false;
        QTest::newRow("refused: stays on") << true << true << false << true;
    }
    void toggleLaunchAtLogin()
    {
        QFETCH(bool, enabledBefore);
        QFETCH(bool, refuse);
        QFETCH(bool, requested);
        QFETCH(bool, checkedAfter);
        FakeLoginItem login;
        login.enabled = enabledBefore;
        login.refuse = refuse;
        QuorStandardMenu standard(config, nullptr, {}, &login);
        QMenu menu;
        standard.addItems(&menu, true);
        // The warning is expected only for a refusal. Announcing it in the other rows would fail
        // them, because an announced message has to appear.
        if (refuse)
            QTest::ignoreMessage(QtWarningMsg,
                                 "[QuorKit] Launch at login error: refused by the test");
        // Triggering a checkable action flips its tick before the handler runs, so after a refusal
        // the handler has to set it back.
        find(menu, "Launch at Login")->trigger();
        // Exactly one request, with the wanted state. It is recorded for refusals too, and
        // correcting the tick must not send a second one.
        QCOMPARE(login.requests, QList<bool>{requested});
        QCOMPARE(find(menu, "Launch at Login")->isChecked(), checkedAfter);
    }

    void preferencesCallsTheHandler()
    {
        FakeLoginItem login;
        int calls = 0;
        QuorStandardMenu standard(
            config, nullptr, [&calls] { ++calls; }, &login);
        QMenu menu;
        standard.addItems(&menu, true);
        find(menu, "Preferences…")->trigger();
        QCOMPARE(calls, 1);
    }

    void moreAppsOpensTheCatalogue()
    {
        FakeLoginItem login;
        QuorStandardMenu standard(config, nullptr, {}, &login);
        QList<QUrl> opened;
        // Replaced after the object is built and before the click; the action must use the
        // function that is set at the time of the click.
        standard.openURL = [&opened](const QUrl& url) {
            opened.append(url);
            return true;
        };
        QMenu menu;
        standard.addItems(&menu, true);
        find(menu, "More from Quorvane")->trigger();
        // The address joins the configured base with the id as ref value, the same form that the
        // configuration tests expect.
        QCOMPARE(opened, QList<QUrl>{QUrl("https://example.test/our-apps/?ref=velloby")});
    }

    void quitEndsTheApplication()
    {
        FakeLoginItem login;
        QuorStandardMenu standard(config, nullptr, {}, &login);
        int quits = 0;
        // The replacement only counts, because a real quit would end the event loop of the test
        // program itself.
        standard.quit = [&quits] { ++quits; };
        QMenu menu;
        standard.addItems(&menu, true);
        find(menu, "Quit Velloby")->trigger();
        QCOMPARE(quits, 1);
    }

    // "Check for Updates…" runs an interactive check with the updater the application passed.
    void checkForUpdatesIsInteractive()
    {
        // A bare TCP server is enough: it never answers, and the test only needs to see that a
        // connection arrives.
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QuorUpdater updater(
            {"velloby", "Velloby", QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort())});
        FakeLoginItem login;
        QuorStandardMenu standard(config, &updater, {}, &login);
        // The same object must come back, not a copy, so that settings made on the application's
        // updater hold for the menu entry.
        QCOMPARE(standard.updater(), &updater);
        QMenu menu;
        standard.addItems(&menu, true);
        // Created before the click so that a quick connection is not missed.
        QSignalSpy connected(&server, &QTcpServer::newConnection);
        find(menu, "Check for Updates…")->trigger();
        QVERIFY(connected.wait(10000));
    }

    void ownUpdaterWhenNoneGiven()
    {
        FakeLoginItem login;
        QuorStandardMenu standard(config, nullptr, {}, &login);
        // A null updater makes the menu create its own, with the configuration it was given, so
        // the update entry works without one being passed.
        QVERIFY(standard.updater());
        QCOMPARE(standard.updater()->config(), config);
    }
};

// Menus and actions with shortcuts are widget classes, so a full QApplication is started.
QTEST_MAIN(TestStandardMenu)
#include "tst_standardmenu.moc"
