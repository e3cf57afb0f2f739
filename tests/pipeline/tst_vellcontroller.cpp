// Correction runs over fakes: every refusal and failure path, and every way a result is delivered.
#include "tests/support/EventLoopIdle.h"
#include "tests/support/FakeAIBackend.h"
#include "tests/support/FakeKeySender.h"
#include "tests/support/FakePasteboard.h"
#include "tests/support/FakePreviewPresenter.h"
#include "tests/support/FakeSelectionSource.h"
#include "tests/support/FakeStatusDisplay.h"
#include "tests/support/FakeWorkspace.h"
#include "tests/support/TempSettings.h"
#include "Velloby/pipeline/VellController.h"
#include "Velloby/common/AppSettings.h"

#include <QtTest>

using Choice = PreviewPresenter::Choice;
// QTest carries table columns as QVariant values, so an enum used with addColumn and QFETCH has to
// be known to the meta-type system. These declarations let rows hold the enumerators themselves
// instead of bare integers.
Q_DECLARE_METATYPE(SelectionSource::PasteResult)
Q_DECLARE_METATYPE(SelectionSource::ClipboardProblem)
using Kind = AIFailure::Kind;
Q_DECLARE_METATYPE(AIConfig::Readiness::State)

namespace {
// The fake workspace reports triggerPointer as the mouse position, while hubAnchor is handed in by
// a caller. They differ on purpose: if a run placed a message at the wrong one of the two, the
// event text would show it.
const QPoint triggerPointer{300, 200};
const QPoint hubAnchor{50, 60};

// "message [symbol] 1.8 @anchor" — the form the tables below expect the heads-up events in.
QString describe(const FakeStatusDisplay::Event& e, QPoint anchor)
{
    // A hide event is told apart before its other fields are looked at, so it has one fixed text
    // whatever those fields hold.
    if (e.isHide)
        return QStringLiteral("<hide>");
    // A spinner takes the place of the symbol, so progress events read the same in the tables even
    // if a symbol is also set.
    const QString symbol = e.spinner ? QStringLiteral("spinner") : e.symbol;
    // No duration is written as a dash. The "Fixing…" event expects this, because progress has no
    // time limit of its own, while a finished message shows one decimal, such as 1.8.
    const QString seconds = e.seconds ? QString::number(*e.seconds, 'f', 1) : QStringLiteral("-");
    // Three cases are kept apart: no anchor at all, the anchor the test expects, and some other
    // point. The last is printed with its coordinates, so a failing comparison shows where the
    // message really went.
    const QString where = !e.anchor ? QStringLiteral("@pointer")
                          : *e.anchor == anchor
                              ? QStringLiteral("@anchor")
                              : QStringLiteral("@(%1,%2)").arg(e.anchor->x()).arg(e.anchor->y());
    // The four-argument arg() fills all places in one pass. A message that itself contains
    // something like %2 is therefore left as it is, which chained calls would not ensure.
    return QStringLiteral("%1 [%2] %3 %4").arg(e.message, symbol, seconds, where);
}

// One controller wired to a full set of fakes, with fresh settings for each test. Member order
// matters: settings needs temp's store, and the controller is built from the fakes and the
// settings, so these have to be declared, and thus constructed, before it.
struct Rig {
    TempSettings temp;
    AppSettings settings{temp.store()};
    FakeAIBackend ai;
    FakeSelectionSource selection;
    FakeStatusDisplay hud;
    FakePreviewPresenter preview;
    FakeWorkspace workspace;
    FakePasteboard pasteboard;
    FakeKeySender keys;
    // The tests change the fakes and the settings after this point and expect the next run to
    // notice, so the services must refer to these very members and not to copies.
    VellController controller{
        VellServices{ai, selection, hud, preview, workspace, pasteboard, keys, settings}};
    // Records each busy notification in order. An accepted run leaves true, false; a refused run
    // leaves the list empty, which is how the tables tell the two apart.
    QList<bool> busyChanges;
    int needsSetup = 0;

    Rig()
    {
        workspace.cursor = triggerPointer;
        // The fake selection works on the same clipboard the tests inspect. Text copied through
        // the selection's own queue then shows up in pasteboard.plainText() as well as in
        // selection.copied.
        selection.pasteboard = &pasteboard;
        controller.onBusyChanged = [this](bool busy) { busyChanges.append(busy); };
        controller.onNeedsSetup = [this] { ++needsSetup; };
    }

    // The anchor only decides which position is printed as "@anchor". Selection runs use the
    // pointer at trigger time, so it is the default; a clipboard run started with its own point
    // must pass that point here.
    QStringList hudEvents(QPoint anchor = triggerPointer) const
    {
        QStringList list;
        for (const auto& e : hud.events)
            list.append(describe(e, anchor));
        return list;
    }
    // Waits until the run that was accepted has ended.
    bool waitIdle()
    {
        // Runs the event loop until the controller is idle, or returns false after five seconds. A
        // run turns busy before the trigger call returns, so there is no gap in which this could
        // see idle too early; a refused run never turns busy, and the wait ends at once.
        return QTest::qWaitFor([this] { return !controller.isBusy(); }, 5000);
    }
};

// Short forms for the two kinds of result the fake backend can be told to give. A provider failure
// carries its own text and is built with AIFailure::provider instead.
AIResult<QString> answer(const QString& text)
{
    return AIResult<QString>(text);
}
AIResult<QString> failure(Kind kind)
{
    return AIResult<QString>(AIFailure(kind));
}
} // namespace

// QTest runs the private slots as tests and pairs each one with the slot of the same name ending
// in _data, which fills its rows. A row gets its own call of the test function, so a Rig made
// there starts clean for every row.
class TestVellController : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void selectionRun_data();
    void selectionRun();
    void clipboardRun_data();
    void clipboardRun();
    void lengthLimitCountsScalarValues_data();
    void lengthLimitCountsScalarValues();
    void reattachOuterWhitespace_data();
    void reattachOuterWhitespace();
    void secondTriggerWhileBusyIsIgnored();
    void settingsAreReadAfterProgressAppears();
    void connectionIsPreparedBeforeTheSelectionIsRead_data();
    void connectionIsPreparedBeforeTheSelectionIsRead();
    void previewChoices_data();
    void previewChoices();
    void newerPreviewCancelsOlderOne();
    void newerRunWithoutPreviewLeavesOldPreviewOpen();
    void tooLongMessageUsesLocaleGrouping();
    void deliveryFollowsTheTargetWindow_data();
    void deliveryFollowsTheTargetWindow();
    void replaceIntoAnotherWindowKeepsTheTextOnTheClipboard();
    void unfetchedPasteOffersTheAnswerToCopy_data();
    void unfetchedPasteOffersTheAnswerToCopy();
    void clipboardThatCannotBeSavedIsLeftAlone_data();
    void clipboardThatCannotBeSavedIsLeftAlone();
    void answersLoseControlCharacters_data();
    void answersLoseControlCharacters();
    // Pairing goes by name and not by position, so the keyring slots standing between this table
    // and its test change nothing.
    void secretClipboardIsNeverSent_data();
    void keyringStatesEndTheRun_data();
    void keyringStatesEndTheRun();
    void secretClipboardIsNeverSent();
    void secretSelectionIsNeverSent();
};

