// The settings file is replaced by garbage while Velloby runs: the values in use stay, and the
// next change neither fails nor destroys what is in the file without keeping a copy.
#include "tests/support/TempSettings.h"

#include <QtTest>

class TestSettingsFaults : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void garbageReplacesFileWhileRunning_data();
    void garbageReplacesFileWhileRunning();
};

void TestSettingsFaults::garbageReplacesFileWhileRunning_data()
{
    QTest::addColumn<QByteArray>("garbage");
    QTest::newRow("binary") << QByteArray("\x00\xff\x13\x37 not settings", 17);
    QTest::newRow("truncated JSON") << QByteArray(R"({"ai.provider": "anthr)");
    QTest::newRow("JSON but not an object") << QByteArray(R"(["ai.provider", "openai"])");
    QTest::newRow("invalid UTF-8 in a string") << QByteArray("{\"ai.provider\": \"\xc3\x28\"}");
    QTest::newRow("empty") << QByteArray();
}

void TestSettingsFaults::garbageReplacesFileWhileRunning()
{
    QFETCH(QByteArray, garbage);
    TempSettings temp;
    Defaults& store = temp.store();
    store.setString(QStringLiteral("ai.provider"), QStringLiteral("anthropic"));
    store.setBool(QStringLiteral("showMenuBarIcon"), false);

    {
        QFile file(temp.filePath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(garbage), qint64(garbage.size()));
    }
    // Still running on what was read.
    QCOMPARE(store.stringValue(QStringLiteral("ai.provider")), QStringLiteral("anthropic"));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("could not be read .*kept it as"));
    store.setInteger(QStringLiteral("hudDuration"), 3);

    const QDir dir = QFileInfo(temp.filePath()).dir();
    const QStringList aside = dir.entryList({QStringLiteral("settings.json.corrupt-*")});
    QCOMPARE(aside.size(), 1);
    QFile kept(dir.filePath(aside.first()));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), garbage);

    const std::unique_ptr<Defaults> reopened = temp.reopen();
    QCOMPARE(reopened->stringValue(QStringLiteral("ai.provider")), QStringLiteral("anthropic"));
    QCOMPARE(reopened->value(QStringLiteral("showMenuBarIcon")), QJsonValue(false));
    QCOMPARE(reopened->integerValue(QStringLiteral("hudDuration")), 3);

    // A further change writes over the store's own file and moves nothing else aside.
    store.setInteger(QStringLiteral("hudDuration"), 4);
    QCOMPARE(dir.entryList({QStringLiteral("settings.json.corrupt-*")}), aside);
}

QTEST_GUILESS_MAIN(TestSettingsFaults)
#include "tst_settingsfaults.moc"
