/*
 * Drives the AI preferences pane through its widgets, as a user would, and checks what reaches the
 * settings store, the in-memory keyring and a local provider server. Each test builds its own
 * PaneFixture, so nothing stored carries over. Stored state that a pane should find is set before
 * the pane is made, and server replies are queued before the click that asks for them. Keyring and
 * network work finishes later in the event loop, so the tests first wait for a sign of the end,
 * such as a button enabled again, and then compare.
 */
#include "tests/support/FakeProviderServer.h"
#include "tests/preferences/PaneFixture.h"
#include "Velloby/ai/AIClient.h"
#include "Velloby/preferences/AIPane.h"

#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QCoroTask>
#include <QtTest>

namespace {
// First half of the {service, account} pair that keys the fake keyring; the account is the
// provider's raw value, such as "openai".
const QString service = AIConfig::apiKeyService();

// Picks a provider the way the pop-up does when the user chooses an entry.
void choose(QComboBox* popUp, int index)
{
    popUp->setCurrentIndex(index);
    // Qt emits activated() for a user's choice and not for setCurrentIndex(), so it is sent by
    // hand. It goes out even when the index was already current.
    Q_EMIT popUp->activated(index);
}

// The smallest chat completions answer these tests need: the text sits at
// choices[0].message.content.
QJsonObject chatAnswer(const QString& text)
{
    return QJsonObject{
        {"choices", QJsonArray{QJsonObject{
                        {"message", QJsonObject{{"role", "assistant"}, {"content", text}}}}}}};
}
} // namespace

// Qt Test runs providerRows() and keyPagesOpen() once for each row of their _data slots. The
// private helpers are not slots and so are not run as tests.
class TestAIPane : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void freshStore();
    void providerRows_data();
    void providerRows();
    void unknownEffortShowsLow();
    void keyStoredOnceWhenEditingEnds();
    void keyringUnavailableIsSaid();
    void lockedKeyringOffersUnlock();
    void customKeyAskedAgainForAnotherAddress();
    void testRefusesKeyInClearText();
    void modelPickStoredAfterThePick();
    void keyPagesOpen_data();
    void keyPagesOpen();
    void refreshWithEmptyListShowsSuggestions();
    void refreshFailureShowsMessage();
    void testAgainstProvider();
    void resultDroppedWhenPaneIsGone();

