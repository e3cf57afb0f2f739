// The real `velloby` binary run as a command-line tool against the fake provider server, with
// its settings in a temporary file and, where a key is needed, the test desktop's keyring.

#include "tests/support/FakeProviderServer.h"
#include "tests/support/TempSettings.h"
#include "Velloby/ai/AIConfig.h"
#include "tests/support/TestDesktop.h"
#include "tests/support/VellobyProcess.h"
#include "Velloby/shell/SingleInstance.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <QtTest>

using Reply = FakeProviderServer::Reply;

namespace {
// Starts velloby as a child process and checks its exit code, output and error text, together with
// the requests that reached a fake provider server in this process. Before each test a new server
// and settings file are made, with the custom provider pointing at that server. A correction test
// queues a reply, calls runVelloby and then reads the recorded requests; chatAnswer builds the
// JSON such a reply carries. The trigger tests use the session bus instead, with the last one
// playing the running instance itself.
QByteArray chatAnswer(const QString& text)
{
    return QJsonDocument(
               QJsonObject{{"choices",
                            QJsonArray{QJsonObject{{"message", QJsonObject{{"content", text}}}}}}})
        .toJson(QJsonDocument::Compact);
}

using Outcome = VellobyProcess::Outcome;
} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT
public:
    // Called before the application object is made, so a missing test desktop is noticed before
    // any test starts.
    static void initMain() { TestDesktop::require(); }

    std::unique_ptr<FakeProviderServer> m_server;
    std::unique_ptr<TempSettings> m_settings;

    // Runs velloby with args and standard input while the test's event loop serves requests.
    Outcome runVelloby(const QStringList& args, const QByteArray& input = {})
    {
        VellobyProcess velloby;
        // The child reads the file that m_settings->store() writes, so a test has to change its
        // settings before calling this.
        velloby.environment.insert("VELLOBY_SETTINGS_FILE", m_settings->filePath());
        // Drops values these variables may already have in the child's environment, so that a run
        // depends on the settings file and not on the shell the tests were started from.
        for (const char* name : {"VELLOBY_OPENAI_BASE_URL", "VELLOBY_ANTHROPIC_BASE_URL",
                                 "VELLOBY_GEMINI_BASE_URL", "VELLOBY_REQUEST_TIMEOUT_MS"})
            velloby.environment.remove(name);
        return velloby.runToEnd(args, input);
    }