// Columns: what the run meets, and what the user must see and get.
void TestVellController::selectionRun_data()
{
    QTest::addColumn<bool>("configured");
    QTest::addColumn<bool>("inputAccess");
    QTest::addColumn<QVariant>("selected"); // null: nothing could be read
    QTest::addColumn<QVariant>("reply");    // a QString answer, an int failure kind, or "throw"
    QTest::addColumn<int>("resultMode");
    QTest::addColumn<bool>("appSwitched");
    QTest::addColumn<QStringList>("hudEvents");
    QTest::addColumn<QList<bool>>("busyChanges");
    QTest::addColumn<int>("needsSetup");
    QTest::addColumn<QStringList>("pasted");
    QTest::addColumn<int>("previews"); // -1 none, 0 preview without Replace, 1 with Replace

    // The anchor was fixed when the run was triggered, so progress and everything after it stay at
    // that point even if the mouse moves. Messages shown before progress follow the pointer
    // instead.
    const QString fixing = QStringLiteral("Fixing… [spinner] - @anchor");
    // Failures that come back from the AI as an AIFailure share this form: four seconds at the
    // run's anchor. Only the message differs, and rows fill it in with arg().
    const QString failed = QStringLiteral("%1 [exclamationmark.triangle] 4.0 @anchor");
    const QList<bool> run{true, false};
    // A refused run never shows as busy: its message is all that changes.
    const QList<bool> refused;

    // Missing set-up is refused before the selection is read. The user gets the hint, and
    // onNeedsSetup fires once so that the application can react.
    QTest::newRow("not configured")
        << false << true << QVariant(QStringLiteral("teh")) << QVariant() << 0 << false
        << QStringList{QStringLiteral(
               "Add your AI provider and API key in Preferences → AI. [key] 3.0 @pointer")}
        << refused << 1 << QStringList{} << -1;
    // Unlike missing set-up, this refusal does not call onNeedsSetup: the count stays 0, since
    // filling in the AI settings would not help.
    QTest::newRow("no input access")
        << true << false << QVariant(QStringLiteral("teh")) << QVariant() << 0 << false
        << QStringList{QStringLiteral(
               "This desktop lacks a keyboard; do this. [hand.raised] 3.0 @pointer")}
        << refused << 0 << QStringList{} << -1;
    // Whether anything is selected is known only after reading it, so this run counts as accepted
    // and shows busy. It ends before any progress message, which is why "Fixing…" is absent.
    QTest::newRow("nothing selected")
        << true << true << QVariant() << QVariant() << 0 << false
        << QStringList{QStringLiteral("Select some text first [text.cursor] 1.8 @pointer")} << run
        << 0 << QStringList{} << -1;
    QTest::newRow("only white space selected")
        << true << true << QVariant(QStringLiteral("   \n")) << QVariant() << 0 << false
        << QStringList{QStringLiteral("Select some text first [text.cursor] 1.8 @pointer")} << run
        << 0 << QStringList{} << -1;
    // 10,001 characters are one over the limit. The length is checked before the progress message
    // and before any request, so the user sees this text alone.
    QTest::newRow("too long") << true << true << QVariant(QString(10001, u'a')) << QVariant() << 0
                              << false
                              << QStringList{VellController::tooLongMessage() +
                                             QStringLiteral(
                                                 " [exclamationmark.triangle] 3.0 @pointer")}
                              << run << 0 << QStringList{} << -1;
    // The full order of a successful replace: progress, then hide, then the confirmation. The
    // confirmation appears at the original anchor, and no preview opens.
    QTest::newRow("replace, same app")
        << true << true << QVariant(QStringLiteral("teh cat"))
        << QVariant(QStringLiteral("the cat")) << 0 << false
        << QStringList{fixing, QStringLiteral("<hide>"),
                       QStringLiteral("Fixed [checkmark.circle] 1.0 @anchor")}
        << run << 0 << QStringList{QStringLiteral("the cat")} << -1;
    // The column holds the mode as a plain number that the test casts to ResultMode, so a row can
    // use a value other than the 0 and 1 of the rows around it. It must end in the same events and
    // the same paste as 0.
    QTest::newRow("result mode 2 acts as replace")
        << true << true << QVariant(QStringLiteral("teh cat"))
        << QVariant(QStringLiteral("the cat")) << 2 << false
        << QStringList{fixing, QStringLiteral("<hide>"),
                       QStringLiteral("Fixed [checkmark.circle] 1.0 @anchor")}
        << run << 0 << QStringList{QStringLiteral("the cat")} << -1;
    // Replace mode is not enough to paste: with another application in front when the answer
    // arrives, the text goes to a preview without Replace, and no "Fixed" message is shown.
    QTest::newRow("replace, app switched")
        << true << true << QVariant(QStringLiteral("teh cat"))
        << QVariant(QStringLiteral("the cat")) << 0 << true
        << QStringList{fixing, QStringLiteral("<hide>")} << run << 0 << QStringList{} << 0;
    QTest::newRow("preview, same app")
        << true << true << QVariant(QStringLiteral("teh cat"))
        << QVariant(QStringLiteral("the cat")) << 1 << false
        << QStringList{fixing, QStringLiteral("<hide>")} << run << 0 << QStringList{} << 1;
    QTest::newRow("preview, app switched")
        << true << true << QVariant(QStringLiteral("teh cat"))
        << QVariant(QStringLiteral("the cat")) << 1 << true
        << QStringList{fixing, QStringLiteral("<hide>")} << run << 0 << QStringList{} << 0;
    // The answer is compared after its outer white space is set aside. "\n\nthe cat\n" is then
    // equal to "the cat", so nothing is pasted and the user is told that the text was fine.
    QTest::newRow("unchanged but for outer white space")
        << true << true << QVariant(QStringLiteral("the cat"))
        << QVariant(QStringLiteral("\n\nthe cat\n")) << 0 << false
        << QStringList{fixing, QStringLiteral("<hide>"),
                       QStringLiteral(
                           "Looks good — nothing to change [checkmark.circle] 1.8 @anchor")}
        << run << 0 << QStringList{} << -1;
    // The selection has é as one code point, U+00E9, and the answer has e followed by the
    // combining accent U+0301. A plain comparison would see a change, but they are canonically
    // equivalent. Mode 1 shows that an unchanged text opens no preview either.
    QTest::newRow("unchanged under canonical equivalence")
        << true << true << QVariant(QStringLiteral("caf\u00e9"))
        << QVariant(QStringLiteral("cafe\u0301")) << 1 << false
        << QStringList{fixing, QStringLiteral("<hide>"),
                       QStringLiteral(
                           "Looks good — nothing to change [checkmark.circle] 1.8 @anchor")}
        << run << 0 << QStringList{} << -1;
    // The comparison that forgives outer white space and Unicode form must not forgive more: a
    // different letter case is a correction and is pasted.
    QTest::newRow("case change is a change")
        << true << true << QVariant(QStringLiteral("the Cat"))
        << QVariant(QStringLiteral("the cat")) << 0 << false
        << QStringList{fixing, QStringLiteral("<hide>"),
                       QStringLiteral("Fixed [checkmark.circle] 1.0 @anchor")}
        << run << 0 << QStringList{QStringLiteral("the cat")} << -1;
    // Two spaces between the words become one. Only white space at the ends is set aside, so this
    // counts as a change.
    QTest::newRow("inner spacing change is a change")
        << true << true << QVariant(QStringLiteral("the  cat"))
        << QVariant(QStringLiteral("the cat")) << 0 << false
        << QStringList{fixing, QStringLiteral("<hide>"),
                       QStringLiteral("Fixed [checkmark.circle] 1.0 @anchor")}
        << run << 0 << QStringList{QStringLiteral("the cat")} << -1;
    // The two leading spaces and the final line break belong to the user's text and are put back
    // around the answer: "The cat." is pasted as "  The cat.\n". Without this, a paste could join
    // the text to its neighbours.
    QTest::newRow("outer white space survives")
        << true << true << QVariant(QStringLiteral("  teh cat\n"))
        << QVariant(QStringLiteral("The cat.")) << 0 << false
        << QStringList{fixing, QStringLiteral("<hide>"),
                       QStringLiteral("Fixed [checkmark.circle] 1.0 @anchor")}
        << run << 0 << QStringList{QStringLiteral("  The cat.\n")} << -1;

    // The third value is the expected number of onNeedsSetup calls. Only the kinds that the
    // settings can cure, no configuration and failed authentication, have 1. The shown message is
    // taken from AIFailure itself, so rewording it there does not break these rows.
    const struct {
        const char* name;
        Kind kind;
        int setup;
    } failures[] = {
        {"failure: not configured", Kind::NotConfigured, 1},
        {"failure: too long", Kind::TooLong, 0},
        {"failure: refused", Kind::Refused, 0},
        {"failure: rate limited", Kind::RateLimited, 0},
        {"failure: auth", Kind::Auth, 1},
        {"failure: offline", Kind::Offline, 0},
        {"failure: empty", Kind::Empty, 0},
    };
    for (const auto& f : failures)
        QTest::newRow(f.name) << true << true << QVariant(QStringLiteral("teh"))
                              << QVariant(int(f.kind)) << 0 << false
                              << QStringList{fixing, failed.arg(AIFailure(f.kind).message())} << run
                              << f.setup << QStringList{} << -1;
    // Nothing is left once the control characters are gone: nothing pasted, as for an empty
    // answer.
    QTest::newRow("answer of control characters only")
        << true << true << QVariant(QStringLiteral("teh"))
        << QVariant(QStringLiteral("\x1b[2J\x07\r\n")) << 0 << false
        << QStringList{fixing, failed.arg(AIFailure(Kind::Empty).message())} << run << 0
        << QStringList{} << -1;
    // A provider failure cannot be made from its kind alone, because it carries the provider's
    // text. The test function supplies "overloaded", which has to appear after the fixed "AI
    // provider error: " part.
    QTest::newRow("failure: provider text")
        << true << true << QVariant(QStringLiteral("teh")) << QVariant(int(Kind::Provider)) << 0
        << false << QStringList{fixing, failed.arg(QStringLiteral("AI provider error: overloaded"))}
        << run << 0 << QStringList{} << -1;
    // An error that is not an AIFailure still has to end the run with a message and return it to
    // idle. It is shown for 3 seconds, not 4, so the shared failure pattern does not fit and the
    // text is written out.
    QTest::newRow("any other error")
        << true << true << QVariant(QStringLiteral("teh")) << QVariant(QStringLiteral("throw")) << 0
        << false
        << QStringList{fixing, QStringLiteral("The AI returned an empty answer. "
                                              "[exclamationmark.triangle] 3.0 @anchor")}
        << run << 0 << QStringList{} << -1;
}