private:
    // A file that cannot be opened reads as empty, so a store that has not been written yet still
    // compares equal before and after.
    static QByteArray settingsFile(const PaneFixture& f)
    {
        QFile file(f.temp.filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // A custom service at the fake server, as a user would enter it.
    void pointAtServer(PaneFixture& f, FakeProviderServer& server)
    {
        f.ai.setProvider(ProviderKind::Custom);
        // Requests add their own path to this base, which gives /v1/models and
        // /v1/chat/completions at the server.
        f.ai.setCustomBaseURL(server.baseUrl() + QStringLiteral("/v1"));
        f.ai.setModel(QStringLiteral("local-model"), ProviderKind::Custom);
    }
};

void TestAIPane::freshStore()
{
    PaneFixture f;
    AIPane pane(f.services());
    // isVisible() is false for every child of a window that is not shown, so the row checks below
    // need this.
    pane.show();
    QCOMPARE(pane.providerPopUp()->currentText(), QStringLiteral("OpenAI"));
    QCOMPARE(pane.providerPopUp()->count(), 4);
    QVERIFY(pane.keyField()->text().isEmpty());
    QCOMPARE(pane.keyField()->echoMode(), QLineEdit::Password);
    QCOMPARE(pane.keyLabel()->text(), QStringLiteral("API key:"));
    QVERIFY(pane.getKeyButton()->isVisible());
    QVERIFY(!pane.baseURLRow()->isVisible());
    QVERIFY(!pane.effortRow()->isVisible());
    QCOMPARE(pane.modelBox()->currentText(), QStringLiteral("gpt-5.6-terra"));
    const QStringList suggestions = AIClient::builtInModels(ProviderKind::OpenAI);
    QCOMPARE(pane.modelBox()->count(), suggestions.size());
    QCOMPARE(pane.modelBox()->itemText(0), suggestions.first());
    QVERIFY(pane.status()->text().isEmpty());
    // Looking writes nothing.
    QVERIFY(f.temp.store().keys().isEmpty());
}

void TestAIPane::providerRows_data()
{
    // Position in the pop-up: 0 is OpenAI, 1 Anthropic, 2 Gemini and 3 the custom service.
    QTest::addColumn<int>("index");
    QTest::addColumn<ProviderKind>("kind");
    QTest::addColumn<bool>("baseURL");
    QTest::addColumn<bool>("effort");
    QTest::addColumn<bool>("link");
    QTest::addColumn<QString>("keyLabel");
    QTest::newRow("anthropic") << 1 << ProviderKind::Anthropic << false << true << true
                               << "API key:";
    QTest::newRow("gemini") << 2 << ProviderKind::Gemini << false << true << true << "API key:";
    QTest::newRow("custom") << 3 << ProviderKind::Custom << true << false << false
                            << "API key (opt.):";
    QTest::newRow("openai") << 0 << ProviderKind::OpenAI << false << false << true << "API key:";
}

void TestAIPane::providerRows()
{
    QFETCH(int, index);
    QFETCH(ProviderKind, kind);
    QFETCH(bool, baseURL);
    QFETCH(bool, effort);
    QFETCH(bool, link);
    QFETCH(QString, keyLabel);
    PaneFixture f;
    // The key's text contains the provider's name, for example "k-gemini", so a key shown for the
    // wrong provider would fail the comparison.
    f.secrets.secrets.insert({service, ProviderKinds::rawValue(kind)},
                             QStringLiteral("k-") + ProviderKinds::rawValue(kind));
    AIPane pane(f.services());
    pane.show();
    // Start from another kind so every switch really changes the rows.
    choose(pane.providerPopUp(), index == 3 ? 1 : 3);
    // For Gemini the pop-up goes from 3 to 2: the address row disappears while the effort row and
    // the key link appear. The custom row goes from 1 to 3, the other way round.
    choose(pane.providerPopUp(), index);
    QCOMPARE(f.ai.provider(), kind);
    QCOMPARE(pane.baseURLRow()->isVisible(), baseURL);
    QCOMPARE(pane.effortRow()->isVisible(), effort);
    QCOMPARE(pane.getKeyButton()->isVisible(), link);
    QCOMPARE(pane.keyLabel()->text(), keyLabel);
    // The key arrives from the keyring a moment later; the custom key only for its address.
    if (kind == ProviderKind::Custom)
        QTRY_VERIFY(!pane.isKeyringBusy());
    else
        QTRY_COMPARE(pane.keyField()->text(), QStringLiteral("k-") + ProviderKinds::rawValue(kind));
    QCOMPARE(pane.modelBox()->count(), AIClient::builtInModels(kind).size());
    QCOMPARE(pane.modelBox()->currentText(), f.ai.model(kind));
    if (kind == ProviderKind::Custom) {
        // The custom service has neither built-in suggestions nor a default model, so the box
        // starts empty.
        QCOMPARE(pane.modelBox()->count(), 0);
        QVERIFY(pane.modelBox()->currentText().isEmpty());
        QCOMPARE(pane.baseURLField()->text(), f.ai.customBaseURL());
    }
}

void TestAIPane::unknownEffortShowsLow()
{
    PaneFixture f;
    // Written straight to the store, as a value that matches no entry of the pop-up; the pane has
    // to fall back to an entry instead of showing a blank.
    f.temp.store().setString(QStringLiteral("ai.anthropicEffort"), QStringLiteral("extreme"));
    f.ai.setProvider(ProviderKind::Anthropic);
    AIPane pane(f.services());
    QCOMPARE(pane.effortPopUp()->currentText(), QStringLiteral("Low (fastest)"));
    // The fourth entry is stored as the keyword "high", not as the label the user sees.
    choose(pane.effortPopUp(), 3);
    QCOMPARE(f.ai.effort(), QStringLiteral("high"));
}

void TestAIPane::keyStoredOnceWhenEditingEnds()
{
    PaneFixture f;
    // A second provider's key, there to show that saving and removing touch the selected provider
    // alone; a fresh store selects OpenAI.
    f.secrets.secrets.insert({service, QStringLiteral("anthropic")}, QStringLiteral("other"));
    AIPane pane(f.services());
    pane.show();
    // The field is disabled while the stored key is being read, and a disabled widget takes no key
    // presses.
    QTRY_VERIFY(pane.keyField()->isEnabled());
    pane.keyField()->setFocus();
    QTest::keyClicks(pane.keyField(), QStringLiteral("sk-1"));
    // No prefix of the key reaches the keyring while typing goes on.
    QCOMPARE(f.secrets.callsOf("replace"), QStringList());
    // A pause stores it, once.
    QTRY_COMPARE(f.secrets.secrets.value({service, QStringLiteral("openai")}),
                 QStringLiteral("sk-1"));
    QCOMPARE(f.secrets.callsOf("replace").size(), 1);
    // Return with nothing changed stores nothing again.
    QTest::keyClick(pane.keyField(), Qt::Key_Return);
    // Waits 200 ms past the save pause, so that a second save, if one were pending, would have run
    // before the count is checked.
    QTest::qWait(AIPane::savePauseMs + 200);
    QCOMPARE(f.secrets.callsOf("replace").size(), 1);
    // Emptied and confirmed with Return: removed at once, without waiting for the pause.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(pane.keyField(), Qt::Key_Backspace);
    // The four backspaces match the four characters of "sk-1". Return on the emptied field means
    // removal, not an empty secret in the keyring.
    QTest::keyClick(pane.keyField(), Qt::Key_Return);
    QTRY_VERIFY(!f.secrets.secrets.contains({service, QStringLiteral("openai")}));
    QCOMPARE(f.secrets.callsOf("remove").size(), 1);
    QCOMPARE(f.secrets.secrets.value({service, QStringLiteral("anthropic")}),
             QStringLiteral("other"));
    // The key never reaches the settings file.
    QVERIFY(!QString::fromUtf8(QFile(f.temp.filePath()).readAll()).contains("sk-1"));
}

void TestAIPane::keyringUnavailableIsSaid()
{
    PaneFixture f;
    f.secrets.unavailable = QStringLiteral("No secret service is running.");
    AIPane pane(f.services());
    pane.show();
    QTRY_VERIFY(pane.status()->text().contains(QStringLiteral("keyring")));
    // Clears the message left by the failed read, so the next wait can be met only by the failed
    // save.
    pane.status()->clear();
    QTest::keyClicks(pane.keyField(), QStringLiteral("k"));
    QTest::keyClick(pane.keyField(), Qt::Key_Return);
    QTRY_VERIFY(pane.status()->text().contains(QStringLiteral("No secret service is running.")));
    const QColor colour = pane.status()->palette().color(QPalette::WindowText);
    // Compares the channels instead of an exact shade: an error has to look red, whichever red the
    // pane uses.
    QVERIFY(colour.red() > colour.green() && colour.red() > colour.blue());
    // Unlocking is offered for a locked keyring; with no secret service running there is nothing
    // to unlock.
    QVERIFY(!pane.unlockButton()->isVisible());
}

void TestAIPane::lockedKeyringOffersUnlock()
{
    PaneFixture f;
    f.secrets.secrets.insert({service, QStringLiteral("openai")}, QStringLiteral("sk-kept"));
    f.secrets.locked = true;
    AIPane pane(f.services());
    pane.show();
    QTRY_COMPARE(pane.status()->text(), QStringLiteral("The desktop keyring is locked."));
    QVERIFY(pane.unlockButton()->isVisible());
    QVERIFY(pane.keyField()->text().isEmpty());
    // Leaving the empty field must not delete the key it could not show.
    pane.keyField()->setFocus();
    QTest::keyClick(pane.keyField(), Qt::Key_Return);
    // Gives a wrong removal time to reach the keyring before the log is checked.
    QTest::qWait(50);
    QCOMPARE(f.secrets.callsOf("remove"), QStringList());
    pane.unlockButton()->click();
    // Unlocking also has to read the key again, since the first read failed and left the field
    // empty.
    QTRY_COMPARE(pane.keyField()->text(), QStringLiteral("sk-kept"));
    // Exactly one unlock, for the selected provider's entry; the log writes it as call, service
    // and account.
    QCOMPARE(f.secrets.callsOf("unlock"), QStringList{"unlock " + service + " openai"});
    QVERIFY(!pane.unlockButton()->isVisible());
    QVERIFY(pane.status()->text().isEmpty());
}

void TestAIPane::customKeyAskedAgainForAnotherAddress()
{
    PaneFixture f;
    f.ai.setProvider(ProviderKind::Custom);
    f.ai.setModel(QStringLiteral("llama"), ProviderKind::Custom);
    f.ai.setCustomBaseURL(QStringLiteral("https://gw.example/v1"));
    AIPane pane(f.services());
    pane.show();
    QTRY_VERIFY(pane.keyField()->isEnabled());
    QTest::keyClicks(pane.keyField(), QStringLiteral("gw-key"));
    QTest::keyClick(pane.keyField(), Qt::Key_Return);
    QTRY_COMPARE(f.secrets.secrets.value({service, QStringLiteral("custom")}),
                 QStringLiteral("gw-key"));
    // Another server: the key is not shown for it, and the user is told why.
    pane.baseURLField()->setFocus();
    pane.baseURLField()->selectAll();
    QTest::keyClicks(pane.baseURLField(), QStringLiteral("https://other.example/v1"));
    QTest::keyClick(pane.baseURLField(), Qt::Key_Return);
    QTRY_VERIFY(pane.status()->text().contains(QStringLiteral("another address")));
    QVERIFY(pane.keyField()->text().isEmpty());
    // waitFor() runs the event loop until the coroutine ends. The state differs from a missing
    // key: the key is still in the keyring but belongs to another server.
    QCOMPARE(QCoro::waitFor(f.ai.readiness()).state,
             AIConfig::Readiness::State::KeyForOtherAddress);
    // Back to the first server: its key is there again.
    pane.baseURLField()->selectAll();
    // Only the path differs from the first address, v2 instead of v1, and the key is shown again:
    // it is tied to the server, not to the whole URL.
    QTest::keyClicks(pane.baseURLField(), QStringLiteral("https://gw.example/v2"));
    QTest::keyClick(pane.baseURLField(), Qt::Key_Return);
    QTRY_COMPARE(pane.keyField()->text(), QStringLiteral("gw-key"));
}

void TestAIPane::testRefusesKeyInClearText()
{
    PaneFixture f;
    FakeProviderServer server;
    f.ai.setProvider(ProviderKind::Custom);
    f.ai.setModel(QStringLiteral("local-model"), ProviderKind::Custom);
    // A remote host over plain HTTP (pointed at nothing: no request may be made at all).
    f.ai.setCustomBaseURL(QStringLiteral("http://gateway.example/v1"));
    AIPane pane(f.services());
    pane.show();
    QTRY_VERIFY(pane.keyField()->isEnabled());
    pane.keyField()->setText(QStringLiteral("sk-clear"));
    pane.testButton()->click();
    QTRY_VERIFY(pane.testButton()->isEnabled());
    // Compared with the failure's own message, so a change of wording needs no change here.
    QCOMPARE(pane.status()->text(), AIFailure(AIFailure::Kind::InsecureAddress).message());
    QVERIFY(server.requests().isEmpty());
}

void TestAIPane::modelPickStoredAfterThePick()
{
    PaneFixture f;
    f.ai.setProvider(ProviderKind::Anthropic);
    AIPane pane(f.services());
    pane.show();
    const int index = pane.modelBox()->findText(QStringLiteral("claude-haiku-5-5"));
    // findText() gives -1 for a model missing from the suggestions; the test ends here instead of
    // picking index -1, which would clear the selection.
    QVERIFY(index >= 0);
    pane.modelBox()->setCurrentIndex(index);
    Q_EMIT pane.modelBox()->activated(index);
    QTRY_COMPARE(f.ai.model(ProviderKind::Anthropic), QStringLiteral("claude-haiku-5-5"));
    // Typing a model of one's own stores it too.
    pane.modelBox()->lineEdit()->selectAll();
    // With the old name selected, the first key press replaces it; otherwise the text would be
    // added to the picked model.
    QTest::keyClicks(pane.modelBox()->lineEdit(), QStringLiteral("my-model"));
    // Stored after a pause in typing, not per keystroke.
    QCOMPARE(f.ai.model(ProviderKind::Anthropic), QStringLiteral("claude-haiku-5-5"));
    QTRY_COMPARE(f.ai.model(ProviderKind::Anthropic), QStringLiteral("my-model"));
}

// The custom service has no row, because its key link is hidden, as providerRows() checks.
void TestAIPane::keyPagesOpen_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("host");
    QTest::newRow("openai") << 0 << "platform.openai.com";
    QTest::newRow("anthropic") << 1 << "console.anthropic.com";
    QTest::newRow("gemini") << 2 << "aistudio.google.com";
}

