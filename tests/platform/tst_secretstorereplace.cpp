// Replacing an API key through the real libsecret client, against an in-memory Secret Service
// on a private session bus: the new key is stored before any earlier one is deleted, so a store
// that fails leaves the old key readable; a replace that works leaves exactly one item, with
// the new key, whichever collections held the old one; other accounts are never touched.

#include "Platform/freedesktop/SecretServiceStore.h"
#include "tests/support/FakeSecretService.h"
#include "tests/support/PrivateSessionBus.h"

#include <QCoroTask>
#include <QtTest>
#include <algorithm>
#include <memory>

namespace {
const QString service = QStringLiteral("com.quorvane.velloby.apikey");
const QString label = QStringLiteral("Velloby API key (OpenAI)");

// The attributes Velloby's items carry, as libsecret writes them.
QMap<QString, QString> attributesOf(const QString& account)
{
    return {{QStringLiteral("service"), service},
            {QStringLiteral("account"), account},
            {QStringLiteral("xdg:schema"), QStringLiteral("org.freedesktop.Secret.Generic")}};
}
QMap<QString, QString> lookupOf(const QString& account)
{
    return {{QStringLiteral("service"), service}, {QStringLiteral("account"), account}};
}
} // namespace

class TestSecretStoreReplace : public QObject {
    Q_OBJECT

    PrivateSessionBus m_bus;
    std::unique_ptr<FakeSecretService> m_keyring;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_bus.start(), "dbus-daemon did not start (scripts/install-deps.sh)");
        // One service for the whole run: libsecret keeps its connection to it.
        m_keyring = std::make_unique<FakeSecretService>(FakeSecretService::Mode::InMemory);
        QVERIFY(m_keyring->registerOn(QDBusConnection::sessionBus()));
    }

    // `oldIn` names the collections that already hold a key for the account ("login" is the
    // default one); `storeFails` makes the keyring refuse to store the new one.
    void replaceKeepsExactlyOneKey_data()
    {
        QTest::addColumn<QStringList>("oldIn");
        QTest::addColumn<bool>("storeFails");
        QTest::addColumn<QList<QByteArray>>("afterwards");
        const QList<QByteArray> newKey{"sk-new"};
        QTest::newRow("first key") << QStringList() << false << newKey;
        QTest::newRow("old key in the default collection") << QStringList{"login"} << false
                                                           << newKey;
        QTest::newRow("old keys in the default and another collection")
            << QStringList{"login", "other"} << false << newKey;
        QTest::newRow("old key only in another collection") << QStringList{"other"} << false
                                                            << newKey;
        QTest::newRow("store fails: the old key stays")
            << QStringList{"login"} << true << QList<QByteArray>{"sk-old"};
        QTest::newRow("store fails: old keys in two collections stay")
            << QStringList{"login", "other"} << true << QList<QByteArray>{"sk-old", "sk-old"};
        QTest::newRow("store fails without an old key") << QStringList() << true
                                                        << QList<QByteArray>();
    }
    void replaceKeepsExactlyOneKey()
    {
        QFETCH(QStringList, oldIn);
        QFETCH(bool, storeFails);
        QFETCH(QList<QByteArray>, afterwards);
        m_keyring->items.clear();
        m_keyring->calls.clear();
        m_keyring->failCreateItem = storeFails;
        for (const QString& collection : oldIn)
            m_keyring->addItem({collection, attributesOf(QStringLiteral("openai")), "sk-old",
                                QStringLiteral("typed by hand")});
        const QString otherAccount = m_keyring->addItem(
            {QStringLiteral("login"), attributesOf(QStringLiteral("anthropic")), "ant-kept",
             QStringLiteral("another key")});

        SecretServiceStore store(5000);
        const SecretStore::Reply reply = QCoro::waitFor(
            store.replace(service, QStringLiteral("openai"), QStringLiteral("sk-new"), label));

        QCOMPARE(reply.ok(), !storeFails);
        QVERIFY(!reply.error.contains(QStringLiteral("sk-new")));
        QCOMPARE(m_keyring->secretsMatching(lookupOf(QStringLiteral("openai"))), afterwards);
        // What the store itself reads back.
        const SecretStore::Reply read =
            QCoro::waitFor(store.read(service, QStringLiteral("openai")));
        QVERIFY2(read.ok(), qPrintable(read.error));
        QCOMPARE(read.secret, afterwards.isEmpty() ? QString()
                                                   : QString::fromUtf8(afterwards.first()));
        // Another account's key is left alone.
        QVERIFY(m_keyring->items.contains(otherAccount));
        QCOMPARE(m_keyring->items.value(otherAccount).secret, QByteArray("ant-kept"));

        // Nothing is deleted before the new key is stored, and nothing at all when it is not.
        const qsizetype stored = m_keyring->calls.indexOf(QStringLiteral("CreateItem"));
        QVERIFY(stored >= 0);
        const qsizetype firstDelete = m_keyring->calls.indexOf(QStringLiteral("Delete"));
        if (storeFails || oldIn.isEmpty() || oldIn == QStringList{QStringLiteral("login")})
            QCOMPARE(firstDelete, qsizetype(-1));
        else
            QVERIFY2(firstDelete > stored, qPrintable(m_keyring->calls.join(u' ')));
        if (!storeFails) {
            const auto stillThere = std::find_if(
                m_keyring->items.cbegin(), m_keyring->items.cend(),
                [](const FakeSecretService::Item& item) { return item.secret == "sk-new"; });
            QVERIFY(stillThere != m_keyring->items.cend());
            QCOMPARE(stillThere->collection, QStringLiteral("login"));
            QCOMPARE(stillThere->label, label);
            QCOMPARE(stillThere->attributes, attributesOf(QStringLiteral("openai")));
        }
    }
};

QTEST_GUILESS_MAIN(TestSecretStoreReplace)
#include "tst_secretstorereplace.moc"