void TestVellController::selectionRun()
{
    QFETCH(bool, configured);
    QFETCH(bool, inputAccess);
    QFETCH(QVariant, selected);
    QFETCH(QVariant, reply);
    QFETCH(int, resultMode);
    QFETCH(bool, appSwitched);

    Rig rig;
    rig.ai.configured = configured;
    rig.keys.inputAccess = inputAccess;
    // A null value becomes nullopt, meaning that no text could be read, which is a different input
    // from a string holding only white space.
    rig.selection.selectedText =
        selected.isNull() ? std::nullopt : std::optional(selected.toString());
    // The type of the value chooses the reply: an int is a failure kind, the word "throw" sets the
    // fake's other error, and any other string is the answer. "throw" has to be tested before the
    // general string case, or it would be delivered as text. An invalid value leaves the fake's
    // default reply alone.
    if (reply.typeId() == QMetaType::Int)
        rig.ai.reply = Kind(reply.toInt()) == Kind::Provider
                           ? AIResult<QString>(AIFailure::provider(QStringLiteral("overloaded")))
                           : failure(Kind(reply.toInt()));
    else if (reply.toString() == QLatin1String("throw"))
        rig.ai.throwOther = true;
    else if (reply.isValid())
        rig.ai.reply = answer(reply.toString());
    rig.settings.setResultMode(ResultMode(resultMode));
    // The backend is asked for its target in the middle of the run, after the selection has been
    // read and progress shown. Changing the front application in that hook stands for a user who
    // switches away while waiting.
    if (appSwitched)
        rig.ai.onTargetRead = [&] { rig.workspace.frontmost = RunningApplication{777, 0x900001, {}}; };

    rig.controller.runOnSelection(VellMode::Fix);
    QVERIFY(rig.waitIdle());
    // Nothing further may happen after the run ended: whatever it left queued runs now.
    QVERIFY(EventLoopIdle::processUntilIdle());

    QTEST(rig.hudEvents(), "hudEvents");
    QTEST(rig.busyChanges, "busyChanges");
    QTEST(rig.needsSetup, "needsSetup");
    QTEST(rig.selection.pasted, "pasted");
    QFETCH(int, previews);
    // Both 0 and 1 mean exactly one preview; they differ only in canReplace. A failing QCOMPARE
    // leaves the function, so first() below is reached only when there is an entry.
    QCOMPARE(rig.preview.presented.size(), previews < 0 ? 0 : 1);
    if (previews >= 0) {
        const auto& shown = rig.preview.presented.first();
        QCOMPARE(shown.canReplace, previews == 1);
        QCOMPARE(shown.original, selected.toString());
        QCOMPARE(shown.anchor, triggerPointer);
    }
    // A refused run never reads the selection; an accepted one reads it once.
    QCOMPARE(rig.selection.captureCount, configured && inputAccess ? 1 : 0);
    // Many rows end before a request is made, so the text is checked only if there is one. White
    // space is put back from the original later, but the AI still gets the selection as it was
    // read.
    if (!rig.ai.requests.isEmpty())
        QCOMPARE(rig.ai.requests.first().text, selected.toString()); // sent untrimmed
}

void TestVellController::clipboardRun_data()
{
    QTest::addColumn<bool>("configured");
    QTest::addColumn<QVariant>("clipboardText"); // null: the clipboard holds an image only
    QTest::addColumn<QVariant>("reply");
    QTest::addColumn<bool>("giveAnchor");
    QTest::addColumn<QStringList>("hudEvents");
    QTest::addColumn<QList<bool>>("busyChanges");
    QTest::addColumn<int>("needsSetup");
    QTest::addColumn<bool>("previewed");

    const QList<bool> run{true, false};
    const QList<bool> refused;
    const QString fixing = QStringLiteral("Fixing… [spinner] - @anchor");
    // Even with a hub anchor given, a refusal appears at the pointer. The anchor takes effect only
    // once the run has been accepted.
    QTest::newRow("not configured")
        << false << QVariant(QStringLiteral("teh")) << QVariant() << true
        << QStringList{QStringLiteral(
               "Add your AI provider and API key in Preferences → AI. [key] 3.0 @pointer")}
        << refused << 1 << false;
    // An image on the clipboard offers no text, which is handled like blank text. The run still
    // shows as busy, since it had to look at the clipboard to find out.
    QTest::newRow("image only")
        << true << QVariant() << QVariant() << true
        << QStringList{QStringLiteral(
               "Copy some text first, then click Velloby [doc.on.clipboard] 1.8 @anchor")}
        << run << 0 << false;
    // Without a given point the run takes the pointer position as a fixed anchor, so the event has
    // real coordinates. The matching message of a selection run has no anchor and is described as
    // "@pointer".
    QTest::newRow("blank text, pointer anchor")
        << true << QVariant(QStringLiteral(" \t\n")) << QVariant() << false
        << QStringList{QStringLiteral(
               "Copy some text first, then click Velloby [doc.on.clipboard] 1.8 @anchor")}
        << run << 0 << false;
    QTest::newRow("too long") << true << QVariant(QString(10001, u'x')) << QVariant() << true
                              << QStringList{VellController::tooLongMessage() +
                                             QStringLiteral(
                                                 " [exclamationmark.triangle] 3.0 @anchor")}
                              << run << 0 << false;
    // No result mode is set here. The default pastes after a selection run, yet a clipboard run
    // has no target window to paste into, so a changed text goes to a preview that cannot replace.
    QTest::newRow("changed: preview without Replace")
        << true << QVariant(QStringLiteral("teh")) << QVariant(QStringLiteral("the")) << true
        << QStringList{fixing, QStringLiteral("<hide>")} << run << 0 << true;
    QTest::newRow("unchanged")
        << true << QVariant(QStringLiteral("the")) << QVariant(QStringLiteral("the\n")) << true
        << QStringList{fixing, QStringLiteral("<hide>"),
                       QStringLiteral(
                           "Looks good — nothing to change [checkmark.circle] 1.8 @anchor")}
        << run << 0 << false;
    QTest::newRow("answer of control characters only")
        << true << QVariant(QStringLiteral("teh")) << QVariant(QStringLiteral("\x1b[2J\x07\r\n"))
        << true
        << QStringList{fixing, AIFailure(Kind::Empty).message() +
                                   QStringLiteral(" [exclamationmark.triangle] 4.0 @anchor")}
        << run << 0 << false;
    QTest::newRow("auth failure")
        << true << QVariant(QStringLiteral("teh")) << QVariant(int(Kind::Auth)) << true
        << QStringList{fixing, AIFailure(Kind::Auth).message() +
                                   QStringLiteral(" [exclamationmark.triangle] 4.0 @anchor")}
        << run << 1 << false;
}

