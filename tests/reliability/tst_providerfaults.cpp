// A correction run against a provider that misbehaves on the wire: the run ends with a message
// that says what went wrong, the clipboard keeps what the user had, the settings stay as they were.
#include "tests/support/FakeKeySender.h"
#include "tests/support/FakePasteboard.h"
#include "tests/support/FakePreviewPresenter.h"
#include "tests/support/FakeProviderServer.h"
#include "tests/support/FakeSecretStore.h"
#include "tests/support/FakeSelectionSource.h"
#include "tests/support/FakeStatusDisplay.h"
#include "tests/support/FakeWorkspace.h"
#include "tests/support/TempSettings.h"
#include "Velloby/ai/AIClient.h"
#include "Velloby/ai/AIConfig.h"
#include "Velloby/ai/ProviderBackend.h"
#include "Velloby/pipeline/VellController.h"
#include "Velloby/common/AppSettings.h"

#include <QtTest>

using Reply = FakeProviderServer::Reply;

namespace {

// A run over the real provider exchange (loopback HTTP to the fake server) with fakes at the
// desktop's edges.
struct Rig {
    // Members are built in the order they are declared, so each one must stand below those its
    // initializer uses: config needs temp and secrets, ai needs config, and controller comes last
    // because it takes nearly all of them.
    FakeProviderServer server;
    TempSettings temp;
    FakeSecretStore secrets;
    AIConfig config{temp.store(), secrets};
    ProviderBackend ai{config};
    AppSettings settings{temp.store()};
    FakeSelectionSource selection;
    FakeStatusDisplay hud;
    FakePreviewPresenter preview;
    FakeWorkspace workspace;
    FakePasteboard pasteboard;
    FakeKeySender keys;
    VellController controller{
        VellServices{ai, selection, hud, preview, workspace, pasteboard, keys, settings}};

    Rig()
    {
        // These setters also put the first values into the temporary settings file, which the test
        // relies on when it requires that file not to be empty before the run.
        config.setProvider(ProviderKind::Custom);
        config.setCustomBaseURL(server.baseUrl() + QStringLiteral("/v1"));
        config.setModel(QStringLiteral("local-model"), ProviderKind::Custom);
        config.setAPIKey(QStringLiteral("sk-test"), ProviderKind::Custom);
    }
    // The last message the heads-up display showed.
    QString lastMessage() const
    {
        // Searched from the newest event back, skipping hides, so a message still counts after the
        // display was hidden. With no message at all the result is an empty string.
        for (auto it = hud.events.crbegin(); it != hud.events.crend(); ++it)
            if (!it->isHide)
                return it->message;
        return {};
    }
};

// A file that cannot be opened gives empty bytes, so callers must check the first reading: two
// failed readings would compare as equal.
QByteArray settingsBytes(const TempSettings& temp)
{
    QFile file(temp.filePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The content goes into the JSON string unescaped, so that broken bytes reach the client as they
// are. A quote or backslash in it would break the JSON around it.
QByteArray answerWith(const QByteArray& content)
{
    return R"({"choices":[{"message":{"role":"assistant","content":")" + content +
           R"("},"finish_reason":"stop"}]})";
}

} // namespace

class TestProviderFaults : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Shorter than the 30 seconds the test waits for a run to end.
    void initTestCase() { AIClient::setRequestTimeout(std::chrono::seconds(20)); }
    void badAnswerEndsRunWithMessage_data();
    void badAnswerEndsRunWithMessage();
};

void TestProviderFaults::badAnswerEndsRunWithMessage_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QString>("message");

    const QString offline = AIFailure(AIFailure::Kind::Offline).message();
    const QString empty = AIFailure(AIFailure::Kind::Empty).message();
    QTest::newRow("connection closed half-way through the body")
        << Reply::closeMidBody(answerWith(QByteArray(4000, 'x'))) << offline;
    // 50 * 1024 * 1024 is 52,428,800 bytes of content in well-formed JSON, so size is the only
    // thing wrong with this answer.
    QTest::newRow("200 with 50 MB")
        << Reply::raw(200, answerWith(QByteArray(50 * 1024 * 1024, 'y')), "application/json")
        << QStringLiteral("AI provider error: The answer is larger than 8 MB.");
    // The bytes ff and fe never occur in UTF-8, and c3 needs a continuation byte where "("
    // follows.
    QTest::newRow("200 with invalid UTF-8 inside the text")
        << Reply::raw(200, answerWith("Fixed \xff\xfe\xc3( text"), "application/json") << empty;
    // The bytes encode U+D800 and U+DC00, a pair that means U+10000 in UTF-16 but is forbidden in
    // UTF-8.
    QTest::newRow("200 with UTF-16 surrogates encoded as UTF-8")
        << Reply::raw(200, answerWith("\xed\xa0\x80\xed\xb0\x80"), "application/json") << empty;
    // The first 30 bytes end right after "role", before any content.
    QTest::newRow("200 cut off inside the JSON")
        << Reply::raw(200, answerWith("Fixed text").left(30), "application/json") << empty;
    QTest::newRow("500 with an error body that is not UTF-8")
        << Reply::raw(500, "\xff\xfe\x00\x01 upstream", "text/html")
        << QStringLiteral("AI provider error: HTTP 500");
}

void TestProviderFaults::badAnswerEndsRunWithMessage()
{
    QFETCH(Reply, reply);
    QFETCH(QString, message);

    Rig rig;
    rig.server.enqueue(reply);
    const QList<Pasteboard::Item> userClipboard{
        {{QStringLiteral("text/plain"), QByteArray("Ths is teh users text")},
         {QStringLiteral("text/html"), QByteArray("<b>Ths</b> is teh users text")}}};
    rig.pasteboard.contents = userClipboard;
    const QByteArray settingsBefore = settingsBytes(rig.temp);
    QVERIFY(!settingsBefore.isEmpty());

    rig.controller.runOnClipboard(VellMode::Fix, QPoint(10, 10));
    // Without this check, a run that never started would pass the wait below at once.
    QVERIFY(rig.controller.isBusy());
    QTRY_VERIFY_WITH_TIMEOUT(!rig.controller.isBusy(), 30000);

    // Exactly one request: the failed exchange is not retried.
    QCOMPARE(rig.server.requests().size(), 1);
    QCOMPARE(rig.lastMessage(), message);
    QCOMPARE(rig.pasteboard.contents, userClipboard);
    QVERIFY(rig.selection.pasted.isEmpty());
    QVERIFY(rig.preview.presented.isEmpty());
    // The earlier reading was taken after the rig's own set-up writes, so any difference comes
    // from the run.
    QCOMPARE(settingsBytes(rig.temp), settingsBefore);
}

QTEST_GUILESS_MAIN(TestProviderFaults)
#include "tst_providerfaults.moc"
