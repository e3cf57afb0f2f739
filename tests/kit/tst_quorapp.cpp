// The kit configuration: storing it, the catalogue address, the base URL override, and the
// stop with a message naming the caller when the configuration is asked for too early.

#include "QuorKit/QuorApp.h"

#include <QProcess>
#include <QTest>

// Each private slot is a test that qExec finds through the meta-object, and a slot named like
// another plus _data supplies its rows. The stored configuration belongs to the whole process, so
// the test for the unset case runs in a child process instead of relying on the order of the
// slots.
class TestQuorApp : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void moreAppsURL_data()
    {
        QTest::addColumn<QString>("baseURL");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QUrl>("expected");
        QTest::newRow("velloby") << "https://quorvane.com"
                                 << "velloby" << QUrl("https://quorvane.com/our-apps/?ref=velloby");
        QTest::newRow("local base") << "http://127.0.0.1:8080"
                                    << "app" << QUrl("http://127.0.0.1:8080/our-apps/?ref=app");
        // Without escaping, the & would end the ref value after "a" and begin a second parameter.
        // As %26 and %3D the whole id stays one value.
        QTest::newRow("id with reserved characters")
            << "https://q.test"
            << "a&b=c" << QUrl("https://q.test/our-apps/?ref=a%26b%3Dc");
    }
    void moreAppsURL()
    {
        QFETCH(QString, baseURL);
        QFETCH(QString, id);
        QFETCH(QUrl, expected);
        // The leading :: is needed because this slot has the same name as the free function and
        // would hide it.
        QCOMPARE(::moreAppsURL({id, "Name", baseURL}), expected);
    }

    void configureReplacesEarlierConfig()
    {
        QuorApp::configure({"one", "One", "https://a.test"});
        QuorApp::configure({"velloby", "Velloby", "https://b.test"});
        QVERIFY(QuorApp::isConfigured());
        QCOMPARE(QuorApp::currentConfig("test"),
                 (QuorAppConfig{"velloby", "Velloby", "https://b.test"}));
    }

    void baseURLFromEnvironment_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("unset") << QByteArray() << QStringLiteral(QUORKIT_TEST_DEFAULT_BASE_URL);
        QTest::newRow("override") << QByteArray("http://127.0.0.1:9") << "http://127.0.0.1:9";
        QTest::newRow("trailing slash dropped") << QByteArray("http://h.test/") << "http://h.test";
    }
    void baseURLFromEnvironment()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, expected);
        // The null value of the "unset" row removes the variable, so the default built into the
        // test must come back.
        if (value.isEmpty())
            qunsetenv("QUORKIT_BASE_URL");
        else
            qputenv("QUORKIT_BASE_URL", value);
        QCOMPARE(QuorApp::defaultBaseURL(), expected);
        qunsetenv("QUORKIT_BASE_URL");
    }

    // Runs this program again in a mode that asks for the configuration without setting it.
    void currentConfigBeforeConfigureStops()
    {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {"--ask-unconfigured"});
        QVERIFY(child.waitForFinished(30000));
        // Either way of stopping counts, a crash or an error code. Exit code 0 means that
        // currentConfig returned, which fails here.
        QVERIFY(child.exitStatus() == QProcess::CrashExit || child.exitCode() != 0);
        QVERIFY2(child.readAllStandardError().contains(
                     "QuorApp.configure(_:) must be called before showMenu."),
                 "the message names the caller");
    }
};

int main(int argc, char* argv[])
{
    // This has to come before qExec, which would try to read the option as one of its own.
    if (argc > 1 && qstrcmp(argv[1], "--ask-unconfigured") == 0) {
        QCoreApplication app(argc, argv);
        QuorApp::currentConfig("showMenu");
        return 0;
    }
    QCoreApplication app(argc, argv);
    TestQuorApp test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_quorapp.moc"