void TestVellController::clipboardRun()
{
    QFETCH(bool, configured);
    QFETCH(QVariant, clipboardText);
    QFETCH(QVariant, reply);
    QFETCH(bool, giveAnchor);

    Rig rig;
    rig.ai.configured = configured;
    rig.keys.inputAccess = false; // a clipboard run needs no input access
    // A null value puts a single image item on the clipboard with no text beside it. Setting an
    // empty string instead would test another case.
    if (clipboardText.isNull())
        rig.pasteboard.writeItems({{{QStringLiteral("image/png"), QByteArray("\x89PNG")}}});
    else
        rig.pasteboard.setText(clipboardText.toString());
    if (reply.typeId() == QMetaType::Int)
        rig.ai.reply = failure(Kind(reply.toInt()));
    else if (reply.isValid())
        rig.ai.reply = answer(reply.toString());
    // Taken after the test's own write and before the run starts, so any difference at the end
    // must come from the run.
    const int countBefore = rig.pasteboard.changeCount();

    // The expected point is worked out apart from the call below, which leaves the anchor argument
    // out altogether when giveAnchor is false. That covers the controller's own fallback to the
    // pointer.
    const QPoint anchor = giveAnchor ? hubAnchor : triggerPointer;
    if (giveAnchor)
        rig.controller.runOnClipboard(VellMode::Fix, hubAnchor);
    else
        rig.controller.runOnClipboard(VellMode::Fix);
    QVERIFY(rig.waitIdle());
    QVERIFY(EventLoopIdle::processUntilIdle());

    QTEST(rig.hudEvents(anchor), "hudEvents");
    QTEST(rig.busyChanges, "busyChanges");
    QTEST(rig.needsSetup, "needsSetup");
    QFETCH(bool, previewed);
    QCOMPARE(rig.preview.presented.size(), previewed ? 1 : 0);
    if (previewed) {
        QCOMPARE(rig.preview.presented.first().canReplace, false);
        QCOMPARE(rig.preview.presented.first().anchor, anchor);
    }
    // A clipboard run must leave the target application alone in both directions: it neither reads
    // the selection nor pastes, which is also why it works without input access.
    QVERIFY(rig.selection.pasted.isEmpty());
    QCOMPARE(rig.selection.captureCount, 0);
    QCOMPARE(rig.pasteboard.changeCount(), countBefore); // a run never writes the clipboard
}

// The limit is 10,000 Unicode scalar values. The rows separate this from the two counts it is
// easily confused with, UTF-16 units and the characters a reader sees.
void TestVellController::lengthLimitCountsScalarValues_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");

    const QString thumbsUpMedium =
        QStringLiteral("\U0001F44D\U0001F3FD"); // two scalars, four units
    QTest::newRow("exactly 10,000") << QString(10000, u'a') << true;
    QTest::newRow("10,001") << QString(10001, u'a') << false;
    // 9,999 letters and a CR LF pair make 10,001. Text segmentation joins CR LF into one visible
    // unit, which would give 10,000 and fit, so this row fails if such units are counted.
    QTest::newRow("CR LF counts two") << QString(9999, u'a') + QStringLiteral("\r\n") << false;
    // This emoji lies outside the basic plane and takes two UTF-16 units. 9,999 of them are 19,998
    // units but 9,999 scalars, so QString::size() would wrongly refuse the text.
    QTest::newRow("4,999 astral emoji fit")
        << QString(QStringLiteral("\U0001F600")).repeated(9999) << true;
    // 9,000 visible emoji are 18,000 scalars, because the skin tone is a scalar of its own, and
    // are refused. The next row has 5,000 of them: exactly 10,000 scalars, though 20,000 units,
    // and accepted.
    QTest::newRow("9,000 skin-tone emoji") << thumbsUpMedium.repeated(9000) << false;
    QTest::newRow("5,000 skin-tone emoji") << thumbsUpMedium.repeated(5000) << true;
    // One space and 10,000 letters are 10,001. The text is sent untrimmed, so its outer white
    // space has to count as well.
    QTest::newRow("untrimmed white space counts")
        << QStringLiteral(" ") + QString(10000, u'a') << false;
}

void TestVellController::lengthLimitCountsScalarValues()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    Rig rig;
    rig.selection.selectedText = text;
    rig.ai.reply = answer(QStringLiteral("ok"));
    rig.controller.runOnSelection(VellMode::Polish);
    QVERIFY(rig.waitIdle());
    // The number of requests shows on which side of the limit the text fell: an over-long text
    // must be stopped before it reaches the AI, not cut to size.
    QCOMPARE(rig.ai.requests.size(), accepted ? 1 : 0);
    if (!accepted)
        QCOMPARE(rig.hud.lastShown().message, VellController::tooLongMessage());
}

void TestVellController::reattachOuterWhitespace_data()
{
    QTest::addColumn<QString>("original");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("expected");

    // The result takes its outer white space from the original and its inner text from the answer:
    // two spaces, then "The cat.", then the line break.
    QTest::newRow("spaces and line break kept")
        << QStringLiteral("  teh cat\n") << QStringLiteral("The cat.")
        << QStringLiteral("  The cat.\n");
    // The original has no outer white space, so the line breaks the AI added on both sides must
    // not reach the user's document.
    QTest::newRow("answer's own padding dropped")
        << QStringLiteral("word") << QStringLiteral("\n\nword\n\n") << QStringLiteral("word");
    // White space here means the Unicode kinds too. The tab and no-break space in front and the CR
    // LF and ideographic space behind are kept in their order, while the answer's own plain spaces
    // are dropped.
    QTest::newRow("tabs, CR LF, no-break and ideographic spaces")
        << QStringLiteral("\t\u00a0x\r\n\u3000") << QStringLiteral(" y ")
        << QStringLiteral("\t\u00a0y\r\n\u3000");
    QTest::newRow("line and paragraph separators")
        << QStringLiteral("\u2028a\u2029") << QStringLiteral("b")
        << QStringLiteral("\u2028b\u2029");
    // U+200B does not count as white space, so it is part of the original's text and not of its
    // edge. There is nothing to put back, and the answer stands alone.
    QTest::newRow("zero-width space is not white space")
        << QStringLiteral("\u200ba") << QStringLiteral("b") << QStringLiteral("b");
}

void TestVellController::reattachOuterWhitespace()
{
    QFETCH(QString, original);
    QFETCH(QString, answer);
    QTEST(VellController::reattachOuterWhitespace(original, answer), "expected");
}

void TestVellController::secondTriggerWhileBusyIsIgnored()
{
    Rig rig;
    // The delay keeps the first run waiting for its answer while the other two triggers arrive.
    // The calls follow one another without returning to the event loop, so the first run cannot
    // finish in between.
    rig.ai.delayMs = 50;
    rig.controller.runOnSelection(VellMode::Fix);
    QVERIFY(rig.controller.isBusy());
    const int eventsBefore = rig.hud.events.size();
    rig.controller.runOnSelection(VellMode::Polish);
    rig.controller.runOnClipboard(VellMode::Fix, hubAnchor);
    // An ignored trigger must not even show a message, since that would cover the progress of the
    // run under way. The checks after the wait make sure it was not merely put off: there is one
    // request, in the first run's mode.
    QCOMPARE(rig.hud.events.size(), eventsBefore);
    QVERIFY(rig.waitIdle());
    QCOMPARE(rig.ai.requests.size(), 1);
    QCOMPARE(rig.ai.requests.first().mode, VellMode::Fix);
    QCOMPARE(rig.busyChanges, (QList<bool>{true, false}));
}

