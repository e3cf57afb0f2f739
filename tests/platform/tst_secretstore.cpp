// The desktop keyring through the Secret Service, on the private test desktop's unlocked
// keyring; items written by the command-line tool must be found and the other way round.

#include "Platform/Defaults.h"
#include "tests/support/TempSettings.h"
#include "Velloby/ai/AIConfig.h"
#include "Platform/freedesktop/SecretServiceStore.h"
#include "tests/support/TestDesktop.h"

#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QProcess>
#include <QCoroTask>
#include <QtTest>

namespace {
const auto service = QStringLiteral("com.quorvane.velloby.apikey");

const QByteArray toolFailed = QByteArrayLiteral("<secret-tool failed>");

// secret-tool with the given arguments and standard input; its output, or toolFailed.
QByteArray secretTool(const QStringList& args, const QByteArray& input = {})
{
    QProcess p;
    p.start(QStringLiteral("secret-tool"), args);
    if (!p.waitForStarted())
        return toolFailed;
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(20000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return toolFailed;
    return p.readAllStandardOutput();
}
// The secret, or the error in angle brackets.
QString readKey(SecretStore& store, const QString& serviceName, const QString& account)
{
    const SecretStore::Reply reply = QCoro::waitFor(store.read(serviceName, account));
    return reply.ok() ? reply.secret : QStringLiteral("<%1>").arg(reply.error);
}
bool replaced(SecretStore& store, const QString& serviceName, const QString& account,
              const QString& secret)
{
    return QCoro::waitFor(store.replace(serviceName, account, secret, "Velloby API key")).ok();
}
bool removed(SecretStore& store, const QString& serviceName, const QString& account)
{
    return QCoro::waitFor(store.remove(serviceName, account)).ok();
}
} // namespace

class TestSecretStore : public QObject {
    Q_OBJECT

public:
    static void initMain() { TestDesktop::require(); }

private Q_SLOTS:
    // Other tests share the test desktop's keyring: leave no keys behind.
    void cleanupTestCase() { init(); }

    void init()
    {
        SecretServiceStore store;
        for (const QString& account : {"openai", "anthropic", "gemini", "custom"})
            QVERIFY(removed(store, service, account));
    }

    void storeReadReplaceDelete()
    {
        SecretServiceStore store;
        QCOMPARE(readKey(store, service, "openai"), QString());

        QVERIFY(replaced(store, service, "openai", "sk-first"));
        QVERIFY(
            replaced(store, service, "anthropic", "ant-ünïcode-key"));
        QCOMPARE(readKey(store, service, "openai"), QStringLiteral("sk-first"));
        QCOMPARE(readKey(store, service, "anthropic"), QStringLiteral("ant-ünïcode-key"));

        QVERIFY(replaced(store, service, "openai", "sk-second"));
        QCOMPARE(readKey(store, service, "openai"), QStringLiteral("sk-second"));
        // Exactly one item answers for the pair after a replace.
        const QByteArray listing =
            secretTool({"search", "--all", "service", service, "account", "openai"});
        QCOMPARE(listing.count("[/"), 1);

        QVERIFY(removed(store, service, "openai"));
        QCOMPARE(readKey(store, service, "openai"), QString());
        QCOMPARE(readKey(store, service, "anthropic"), QStringLiteral("ant-ünïcode-key"));
        QVERIFY(removed(store, service, "openai")); // deleting a missing item is fine
    }

    void interoperatesWithSecretTool()
    {
        // A key set up from a terminal is found by the two attributes alone.
        QCOMPARE(
            secretTool({"store", "--label=typed by hand", "service", service, "account", "gemini"},
                       "gm-from-terminal"),
            QByteArray());
        SecretServiceStore store;
        QCOMPARE(readKey(store, service, "gemini"), QStringLiteral("gm-from-terminal"));

        // And a key Velloby stored is what the tool looks up.
        QVERIFY(replaced(store, service, "openai", "sk-for-tool"));
        QCOMPARE(secretTool({"lookup", "service", service, "account", "openai"}),
                 QByteArray("sk-for-tool"));

        // Replacing also replaces the item the tool made.
        QVERIFY(replaced(store, service, "gemini", "gm-new"));
        QCOMPARE(secretTool({"lookup", "service", service, "account", "gemini"}),
                 QByteArray("gm-new"));
        QCOMPARE(
            secretTool({"search", "--all", "service", service, "account", "gemini"}).count("[/"),
            1);
    }