void TestAIPane::keyPagesOpen()
{
    QFETCH(int, index);
    QFETCH(QString, host);
    PaneFixture f;
    AIPane pane(f.services());
    choose(pane.providerPopUp(), index);
    // click() works on a widget that is not shown, so this pane needs no show(). The fake
    // workspace records the address instead of opening a browser.
    pane.getKeyButton()->click();
    QCOMPARE(f.workspace.opened.size(), 1);
    QCOMPARE(f.workspace.opened.first().host(), host);
    QCOMPARE(f.workspace.opened.first().scheme(), QStringLiteral("https"));
}

void TestAIPane::refreshWithEmptyListShowsSuggestions()
{
    PaneFixture f;
    FakeProviderServer server;
    pointAtServer(f, server);
    server.enqueue(FakeProviderServer::Reply::json(QJsonObject{{"data", QJsonArray{}}}));
    AIPane pane(f.services());
    pane.show();
    pane.refreshButton()->click();
    // Can be compared without waiting: the click sets the text and disables the button before the
    // event loop takes up the reply.
    QCOMPARE(pane.status()->text(), QStringLiteral("Loading models…"));
    QVERIFY(!pane.refreshButton()->isEnabled());
    QTRY_VERIFY(pane.refreshButton()->isEnabled());
    QCOMPARE(pane.status()->text(), QStringLiteral("0 models available. Pick one from the list."));
    // The chosen model stays in the box although the server's list does not contain it; a refresh
    // must not change the user's choice.
    QCOMPARE(pane.modelBox()->currentText(), QStringLiteral("local-model"));
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(server.requests().first().target, QByteArray("/v1/models"));

    server.enqueue(FakeProviderServer::Reply::json(QJsonObject{
        {"data", QJsonArray{QJsonObject{{"id", "b-model"}}, QJsonObject{{"id", "a-model"}}}}}));
    pane.refreshButton()->click();
    QTRY_VERIFY(pane.refreshButton()->isEnabled());
    QCOMPARE(pane.status()->text(), QStringLiteral("2 models available. Pick one from the list."));
    // The list now holds just the server's two models. "local-model" remains as the edit text
    // without being an entry.
    QCOMPARE(pane.modelBox()->count(), 2);
    QCOMPARE(pane.modelBox()->currentText(), QStringLiteral("local-model"));
}

