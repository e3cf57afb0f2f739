// The one-time move of settings and support files out of the Flatpak per-app directory, with
// a temporary HOME and XDG_DATA_HOME.

#include "Platform/Defaults.h"
#include "tests/support/TempSettings.h"
#include "QuorKit/system/QuorSandboxMigration.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString bundle = QStringLiteral("com.quorvane.velloby");
const QString settingsPath = QStringLiteral("velloby/settings.json");
// The key that records a finished run. With an empty store at the start, it is the one key left
// when no settings were taken over.
const QString marker = QStringLiteral("QuorKit.sandboxMigrated");

// JSON written with single quotes, to keep the cases readable.
QByteArray json(const char* text)
{
    return QByteArray(text).replace('\'', '"');
}

// Returns nothing because QVERIFY leaves the function with a plain return when it fails. Missing
// parent folders are created first, so callers can name deep paths directly.
void writeFile(const QString& path, const QByteArray& contents)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A missing file reads as empty, so a comparison with expected content fails without a
    // separate check that the file exists.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

// Each test builds an old container below a temporary home, runs migrateIfNeeded and then looks at
// the settings store and the new data folder. init() points HOME and XDG_DATA_HOME there first, so
// the paths the migration works out stay inside the temporary directory. Settings are merged key
// by key, while support files are copied as one folder or not at all, and the marker key ends both
// for good.
class TestSandboxMigration : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> m_home;
    QString home(const QString& relative) const { return m_home->filePath(relative); }
    QString container() const { return home(".var/app/" + bundle); }
    // Only the path is made here. The folder does not exist at first, so a test can tell from its
    // absence that nothing was copied.
    QString dataHome() const { return home("data-home"); }

