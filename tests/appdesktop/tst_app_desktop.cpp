// The real velloby binary on the private test desktop: tray icon, first-run alerts, Preferences
// and one instance per session. Windows are found by their titles, as a person would.

#include "tests/support/Desktop.h"
#include "tests/support/TestDesktop.h"
#include "tests/support/VellobyProcess.h"

#include <QJsonObject>
#include <QtTest>

namespace {
// Visible windows whose title is exactly `title` (a regular expression).
QList<quint32> windows(const QString& title)
{
    return Desktop::windows(QLatin1Char('^') + title + QLatin1Char('$'));
}

bool dismiss(quint32 window)
{
    return Desktop::activate(window) && Desktop::key(QStringLiteral("Escape"));
}

// One user's session: its own settings, talking to nothing outside this machine.
void keepOffline(VellobyProcess& app)
{
    app.environment.insert(QStringLiteral("QUORKIT_BASE_URL"), QStringLiteral("http://127.0.0.1:9"));
}
} // namespace

class TestAppDesktop : public QObject {
    Q_OBJECT
public:
    static void initMain() { TestDesktop::require(); }

private Q_SLOTS:
    void firstLaunchThenSecondLaunch();
    void secondStartOpensPreferencesInTheFirst();
    void preferencesAction_data();
    void preferencesAction();
};

void TestAppDesktop::firstLaunchThenSecondLaunch()
{
    VellobyProcess app;
    keepOffline(app);
    {
        QVERIFY(app.start());
        // The tray icon, embedded in the panel.
        QTRY_COMPARE_WITH_TIMEOUT(Desktop::trayIcons().size(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(windows(QStringLiteral("Welcome to Velloby")).size(), 1, 10000);
        QVERIFY(windows(QStringLiteral("Velloby Preferences")).isEmpty());
        QVERIFY(dismiss(windows(QStringLiteral("Welcome to Velloby")).first()));
        QTRY_COMPARE_WITH_TIMEOUT(
            windows(QStringLiteral("Check for updates automatically\\?")).size(), 1, 10000);
        QVERIFY(windows(QStringLiteral("Velloby Preferences")).isEmpty());
        QVERIFY(dismiss(windows(QStringLiteral("Check for updates automatically\\?")).first()));
        // No provider yet: Preferences, on the AI pane.
        QTRY_COMPARE_WITH_TIMEOUT(windows(QStringLiteral("Velloby Preferences")).size(), 1, 10000);
        QVERIFY(windows(QStringLiteral("Welcome to Velloby")).isEmpty());
        const QJsonObject stored = app.storedSettings();
        QCOMPARE(stored.value(QStringLiteral("hasShownPrivacyNotice")), QJsonValue(true));
        QCOMPARE(stored.value(QStringLiteral("hasShownUpdatePrompt")), QJsonValue(true));
        QCOMPARE(stored.value(QStringLiteral("autoCheckUpdates")),
                 QJsonValue(false)); // "Don't Check"
        QVERIFY(app.stop());
        QCOMPARE(app.exitCode(), 0);
        QTRY_VERIFY(Desktop::trayIcons().isEmpty());
    }
    {
        // The next launch asks nothing, and opens Preferences again while unconfigured.
        QVERIFY(app.start());
        QTRY_COMPARE_WITH_TIMEOUT(Desktop::trayIcons().size(), 1, 10000);
        QVERIFY(app.isRunning());
        QTRY_COMPARE_WITH_TIMEOUT(windows(QStringLiteral("Velloby Preferences")).size(), 1, 10000);
        QVERIFY(windows(QStringLiteral("Welcome to Velloby")).isEmpty());
        QVERIFY(windows(QStringLiteral("Check for updates automatically\\?")).isEmpty());
        QVERIFY(app.stop());
        QCOMPARE(app.exitCode(), 0);
    }
}

void TestAppDesktop::secondStartOpensPreferencesInTheFirst()
{
    VellobyProcess first;
    keepOffline(first);
    first.settings = QJsonObject{{"hasShownPrivacyNotice", true},
                                 {"hasShownUpdatePrompt", true},
                                 {"ai.provider", "custom"},
                                 {"ai.customBaseURL", "http://127.0.0.1:9/v1"},
                                 {"ai.model.custom", "local"}};
    QVERIFY(first.start());
    QTRY_COMPARE_WITH_TIMEOUT(Desktop::trayIcons().size(), 1, 10000);
    QVERIFY(windows(QStringLiteral("Velloby Preferences")).isEmpty());

    const auto second = first.anotherInSameHome();
    QVERIFY(second->start());
    QVERIFY(second->waitForExit(10000));
    QCOMPARE(second->exitCode(), 0);
    QVERIFY(first.isRunning());
    QTRY_COMPARE_WITH_TIMEOUT(windows(QStringLiteral("Velloby Preferences")).size(), 1, 10000);
    // Still one tray icon: the second start did not stay.
    QCOMPARE(Desktop::trayIcons().size(), 1);
    QVERIFY(first.stop());
    QCOMPARE(first.exitCode(), 0);
}

// The launcher's "Preferences" action (velloby --preferences) opens Preferences of a set-up
// Velloby, whether it was running or is started by the action.
void TestAppDesktop::preferencesAction_data()
{
    QTest::addColumn<bool>("alreadyRunning");
    QTest::newRow("running instance") << true;
    QTest::newRow("first start") << false;
}

void TestAppDesktop::preferencesAction()
{
    QFETCH(bool, alreadyRunning);
    VellobyProcess app;
    keepOffline(app);
    app.settings = QJsonObject{{"hasShownPrivacyNotice", true},
                               {"hasShownUpdatePrompt", true},
                               {"ai.provider", "custom"},
                               {"ai.customBaseURL", "http://127.0.0.1:9/v1"},
                               {"ai.model.custom", "local"}};
    const QStringList action{QStringLiteral("--preferences")};
    if (alreadyRunning) {
        QVERIFY(app.start());
        QTRY_COMPARE_WITH_TIMEOUT(Desktop::trayIcons().size(), 1, 10000);
        QVERIFY(windows(QStringLiteral("Velloby Preferences")).isEmpty());
        QCOMPARE(app.anotherInSameHome()->runToEnd(action).exitCode, 0);
    } else {
        QVERIFY(app.start(action));
        QTRY_COMPARE_WITH_TIMEOUT(Desktop::trayIcons().size(), 1, 10000);
    }
    QTRY_COMPARE_WITH_TIMEOUT(windows(QStringLiteral("Velloby Preferences")).size(), 1, 10000);
    QVERIFY(app.isRunning());
    QCOMPARE(Desktop::trayIcons().size(), 1);
    QVERIFY(app.stop());
    QCOMPARE(app.exitCode(), 0);
}

QTEST_MAIN(TestAppDesktop)
#include "tst_app_desktop.moc"