void TestAIPane::refreshFailureShowsMessage()
{
    PaneFixture f;
    FakeProviderServer server;
    pointAtServer(f, server);
    server.enqueue(
        FakeProviderServer::Reply::raw(401, "{\"error\":\"bad key\"}", "application/json"));
    AIPane pane(f.services());
    pane.show();
    // Taken before the click, to show that a failed refresh leaves the list as it was.
    const int suggestions = pane.modelBox()->count();
    pane.refreshButton()->click();
    QTRY_VERIFY(pane.refreshButton()->isEnabled());
    // Status 401 is shown as the authentication failure; the server's own "bad key" text does not
    // appear.
    QCOMPARE(pane.status()->text(), AIFailure(AIFailure::Kind::Auth).message());
    const QColor colour = pane.status()->palette().color(QPalette::WindowText);
    QVERIFY(colour.red() > colour.green());
    QCOMPARE(pane.modelBox()->count(), suggestions);
}

void TestAIPane::testAgainstProvider()
{
    PaneFixture f;
    FakeProviderServer server;
    pointAtServer(f, server);
    // The line breaks around the sentence must be gone from the status line, which shows the
    // result on one line.
    server.enqueue(FakeProviderServer::Reply::json(
        chatAnswer(QStringLiteral("\nThis is a simple sentence, with errors.\n"))));
    AIPane pane(f.services());
    pane.show();
    QTRY_VERIFY(pane.keyField()->isEnabled());
    // Edits not yet stored are stored by the test itself.
    pane.keyField()->setText(QStringLiteral("  local-key "));
    pane.testButton()->click();
    QCOMPARE(pane.status()->text(), QStringLiteral("Testing…"));
    QVERIFY(!pane.testButton()->isEnabled());
    // The click disabled the button at once, so its being enabled again marks the end of the test
    // run.
    QTRY_VERIFY(pane.testButton()->isEnabled());
    QCOMPARE(pane.status()->text(),
             QStringLiteral("✓ Works. Result: This is a simple sentence, with errors."));
    const QColor colour = pane.status()->palette().color(QPalette::WindowText);
    QVERIFY(colour.green() > colour.red());
    // The save may end after the answer has been shown, so this waits where the status could be
    // compared directly.
    QTRY_COMPARE(f.secrets.secrets.value({service, QStringLiteral("custom")}),
                 QStringLiteral("local-key"));
    QCOMPARE(server.requests().size(), 1);
    const auto& request = server.requests().first();
    QCOMPARE(request.target, QByteArray("/v1/chat/completions"));
    QCOMPARE(request.header("authorization"), QByteArray("Bearer local-key"));
    // The request carries a sentence with deliberate spelling mistakes for the model to correct.
    QVERIFY(request.body.contains("Ths is a smple sentense"));
}