void TestVellController::settingsAreReadAfterProgressAppears()
{
    Rig rig;
    QString onScreenWhenRead;
    // The hook runs at the moment the backend's target is read and notes what is on screen then.
    // Had the read come first, the noted text would not be "Polishing…", and a slow read would
    // leave the user without any sign of work.
    rig.ai.onTargetRead = [&] { onScreenWhenRead = rig.hud.lastShown().message; };
    rig.ai.target.model = QStringLiteral("model-x");
    rig.controller.runOnSelection(VellMode::Polish);
    QVERIFY(rig.waitIdle());
    QCOMPARE(onScreenWhenRead, QStringLiteral("Polishing…"));
    QCOMPARE(rig.ai.requests.first().target.model, QStringLiteral("model-x"));
}

void TestVellController::connectionIsPreparedBeforeTheSelectionIsRead_data()
{
    QTest::addColumn<bool>("configured");
    QTest::addColumn<bool>("inputAccess");
    QTest::addColumn<bool>("prepared");
    QTest::newRow("set up") << true << true << true;
    QTest::newRow("not set up: no provider to connect to") << false << true << false;
    QTest::newRow("no input access: nothing will be read") << true << false << false;
}

void TestVellController::connectionIsPreparedBeforeTheSelectionIsRead()
{
    QFETCH(bool, configured);
    QFETCH(bool, inputAccess);
    QFETCH(bool, prepared);
    Rig rig;
    rig.ai.configured = configured;
    rig.ai.target.model = QStringLiteral("model-x");
    rig.keys.inputAccess = inputAccess;
    // Minus one means that the hook was never called, which keeps that apart from a call made at
    // capture count 0, the value wanted here.
    int capturesWhenPrepared = -1;
    rig.ai.onPrepareConnection = [&] { capturesWhenPrepared = rig.selection.captureCount; };
    rig.controller.runOnSelection(VellMode::Fix);
    QVERIFY(rig.waitIdle());
    // Refused runs must not open a connection, because no request will follow to use it.
    QCOMPARE(rig.ai.preparedConnections.size(), prepared ? 1 : 0);
    if (prepared) {
        // Opened while the selection is read, for the provider the request then goes to.
        QCOMPARE(capturesWhenPrepared, 0);
        QCOMPARE(rig.selection.captureCount, 1);
        // The connection is of use only if it goes to the provider that gets the request. The
        // model name set on the fake's target shows that the same configuration was passed on.
        QCOMPARE(rig.ai.preparedConnections.first().model, QStringLiteral("model-x"));
        QCOMPARE(rig.ai.requests.size(), 1);
    }
}

void TestVellController::previewChoices_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<QStringList>("pasted");
    QTest::addColumn<int>("activations");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("lastMessage");
    // What went onto the clipboard through the selection's queue of clipboard operations.
    QTest::addColumn<QStringList>("copied");

    // Replace brings the original application back to the front once and pastes. The user's
    // clipboard keeps its content, nothing goes through the copy queue, and the last event is
    // still the hide from the end of the run.
    QTest::newRow("replace") << int(Choice::Replace) << QStringList{QStringLiteral("the cat")} << 1
                             << QStringLiteral("user's own") << QStringLiteral("<hide>")
                             << QStringList{};
    // Copy has no business with the target window: nothing is activated or pasted. The text
    // reaches the clipboard through the selection's queue, so it is expected in both places.
    QTest::newRow("copy") << int(Choice::Copy) << QStringList{} << 0 << QStringLiteral("the cat")
                          << QStringLiteral("Copied [doc.on.doc] 1.0 @pointer")
                          << QStringList{QStringLiteral("the cat")};
    QTest::newRow("cancel") << int(Choice::Cancel) << QStringList{} << 0
                            << QStringLiteral("user's own") << QStringLiteral("<hide>")
                            << QStringList{};
}

void TestVellController::previewChoices()
{
    QFETCH(int, choice);
    Rig rig;
    rig.settings.setResultMode(ResultMode::PreviewFirst);
    // Known content put there beforehand makes it visible whether a choice changed the clipboard.
    // Only Copy may do so.
    rig.pasteboard.setText(QStringLiteral("user's own"));
    rig.selection.selectedText = QStringLiteral("teh cat");
    rig.ai.reply = answer(QStringLiteral("the cat"));
    rig.controller.runOnSelection(VellMode::Fix);
    QVERIFY(rig.waitIdle());
    QVERIFY(rig.preview.isOpen());

    // The choice belongs to no run: busy is untouched, and a paste comes 120 ms after activation.
    QElapsedTimer sinceChoice;
    qint64 pasteStartedAfter = -1;
    // The paste happens some time after decide() returns, so the time is taken inside the paste
    // itself. The clock is started just before the choice.
    rig.selection.onPaste = [&](const QString&) { pasteStartedAfter = sinceChoice.elapsed(); };
    sinceChoice.start();
    rig.preview.decide(Choice(choice));
    QFETCH(QStringList, pasted);
    // When a paste is expected this polls until it arrives. When none is expected the lists are
    // equal at once, which proves little, so the next step waits 200 ms, longer than the 120 ms
    // delay, and the comparison is then repeated.
    QTRY_COMPARE(rig.selection.pasted, pasted);
    QTest::qWait(pasted.isEmpty() ? 200 : 0);
    QCOMPARE(rig.selection.pasted, pasted);
    if (!pasted.isEmpty())
        QVERIFY2(pasteStartedAfter >= 120, qPrintable(QString::number(pasteStartedAfter)));

    QFETCH(int, activations);
    // The application brought back is the one that was in front when the run started; 4242 is the
    // process id the fake workspace begins with.
    QCOMPARE(rig.workspace.activated.size(), activations);
    if (activations)
        QCOMPARE(rig.workspace.activated.first().processId, 4242);
    QTEST(rig.pasteboard.plainText(), "clipboard");
    QTEST(rig.selection.copied, "copied");
    if (Choice(choice) == Choice::Copy)
        QCOMPARE(rig.pasteboard.contents.first().size(), 1); // plain text only, no markers
    QTEST(rig.hudEvents().last(), "lastMessage");
    // Still a single true, false pair after the choice: the run ended when the preview opened, so
    // an open preview does not block new runs.
    QCOMPARE(rig.busyChanges, (QList<bool>{true, false}));
}

void TestVellController::newerPreviewCancelsOlderOne()
{
    Rig rig;
    rig.settings.setResultMode(ResultMode::PreviewFirst);
    rig.ai.reply = answer(QStringLiteral("first result"));
    rig.controller.runOnSelection(VellMode::Fix);
    QVERIFY(rig.waitIdle());
    rig.ai.reply = answer(QStringLiteral("second result"));
    rig.controller.runOnSelection(VellMode::Polish);
    QVERIFY(rig.waitIdle());

    QCOMPARE(rig.preview.presented.size(), 2);
    QVERIFY(rig.preview.isOpen());
    // Two previews were presented, but the choice can only reach the newer one. Pasting "first
    // result" here would mean that the older preview's callback was still alive.
    rig.preview.decide(Choice::Replace);
    QTRY_COMPARE(rig.selection.pasted, QStringList{QStringLiteral("second result")});
    QCOMPARE(rig.busyChanges, (QList<bool>{true, false, true, false}));
}

void TestVellController::newerRunWithoutPreviewLeavesOldPreviewOpen()
{
    Rig rig;
    rig.settings.setResultMode(ResultMode::PreviewFirst);
    rig.ai.reply = answer(QStringLiteral("first result"));
    rig.controller.runOnSelection(VellMode::Fix);
    QVERIFY(rig.waitIdle());

    // The mode is changed between the runs, so the second one pastes without opening a preview.
    // Only a new preview takes the place of an older one; an ordinary run leaves the first answer
    // available.
    rig.settings.setResultMode(ResultMode::ReplaceAtOnce);
    rig.ai.reply = answer(QStringLiteral("second result"));
    rig.controller.runOnSelection(VellMode::Fix);
    QVERIFY(rig.waitIdle());
    QCOMPARE(rig.selection.pasted, QStringList{QStringLiteral("second result")});
    QVERIFY(rig.preview.isOpen());
    QCOMPARE(rig.preview.presented.size(), 1);
}