private Q_SLOTS:
    void init()
    {
        // Replacing the pointer deletes the directory of the test before, so each data row also
        // starts with an empty home.
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid());
        qputenv("HOME", QFile::encodeName(m_home->path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome()));
    }

    void noContainerOnlySetsTheMarker()
    {
        TempSettings settings;
        QuorSandboxMigration::migrateIfNeeded(bundle, settings.store(), settingsPath);
        // The marker is set even though there was nothing to move, and nothing else is written.
        QCOMPARE(settings.store().keys(), QStringList{marker});
        QVERIFY(settings.store().boolValue(marker));

        // A container that appears later is never migrated.
        writeFile(container() + "/config/velloby/settings.json", json("{'late': 1}"));
        QuorSandboxMigration::migrateIfNeeded(bundle, settings.store(), settingsPath);
        QVERIFY(!settings.store().contains("late"));
    }

    void markerSetTouchesNothing()
    {
        TempSettings settings;
        settings.store().setBool(marker, true);
        // Both kinds of old data are laid out, so the checks below show that the marker stops the
        // settings and the files alike.
        writeFile(container() + "/config/velloby/settings.json", json("{'ai.provider': 'gemini'}"));
        writeFile(container() + "/data/" + bundle + "/notes.txt", "old");
        QuorSandboxMigration::migrateIfNeeded(bundle, settings.store(), settingsPath);
        QVERIFY(!settings.store().contains("ai.provider"));
        QVERIFY(!QFile::exists(dataHome() + "/" + bundle));
    }

    void settingsMergeKeyByKey()
    {
        TempSettings settings;
        // This key exists on both sides. The value already in use has to win over the old
        // "gemini".
        settings.store().setString("ai.provider", "openai");
        writeFile(
            container() + "/config/velloby/settings.json",
            json("{'ai.provider': 'gemini', 'resultMode': 'preview', 'showMenuBarIcon': false,"
                 "                      'blob': {'$data': 'AAE='}}"));
        // Has to come before the call. It also acts as a check, because the test fails if the
        // message is never logged.
        QTest::ignoreMessage(QtInfoMsg, "[QuorKit] Sandbox→standard data migration completed for "
                                        "com.quorvane.velloby");
        QuorSandboxMigration::migrateIfNeeded(bundle, settings.store(), settingsPath);

        QCOMPARE(settings.store().stringValue("ai.provider"), QStringLiteral("openai"));
        QCOMPARE(settings.store().stringValue("resultMode"), QStringLiteral("preview"));
        // Compared as a JSON value, since a plain boolean read could not tell a stored false from
        // a missing key.
        QCOMPARE(settings.store().value("showMenuBarIcon"), QJsonValue(false));
        // The $data object holds base64: AAE= decodes to the bytes 0 and 1. The length is given
        // because the first byte is zero and would end the text.
        QCOMPARE(settings.store().dataValue("blob"), QByteArray("\x00\x01", 2));
        QVERIFY(settings.store().boolValue(marker));
        // Written to the file, not only held in memory; the container is left as it was.
        QCOMPARE(settings.reopen()->stringValue("resultMode"), QStringLiteral("preview"));
        QVERIFY(readFile(container() + "/config/velloby/settings.json").contains("gemini"));
    }

    void unreadableSettingsAreSkipped_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("not JSON") << QByteArray("{{{");
        QTest::newRow("array") << QByteArray("[1,2]");
        QTest::newRow("empty") << QByteArray("");
    }
    void unreadableSettingsAreSkipped()
    {
        QFETCH(QByteArray, contents);
        TempSettings settings;
        writeFile(container() + "/config/velloby/settings.json", contents);
        writeFile(container() + "/data/" + bundle + "/a.txt", "A");
        QuorSandboxMigration::migrateIfNeeded(bundle, settings.store(), settingsPath);
        // Bad settings add no keys and still set the marker, so they are not tried again at the
        // next start.
        QCOMPARE(settings.store().keys(), QStringList{marker});
        // The support files still move.
        QCOMPARE(readFile(dataHome() + "/" + bundle + "/a.txt"), QByteArray("A"));
    }

    void supportFilesCopiedWithTheirContent()
    {
        TempSettings settings;
        writeFile(container() + "/data/" + bundle + "/a.txt", "A");
        writeFile(container() + "/data/" + bundle + "/sub/deeper/b.bin", QByteArray("\0B", 2));
        // Directory listings leave out hidden names unless asked for them, so this file would be
        // the one missing from a careless copy.
        writeFile(container() + "/data/" + bundle + "/.hidden", "H");
        QuorSandboxMigration::migrateIfNeeded(bundle, settings.store(), settingsPath);
        const QString to = dataHome() + "/" + bundle;
        QCOMPARE(readFile(to + "/a.txt"), QByteArray("A"));
        QCOMPARE(readFile(to + "/sub/deeper/b.bin"), QByteArray("\0B", 2));
        QCOMPARE(readFile(to + "/.hidden"), QByteArray("H"));
        // The old file is still there: the data is copied, not moved, and the container stays
        // usable.
        QVERIFY(QFile::exists(container() + "/data/" + bundle + "/a.txt"));
        QVERIFY(settings.store().boolValue(marker));
    }

    void existingDestinationIsLeftAlone()
    {
        TempSettings settings;
        writeFile(container() + "/data/" + bundle + "/a.txt", "old");
        writeFile(container() + "/data/" + bundle + "/only-old.txt", "old");
        // The destination folder alone decides: because it exists, nothing is copied into it, not
        // even only-old.txt, which would not overwrite anything.
        writeFile(dataHome() + "/" + bundle + "/a.txt", "new");
        QuorSandboxMigration::migrateIfNeeded(bundle, settings.store(), settingsPath);
        QCOMPARE(readFile(dataHome() + "/" + bundle + "/a.txt"), QByteArray("new"));
        QVERIFY(!QFile::exists(dataHome() + "/" + bundle + "/only-old.txt"));
        QVERIFY(settings.store().boolValue(marker));
    }

    // Links inside the old folder could point anywhere on the system; they are not followed.
    void linksAreNotFollowed()
    {
        TempSettings settings;
        writeFile(home("secret/key"), "private");
        writeFile(container() + "/data/" + bundle + "/a.txt", "A");
        // One link leads to a folder and the other, below, to a single file, because a recursive
        // copy handles the two in different places.
        QVERIFY(QFile::link(home("secret"), container() + "/data/" + bundle + "/escape"));
        QVERIFY(QFile::link(home("secret/key"), container() + "/data/" + bundle + "/key"));
        QuorSandboxMigration::migrateIfNeeded(bundle, settings.store(), settingsPath);
        const QString to = dataHome() + "/" + bundle;
        QCOMPARE(readFile(to + "/a.txt"), QByteArray("A"));
        QVERIFY(!QFileInfo::exists(to + "/escape"));
        QVERIFY(!QFileInfo::exists(to + "/key"));
    }

    // The identifier is joined to paths; one that could climb out of them migrates nothing.
    void hostileBundleIDs_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("parent") << "..";
        QTest::newRow("climbs") << "../../etc";
        QTest::newRow("slash") << "com.quorvane/../../x";
        QTest::newRow("absolute") << "/etc/passwd";
        QTest::newRow("empty") << "";
        // Has no dot: at least two elements are required, so a bare name is refused even though it
        // could not climb anywhere.
        QTest::newRow("one element") << "velloby";
        QTest::newRow("empty element") << "com..velloby";
        // "9lives" begins with a digit. Digits later in an element are fine, as "my_app-2" shows
        // below.
        QTest::newRow("digit start") << "com.9lives";
        QTest::newRow("space") << "com.a b";
    }
    void hostileBundleIDs()
    {
        QFETCH(QString, id);
        QVERIFY(!QuorSandboxMigration::isValidBundleID(id));
        TempSettings settings;
        // Something to find if the path were followed: ~/.var/app/.. is ~/.var, and
        // ~/.var/app/../../etc is ~/etc.
        QVERIFY(QDir().mkpath(home(".var/app")));
        // The planted files sit exactly where an unchecked id would lead, so following the path
        // would bring the key "stolen" into the store.
        writeFile(home(".var/config/velloby/settings.json"), json("{'stolen': true}"));
        writeFile(home("etc/config/velloby/settings.json"), json("{'stolen': true}"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Sandbox migration skipped"));
        QuorSandboxMigration::migrateIfNeeded(id, settings.store(), settingsPath);
        QVERIFY(!settings.store().contains("stolen"));
        // A refused id sets the marker as well, so the warning is not repeated on every start.
        QVERIFY(settings.store().boolValue(marker));
        QVERIFY(QDir(dataHome()).isEmpty() || !QDir(dataHome()).exists());
    }

    void validBundleIDs_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("app") << "com.quorvane.velloby";
        QTest::newRow("dash and underscore") << "org.example.my_app-2";
    }
    void validBundleIDs()
    {
        QFETCH(QString, id);
        QVERIFY(QuorSandboxMigration::isValidBundleID(id));
    }
};

// No widgets are used, so a plain QCoreApplication is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TestSandboxMigration)
#include "tst_sandboxmigration.moc"