void TestAIPane::resultDroppedWhenPaneIsGone()
{
    PaneFixture f;
    FakeProviderServer server;
    pointAtServer(f, server);
    server.enqueue(FakeProviderServer::Reply::held());
    // On the heap, so that the pane can be deleted while its request is still open.
    auto* pane = new AIPane(f.services());
    pane->show();
    // No key was entered; the custom service's key is optional, and the request goes out without
    // one.
    pane->testButton()->click();
    // The pane may be deleted only once the server holds the request; any earlier and there might
    // be no answer left to arrive late.
    QTRY_COMPARE(server.heldCount(), 1);
    delete pane; // the user switched panes
    // Both baselines are taken after the deletion, so anything the pane does while closing is not
    // counted against the late answer.
    const QStringList postedBefore = f.posted;
    const QByteArray settingsBefore = settingsFile(f);

    // The answer arrives for a pane that no longer exists. Once the client has received it
    // (the network manager reports the reply finished, and the test's continuation runs in
    // that same turn), nothing was done with it: no crash, nothing posted, nothing saved.
    QSignalSpy finished(&AIClient::network(), &QNetworkAccessManager::finished);
    QVERIFY(server.releaseHeld(FakeProviderServer::Reply::json(chatAnswer(QStringLiteral("Fixed.")))));
    QTRY_COMPARE(finished.size(), 1);
    // One more round of events, for work the reply may have queued, before the comparisons.
    QCoreApplication::processEvents();
    QCOMPARE(f.posted, postedBefore);
    QCOMPARE(settingsFile(f), settingsBefore);

    // The connection test still works for the pane the user opens next.
    server.enqueue(FakeProviderServer::Reply::json(chatAnswer(QStringLiteral("Fixed."))));
    // The fixture still holds the custom address and model, so the new pane reaches the same
    // server without further setup.
    AIPane next(f.services());
    next.show();
    next.testButton()->click();
    QTRY_COMPARE(next.status()->text(), QStringLiteral("✓ Works. Result: Fixed."));
}

// Widgets need a full QApplication, which this macro creates.
QTEST_MAIN(TestAIPane)
#include "tst_aipane.moc"
