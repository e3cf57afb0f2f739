// Without a reachable Secret Service, keys read as empty, writes fail, and the reason is kept
// for the user instead of a key that silently vanishes or lands in a file.

#include "tests/support/TempSettings.h"
#include "Velloby/ai/AIConfig.h"
#include "Platform/freedesktop/SecretServiceStore.h"

#include <QCoroTask>
#include <QtTest>

class TestSecretStoreUnreachable : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // A session bus address where nothing listens (set before the first bus use).
        QVERIFY(m_dir.isValid());
        qputenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + m_dir.filePath("no-bus")).toUtf8());
    }

    void everyOperationReportsTheReason()
    {
        SecretServiceStore store;
        const auto read = QCoro::waitFor(store.read("com.quorvane.velloby.apikey", "openai"));
        QCOMPARE(read.status, SecretStore::Status::Unavailable);
        QCOMPARE(read.secret, QString());
        QVERIFY(read.error.startsWith("The desktop keyring is not available"));
        const auto replaced = QCoro::waitFor(
            store.replace("com.quorvane.velloby.apikey", "openai", "sk-lost", "label"));
        QCOMPARE(replaced.status, SecretStore::Status::Unavailable);
        QVERIFY(!replaced.error.contains("sk-lost"));
        const auto removed = QCoro::waitFor(store.remove("com.quorvane.velloby.apikey", "openai"));
        QCOMPARE(removed.status, SecretStore::Status::Unavailable);
    }

    void configKeepsNoKeyInClear()
    {
        TempSettings settings;
        SecretServiceStore store;
        AIConfig config(settings.store(), store);
        const auto stored = QCoro::waitFor(config.setAPIKey("sk-secret", ProviderKind::OpenAI));
        QVERIFY(!stored.ok());
        QCOMPARE(QCoro::waitFor(config.readiness()).state,
                 AIConfig::Readiness::State::KeyringUnavailable);
        QVERIFY(settings.store().keys().isEmpty());
        const auto files = QDir(QFileInfo(settings.filePath()).path()).entryList(QDir::Files);
        for (const QString& name : files) {
            QFile file(QFileInfo(settings.filePath()).dir().filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(!file.readAll().contains("sk-secret"));
        }
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestSecretStoreUnreachable)
#include "tst_secretstore_unreachable.moc"