void TestVellController::tooLongMessageUsesLocaleGrouping()
{
    // A default-constructed QLocale holds the current default. It is kept because setDefault()
    // changes the whole process, and later tests compare texts that contain grouped numbers.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(VellController::tooLongMessage(),
             QStringLiteral("Text is too long (max 10.000 characters)."));
    // The limit can also be reported as a failure from the AI side. Both ways must use the same
    // words, so that the user does not see two messages for one cause.
    QCOMPARE(AIFailure(Kind::TooLong).message(), VellController::tooLongMessage());
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QCOMPARE(VellController::tooLongMessage(),
             QStringLiteral("Text is too long (max 10,000 characters)."));
    QLocale::setDefault(saved);
}

// The keyring answers before anything is read or sent; each way it can fail has its message.
void TestVellController::keyringStatesEndTheRun_data()
{
    using State = AIConfig::Readiness::State;
    QTest::addColumn<State>("state");
    QTest::addColumn<QString>("keyringMessage");
    QTest::addColumn<QString>("hudEvent");
    QTest::addColumn<int>("needsSetup");
    QTest::addColumn<int>("unlockRequests");
    // A locked keyring needs unlocking and not a new key, so the run asks for the unlock once and
    // does not call onNeedsSetup. The message shown is the one that came with the readiness state.
    QTest::newRow("locked: unlock, not set-up")
        << State::KeyringLocked << "The desktop keyring is locked."
        << "The desktop keyring is locked. [key] 3.0 @pointer" << 0 << 1;
    // The user can do nothing about this one from within the run, so neither an unlock nor set-up
    // is requested. It stays for 4 seconds with a warning symbol instead of the key.
    QTest::newRow("not answering")
        << State::KeyringUnavailable << "The desktop keyring is not answering."
        << "The desktop keyring is not answering. [exclamationmark.triangle] 4.0 @pointer" << 0
        << 0;
    // The message column is empty because the controller supplies this text itself. The key has to
    // be entered again, so this state counts as needing set-up.
    QTest::newRow("custom key stored for another address")
        << State::KeyForOtherAddress << ""
        << "The API key was saved for another address. Enter it again in Preferences → AI. "
           "[key] 4.0 @pointer"
        << 1 << 0;
}

void TestVellController::keyringStatesEndTheRun()
{
    QFETCH(AIConfig::Readiness::State, state);
    QFETCH(QString, keyringMessage);
    QFETCH(QString, hudEvent);
    QFETCH(int, needsSetup);
    QFETCH(int, unlockRequests);
    // Both ways to start a run must share the same readiness check. The Rig is made anew for each,
    // so the counts below belong to one run only.
    for (const bool clipboard : {false, true}) {
        Rig rig;
        // The state and the message say why the backend is not ready, so they matter only while it
        // is marked as not configured.
        rig.ai.configured = false;
        rig.ai.notReadyState = state;
        rig.ai.notReadyMessage = keyringMessage;
        rig.selection.selectedText = QStringLiteral("teh");
        rig.pasteboard.setText(QStringLiteral("teh"));
        if (clipboard)
            rig.controller.runOnClipboard(VellMode::Fix);
        else
            rig.controller.runOnSelection(VellMode::Fix);
        QVERIFY(rig.waitIdle());
        // Exactly one event: the refusal neither shows progress first nor leaves a hide behind.
        QCOMPARE(rig.hudEvents(), QStringList{hudEvent});
        QCOMPARE(rig.needsSetup, needsSetup);
        QCOMPARE(rig.ai.unlockRequests, unlockRequests);
        QCOMPARE(rig.selection.captureCount, 0);
        QVERIFY(rig.ai.requests.isEmpty());
        QCOMPARE(rig.busyChanges, QList<bool>{});
    }
}

// Only the very window the run started in gets an automatic paste, and only where Ctrl+V pastes;
// everywhere else the answer waits in the preview, which offers Copy.
void TestVellController::deliveryFollowsTheTargetWindow_data()
{
    using R = SelectionSource::PasteResult;
    QTest::addColumn<QStringList>("windowClass");
    QTest::addColumn<quint32>("windowAtDelivery");
    QTest::addColumn<SelectionSource::PasteResult>("pasteResult");
    QTest::addColumn<bool>("pasted");
    // The window every row starts in. Rows that use it again at delivery are those where the
    // window check passes, so a preview there must have another cause.
    const quint32 same = 0x600001;
    const QStringList editor{QStringLiteral("mousepad"), QStringLiteral("Mousepad")};
    QTest::newRow("editor, same window") << editor << same << R::Pasted << true;
    // The process id stays 4242 and only the window differs. Comparing processes would pass here
    // and paste into the wrong document.
    QTest::newRow("editor, another window of the same process")
        << editor << quint32(0x600077) << R::Pasted << false;
    // The controller's own check passes, and the selection source then reports the change when it
    // is about to paste. The answer must fall back to the preview in this case too.
    QTest::newRow("editor, focus moved just before the keystroke")
        << editor << same << R::TargetChanged << false;
    QTest::newRow("editor, the clipboard could not be saved")
        << editor << same << R::ClipboardNotSaved << false;
    // For this and the following window classes the source would report a successful paste and the
    // window is unchanged. If a preview opens, it is the class alone that kept the controller from
    // trying.
    QTest::newRow("xterm") << QStringList{QStringLiteral("xterm"), QStringLiteral("XTerm")} << same
                           << R::Pasted << false;
    QTest::newRow("xfce4-terminal")
        << QStringList{QStringLiteral("xfce4-terminal"), QStringLiteral("Xfce4-terminal")} << same
        << R::Pasted << false;
    QTest::newRow("gvim") << QStringList{QStringLiteral("gvim"), QStringLiteral("Gvim")} << same
                          << R::Pasted << false;
    QTest::newRow("emacs") << QStringList{QStringLiteral("emacs"), QStringLiteral("Emacs")}
                           << same << R::Pasted << false;
}

void TestVellController::deliveryFollowsTheTargetWindow()
{
    QFETCH(QStringList, windowClass);
    QFETCH(quint32, windowAtDelivery);
    QFETCH(SelectionSource::PasteResult, pasteResult);
    QFETCH(bool, pasted);
    Rig rig;
    rig.workspace.frontmost = RunningApplication{4242, 0x600001, windowClass};
    rig.selection.selectedText = QStringLiteral("teh cat");
    rig.selection.pasteResult = pasteResult;
    rig.ai.reply = answer(QStringLiteral("the cat"));
    // Changes the window in the middle of the run and leaves the process and the class as they
    // were, so the controller must have kept the target from the start to notice it.
    rig.ai.onTargetRead = [&] { rig.workspace.frontmost->window = windowAtDelivery; };

    rig.controller.runOnSelection(VellMode::Fix);
    QVERIFY(rig.waitIdle());

    // The first target given to the selection is that of the capture. It must be the window in
    // front at trigger time, not the one the hook puts there later.
    QCOMPARE(rig.selection.targets.first(),
             std::optional(RunningApplication{4242, 0x600001, windowClass}));
    QCOMPARE(rig.selection.pasted, pasted ? QStringList{QStringLiteral("the cat")} : QStringList{});
    QCOMPARE(rig.hudEvents().contains(QStringLiteral("Fixed [checkmark.circle] 1.0 @anchor")),
             pasted);
    // An answer is delivered in exactly one way: pasted with a confirmation, or offered in a
    // preview that has no Replace.
    QCOMPARE(rig.preview.presented.size(), pasted ? 0 : 1);
    if (!pasted)
        QVERIFY(!rig.preview.presented.first().canReplace);
    QCOMPARE(rig.busyChanges, (QList<bool>{true, false}));
}

