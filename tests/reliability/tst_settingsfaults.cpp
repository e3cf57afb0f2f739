// The settings file is replaced by garbage while Velloby runs: the values in use stay, and the
// next change neither fails nor destroys what is in the file without keeping a copy.
#include "tests/support/TempSettings.h"

#include "Platform/Defaults.h"

#include <QtTest>

class TestSettingsFaults : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void garbageReplacesFileWhileRunning_data();
    void garbageReplacesFileWhileRunning();
    void unreadableFileIsNeverOverwritten();
    void vanishedFileIsWrittenAgain();
    void unwritableLocationKeepsValuesInMemory();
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

// A settings file that exists but cannot be read (here: something that is not a file, which
// even the superuser cannot read as one) leaves the store on defaults, and no change replaces
// it. Once it reads again, its values come back with the changes made meanwhile on top.
void TestSettingsFaults::unreadableFileIsNeverOverwritten()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    QVERIFY(QDir().mkpath(path));
    QFile marker(path + QStringLiteral("/user-data"));
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.write("the user's own");
    marker.close();

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot read .*leaving the file", QRegularExpression::CaseInsensitiveOption));
    Defaults store(path);
    QVERIFY(store.isUnreadable());
    QVERIFY(store.keys().isEmpty()); // defaults
    store.setString(QStringLiteral("ai.provider"), QStringLiteral("gemini"));
    store.setBool(QStringLiteral("showMenuBarIcon"), false);
    QCOMPARE(store.stringValue(QStringLiteral("ai.provider")), QStringLiteral("gemini"));
    // Nothing written, nothing moved aside, the user's data untouched.
    QVERIFY(QFileInfo(path).isDir());
    QVERIFY(QFile::exists(path + QStringLiteral("/user-data")));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());

    // Readable again: the file's values stay, this session's changes go on top.
    QVERIFY(QDir(path).removeRecursively());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"ai.provider": "openai", "hudDuration": 5, "launchAtLogin": true})");
    file.close();
    store.setString(QStringLiteral("ai.model.gemini"), QStringLiteral("g-1"));
    QVERIFY(!store.isUnreadable());
    Defaults reopened(path);
    QCOMPARE(reopened.stringValue(QStringLiteral("ai.provider")), QStringLiteral("gemini"));
    QCOMPARE(reopened.value(QStringLiteral("showMenuBarIcon")), QJsonValue(false));
    QCOMPARE(reopened.integerValue(QStringLiteral("hudDuration")), 5);
    QCOMPARE(reopened.value(QStringLiteral("launchAtLogin")), QJsonValue(true));
    QCOMPARE(reopened.stringValue(QStringLiteral("ai.model.gemini")), QStringLiteral("g-1"));
}

void TestSettingsFaults::vanishedFileIsWrittenAgain()
{
    TempSettings temp;
    Defaults& store = temp.store();
    store.setString(QStringLiteral("ai.provider"), QStringLiteral("anthropic"));
    QVERIFY(QFile::remove(temp.filePath()));
    store.setInteger(QStringLiteral("hudDuration"), 3);
    const std::unique_ptr<Defaults> reopened = temp.reopen();
    QCOMPARE(reopened->stringValue(QStringLiteral("ai.provider")), QStringLiteral("anthropic"));
    QCOMPARE(reopened->integerValue(QStringLiteral("hudDuration")), 3);
}

// Where nothing can be written (the folder is a file), changes still hold for this session.
void TestSettingsFaults::unwritableLocationKeepsValuesInMemory()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile blocker(dir.filePath(QStringLiteral("velloby")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Defaults store(dir.filePath(QStringLiteral("velloby/settings.json")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot write", QRegularExpression::CaseInsensitiveOption));
    store.setString(QStringLiteral("ai.provider"), QStringLiteral("custom"));
    QCOMPARE(store.stringValue(QStringLiteral("ai.provider")), QStringLiteral("custom"));
    QVERIFY(QFileInfo(blocker.fileName()).isFile());
}

QTEST_GUILESS_MAIN(TestSettingsFaults)
#include "tst_settingsfaults.moc"
