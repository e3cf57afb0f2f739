// The real velloby binary on the private test desktop: tray icon, first-run alerts, Preferences
// and one instance per session. Windows are found by their titles, as a person would.

#include "tests/support/TestDesktop.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(5000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Visible windows whose title matches the pattern exactly.
QStringList windows(const QString& title)
{
    const QString out =
        run(QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
             QLatin1Char('^') + title + QLatin1Char('$')});
    return out.isEmpty() ? QStringList() : out.split(QLatin1Char('\n'));
}

// Velloby's icons in the system tray: its small, mapped windows named "Velloby" with its
// window class (the tray embeds them, so they sit deep in the window tree).
QStringList trayIcons()
{
    QStringList found;
    const QString tree =
        run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
    static const QRegularExpression line(
        QStringLiteral(R"((0x[0-9a-f]+) "Velloby": \("velloby" "Velloby"\)\s+(\d+)x(\d+))"));
    for (auto it = line.globalMatch(tree); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(2).toInt() > 64 || m.captured(3).toInt() > 64)
            continue;
        const QString info =
            run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), m.captured(1)});
        if (info.contains(QStringLiteral("Map State: IsViewable")))
            found << m.captured(1);
    }
    return found;
}

void dismiss(const QString& window)
{
    run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                    window, QStringLiteral("key"), QStringLiteral("Escape")});
}

// One user's session: its own settings, talking to nothing outside this machine.
class Session {
public:
    QTemporaryDir config;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

    Session()
    {
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        env.insert(QStringLiteral("QUORKIT_BASE_URL"), QStringLiteral("http://127.0.0.1:9"));
        QDir().mkpath(config.filePath(QStringLiteral("velloby")));
    }
    QString settingsFile() const
    {
        return config.filePath(QStringLiteral("velloby/settings.json"));
    }
    void store(const QJsonObject& values)
    {
        QFile file(settingsFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(values).toJson());
    }
    QJsonObject stored() const
    {
        QFile file(settingsFile());
        file.open(QIODevice::ReadOnly);
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    std::unique_ptr<QProcess> start()
    {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        p->start(QStringLiteral(VELLOBY_BINARY), {});
        p->waitForStarted();
        return p;
    }
    // Asks the application to stop as a session does, and waits for it.
    static int stop(QProcess& p)
    {
        p.terminate();
        if (!p.waitForFinished(10000))
            p.kill();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
};
} // namespace

class TestAppDesktop : public QObject {
    Q_OBJECT
public:
    static void initMain() { TestDesktop::require(); }

private Q_SLOTS:
    void firstLaunchThenSecondLaunch();
    void secondStartOpensPreferencesInTheFirst();
};

void TestAppDesktop::firstLaunchThenSecondLaunch()
{
    Session session;
    {
        auto app = session.start();
        // The tray icon, embedded in the panel.
        QTRY_VERIFY_WITH_TIMEOUT(trayIcons().size() == 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(windows(QStringLiteral("Welcome to Velloby")).size(), 1, 10000);
        QVERIFY(windows(QStringLiteral("Velloby Preferences")).isEmpty());
        dismiss(windows(QStringLiteral("Welcome to Velloby")).first());
        QTRY_COMPARE_WITH_TIMEOUT(
            windows(QStringLiteral("Check for updates automatically\\?")).size(), 1, 10000);
        QVERIFY(windows(QStringLiteral("Velloby Preferences")).isEmpty());
        dismiss(windows(QStringLiteral("Check for updates automatically\\?")).first());
        // No provider yet: Preferences, on the AI pane.
        QTRY_COMPARE_WITH_TIMEOUT(windows(QStringLiteral("Velloby Preferences")).size(), 1, 10000);
        QVERIFY(windows(QStringLiteral("Welcome to Velloby")).isEmpty());
        const QJsonObject stored = session.stored();
        QCOMPARE(stored.value(QStringLiteral("hasShownPrivacyNotice")), QJsonValue(true));
        QCOMPARE(stored.value(QStringLiteral("hasShownUpdatePrompt")), QJsonValue(true));
        QCOMPARE(stored.value(QStringLiteral("autoCheckUpdates")),
                 QJsonValue(false)); // "Don't Check"
        QCOMPARE(Session::stop(*app), 0);
        QTRY_VERIFY(trayIcons().isEmpty());
    }
    {
        // The next launch asks nothing, and opens Preferences again while unconfigured.
        auto app = session.start();
        QTRY_COMPARE_WITH_TIMEOUT(trayIcons().size(), 1, 10000);
        QCOMPARE(app->state(), QProcess::Running);
        QTRY_COMPARE_WITH_TIMEOUT(windows(QStringLiteral("Velloby Preferences")).size(), 1, 10000);
        QVERIFY(windows(QStringLiteral("Welcome to Velloby")).isEmpty());
        QVERIFY(windows(QStringLiteral("Check for updates automatically\\?")).isEmpty());
        QCOMPARE(Session::stop(*app), 0);
    }
}

void TestAppDesktop::secondStartOpensPreferencesInTheFirst()
{
    Session session;
    session.store(QJsonObject{{"hasShownPrivacyNotice", true},
                              {"hasShownUpdatePrompt", true},
                              {"ai.provider", "custom"},
                              {"ai.customBaseURL", "http://127.0.0.1:9/v1"},
                              {"ai.model.custom", "local"}});
    auto first = session.start();
    QTRY_VERIFY_WITH_TIMEOUT(trayIcons().size() == 1, 10000);
    QVERIFY(windows(QStringLiteral("Velloby Preferences")).isEmpty());

    auto second = session.start();
    QVERIFY(second->waitForFinished(10000));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(first->state(), QProcess::Running);
    QTRY_COMPARE_WITH_TIMEOUT(windows(QStringLiteral("Velloby Preferences")).size(), 1, 10000);
    // Still one tray icon: the second start did not stay.
    QCOMPARE(trayIcons().size(), 1);
    QCOMPARE(Session::stop(*first), 0);
}

QTEST_MAIN(TestAppDesktop)
#include "tst_app_desktop.moc"
