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
            QVERIFY(store.remove(service, account));
    }

    void storeReadReplaceDelete()
    {
        SecretServiceStore store;
        QCOMPARE(store.read(service, "openai"), QString());
        QCOMPARE(store.lastError(), QString());

        QVERIFY(store.replace(service, "openai", "sk-first", "Velloby API key (OpenAI)"));
        QVERIFY(
            store.replace(service, "anthropic", "ant-ünïcode-key", "Velloby API key (Anthropic)"));
        QCOMPARE(store.read(service, "openai"), QStringLiteral("sk-first"));
        QCOMPARE(store.read(service, "anthropic"), QStringLiteral("ant-ünïcode-key"));

        QVERIFY(store.replace(service, "openai", "sk-second", "Velloby API key (OpenAI)"));
        QCOMPARE(store.read(service, "openai"), QStringLiteral("sk-second"));
        // Exactly one item answers for the pair after a replace.
        const QByteArray listing =
            secretTool({"search", "--all", "service", service, "account", "openai"});
        QCOMPARE(listing.count("[/"), 1);

        QVERIFY(store.remove(service, "openai"));
        QCOMPARE(store.read(service, "openai"), QString());
        QCOMPARE(store.read(service, "anthropic"), QStringLiteral("ant-ünïcode-key"));
        QVERIFY(store.remove(service, "openai")); // deleting a missing item is fine
        QCOMPARE(store.lastError(), QString());
    }

    void interoperatesWithSecretTool()
    {
        // A key set up from a terminal is found by the two attributes alone.
        QCOMPARE(
            secretTool({"store", "--label=typed by hand", "service", service, "account", "gemini"},
                       "gm-from-terminal"),
            QByteArray());
        SecretServiceStore store;
        QCOMPARE(store.read(service, "gemini"), QStringLiteral("gm-from-terminal"));

        // And a key Velloby stored is what the tool looks up.
        QVERIFY(store.replace(service, "openai", "sk-for-tool", "Velloby API key (OpenAI)"));
        QCOMPARE(secretTool({"lookup", "service", service, "account", "openai"}),
                 QByteArray("sk-for-tool"));

        // Replacing also replaces the item the tool made.
        QVERIFY(store.replace(service, "gemini", "gm-new", "Velloby API key (Google Gemini)"));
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
        QVERIFY(store.replace(service, "openai", "ours", "Velloby API key (OpenAI)"));
        QVERIFY(store.remove(service, "openai"));
        QCOMPARE(secretTool({"lookup", "service", "org.example.other", "account", "openai"}),
                 QByteArray("not-ours"));
        QCOMPARE(store.read("org.example.other", "openai"), QStringLiteral("not-ours"));
        QVERIFY(store.remove("org.example.other", "openai"));
    }

    void configOverRealKeyring()
    {
        TempSettings settings;
        SecretServiceStore store;
        AIConfig config(settings.store(), store);
        config.setAPIKey("  sk-config\n", ProviderKind::OpenAI);
        config.setAPIKey("gm", ProviderKind::Gemini);
        QCOMPARE(secretTool({"lookup", "service", service, "account", "openai"}),
                 QByteArray("sk-config"));
        QVERIFY(config.isConfigured());
        config.setAPIKey("", ProviderKind::Gemini);
        QCOMPARE(config.apiKey(ProviderKind::Gemini), QString());
        QCOMPARE(config.apiKey(ProviderKind::OpenAI), QStringLiteral("sk-config"));
        QCOMPARE(config.keyringError(), QString());
    }

    // A locked keyring must not make a read wait for an unlock prompt; it reads as empty and
    // says why. The keyring is unlocked again with the test desktop's password afterwards.
    void lockedKeyringReadsEmptyWithReason()
    {
        SecretServiceStore store;
        QVERIFY(store.replace(service, "anthropic", "ant-locked", "Velloby API key (Anthropic)"));
        QDBusInterface secrets("org.freedesktop.secrets", "/org/freedesktop/secrets",
                               "org.freedesktop.Secret.Service");
        const QDBusReply<QDBusObjectPath> collection = secrets.call("ReadAlias", "default");
        QVERIFY2(collection.isValid(), qPrintable(collection.error().message()));
        const QDBusMessage locked =
            secrets.call("Lock", QVariant::fromValue(QList<QDBusObjectPath>{collection.value()}));
        QCOMPARE(locked.type(), QDBusMessage::ReplyMessage);

        QCOMPARE(store.read(service, "anthropic"), QString());
        QCOMPARE(store.lastError(), QStringLiteral("The desktop keyring is locked."));

        QVERIFY(unlockWithPassword(collection.value(), "test"));
        QCOMPARE(store.read(service, "anthropic"), QStringLiteral("ant-locked"));
        QCOMPARE(store.lastError(), QString());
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
