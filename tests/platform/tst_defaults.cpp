// The settings store: typed values that survive a restart, and files it must never destroy.
#include "Platform/Defaults.h"
#include "Velloby/common/AppSettings.h"
#include "tests/support/TempSettings.h"

#include <QRegularExpression>
#include <QtTest>
#include <csignal>
#include <sys/resource.h>

namespace {
// While it lives, files this process writes cannot grow past `bytes`: a write beyond fails as
// on a full disk (EFBIG, with the SIGXFSZ that would end the process ignored). Works as root.
class FileSizeLimit {
public:
    // The signal is ignored before the limit goes down, so no write can hit the limit while
    // SIGXFSZ would still end the process. Only the soft limit is lowered: an unprivileged process
    // may raise that again up to the hard limit, which the destructor relies on.
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limited = m_old;
        limited.rlim_cur = bytes;
        m_active = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        // Restored in reverse order: the limit goes back up before the old signal handler returns.
        // Both settings are process-wide, so they must not outlast the scope that needs them.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    // False when setrlimit refused the new limit. A test has to check this, since without the
    // limit its write would simply succeed and prove nothing.
    bool isActive() const { return m_active; }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
    bool m_active = false;
};

// A file that cannot be opened yields a marker text rather than an empty array, so a missing file
// is not mistaken for an empty one in a comparison.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}
} // namespace

// Each slot without the _data suffix is a test of its own with a fresh TempSettings or temporary
// folder; a _data slot fills the table that QtTest feeds row by row to the test of the same name.
class TestDefaults : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void typedValuesSurviveReopening();
    void absentDiffersFromFalseZeroAndEmpty();
    void readingsOfEachKind_data();
    void readingsOfEachKind();
    void corruptFileIsMovedAsideNotOverwritten_data();
    void corruptFileIsMovedAsideNotOverwritten();
    void writesAreAtomicAndAnnounced();
    void standardStoreFollowsXdgConfigHome();
};

void TestDefaults::typedValuesSurviveReopening()
{
    TempSettings temp;
    Defaults& d = temp.store();
    d.setBool(QStringLiteral("flag"), true);
    d.setInteger(QStringLiteral("count"), -42);
    d.setString(QStringLiteral("name"), QStringLiteral("Grüße \u2192 🙂"));
    // The length is given because the blob starts with a NUL byte; without it QByteArray would
    // stop there and store nothing. The 0xff byte is not valid UTF-8, so the blob cannot pass
    // through JSON as plain text.
    d.setData(QStringLiteral("blob"), QByteArray("\x00\xff{}", 4));
    d.setData(QStringLiteral("emptyBlob"), QByteArray());

    const auto again = temp.reopen();
    // Compared as a QJsonValue, not through boolValue(), so that a flag stored as the number 1 or
    // as text would fail here.
    QCOMPARE(again->value(QStringLiteral("flag")), QJsonValue(true));
    QCOMPARE(again->integerValue(QStringLiteral("count")), -42);
    QCOMPARE(again->stringValue(QStringLiteral("name")).value(),
             QStringLiteral("Grüße \u2192 🙂"));
    QCOMPARE(again->dataValue(QStringLiteral("blob")).value(), QByteArray("\x00\xff{}", 4));
    // An empty blob must come back as present and empty. Checking only isEmpty() on a fallback
    // value would not tell it from a missing key.
    QVERIFY(again->dataValue(QStringLiteral("emptyBlob")).has_value());
    QVERIFY(again->dataValue(QStringLiteral("emptyBlob"))->isEmpty());

    // Removal is done on the reopened store and checked through yet another one, so it has to have
    // reached the file and not just the memory of one object.
    again->remove(QStringLiteral("flag"));
    QVERIFY(!temp.reopen()->contains(QStringLiteral("flag")));
}

