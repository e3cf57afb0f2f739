// The desktop keyring daemon goes away while Velloby runs: key reads and writes fail with a
// reason the user can read, nothing crashes, and the key is never written anywhere else.
//
// The test brings its own session bus (without service activation, so nothing restarts the
// daemon behind its back) and its own unlocked keyring daemon, and kills that daemon.

#include "tests/support/TempSettings.h"
#include "Velloby/ai/AIConfig.h"
#include "Velloby/ai/ProviderBackend.h"
#include "Platform/freedesktop/SecretServiceStore.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QCoroTask>
#include <QtTest>

namespace {
const QString secretsName = QStringLiteral("org.freedesktop.secrets");
const QString keyBefore = QStringLiteral("sk-rel-stored-before-loss-4711");
const QString keyAfter = QStringLiteral("sk-rel-typed-after-loss-0815");

// Every file under dir whose bytes contain needle.
QStringList filesContaining(const QString& dir, const QByteArray& needle)
{
    QStringList found;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle))
            found.append(file.fileName());
    }
    return found;
}
} // namespace

class TestKeyringLoss : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void keyringStopsWhileRunning();

private:
    QTemporaryDir m_home;
    QProcess m_bus;
    QProcess m_keyring;
};

void TestKeyringLoss::initTestCase()
{
    QVERIFY(m_home.isValid());
    if (QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        QFAIL("gnome-keyring-daemon and dbus-daemon are needed (scripts/install-deps.sh)");
    // Everything this process or the daemon could write goes under the temporary home.
    const QString home = m_home.path();
    QDir().mkpath(home + QStringLiteral("/rt"));
    QFile::setPermissions(home + QStringLiteral("/rt"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", (home + QStringLiteral("/rt")).toUtf8());

    QFile config(home + QStringLiteral("/bus.conf"));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/>
<allow eavesdrop="true"/><allow own="*"/></policy></busconfig>
)");
    config.close();
    m_bus.start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                 QStringLiteral("--config-file=") + config.fileName()});
    QVERIFY(m_bus.waitForStarted());
    QTRY_VERIFY(m_bus.canReadLine());
    const QByteArray address = m_bus.readLine().trimmed();
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(address));
    m_keyring.setProcessEnvironment(env);
    m_keyring.start(QStringLiteral("gnome-keyring-daemon"),
                    {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                     QStringLiteral("--components=secrets")});
    QVERIFY(m_keyring.waitForStarted());
    m_keyring.write("test");
    m_keyring.closeWriteChannel();
    QTRY_VERIFY_WITH_TIMEOUT(
        QDBusConnection::sessionBus().interface()->isServiceRegistered(secretsName), 10000);
}

void TestKeyringLoss::cleanupTestCase()
{
    for (QProcess* process : {&m_keyring, &m_bus}) {
        process->terminate();
        process->waitForFinished(5000);
    }
}

void TestKeyringLoss::keyringStopsWhileRunning()
{
    TempSettings settings;
    SecretServiceStore secrets;
    AIConfig config(settings.store(), secrets);
    ProviderBackend backend(config);
    config.setProvider(ProviderKind::OpenAI);
    config.setModel(QStringLiteral("gpt-5"), ProviderKind::OpenAI);
    QVERIFY(QCoro::waitFor(config.setAPIKey(keyBefore, ProviderKind::OpenAI)).ok());
    QCOMPARE(QCoro::waitFor(config.apiKey(ProviderKind::OpenAI)).secret, keyBefore);
    QVERIFY(QCoro::waitFor(backend.readiness()).ready());

    m_keyring.terminate();
    QVERIFY(m_keyring.waitForFinished(5000));
    QTRY_VERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(secretsName));

    // Reading: no key, not ready, and a reason to show in Preferences.
    const SecretStore::Reply read = QCoro::waitFor(config.apiKey(ProviderKind::OpenAI));
    QCOMPARE(read.secret, QString());
    QVERIFY2(read.error.startsWith(QStringLiteral("The desktop keyring is not available")),
             qPrintable(read.error));
    QCOMPARE(QCoro::waitFor(backend.readiness()).state,
             AIConfig::Readiness::State::KeyringUnavailable);

    // Writing a new key: refused with the reason, and the key goes nowhere else.
    const SecretStore::Reply written =
        QCoro::waitFor(config.setAPIKey(keyAfter, ProviderKind::OpenAI));
    QVERIFY2(written.error.startsWith(QStringLiteral("The desktop keyring is not available")),
             qPrintable(written.error));
    QVERIFY(!written.error.contains(keyAfter));
    QCOMPARE(filesContaining(m_home.path(), keyAfter.toUtf8()), QStringList());
    QCOMPARE(filesContaining(QFileInfo(settings.filePath()).path(), keyAfter.toUtf8()),
             QStringList());
    QCOMPARE(filesContaining(m_home.path(), keyBefore.toUtf8()), QStringList());
    // The provider choice the user made is still there.
    const std::unique_ptr<Defaults> reopened = settings.reopen();
    AIConfig afterRestart(*reopened, secrets);
    QCOMPARE(afterRestart.provider(), ProviderKind::OpenAI);
    QCOMPARE(afterRestart.model(ProviderKind::OpenAI), QStringLiteral("gpt-5"));
}

QTEST_GUILESS_MAIN(TestKeyringLoss)
#include "tst_keyringloss.moc"