private Q_SLOTS:
    // Runs before each test function and each data row. Replies left unused by a refused row
    // therefore vanish with the old server, and request counts start at zero. The server is made
    // first because the settings need its address.
    void init()
    {
        m_server = std::make_unique<FakeProviderServer>();
        m_settings = std::make_unique<TempSettings>();
        Defaults& store = m_settings->store();
        store.setString("ai.provider", "custom");
        store.setString("ai.model.custom", "local-model");
        store.setString("ai.customBaseURL", m_server->baseUrl() + "/v1");
    }

    void correct_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QByteArray>("err");
        QTest::addColumn<QString>("sentText"); // the text inside the tags; "" = no request

        // Words are joined with one space each, and the space inside " is" is kept, hence the two
        // spaces in the text sent. The line breaks around the answer are dropped and a single one
        // ends the output.
        QTest::newRow("fix words")
            << QStringList{"fix", "Ths", " is", "wrong."} << QByteArray()
            << Reply::raw(200, chatAnswer("\nThis is wrong.\n\n"), "application/json") << 0
            << QByteArray("This is wrong.\n") << QByteArray() << "Ths  is wrong.";
        // The two leading spaces and the last line break in the output come from the input, as the
        // answer has neither. The provider still gets the text with its outer white space.
        QTest::newRow("polish standard input keeps outer white space")
            << QStringList{"polish"} << QByteArray("  teh first line\nsecond\n")
            << Reply::raw(200, chatAnswer("The first line\nSecond"), "application/json") << 0
            << QByteArray("  The first line\nSecond\n") << QByteArray()
            << "  teh first line\nsecond\n";
        // A 401 gives the program's own advice; the provider's "bad key" is not shown. The next
        // row differs: the message of a 500 is passed on.
        QTest::newRow("rejected key")
            << QStringList{"fix", "text"} << QByteArray()
            << Reply::raw(401, R"({"error":{"message":"bad key"}})", "application/json") << 1
            << QByteArray()
            << QByteArray("Your API key was rejected. Check it in Preferences → AI.\n") << "text";
        QTest::newRow("provider error")
            << QStringList{"fix", "text"} << QByteArray()
            << Reply::raw(500, R"({"error":{"message":"Overloaded"}})", "application/json") << 1
            << QByteArray() << QByteArray("AI provider error: Overloaded\n") << "text";
        // One character over the limit; the row with exactly 10,000 is its accepted counterpart.
        // The default Reply is queued but must stay unused, which the empty sentText makes
        // correct() check.
        QTest::newRow("too long") << QStringList{"fix"} << QByteArray(10001, 'a') << Reply() << 1
                                  << QByteArray()
                                  << QByteArray("Text is too long (max 10,000 characters).\n")
                                  << "";
        // Refused as the limit is passed, long before the input ends.
        QTest::newRow("20 MB of input")
            << QStringList{"fix"} << QByteArray(20 * 1024 * 1024, 'a') << Reply() << 1
            << QByteArray() << QByteArray("Text is too long (max 10,000 characters).\n") << "";
        // The output is "b" with no line break, because the piped input had none at its end. Text
        // given as words gets one added.
        QTest::newRow("exactly the limit")
            << QStringList{"fix"} << QByteArray(10000, 'a')
            << Reply::raw(200, chatAnswer("b"), "application/json") << 0 << QByteArray("b")
            << QByteArray() << QString(10000, u'a');
        // In UTF-8 the byte E9 opens a three-byte sequence, and the line break after it cannot
        // continue one, so the input is invalid.
        QTest::newRow("input not UTF-8")
            << QStringList{"fix"} << QByteArray("caf\xe9\n") << Reply() << 1 << QByteArray()
            << QByteArray("Standard input is not UTF-8 text.\n") << "";
        // Having nothing to correct gives exit code 2, unlike the 1 used for text that is too long
        // or undecodable.
        QTest::newRow("only white space")
            << QStringList{"fix"} << QByteArray(" \n\t\n") << Reply() << 2 << QByteArray()
            << QByteArray("There is no text to correct.\n") << "";
    }
    void correct()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, input);
        QFETCH(Reply, reply);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);
        QFETCH(QString, sentText);
        // The rejected-key message contains an arrow, which is outside ASCII, and the expected
        // bytes are UTF-8. This is set before runVelloby prepares the child.
        qputenv("LANG", "en_US.UTF-8");
        m_server->enqueue(reply);
        const Outcome outcome = runVelloby(args, input);
        // QCOMPARE leaves at the first mismatch, so when a run fails unexpectedly its error text
        // is reported rather than a bare exit code.
        QCOMPARE(outcome.err, err);
        QCOMPARE(outcome.out, out);
        QCOMPARE(outcome.exitCode, exitCode);
        if (sentText.isEmpty()) {
            QVERIFY(m_server->requests().isEmpty());
            return;
        }
        // Guards the index below, and also shows that the 401 and 500 rows are not retried.
        QCOMPARE(m_server->requests().size(), 1);
        const FakeProviderServer::Request& request = m_server->requests()[0];
        // The configured base URL already ends in /v1, so the program adds only the rest of the
        // path.
        QCOMPARE(request.path(), QByteArray("/v1/chat/completions"));
        QVERIFY(!request.hasHeader("authorization")); // no key stored for this kind
        const QJsonArray messages = request.json()["messages"].toArray();
        // The first argument selects the expected instruction, which shares the second message
        // with the tagged text.
        const QString instruction = args[0] == QLatin1String("fix")
                                        ? AIConfig::defaultFixInstruction()
                                        : AIConfig::defaultPolishInstruction();
        QCOMPARE(messages[1].toObject()["content"].toString(),
                 instruction + "\n\n<text>\n" + sentText + "\n</text>");
        QCOMPARE(request.json()["model"].toString(), QStringLiteral("local-model"));
    }

    void keyFromKeyringIsUsed()
    {
        // A key set up from a terminal, as a headless user would.
        QProcess tool;
        // The account must equal the provider name that init() stores, or velloby would look for a
        // different key.
        tool.start("secret-tool", {"store", "--label=Velloby API key", "service",
                                   AIConfig::apiKeyService(), "account", "custom"});
        QVERIFY(tool.waitForStarted());
        tool.write("ck-from-keyring");
        // secret-tool reads the secret until its input ends, so without this it would keep waiting
        // and waitForFinished() would time out.
        tool.closeWriteChannel();
        QVERIFY(tool.waitForFinished());
        QCOMPARE(tool.exitCode(), 0);

        m_server->enqueue(Reply::raw(200, chatAnswer("Fine."), "application/json"));
        const Outcome outcome = runVelloby({"fix", "fine"});
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(outcome.out, QByteArray("Fine.\n"));
        QCOMPARE(m_server->requests().size(), 1);
        QCOMPARE(m_server->requests()[0].header("authorization"),
                 QByteArray("Bearer ck-from-keyring"));
        // The keyring is not renewed by init(), so the key is removed here. If it stayed,
        // correct() would see an authorization header for the same provider.
        QCOMPARE(QProcess::execute("secret-tool", {"clear", "service", AIConfig::apiKeyService(),
                                                   "account", "custom"}),
                 0);
        // The key never appears in what the program prints.
        QVERIFY(!outcome.out.contains("ck-from") && !outcome.err.contains("ck-from"));
    }

    void notConfigured()
    {
        // A model name of blanks counts as missing, even though the provider and its address are
        // still set.
        m_settings->store().setString("ai.model.custom", "  ");
        const Outcome outcome = runVelloby({"fix", "text"});
        QCOMPARE(outcome.exitCode, 1);
        QCOMPARE(outcome.err,
                 QByteArray("Add your AI provider and API key in Preferences → AI.\n"));
        QVERIFY(m_server->requests().isEmpty());
    }

    void helpAndVersion()
    {
        const Outcome version = runVelloby({"--version"});
        QCOMPARE(version.exitCode, 0);
        // The version macro is joined to its neighbours as adjacent string literals, so it must
        // itself expand to a literal.
        QCOMPARE(version.out, QByteArray("Velloby " VELLOBY_VERSION "\n"));
        const Outcome help = runVelloby({"--help"});
        QCOMPARE(help.exitCode, 0);
        QVERIFY(help.out.startsWith("Usage: velloby "));
        QVERIFY(help.out.contains("  fix [TEXT...]"));
        QVERIFY(help.out.contains("  polish [TEXT...]"));
        QVERIFY(help.out.contains("  trigger fix|polish"));
        QVERIFY(m_server->requests().isEmpty());
    }

    // `velloby trigger` without a running instance, or without a mode it knows, says so and
    // starts nothing.
    void triggerRefused_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("err");
        const QByteArray usage("Usage: velloby trigger fix|polish\n");
        // A well-formed command that finds no instance exits with 1; the malformed ones below exit
        // with 2 and the usage line. This row needs the instance name to be free on the session
        // bus.
        QTest::newRow("nobody running")
            << QStringList{"trigger", "fix"} << 1
            << QByteArray("Velloby is not running. Start it first, then try again.\n");
        QTest::newRow("no mode") << QStringList{"trigger"} << 2 << usage;
        QTest::newRow("unknown mode") << QStringList{"trigger", "tidy"} << 2 << usage;
        QTest::newRow("mode in capitals") << QStringList{"trigger", "FIX"} << 2 << usage;
        QTest::newRow("extra word") << QStringList{"trigger", "fix", "now"} << 2 << usage;
    }
    void triggerRefused()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, err);
        const Outcome outcome = runVelloby(args);
        QCOMPARE(outcome.exitCode, exitCode);
        QCOMPARE(outcome.err, err);
        QVERIFY(outcome.out.isEmpty());
        QVERIFY(m_server->requests().isEmpty());
    }

    // The running instance (here this test, holding the single-instance name) gets each mode;
    // a mode it does not know, sent straight over the bus, is refused with an error.
    void triggerReachesRunningInstance()
    {
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("needs a session bus (scripts/test-desktop.sh)");
        // The name must be claimed and onTrigger set before the children start, since they look
        // for the instance on the bus.
        SingleInstance instance;
        QVERIFY(instance.claim() == SingleInstance::Claim::Primary);
        QList<VellMode> triggered;
        instance.onTrigger = [&](VellMode mode) { triggered.append(mode); };

        // runVelloby keeps this process's event loop running, which lets the instance here answer
        // while the child waits.
        QCOMPARE(runVelloby({"trigger", "polish"}).exitCode, 0);
        QCOMPARE(runVelloby({"trigger", "fix"}).exitCode, 0);
        // Waits, as a trigger may be handled after its child has exited. The order is compared
        // too.
        QTRY_VERIFY(triggered == (QList<VellMode>{VellMode::Polish, VellMode::Fix}));

        // Built by hand to get past the command line's own check of the mode. The service name
        // doubles as the interface name.
        QDBusMessage call = QDBusMessage::createMethodCall(
            SingleInstance::serviceName, SingleInstance::objectPath, SingleInstance::serviceName,
            "Trigger");
        call << QString(5000, u'x');
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
        QCOMPARE(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
        // The mode sent has 5000 characters, so a message under 100 cannot be repeating it back.
        QVERIFY(reply.errorMessage().size() < 100);
        // Gives a wrongly accepted call time to reach onTrigger before the count is checked again.
        QTest::qWait(50);
        QCOMPARE(triggered.size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