void TestDefaults::absentDiffersFromFalseZeroAndEmpty()
{
    TempSettings temp;
    Defaults& d = temp.store();
    d.setBool(QStringLiteral("false"), false);
    d.setInteger(QStringLiteral("zero"), 0);
    // A null QString is stored on purpose: it still has to count as a present, empty string after
    // reopening.
    d.setString(QStringLiteral("empty"), QString());
    const auto again = temp.reopen();
    for (const char* key : {"false", "zero", "empty"})
        QVERIFY2(again->contains(QString::fromLatin1(key)), key);
    QVERIFY(!again->contains(QStringLiteral("absent")));
    // Undefined is what QJsonValue uses for "no such key"; a stored JSON null would be a different
    // value.
    QVERIFY(again->value(QStringLiteral("absent")).isUndefined());
    QVERIFY(!again->stringValue(QStringLiteral("absent")).has_value());
    QVERIFY(again->stringValue(QStringLiteral("empty")).has_value());
    QVERIFY(!again->dataValue(QStringLiteral("empty")).has_value()); // a string is not data
}

void TestDefaults::readingsOfEachKind_data()
{
    QTest::addColumn<QByteArray>("stored"); // the JSON value as it sits in the file
    QTest::addColumn<bool>("asBool");
    QTest::addColumn<qint64>("asInteger");
    QTest::addColumn<QVariant>("asString"); // null: no string reading

    QTest::newRow("true") << QByteArray("true") << true << qint64(1) << QVariant();
    QTest::newRow("false") << QByteArray("false") << false << qint64(0) << QVariant();
    QTest::newRow("2") << QByteArray("2") << true << qint64(2) << QVariant(QStringLiteral("2"));
    QTest::newRow("0") << QByteArray("0") << false << qint64(0) << QVariant(QStringLiteral("0"));
    // Integers are cut off towards zero, not rounded: 1.9 reads as 1.
    QTest::newRow("1.9") << QByteArray("1.9") << true << qint64(1)
                         << QVariant(QStringLiteral("1.9"));
    // 1e300 does not fit into 64 bits, so the integer reading falls back to 0, while the number is
    // still non-zero and therefore true.
    QTest::newRow("huge number") << QByteArray("1e300") << true << qint64(0)
                                 << QVariant(QStringLiteral("1e+300"));
    QTest::newRow("\"YES\"") << QByteArray("\"YES\"") << true << qint64(0)
                             << QVariant(QStringLiteral("YES"));
    // The leading digits count as the integer, giving 12, but the text as a whole is not a yes, so
    // the boolean reading is false. "YES" above is the opposite case: true, with no digits and
    // hence 0.
    QTest::newRow("\"12abc\"") << QByteArray("\"12abc\"") << false << qint64(12)
                               << QVariant(QStringLiteral("12abc"));
    // Null, lists and objects have no scalar reading: they give false, 0 and no string, even
    // though the key is there.
    QTest::newRow("null") << QByteArray("null") << false << qint64(0) << QVariant();
    QTest::newRow("list") << QByteArray("[1]") << false << qint64(0) << QVariant();
    QTest::newRow("object") << QByteArray("{\"a\":1}") << false << qint64(0) << QVariant();
}

void TestDefaults::readingsOfEachKind()
{
    QFETCH(QByteArray, stored);
    TempSettings temp;
    QFile file(temp.filePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Written by hand so the setters cannot influence the stored form; the row "2" puts {"k": 2}
    // into the file.
    file.write("{\"k\": " + stored + "}");
    // Closing flushes QFile's buffer; without it the store could open a file that is still empty.
    file.close();
    const auto d = temp.reopen();
    QTEST(d->boolValue(QStringLiteral("k")), "asBool");
    QTEST(d->integerValue(QStringLiteral("k")), "asInteger");
    QFETCH(QVariant, asString);
    const auto s = d->stringValue(QStringLiteral("k"));
    // A null variant in the table stands for "no string", so presence is compared first and the
    // text only when there is one.
    QCOMPARE(s.has_value(), !asString.isNull());
    if (s)
        QCOMPARE(*s, asString.toString());
}

void TestDefaults::corruptFileIsMovedAsideNotOverwritten_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("truncated") << QByteArray("{\"showMenuBarIcon\": fal");
    // This one is valid JSON, yet not an object, so it cannot hold keys and counts as unreadable
    // too.
    QTest::newRow("a list") << QByteArray("[1, 2, 3]");
    QTest::newRow("binary garbage") << QByteArray("\x00\x01\xfe\xff garbage", 12);
}

