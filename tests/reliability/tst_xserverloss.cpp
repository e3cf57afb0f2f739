// The X server goes away under the running tray application: it has to end by itself with a
// message saying why, not hang on a dead connection and not crash.
//
// Runs the real program on a display of its own (Xvfb with a window manager that has a tray)
// and a session bus of its own, so the test can kill that display without harming others.

#include <QtTest>

namespace {
// Runs a program and returns its standard output (empty when it failed).
QByteArray output(const QString& program, const QStringList& arguments,
                  const QProcessEnvironment& env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    if (!process.waitForFinished(5000) || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}
} // namespace

class TestXServerLoss : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void applicationEndsWhenDisplayDies();

private:
    QTemporaryDir m_home;
    QProcess m_xvfb;
    QProcess m_wm;
    QProcessEnvironment m_env;
};

void TestXServerLoss::initTestCase()
{
    QVERIFY(m_home.isValid());
    for (const char* tool : {"Xvfb", "jwm", "dbus-run-session", "xdotool"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QFAIL(qPrintable(QStringLiteral("%1 is needed (scripts/install-deps.sh)").arg(tool)));
    QFile display(m_home.filePath(QStringLiteral("display")));
    // Xvfb picks a free display number and writes it to the descriptor it is given.
    m_xvfb.setStandardOutputFile(display.fileName());
    m_xvfb.start(QStringLiteral("Xvfb"),
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                  QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                  QStringLiteral("tcp")});
    QVERIFY(m_xvfb.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(display.fileName()).size() > 0, 10000);
    QVERIFY(display.open(QIODevice::ReadOnly));
    const QString name = QStringLiteral(":") + QString::fromLatin1(display.readAll().trimmed());

    m_env = QProcessEnvironment::systemEnvironment();
    for (const char* dir : {"/.config", "/.local/share", "/.cache", "/rt"})
        QDir().mkpath(m_home.path() + QString::fromLatin1(dir));
    m_env.insert(QStringLiteral("DISPLAY"), name);
    m_env.insert(QStringLiteral("HOME"), m_home.path());
    m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.path() + QStringLiteral("/.config"));
    m_env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.path() + QStringLiteral("/.local/share"));
    m_env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.path() + QStringLiteral("/.cache"));
    m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path() + QStringLiteral("/rt"));
    m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    m_env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    m_env.remove(QStringLiteral("WAYLAND_DISPLAY"));

    m_wm.setProcessEnvironment(m_env);
    m_wm.start(QStringLiteral("jwm"), {});
    QVERIFY(m_wm.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(
        !output(QStringLiteral("xprop"),
                {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")}, m_env)
             .contains("not found"),
        10000);
}

void TestXServerLoss::cleanupTestCase()
{
    for (QProcess* process : {&m_wm, &m_xvfb}) {
        process->kill();
        process->waitForFinished(5000);
    }
}

void TestXServerLoss::applicationEndsWhenDisplayDies()
{
    QProcess app;
    app.setProcessEnvironment(m_env);
    app.start(QStringLiteral("dbus-run-session"),
              {QStringLiteral("--"), QStringLiteral(VELLOBY_BINARY)});
    QVERIFY(app.waitForStarted());

    // Up and showing something on the display: a window of the application's own process
    // (dbus-run-session's child) exists.
    QByteArray windows;
    QTRY_VERIFY_WITH_TIMEOUT(
        app.state() == QProcess::NotRunning ||
            !(windows = output(QStringLiteral("xdotool"),
                               {QStringLiteral("search"), QStringLiteral("--all"),
                                QStringLiteral("--class"),
                                QStringLiteral("velloby")},
                               m_env))
                 .isEmpty(),
        20000);
    QVERIFY2(app.state() == QProcess::Running, app.readAllStandardError().constData());

    m_xvfb.kill();
    QVERIFY(m_xvfb.waitForFinished(5000));

    // A bounded wait for the end, not a speed goal: a hang never ends.
    QVERIFY2(app.waitForFinished(20000), "the application kept running without its display");
    const QByteArray err = app.readAllStandardError();
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QVERIFY2(app.exitCode() != 0 && app.exitCode() < 128, err.constData());
    QVERIFY2(err.contains("X11 connection") || err.contains("display"), err.constData());
}

QTEST_GUILESS_MAIN(TestXServerLoss)
#include "tst_xserverloss.moc"