void TestVellController::replaceIntoAnotherWindowKeepsTheTextOnTheClipboard()
{
    Rig rig;
    rig.settings.setResultMode(ResultMode::PreviewFirst);
    rig.pasteboard.setText(QStringLiteral("user's own"));
    rig.ai.reply = answer(QStringLiteral("the cat"));
    rig.controller.runOnSelection(VellMode::Fix);
    QVERIFY(rig.waitIdle());
    QVERIFY(rig.preview.presented.first().canReplace);

    // The user went to another window before choosing Replace; the check before the keystroke
    // finds it.
    rig.selection.pasteResult = SelectionSource::PasteResult::TargetChanged;
    rig.preview.decide(Choice::Replace);
    QTRY_COMPARE(rig.pasteboard.plainText(), QStringLiteral("the cat"));
    // Once the user has chosen Replace, the text must not be lost. It is copied through the
    // selection's queue, and the message says so, because the user's own clipboard content has now
    // been replaced.
    QCOMPARE(rig.selection.copied, QStringList{QStringLiteral("the cat")});
    QVERIFY(rig.selection.pasted.isEmpty());
    // The paste was aimed at the window the run started in, which is the fake workspace's starting
    // value, and not at whatever had the focus later.
    QCOMPARE(rig.selection.targets.last(), std::optional(RunningApplication{4242, 0x600001, {}}));
    QCOMPARE(rig.hudEvents().last(),
             QStringLiteral("The window changed, so the text was copied instead [doc.on.doc] 2.5 "
                            "@pointer"));
}

// A target that got the paste keystroke but never took the text (a read-only view) has nothing
// pasted: the run says so and offers the answer in the preview with Copy only, after an
// automatic paste and after Replace in a preview alike; Copy there puts it on the clipboard.
void TestVellController::unfetchedPasteOffersTheAnswerToCopy_data()
{
    QTest::addColumn<int>("resultMode");
    QTest::newRow("automatic paste") << int(ResultMode::ReplaceAtOnce);
    QTest::newRow("replace after preview") << int(ResultMode::PreviewFirst);
}

void TestVellController::unfetchedPasteOffersTheAnswerToCopy()
{
    QFETCH(int, resultMode);
    Rig rig;
    rig.settings.setResultMode(ResultMode(resultMode));
    rig.workspace.frontmost = RunningApplication{4242, 0x600001, {QStringLiteral("mousepad")}};
    rig.pasteboard.setText(QStringLiteral("user's own"));
    rig.selection.selectedText = QStringLiteral("teh cat");
    rig.selection.pasteResult = SelectionSource::PasteResult::NotFetched;
    rig.ai.reply = answer(QStringLiteral("the cat"));

    rig.controller.runOnSelection(VellMode::Fix);
    QVERIFY(rig.waitIdle());
    // With preview first, the failed paste comes only after Replace, so a second preview follows
    // the first. In the automatic case the run opens its only preview itself.
    if (ResultMode(resultMode) == ResultMode::PreviewFirst) {
        QCOMPARE(rig.preview.presented.size(), 1);
        QVERIFY(rig.preview.presented.first().canReplace);
        rig.preview.decide(Choice::Replace);
        QTRY_COMPARE(rig.preview.presented.size(), 2);
    } else {
        QCOMPARE(rig.preview.presented.size(), 1);
    }

    const QString shown =
        QStringLiteral("Couldn't paste here [exclamationmark.triangle] 4.0 @pointer");
    // The joined list is passed as the failure text, so a failing check prints all events instead
    // of just saying false.
    QTRY_VERIFY2(rig.hudEvents().contains(shown), qPrintable(rig.hudEvents().join(u'\n')));
    QVERIFY(!rig.hudEvents().contains(QStringLiteral("Fixed [checkmark.circle] 1.0 @anchor")));
    // One capture and one paste, and the paste took nothing.
    QCOMPARE(rig.selection.targets.size(), 2);
    QVERIFY(rig.selection.pasted.isEmpty());
    QCOMPARE(rig.preview.presented.last().improved, QStringLiteral("the cat"));
    QVERIFY(!rig.preview.presented.last().canReplace);
    QVERIFY(rig.preview.isOpen());
    // A paste that was not taken must leave the user's clipboard as it was. Only the Copy below,
    // the user's own decision, may replace it.
    QCOMPARE(rig.pasteboard.plainText(), QStringLiteral("user's own"));

    rig.preview.decide(Choice::Copy);
    QTRY_COMPARE(rig.pasteboard.plainText(), QStringLiteral("the cat"));
    QCOMPARE(rig.selection.copied, QStringList{QStringLiteral("the cat")});
    QCOMPARE(rig.busyChanges, (QList<bool>{true, false}));
}

// A clipboard Velloby cannot save whole (too large, or its owner does not hand it all over) is
// never replaced: the copy, the automatic paste and the Replace after a preview each leave it as
// it is and say why; an answer already there stays available to copy.
void TestVellController::clipboardThatCannotBeSavedIsLeftAlone_data()
{
    using P = SelectionSource::ClipboardProblem;
    QTest::addColumn<QString>("stage");
    QTest::addColumn<SelectionSource::ClipboardProblem>("problem");
    QTest::addColumn<QString>("message");
    const QString tooLarge = QStringLiteral("The clipboard holds too much data to keep it safe, ");
    const QString notAnswering =
        QStringLiteral("The app holding the clipboard did not hand over all of it, ");
    const QString notCopied = QStringLiteral("so the selection was not copied.");
    const QString notPasted = QStringLiteral("so the text was not pasted.");
    QTest::newRow("copy, too large") << "copy" << P::TooLarge << tooLarge + notCopied;
    QTest::newRow("copy, owner not answering") << "copy" << P::NotAnswering << notAnswering + notCopied;
    QTest::newRow("paste, too large") << "paste" << P::TooLarge << tooLarge + notPasted;
    QTest::newRow("paste, owner not answering") << "paste" << P::NotAnswering << notAnswering + notPasted;
    // With preview first the problem is met after the run has ended, when Replace is chosen, so
    // this stage takes another path than the automatic paste but must give the same text.
    QTest::newRow("replace after preview, too large") << "replace" << P::TooLarge << tooLarge + notPasted;
}

void TestVellController::clipboardThatCannotBeSavedIsLeftAlone()
{
    QFETCH(QString, stage);
    QFETCH(SelectionSource::ClipboardProblem, problem);
    QFETCH(QString, message);
    Rig rig;
    rig.workspace.frontmost = RunningApplication{4242, 0x600001, {QStringLiteral("mousepad")}};
    rig.pasteboard.setText(QStringLiteral("user's own"));
    const int countBefore = rig.pasteboard.count;
    rig.ai.reply = answer(QStringLiteral("the cat"));
    if (stage == QLatin1String("copy")) {
        // No text together with a clipboard problem stands for a copy that was given up. Text set
        // here would let the run go on to the AI.
        rig.selection.selectedText = std::nullopt;
        rig.selection.clipboardProblem = problem;
    } else {
        rig.selection.pasteResult = SelectionSource::PasteResult::ClipboardNotSaved;
        // The problem appears only once the paste begins, so the capture before it goes through
        // normally and an answer exists to be offered.
        rig.selection.onPaste = [&](const QString&) { rig.selection.clipboardProblem = problem; };
    }
    if (stage == QLatin1String("replace"))
        rig.settings.setResultMode(ResultMode::PreviewFirst);

    rig.controller.runOnSelection(VellMode::Fix);
    QVERIFY(rig.waitIdle());
    if (stage == QLatin1String("replace")) {
        QCOMPARE(rig.preview.presented.size(), 1);
        QVERIFY(rig.preview.presented.first().canReplace);
        rig.preview.decide(Choice::Replace);
        QTRY_COMPARE(rig.preview.presented.size(), 2);
    }

    const QString shown = message + QStringLiteral(" [exclamationmark.triangle] 4.0 @pointer");
    QVERIFY2(rig.hudEvents().contains(shown), qPrintable(rig.hudEvents().join(u'\n')));
    // A failed copy also yields no text, as an empty selection does. Telling the user to select
    // something would be wrong, so the clipboard problem has to be looked at first.
    QVERIFY(!rig.hudEvents().join(u'\n').contains(QStringLiteral("Select some text first")));
    QVERIFY(rig.selection.pasted.isEmpty());
    // The counter is compared as well as the text, because replacing the clipboard and then
    // putting the same text back would pass the text check alone.
    QCOMPARE(rig.pasteboard.count, countBefore);
    QCOMPARE(rig.pasteboard.plainText(), QStringLiteral("user's own"));
    if (stage == QLatin1String("copy")) {
        // In the copy stage there was nothing to send, so no request and no preview may follow.
        QCOMPARE(rig.ai.requests.size(), 0);
        QVERIFY(rig.preview.presented.isEmpty());
    } else {
        // The answer stays on offer, with Copy only.
        QVERIFY(!rig.preview.presented.last().canReplace);
        QCOMPARE(rig.preview.presented.last().improved, QStringLiteral("the cat"));
        QVERIFY(rig.preview.isOpen());
    }
    QCOMPARE(rig.busyChanges, (QList<bool>{true, false}));
}