    void otherServicesUntouched()
    {
        QCOMPARE(secretTool({"store", "--label=other", "service", "org.example.other", "account",
                             "openai"},
                            "not-ours"),
                 QByteArray());
        SecretServiceStore store;
        QVERIFY(replaced(store, service, "openai", "ours"));
        QVERIFY(removed(store, service, "openai"));
        QCOMPARE(secretTool({"lookup", "service", "org.example.other", "account", "openai"}),
                 QByteArray("not-ours"));
        QCOMPARE(readKey(store, "org.example.other", "openai"), QStringLiteral("not-ours"));
        QVERIFY(removed(store, "org.example.other", "openai"));
    }

    void configOverRealKeyring()
    {
        TempSettings settings;
        SecretServiceStore store;
        AIConfig config(settings.store(), store);
        QVERIFY(QCoro::waitFor(config.setAPIKey("  sk-config\n", ProviderKind::OpenAI)).ok());
        QVERIFY(QCoro::waitFor(config.setAPIKey("gm", ProviderKind::Gemini)).ok());
        QCOMPARE(secretTool({"lookup", "service", service, "account", "openai"}),
                 QByteArray("sk-config"));
        QVERIFY(QCoro::waitFor(config.readiness()).ready());
        QVERIFY(QCoro::waitFor(config.setAPIKey("", ProviderKind::Gemini)).ok());
        QCOMPARE(readKey(store, service, "gemini"), QString());
        QCOMPARE(readKey(store, service, "openai"), QStringLiteral("sk-config"));
    }

    // A locked keyring must not make a read wait for an unlock prompt; it reads as Locked and
    // says so. The keyring is unlocked again with the test desktop's password afterwards.
    void lockedKeyringReadsAsLocked()
    {
        SecretServiceStore store;
        QVERIFY(replaced(store, service, "anthropic", "ant-locked"));
        QDBusInterface secrets("org.freedesktop.secrets", "/org/freedesktop/secrets",
                               "org.freedesktop.Secret.Service");
        const QDBusReply<QDBusObjectPath> collection = secrets.call("ReadAlias", "default");
        QVERIFY2(collection.isValid(), qPrintable(collection.error().message()));
        const QDBusMessage locked =
            secrets.call("Lock", QVariant::fromValue(QList<QDBusObjectPath>{collection.value()}));
        QCOMPARE(locked.type(), QDBusMessage::ReplyMessage);

        const SecretStore::Reply reply = QCoro::waitFor(store.read(service, "anthropic"));
        QCOMPARE(reply.status, SecretStore::Status::Locked);
        QCOMPARE(reply.error, QStringLiteral("The desktop keyring is locked."));
        QCOMPARE(reply.secret, QString());

        QVERIFY(unlockWithPassword(collection.value(), "test"));
        QCOMPARE(readKey(store, service, "anthropic"), QStringLiteral("ant-locked"));
    }

private:
    // The keyring daemon's own unlock call, which takes the password instead of prompting.
    static bool unlockWithPassword(const QDBusObjectPath& collection, const QByteArray& password)
    {
        QDBusInterface secrets("org.freedesktop.secrets", "/org/freedesktop/secrets",
                               "org.freedesktop.Secret.Service");
        const QDBusMessage session =
            secrets.call("OpenSession", "plain", QVariant::fromValue(QDBusVariant(QString())));
        if (session.type() != QDBusMessage::ReplyMessage || session.arguments().size() < 2)
            return false;
        QDBusArgument secret;
        secret.beginStructure();
        secret << session.arguments().at(1).value<QDBusObjectPath>() << QByteArray() << password
               << QStringLiteral("text/plain");
        secret.endStructure();
        QDBusInterface internal("org.freedesktop.secrets", "/org/freedesktop/secrets",
                                "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface");
        const QDBusMessage reply =
            internal.call("UnlockWithMasterPassword", QVariant::fromValue(collection),
                          QVariant::fromValue(secret));
        return reply.type() == QDBusMessage::ReplyMessage;
    }
};

QTEST_GUILESS_MAIN(TestSecretStore)
#include "tst_secretstore.moc"
