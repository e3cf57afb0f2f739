// Launch at login over the XDG autostart entry in a temporary $XDG_CONFIG_HOME: what counts as
// enabled, what enabling writes, and the log line when the system refuses.

#include "tests/support/FakeLoginItem.h"
#include "Platform/freedesktop/XdgAutostartItem.h"
#include "QuorKit/system/QuorLaunchAtLogin.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Drives an autostart item and the QuorLaunchAtLogin calls on top of it against real files in a
// temporary config folder, and once against a fake that refuses. initTestCase() has to point
// XDG_CONFIG_HOME at that folder before the items are used, and init() clears the autostart folder
// before each test and data row. The entry on disk is what the steps share: helpers write or read
// it directly, and the item is asked what it makes of it.
class TestLaunchAtLogin : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_config;
    QString entryPath() const
    {
        return m_config.filePath("autostart/com.quorvane.velloby.desktop");
    }
    XdgAutostartItem item() const
    {
        return XdgAutostartItem("com.quorvane.velloby.desktop", "/opt/Velloby/bin/velloby",
                                "Velloby");
    }
    // Creates the folder first because init() has removed it. The file is flushed and closed when
    // it goes out of scope, so the entry is complete on return.
    void writeEntry(const QByteArray& contents)
    {
        QDir().mkpath(m_config.filePath("autostart"));
        QFile file(entryPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    // A missing or unreadable file gives an empty array, which fails the content checks made on
    // it.
    QByteArray readEntry() const
    {
        QFile file(entryPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        // Without this the item would write and delete entries in the user's own autostart folder.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    }
    void init() { QDir(m_config.filePath("autostart")).removeRecursively(); }

    void entryLivesInConfigAutostart() { QCOMPARE(item().filePath(), entryPath()); }

    void enabledState_data()
    {
        QTest::addColumn<QByteArray>("contents"); // empty: no file
        QTest::addColumn<bool>("enabled");
        QTest::newRow("no file") << QByteArray() << false;
        QTest::newRow("plain entry")
            << QByteArray("[Desktop Entry]\nType=Application\nExec=v\n") << true;
        QTest::newRow("hidden") << QByteArray("[Desktop Entry]\nExec=v\nHidden=true\n") << false;
        QTest::newRow("hidden false")
            << QByteArray("[Desktop Entry]\nExec=v\nHidden=false\n") << true;
        QTest::newRow("gnome disabled")
            << QByteArray("[Desktop Entry]\nExec=v\nX-GNOME-Autostart-enabled=false\n") << false;
        QTest::newRow("gnome enabled")
            << QByteArray("[Desktop Entry]\nExec=v\nX-GNOME-Autostart-enabled=true\n") << true;
        QTest::newRow("spaces around =") << QByteArray("[Desktop Entry]\nHidden = true\n") << false;
        QTest::newRow("key in another group counts not")
            << QByteArray("[Desktop Entry]\nExec=v\n[Desktop Action x]\nHidden=true\n") << true;
        QTest::newRow("commented out") << QByteArray("[Desktop Entry]\n#Hidden=true\n") << true;
    }
    void enabledState()
    {
        QFETCH(QByteArray, contents);
        QFETCH(bool, enabled);
        if (!contents.isEmpty())
            writeEntry(contents);
        const XdgAutostartItem autostart = item();
        QCOMPARE(autostart.isEnabled(), enabled);
        QCOMPARE(QuorLaunchAtLogin::isEnabled(autostart), enabled);
    }

    void enablingWritesTheEntry()
    {
        XdgAutostartItem autostart = item();
        QuorLaunchAtLogin::setEnabled(true, autostart);
        QVERIFY(autostart.isEnabled());
        const QByteArray entry = readEntry();
        QVERIFY(entry.startsWith("[Desktop Entry]\n"));
        // The leading newline ties each pattern to the start of a line, so "\nName=Velloby\n"
        // isn't satisfied by, say, GenericName=Velloby.
        QVERIFY(entry.contains("\nType=Application\n"));
        QVERIFY(entry.contains("\nName=Velloby\n"));
        QVERIFY(entry.contains("\nExec=/opt/Velloby/bin/velloby\n"));
        QVERIFY(entry.contains("\nX-GNOME-Autostart-enabled=true\n"));
        QVERIFY(!entry.contains("Hidden"));

        QuorLaunchAtLogin::setEnabled(false, autostart);
        QVERIFY(!autostart.isEnabled());
        // Turning it off deletes the file rather than marking it hidden.
        QVERIFY(!QFile::exists(entryPath()));
    }

    void enablingRewritesADisabledEntry_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("hidden") << QByteArray("[Desktop Entry]\nExec=old\nHidden=true\n");
        QTest::newRow("gnome disabled")
            << QByteArray("[Desktop Entry]\nExec=old\nX-GNOME-Autostart-enabled=false\n");
    }
    void enablingRewritesADisabledEntry()
    {
        QFETCH(QByteArray, contents);
        writeEntry(contents);
        XdgAutostartItem autostart = item();
        QVERIFY(!autostart.isEnabled());
        QuorLaunchAtLogin::setEnabled(true, autostart);
        QVERIFY(autostart.isEnabled());
        // More than the flag changes: Exec=old gives way to the current program path.
        QVERIFY(readEntry().contains("\nExec=/opt/Velloby/bin/velloby\n"));
    }

    void disablingWithoutEntryIsFine()
    {
        XdgAutostartItem autostart = item();
        QString error;
        QVERIFY(autostart.setEnabled(false, &error));
        QVERIFY(!autostart.isEnabled());
    }

    // The Exec value is parsed by the session: paths with spaces, quotes, "$" or "%" must reach
    // it as one unchanged argument.
    void execQuoting_data()
    {
        // The expected values pass through two layers. Quoting puts a backslash before a double
        // quote, backtick, dollar or backslash; the desktop file's string escaping then doubles
        // each backslash. So /x/a\b becomes /x/a\\b, then /x/a\\\\b inside the quotes, and the C++
        // literal doubles the backslashes once more. A percent sign is doubled because a single
        // one starts a field code, and that alone needs no quotes.
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "/usr/bin/velloby"
                               << "/usr/bin/velloby";
        QTest::newRow("space") << "/home/a b/velloby"
                               << "\"/home/a b/velloby\"";
        QTest::newRow("dollar and backtick") << "/x/$HOME`id`/v"
                                             << "\"/x/\\\\$HOME\\\\`id\\\\`/v\"";
        QTest::newRow("double quote") << "/x/a\"b"
                                      << "\"/x/a\\\\\"b\"";
        QTest::newRow("backslash") << "/x/a\\b"
                                   << "\"/x/a\\\\\\\\b\"";
        QTest::newRow("percent") << "/x/100%/v"
                                 << "/x/100%%/v";
        QTest::newRow("semicolon") << "/x/a;rm/v"
                                   << "\"/x/a;rm/v\"";
        // Only the string escaping changes this character: the line break turns into a backslash
        // and an n, inside the quotes.
        QTest::newRow("newline") << "/x/a\nb"
                                 << "\"/x/a\\nb\"";
    }
    void execQuoting()
    {
        QFETCH(QString, program);
        QFETCH(QString, exec);
        QCOMPARE(XdgAutostartItem::execArgument(program), exec);
        // A whole entry never gets a second line out of the program path.
        const XdgAutostartItem autostart("t.desktop", program, "T");
        // The count is the same for each row; the newline row would give 8 if its line break went
        // in raw.
        QCOMPARE(autostart.desktopEntry().count('\n'), 7);
    }

    void refusalIsLogged()
    {
        FakeLoginItem fake;
        fake.refuse = true;
        // Has to be set up before the call; the test also fails if the expected warning never
        // comes.
        QTest::ignoreMessage(QtWarningMsg, "[QuorKit] Launch at login error: refused by the test");
        QuorLaunchAtLogin::setEnabled(true, fake);
        QCOMPARE(fake.requests, QList<bool>{true});
        QVERIFY(!QuorLaunchAtLogin::isEnabled(fake));
    }

    void unwritableDirectoryIsReported()
    {
        // A file where the autostart folder should be makes the write fail.
        QFile blocker(m_config.filePath("autostart"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        XdgAutostartItem autostart = item();
        // The wording of the reason isn't fixed here, so the pattern asks only for some text after
        // the prefix.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^\\[QuorKit\\] Launch at login error: .+"));
        QuorLaunchAtLogin::setEnabled(true, autostart);
        QVERIFY(!autostart.isEnabled());
        // init() clears only a folder of this name, so a file left here would block mkpath() in a
        // test added later.
        QFile::remove(m_config.filePath("autostart"));
    }
};

QTEST_GUILESS_MAIN(TestLaunchAtLogin)
#include "tst_launchatlogin.moc"