void TestVellController::answersLoseControlCharacters_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("delivered");
    QTest::newRow("plain") << QStringLiteral("the cat") << QStringLiteral("the cat");
    // These three control characters are ordinary parts of a text and are kept; dropping them
    // would damage its layout.
    QTest::newRow("tab, line feed, carriage return stay")
        << QStringLiteral("the\tcat\r\nsat") << QStringLiteral("the\tcat\r\nsat");
    // The whole sequence goes, not just the ESC. Removing that character alone would leave
    // "[1;31m" in the text.
    QTest::newRow("colour sequences")
        << QStringLiteral("\x1b[1;31mthe\x1b[0m cat") << QStringLiteral("the cat");
    // Such a command carries its own text up to the ending character, so "owned" has to go with
    // it. The next row ends with ESC and a backslash instead, and both endings have to be
    // recognised.
    QTest::newRow("window title (OSC ended by BEL)")
        << QStringLiteral("\x1b]0;owned\x07the cat") << QStringLiteral("the cat");
    QTest::newRow("OSC ended by ST") << QStringLiteral("the \x1b]52;c;ZXZpbA==\x1b\\cat")
                                     << QStringLiteral("the cat");
    // Only the marker is taken out, and the characters after it stay as plain text. That is why
    // the expected result runs together as "the catrm -rf ~".
    QTest::newRow("bracketed paste end marker")
        << QStringLiteral("the cat\x1b[201~rm -rf ~") << QStringLiteral("the catrm -rf ~");
    // The literal is split because a hex escape takes in every hex digit that follows: written in
    // one piece, the "c" would become part of the number. The row below splits its literal before
    // "e" for the same reason.
    QTest::newRow("two-character escape") << QStringLiteral("\x1b" "cthe cat")
                                          << QStringLiteral("the cat");
    QTest::newRow("C0 controls") << QStringLiteral("t\x01h\x08" "e\x03 cat\x00")
                                 << QStringLiteral("the cat");
    // The single-character forms from the C1 range act like their ESC counterparts: U+009B goes
    // with its "31m", and U+0090 goes with everything up to U+009C. The space between the words is
    // all that remains there.
    QTest::newRow("C1 controls and C1 CSI")
        << QStringLiteral("the\u0085 \u009b31mcat\u0090dcs\u009c")
        << QStringLiteral("the cat");
    QTest::newRow("DEL") << QStringLiteral("the\x7f cat") << QStringLiteral("the cat");
    // With no ending in sight, only the two opening characters are removed. Dropping everything up
    // to the end would cost the user the rest of the answer.
    QTest::newRow("unterminated OSC keeps its text")
        << QStringLiteral("the \x1b]cat") << QStringLiteral("the cat");
    QTest::newRow("lone ESC at the end") << QStringLiteral("the cat\x1b")
                                         << QStringLiteral("the cat");
    QTest::newRow("emoji and accents untouched")
        << QStringLiteral("caf\u00e9 👍🏽") << QStringLiteral("caf\u00e9 👍🏽");
}

void TestVellController::answersLoseControlCharacters()
{
    QFETCH(QString, answer);
    QFETCH(QString, delivered);
    // The characters have to be gone in both ways of delivery, since a previewed answer can still
    // be pasted or copied from there.
    for (const ResultMode resultMode : {ResultMode::ReplaceAtOnce, ResultMode::PreviewFirst}) {
        Rig rig;
        rig.settings.setResultMode(resultMode);
        rig.selection.selectedText = QStringLiteral("teh cat");
        // QFETCH has declared a local variable named answer, which hides the helper function. The
        // leading colons reach the function at file scope.
        rig.ai.reply = ::answer(answer);
        rig.controller.runOnSelection(VellMode::Fix);
        QVERIFY(rig.waitIdle());
        if (resultMode == ResultMode::ReplaceAtOnce && delivered != QLatin1String("teh cat"))
            QCOMPARE(rig.selection.pasted, QStringList{delivered});
        else
            QCOMPARE(rig.preview.presented.first().improved, delivered);
    }
}

// A clipboard a password manager marked as secret is refused by a clipboard run, from the menu
// or the hub alike; other values of the hint are ordinary text.
void TestVellController::secretClipboardIsNeverSent_data()
{
    QTest::addColumn<QByteArray>("hint");
    QTest::addColumn<bool>("sent");
    QTest::newRow("secret") << QByteArray("secret") << false;
    // The marker may come with a line break at its end, so an exact comparison with "secret" would
    // let this clipboard through.
    QTest::newRow("secret with a line break") << QByteArray("secret\n") << false;
    QTest::newRow("no hint") << QByteArray() << true;
    QTest::newRow("other value") << QByteArray("public") << true;
}

void TestVellController::secretClipboardIsNeverSent()
{
    QFETCH(QByteArray, hint);
    QFETCH(bool, sent);
    for (const bool fromHub : {false, true}) {
        Rig rig;
        Pasteboard::Item item{{QStringLiteral("text/plain"), QByteArray("hunter2 pasword")}};
        // An empty value means that the format is absent from the item, not present with no
        // content, so the row stands for an ordinary copy.
        if (!hint.isEmpty())
            item.append({QStringLiteral("x-kde-passwordManagerHint"), hint});
        rig.pasteboard.writeItems({item});
        rig.ai.reply = answer(QStringLiteral("hunter2 password"));
        if (fromHub)
            rig.controller.runOnClipboard(VellMode::Fix, hubAnchor);
        else
            rig.controller.runOnClipboard(VellMode::Fix);
        QVERIFY(rig.waitIdle());
        // The text is the same in every row, so only the marker can decide whether a request is
        // made.
        QCOMPARE(rig.ai.requests.size(), sent ? 1 : 0);
        if (!sent)
            QCOMPARE(rig.hudEvents(fromHub ? hubAnchor : triggerPointer),
                     QStringList{QStringLiteral("The clipboard holds a password. Velloby does not "
                                                "send it. [hand.raised] 3.0 @anchor")});
    }
}

// A selection a password manager marked is never sent: the run says why and ends, with the
// user's clipboard untouched.
void TestVellController::secretSelectionIsNeverSent()
{
    Rig rig;
    rig.pasteboard.setText(QStringLiteral("user's own"));
    const int countBefore = rig.pasteboard.count;
    // The capture gives no text and the flag says why. Without the flag this would look like an
    // empty selection and bring the wrong message.
    rig.selection.selectedText = std::nullopt;
    rig.selection.markedSecret = true;

    rig.controller.runOnSelection(VellMode::Fix);
    QVERIFY(rig.waitIdle());
    // Queued work is run before the checks, so that a late request, paste or clipboard write would
    // still be noticed.
    QVERIFY(EventLoopIdle::processUntilIdle());

    QCOMPARE(rig.hudEvents(), QStringList{QStringLiteral(
                                  "Velloby doesn't send passwords [hand.raised] 3.0 @pointer")});
    // The marking can be seen only by reading the selection, so it is read once and the run shows
    // as busy, unlike a refusal for missing set-up.
    QCOMPARE(rig.selection.captureCount, 1);
    QVERIFY(rig.ai.requests.isEmpty());
    QVERIFY(rig.selection.pasted.isEmpty());
    QVERIFY(rig.preview.presented.isEmpty());
    QCOMPARE(rig.pasteboard.count, countBefore);
    QCOMPARE(rig.pasteboard.plainText(), QStringLiteral("user's own"));
    QCOMPARE(rig.busyChanges, (QList<bool>{true, false}));
}

// The macro supplies main() with an application object, whose event loop the waits and delays
// above depend on. The moc output is included below because the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_MAIN(TestVellController)
#include "tst_vellcontroller.moc"