void TestDefaults::corruptFileIsMovedAsideNotOverwritten()
{
    QFETCH(QByteArray, content);
    TempSettings temp;
    {
        QFile file(temp.filePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // Has to be set up before the file is loaded. QtTest also fails the test if the announced
    // warning never comes, so this checks that the user's loss is reported.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not be read")));
    const auto d = temp.reopen();
    QVERIFY(d->keys().isEmpty());
    // Saving a new value is the moment at which the unreadable content would be lost if it had not
    // been moved away.
    d->setBool(QStringLiteral("fresh"), true);

    const QDir dir = QFileInfo(temp.filePath()).dir();
    const QStringList aside = dir.entryList({QStringLiteral("settings.json.corrupt-*")});
    QCOMPARE(aside.size(), 1);
    QFile kept(dir.filePath(aside.first()));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    // The copy set aside must match byte for byte, including the leading NUL of the binary row.
    QCOMPARE(kept.readAll(), content);
    QVERIFY(temp.reopen()->boolValue(QStringLiteral("fresh")));
}

void TestDefaults::writesAreAtomicAndAnnounced()
{
    TempSettings temp;
    Defaults& d = temp.store();
    QSignalSpy changed(&d, &Defaults::changed);
    d.setString(QStringLiteral("a"), QStringLiteral("1"));
    d.setString(QStringLiteral("a"), QStringLiteral("1")); // same value: no write, no signal
    d.remove(QStringLiteral("missing"));
    d.remove(QStringLiteral("a"));
    // Two signals from four calls: the first setString and the removal of "a". Repeating the value
    // and removing a key that was never there add none.
    QCOMPARE(changed.size(), 2);

    // A write that breaks off half-way (here the disk "fills up" after a few bytes of the new
    // file) leaves the previous file whole, and no temporary file behind.
    d.setString(QStringLiteral("kept"), QStringLiteral("the user's value"));
    const QByteArray before = contents(temp.filePath());
    // Also rules out the "<unreadable>" marker, which would otherwise make the before and after
    // comparison below pass without a file.
    QVERIFY(before.contains("the user's value"));
    {
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^Settings: cannot write ")));
        // Half the size of the present file is certainly too little for the new one, which has to
        // hold the old value and the big one.
        FileSizeLimit limit(before.size() / 2);
        QVERIFY(limit.isActive());
        // 262144 characters, so the write breaks off whatever else the file contains.
        d.setString(QStringLiteral("big"), QString(256 * 1024, QLatin1Char('x')));
    }
    // Read after the inner scope has ended, with the limit lifted again.
    QCOMPARE(contents(temp.filePath()), before);
    QCOMPARE(temp.reopen()->stringValue(QStringLiteral("kept")),
             std::optional<QString>(QStringLiteral("the user's value")));

    // Nothing but the settings file is left in the directory (no temporary files).
    QCOMPARE(QFileInfo(temp.filePath()).dir().entryList(QDir::Files),
             QStringList{QStringLiteral("settings.json")});
}

void TestDefaults::standardStoreFollowsXdgConfigHome()
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    const QString previous = qEnvironmentVariable("VELLOBY_SETTINGS_FILE");
    // The variable overrides the standard location, as the last check here shows, so it has to be
    // gone while the XDG path is tested.
    qunsetenv("VELLOBY_SETTINGS_FILE");
    QCOMPARE(Defaults::standardFilePath(QStringLiteral("someapp")),
             config.path() + QStringLiteral("/someapp/settings.json"));
    QCOMPARE(AppSettings::storeFilePath(),
             config.path() + QStringLiteral("/velloby/settings.json"));
    qputenv("VELLOBY_SETTINGS_FILE", "/tmp/elsewhere.json");
    QCOMPARE(AppSettings::storeFilePath(), QStringLiteral("/tmp/elsewhere.json"));
    // An unset variable reads as an empty string, and is then unset again rather than set to
    // nothing.
    if (previous.isEmpty())
        qunsetenv("VELLOBY_SETTINGS_FILE");
    else
        qputenv("VELLOBY_SETTINGS_FILE", previous.toUtf8());
}

// Needs only a core application, so the test runs without a display.
QTEST_GUILESS_MAIN(TestDefaults)
#include "tst_defaults.moc"
