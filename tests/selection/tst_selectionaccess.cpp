// The capture and paste sequences over fakes: the order of snapshot, count, keystroke, polls and
// restore, the waits asked for, and what ends up on the clipboard.
#include "tests/support/FakeClipboardOwner.h"
#include "tests/support/FakeKeySender.h"
#include "tests/support/FakePasteboard.h"
#include "tests/support/FakePrimarySelection.h"
#include "tests/support/FakeSelectionReader.h"
#include "tests/support/FakeWorkspace.h"
#include "Velloby/selection/SelectionAccess.h"
#include "Velloby/common/AwaitTask.h"

#include <QCoroTimer>
#include <QtTest>

namespace {

using Item = Pasteboard::Item;

// Records each wait in the journal instead of sleeping through it, so the sequence is checked
// step by step without depending on the clock.
class JournalingSelectionAccess : public SelectionAccess {
public:
    using SelectionAccess::SelectionAccess;
    QStringList* journal = nullptr;
    // Runs at each wait, e.g. to move the focus or to let the target fetch the paste.
    std::function<void(int ms)> onPause;
    // Runs at each wait for the target's fetch of a paste.
    std::function<void(int ms)> onFetchWait;

protected:
    QCoro::Task<> pause(int ms) override
    {
        return journaled(QStringLiteral("pause %1").arg(ms), onPause, ms);
    }
    // The copy's wait is journaled like any other; the real wake is tested on its own.
    QCoro::Task<> pauseUntilClipboardChange(int ms) override { return pause(ms); }
    QCoro::Task<> pauseUntilDelivery(int ms) override
    {
        return journaled(QStringLiteral("fetch wait %1").arg(ms), onFetchWait, ms);
    }

private:
    // Notes the wait, runs its hook, and ends in the next turn of the event loop.
    QCoro::Task<> journaled(QString entry, const std::function<void(int)>& hook, int ms)
    {
        journal->append(entry);
        if (hook)
            hook(ms);
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(0);
        co_await timer;
    }
};

Item textItem(const QString& text)
{
    return Item{{QStringLiteral("text/plain"), text.toUtf8()}};
}

const QList<Item> userClipboard = {
    Item{{QStringLiteral("image/png"), QByteArray("\x89PNG\r\n\x1a\n-pixels", 16)},
         {QStringLiteral("text/plain"), QByteArray("user text")},
         {QStringLiteral("application/x-custom"), QByteArray("\0\1\2", 3)}},
};

const RunningApplication editorWindow{4242, 0x600001, {QStringLiteral("mousepad"),
                                                     QStringLiteral("Mousepad")}};
const RunningApplication terminalWindow{5151, 0x700001, {QStringLiteral("xterm"),
                                                        QStringLiteral("XTerm")}};

} // namespace

Q_DECLARE_METATYPE(KeyConvention)
Q_DECLARE_METATYPE(ReadDecision::Source)
Q_DECLARE_METATYPE(std::optional<RunningApplication>)
Q_DECLARE_METATYPE(SelectionSource::PasteResult)
Q_DECLARE_METATYPE(SelectionSource::ClipboardProblem)
Q_DECLARE_METATYPE(std::optional<PrimaryText>)

class TestSelectionAccess : public QObject {
    Q_OBJECT

    QStringList journal;
    FakePasteboard pasteboard;
    FakeKeySender keys;
    FakeSelectionReader reader;
    FakePrimarySelection primary;
    FakeWorkspace workspace;
    FakeClipboardOwner clipboardOwner;
    std::unique_ptr<JournalingSelectionAccess> access;

    std::optional<QString> capture(const std::optional<RunningApplication>& target = editorWindow)
    {
        return awaitTask(access->captureSelection(target));
    }
    SelectionSource::PasteResult paste(const QString& text,
                                       const std::optional<RunningApplication>& target = editorWindow)
    {
        return awaitTask(access->pasteText(text, target));
    }
    // The application under the paste keystroke fetches the text at once.
    void pasteIsFetched()
    {
        keys.onPost = [this](KeySender::Keystroke k) {
            if (k == KeySender::Keystroke::Paste)
                pasteboard.fetched = 1;
        };
    }

    // The application under the keystroke: its copy (`text`, or an image when none) is seen by
    // the `poll`-th read of the count after the keystroke; read 11 is the final check.
    void copyLandsAfterPolls(const std::optional<QString>& text, int poll)
    {
        itemLandsAfterPolls(text ? textItem(*text)
                                 : Item{{QStringLiteral("image/png"), QByteArray("img")}},
                            poll);
    }
    void itemLandsAfterPolls(const Item& copied, int poll)
    {
        keys.onPost = [this, copied, poll](KeySender::Keystroke k) {
            if (k != KeySender::Keystroke::Copy)
                return;
            auto reads = std::make_shared<int>(0);
            pasteboard.beforeCountRead = [this, copied, poll, reads] {
                if (++*reads == poll) {
                    pasteboard.replaceFromOutside({copied});
                    pasteboard.beforeCountRead = nullptr;
                }
            };
        };
    }

    QStringList journalEnd(int n) const { return journal.mid(journal.size() - n); }

    static QStringList polls(int n)
    {
        QStringList steps;
        for (int i = 0; i < n; ++i)
            steps << QStringLiteral("pause 50") << QStringLiteral("count");
        return steps;
    }

private Q_SLOTS:
    void init()
    {
        journal.clear();
        pasteboard = FakePasteboard();
        pasteboard.contents = userClipboard;
        pasteboard.count = 7;
        pasteboard.journal = &journal;
        keys = FakeKeySender();
        keys.journal = &journal;
        reader = FakeSelectionReader();
        reader.journal = &journal;
        primary = FakePrimarySelection();
        primary.journal = &journal;
        workspace.frontmost = editorWindow;
        // Copies come from the editor's own window unless a test says otherwise.
        clipboardOwner.ownerWindow = editorWindow.window;
        access = std::make_unique<JournalingSelectionAccess>(pasteboard, keys, reader, primary,
                                                             workspace, clipboardOwner);
        access->journal = &journal;
    }

    // Which read is trusted, from what each source said.
    void readDecision_data()
    {
        using S = ReadDecision::Source;
        const auto standard = KeyConvention::Standard;
        const auto terminal = KeyConvention::Terminal;
        const auto foreign = KeyConvention::ForeignChords;
        const std::optional<QString> none;
        const std::optional<QString> empty = QString();
        const std::optional<QString> word = QStringLiteral("wrod");
        const std::optional<QString> otherWord = QStringLiteral("line above");
        const std::optional<QString> embedded = QStringLiteral("see \uFFFC here");
        QTest::addColumn<KeyConvention>("convention");
        QTest::addColumn<std::optional<QString>>("primary");
        QTest::addColumn<std::optional<QString>>("accessibility");
        QTest::addColumn<ReadDecision::Source>("source");
        QTest::addColumn<QString>("text");
        QTest::newRow("both agree") << standard << word << word << S::Primary << *word;
        QTest::newRow("line ends spelled differently")
            << standard << std::optional<QString>(QStringLiteral("a\r\nb"))
            << std::optional<QString>(QStringLiteral("a\nb")) << S::Primary
            << QStringLiteral("a\r\nb");
        QTest::newRow("primary only (no accessible text)")
            << standard << word << none << S::Primary << *word;
        // An empty selection is the control's own answer: no copy (editors copy the current
        // line when nothing is selected), and a primary selection is left over.
        QTest::newRow("stale primary: control shows nothing selected")
            << standard << word << empty << S::None << QString();
        QTest::newRow("control shows nothing selected")
            << standard << none << empty << S::None << QString();
        QTest::newRow("reads disagree") << standard << word << otherWord << S::Copy << QString();
        QTest::newRow("accessibility only") << standard << none << word << S::Accessibility
                                            << *word;
        QTest::newRow("object placeholder in accessibility")
            << standard << none << embedded << S::Copy << QString();
        QTest::newRow("object placeholder in primary")
            << standard << embedded << none << S::Copy << QString();
        QTest::newRow("nothing anywhere") << standard << none << none << S::Copy << QString();
        QTest::newRow("terminal: primary, accessibility ignored")
            << terminal << word << otherWord << S::Primary << *word;
        QTest::newRow("terminal: its empty accessible selection is not believed either")
            << terminal << word << empty << S::Primary << *word;
        QTest::newRow("terminal: accessibility alone is not trusted")
            << terminal << none << word << S::None << QString();
        QTest::newRow("terminal: nothing, and no copy")
            << terminal << none << none << S::None << QString();
        QTest::newRow("vim: primary") << foreign << word << none << S::Primary << *word;
        QTest::newRow("emacs: reads disagree, no copy")
            << foreign << word << otherWord << S::None << QString();
        QTest::newRow("emacs: nothing") << foreign << none << empty << S::None << QString();
    }
    void readDecision()
    {
        QFETCH(KeyConvention, convention);
        QFETCH(std::optional<QString>, primary);
        QFETCH(std::optional<QString>, accessibility);
        QFETCH(ReadDecision::Source, source);
        QFETCH(QString, text);
        const ReadDecision decision = ReadDecision::decide({convention, primary, accessibility});
        QCOMPARE(decision.source, source);
        QCOMPARE(decision.text, text);
    }

    // A focused password field is never read, and nothing is read in its place: not the primary
    // selection (left over from elsewhere in the program), not a copy.
    void passwordFieldIsNeverRead()
    {
        reader.password = true;
        reader.selected = QStringLiteral("hunter2");
        primary.current = PrimaryText{QStringLiteral("older selection"), editorWindow.processId};
        QCOMPARE(capture(), std::nullopt);
        QCOMPARE(access->lastSource(), ReadDecision::Source::None);
        QVERIFY(keys.posted.isEmpty());
        QCOMPARE(journal, (QStringList{"primary", "read"}));
        QCOMPARE(ReadDecision::decide({KeyConvention::Standard, QStringLiteral("x"),
                                       QStringLiteral("x"), true}),
                 (ReadDecision{ReadDecision::Source::None, QString()}));
    }

    // A focused text control that reports nothing selected is believed: no copy keystroke (an
    // editor would copy its current line), and no primary selection left over from before.
    void nothingSelectedSendsNoCopy_data()
    {
        QTest::addColumn<std::optional<PrimaryText>>("primarySelection");
        QTest::newRow("no primary selection") << std::optional<PrimaryText>();
        QTest::newRow("the target's older primary selection")
            << std::optional(PrimaryText{QStringLiteral("older words"), editorWindow.processId});
    }
    void nothingSelectedSendsNoCopy()
    {
        QFETCH(std::optional<PrimaryText>, primarySelection);
        primary.current = primarySelection;
        reader.selected = QString();
        copyLandsAfterPolls(QStringLiteral("the whole current line"), 1);

        QCOMPARE(capture(), std::nullopt);
        QCOMPARE(access->lastSource(), ReadDecision::Source::None);
        QVERIFY(keys.posted.isEmpty());
        QCOMPARE(journal, (QStringList{"primary", "read"}));
        QCOMPARE(pasteboard.count, 7);
        QCOMPARE(pasteboard.contents, userClipboard);
    }

    // The primary selection is taken only from the target's own process, and a terminal is
    // never asked through accessibility nor sent a copy keystroke.
    void primarySelectionOwner_data()
    {
        QTest::addColumn<std::optional<RunningApplication>>("target");
        QTest::addColumn<qint64>("owner");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::addColumn<QStringList>("steps");
        const std::optional<QString> selected = QStringLiteral("selected words");
        QTest::newRow("owned by the target")
            << std::optional(editorWindow) << editorWindow.processId << selected
            << QStringList{"primary", "read"};
        QTest::newRow("owned by another program: copy instead")
            << std::optional(editorWindow) << qint64(9999) << std::optional<QString>()
            << QStringList{"primary", "read", "items", "count", "copy"};
        QTest::newRow("owner unknown: copy instead")
            << std::optional(editorWindow) << qint64(0) << std::optional<QString>()
            << QStringList{"primary", "read", "items", "count", "copy"};
        QTest::newRow("terminal owns it") << std::optional(terminalWindow)
                                          << terminalWindow.processId << selected
                                          << QStringList{"primary"};
        QTest::newRow("terminal, another program owns it")
            << std::optional(terminalWindow) << qint64(9999) << std::optional<QString>()
            << QStringList{"primary"};
        // Without a known target no copy could be told from another program's write: none is sent.
        QTest::newRow("no target, pid 0 owner")
            << std::optional<RunningApplication>() << qint64(0) << std::optional<QString>()
            << QStringList{"primary", "read"};
    }
    void primarySelectionOwner()
    {
        QFETCH(std::optional<RunningApplication>, target);
        QFETCH(qint64, owner);
        QFETCH(std::optional<QString>, expected);
        QFETCH(QStringList, steps);
        primary.current = PrimaryText{QStringLiteral("selected words"), owner};
        if (target)
            workspace.frontmost = target;
        const std::optional<QString> text = capture(target);
        QCOMPARE(text, expected);
        QCOMPARE(journal.mid(0, steps.size()), steps);
        QCOMPARE(pasteboard.contents, userClipboard);
        if (target && target->keyConvention() != KeyConvention::Standard) {
            QVERIFY(keys.posted.isEmpty());
            QCOMPARE(reader.reads, 0);
        }
    }

    void accessibilityTextIsReturnedWithoutKeystroke_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::newRow("word") << QStringLiteral("teh word");
        QTest::newRow("only spaces, left to the caller") << QStringLiteral("   ");
        QTest::newRow("line breaks and emoji") << QStringLiteral("\nfirst 👍🏽\r\nsecond\n");
    }
    void accessibilityTextIsReturnedWithoutKeystroke()
    {
        QFETCH(QString, selected);
        reader.selected = selected;
        const std::optional<QString> text = capture();
        QCOMPARE(text, std::optional<QString>(selected));
        QCOMPARE(journal, (QStringList{"primary", "read"}));
        QCOMPARE(pasteboard.count, 7);
        QCOMPARE(pasteboard.contents, userClipboard);
    }

    void copyLandsAndClipboardIsRestored_data()
    {
        QTest::addColumn<std::optional<QString>>("accessibility");
        QTest::addColumn<int>("landsAtPoll");
        QTest::newRow("no accessible text, first poll") << std::optional<QString>() << 1;
        QTest::newRow("accessible selection with an embedded object, third poll")
            << std::optional<QString>(QStringLiteral("see \uFFFC here")) << 3;
        QTest::newRow("no accessible text, last poll") << std::optional<QString>() << 10;
    }
    void copyLandsAndClipboardIsRestored()
    {
        QFETCH(std::optional<QString>, accessibility);
        QFETCH(int, landsAtPoll);
        reader.selected = accessibility;
        copyLandsAfterPolls(QStringLiteral("copied word"), landsAtPoll);

        const std::optional<QString> text = capture();

        QCOMPARE(text, std::optional<QString>(QStringLiteral("copied word")));
        const QStringList expected = QStringList{"primary", "read", "items", "count", "copy"} +
                                     polls(landsAtPoll) +
                                     QStringList{"format", "text", "count", "clear", "write"};
        QCOMPARE(journal, expected);
        QCOMPARE(pasteboard.contents, userClipboard);
        QCOMPARE(keys.posted, QList<KeySender::Keystroke>{KeySender::Keystroke::Copy});
    }

    void copyIsTakenWhenTheClipboardReportsIt()
    {
        // The real waits, not the journaled ones: the copy is taken as soon as the clipboard
        // reports the change, not at the end of the first interval.
        pasteboard.journal = nullptr;
        keys.journal = nullptr;
        reader.journal = nullptr;
        primary.journal = nullptr;
        SelectionAccess real(pasteboard, keys, reader, primary, workspace, clipboardOwner);
        // A machine stalled for a whole interval would let a plain wait end as well, which
        // proves nothing: such an attempt is repeated.
        bool conclusive = false;
        for (int attempt = 0; attempt < 5 && !conclusive; ++attempt) {
            pasteboard.contents = userClipboard;
            keys.posted.clear();
            std::optional<std::optional<QString>> result;
            const auto run = [&]() -> QCoro::Task<> {
                result = co_await real.captureSelection(editorWindow);
            };
            run();
            QVERIFY(QTest::qWaitFor([&] { return !keys.posted.isEmpty(); }, 5000));
            QVERIFY(pasteboard.onChange);

            QElapsedTimer clock;
            clock.start();
            pasteboard.replaceFromOutside({textItem(QStringLiteral("copied word"))});
            // Turns of the event loop that never sleep: only a wait woken by the change ends
            // within them.
            for (int turn = 0; turn < 20 && !result; ++turn)
                QCoreApplication::processEvents();
            conclusive = clock.elapsed() < SelectionAccess::pollIntervalMs;
            if (conclusive)
                QVERIFY2(result, "the capture still waits although the clipboard reported the copy");
            QVERIFY(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
            QCOMPARE(*result, std::optional<QString>(QStringLiteral("copied word")));
            QCOMPARE(pasteboard.contents, userClipboard);
            QVERIFY2(!pasteboard.onChange, "the finished wait left its listener behind");
        }
        QVERIFY2(conclusive, "every attempt stalled for a whole poll interval");
    }

    void unchangedCountLeavesClipboardUntouched()
    {
        const std::optional<QString> text = capture();
        QCOMPARE(text, std::nullopt);
        const QStringList expected = QStringList{"primary", "read", "items", "count", "copy"} +
                                     polls(10) + QStringList{"count"};
        QCOMPARE(journal, expected);
        QCOMPARE(pasteboard.count, 7);
        QCOMPARE(pasteboard.contents, userClipboard);
    }

    void nonTextCopyGivesNothingButIsRestored()
    {
        copyLandsAfterPolls(std::nullopt, 2);
        QCOMPARE(capture(), std::nullopt);
        QCOMPARE(journalEnd(4), QStringList({"text", "count", "clear", "write"}));
        QCOMPARE(pasteboard.contents, userClipboard);
    }

    void changeAfterLastPollIsStillRestored()
    {
        // The count moves between the last poll and the final check: no text, but the user's
        // contents are put back over whatever arrived.
        copyLandsAfterPolls(QStringLiteral("late"), 11);
        QCOMPARE(capture(), std::nullopt);
        QVERIFY(!journal.contains(QStringLiteral("text")));
        QCOMPARE(journalEnd(3), QStringList({"count", "clear", "write"}));
        QCOMPARE(pasteboard.contents, userClipboard);
    }

    void emptyClipboardStaysEmptyAfterCopy()
    {
        pasteboard.contents.clear();
        copyLandsAfterPolls(QStringLiteral("word"), 1);
        QCOMPARE(capture(), std::optional<QString>(QStringLiteral("word")));
        QCOMPARE(journalEnd(2), QStringList({"count", "clear"}));
        QVERIFY(pasteboard.contents.isEmpty());
    }

    void pasteSequenceAndItem()
    {
        QList<Item> atKeystroke;
        keys.onPost = [&](KeySender::Keystroke) {
            atKeystroke = pasteboard.contents;
            pasteboard.fetched = 1;
        };

        QCOMPARE(paste(QStringLiteral("fixed text")), SelectionSource::PasteResult::Pasted);

        // The target fetched the text at once: a short settle, then the user's contents.
        QCOMPARE(journal, QStringList({"items", "clear", "write", "pause 50", "paste",
                                       "fetch wait 25", "clear", "write"}));
        const Item expectedItem{
            {QStringLiteral("text/plain"), QByteArray("fixed text")},
            {QStringLiteral("org.nspasteboard.TransientType"), QByteArray()},
            {QStringLiteral("org.nspasteboard.AutoGeneratedType"), QByteArray()},
            {QStringLiteral("com.quorvane.velloby.transient"), QByteArray()},
            {QStringLiteral("x-kde-passwordManagerHint"), QByteArray("secret")},
        };
        QCOMPARE(atKeystroke, QList<Item>{expectedItem});
        QCOMPARE(pasteboard.contents, userClipboard);
        // Only the pasted item gets its text under further names; the restore writes the saved
        // formats as they were.
        QCOMPARE(pasteboard.textItemWrites, 1);
        QCOMPARE(reader.reads, 0);
    }

    void pasteRestores_data()
    {
        QTest::addColumn<QList<Item>>("before");
        QTest::newRow("empty clipboard stays empty") << QList<Item>();
        QTest::newRow("two items keep their order")
            << QList<Item>{Item{{QStringLiteral("image/png"), QByteArray("img")}},
                           Item{{QStringLiteral("text/plain"), QByteArray("two")},
                                {QStringLiteral("text/html"), QByteArray("<b>two</b>")}}};
        QTest::newRow("item whose formats had no data") << QList<Item>{Item{}};
    }
    void pasteRestores()
    {
        QFETCH(QList<Item>, before);
        pasteboard.contents = before;
        pasteIsFetched();
        paste(QStringLiteral("x"));
        QCOMPARE(pasteboard.contents, before);
        QCOMPARE(journal.last(),
                 before.isEmpty() ? QStringLiteral("clear") : QStringLiteral("write"));
    }

    // Something copied during the paste window is newer than the saved contents and stays; a
    // clipboard manager that only took over the pasted item (with our marker, or its text
    // alone) does not count as a copy, and the user's contents come back over it.
    void copyDuringPasteWindow_data()
    {
        using R = SelectionSource::PasteResult;
        QTest::addColumn<QList<Item>>("copied");
        QTest::addColumn<bool>("targetFetches");
        QTest::addColumn<bool>("restored");
        QTest::addColumn<SelectionSource::PasteResult>("result");
        const QList<Item> userCopy{textItem(QStringLiteral("copied meanwhile"))};
        QTest::newRow("the user copies text") << userCopy << true << false << R::Pasted;
        QTest::newRow("the user copies an image")
            << QList<Item>{Item{{QStringLiteral("image/png"), QByteArray("img")}}} << true << false
            << R::Pasted;
        QTest::newRow("the user copies while the target takes nothing")
            << userCopy << false << false << R::NotFetched;
        QTest::newRow("a clipboard manager takes over the whole item")
            << QList<Item>{SelectionAccess::pasteItem(QStringLiteral("fixed"))} << true << true
            << R::Pasted;
        QTest::newRow("a clipboard manager takes over the text alone")
            << QList<Item>{textItem(QStringLiteral("fixed"))} << true << true << R::Pasted;
    }
    void copyDuringPasteWindow()
    {
        QFETCH(QList<Item>, copied);
        QFETCH(bool, targetFetches);
        QFETCH(bool, restored);
        QFETCH(SelectionSource::PasteResult, result);
        keys.onPost = [&](KeySender::Keystroke) {
            if (targetFetches)
                pasteboard.fetched = 1;
            pasteboard.replaceFromOutside(copied);
        };
        if (!restored)
            QTest::ignoreMessage(QtInfoMsg, "[selection] the clipboard changed during the paste; "
                                            "the new contents stay");

        QCOMPARE(paste(QStringLiteral("fixed")), result);

        QCOMPARE(pasteboard.contents, restored ? userClipboard : copied);
        const QStringList afterKeystroke = journal.mid(journal.indexOf(QStringLiteral("paste")));
        QCOMPARE(afterKeystroke.contains(QStringLiteral("write")), restored);
        QCOMPARE(afterKeystroke.contains(QStringLiteral("clear")), restored);
        QVERIFY(!access->isClipboardBusy());
    }

    // The user's clipboard comes back once the target has fetched the text and asked for nothing
    // more for a moment, never before; a target that never fetches it gets the longest wait,
    // one that keeps fetching a bounded number of moments. A clipboard manager's fetch before
    // the keystroke is not the target's. A target that fetched nothing did not paste: the
    // result says so, and the user's clipboard comes back all the same.
    void restoreFollowsTheFetch_data()
    {
        using R = SelectionSource::PasteResult;
        // Fetches during the keystroke, then during each wait in turn.
        QTest::addColumn<QList<int>>("fetches");
        QTest::addColumn<bool>("managerFetchesFirst");
        QTest::addColumn<QList<int>>("waits");
        QTest::addColumn<SelectionSource::PasteResult>("result");
        const int fetchWait = SelectionAccess::maxFetchWaitMs;
        const int settle = SelectionAccess::afterFetchMs;
        QTest::newRow("fetched during the keystroke")
            << QList<int>{1} << false << QList<int>{settle} << R::Pasted;
        QTest::newRow("fetched while waited for")
            << QList<int>{0, 1} << false << QList<int>{fetchWait, settle} << R::Pasted;
        QTest::newRow("a second format during the moment")
            << QList<int>{1, 1} << false << QList<int>{settle, settle} << R::Pasted;
        QTest::newRow("never fetched (a read-only view)")
            << QList<int>{0} << false << QList<int>{fetchWait} << R::NotFetched;
        QTest::newRow("fetching without end")
            << QList<int>(SelectionAccess::maxFetchSettles + 5, 1) << false
            << QList<int>(SelectionAccess::maxFetchSettles, settle) << R::Pasted;
        QTest::newRow("clipboard manager first, then the target")
            << QList<int>{0, 1} << true << QList<int>{fetchWait, settle} << R::Pasted;
        QTest::newRow("clipboard manager only")
            << QList<int>{0} << true << QList<int>{fetchWait} << R::NotFetched;
    }
    void restoreFollowsTheFetch()
    {
        QFETCH(QList<int>, fetches);
        QFETCH(bool, managerFetchesFirst);
        QFETCH(QList<int>, waits);
        QFETCH(SelectionSource::PasteResult, result);
        access->onPause = [&](int ms) {
            if (managerFetchesFirst && ms == SelectionAccess::beforePasteMs)
                ++pasteboard.fetched;
        };
        keys.onPost = [&](KeySender::Keystroke k) {
            if (k == KeySender::Keystroke::Paste)
                pasteboard.fetched += fetches.value(0);
        };
        int waitsSeen = 0;
        QList<QList<Item>> duringWaits;
        access->onFetchWait = [&](int) {
            duringWaits << pasteboard.contents;
            pasteboard.fetched += fetches.value(++waitsSeen);
        };
        QCOMPARE(paste(QStringLiteral("fixed")), result);
        const qsizetype keystroke = journal.indexOf(QStringLiteral("paste"));
        QStringList expected;
        for (int ms : waits)
            expected << QStringLiteral("fetch wait %1").arg(ms);
        expected << QStringLiteral("clear") << QStringLiteral("write");
        QCOMPARE(journal.mid(keystroke + 1), expected);
        // Every wait happened with the pasted text still on the clipboard.
        for (const QList<Item>& contents : duringWaits)
            QCOMPARE(contents, QList<Item>{SelectionAccess::pasteItem(QStringLiteral("fixed"))});
        QCOMPARE(pasteboard.contents, userClipboard);
    }

    // Just before the keystroke, the focused window must still be the target's very window;
    // windows where Ctrl+V is not paste never get it.
    void pasteOnlyIntoTheTargetWindow_data()
    {
        using R = SelectionSource::PasteResult;
        QTest::addColumn<std::optional<RunningApplication>>("target");
        QTest::addColumn<std::optional<RunningApplication>>("focusedAtKeystroke");
        QTest::addColumn<SelectionSource::PasteResult>("result");
        QTest::newRow("same window") << std::optional(editorWindow) << std::optional(editorWindow)
                                     << R::Pasted;
        QTest::newRow("another window of the same process")
            << std::optional(editorWindow)
            << std::optional(RunningApplication{editorWindow.processId, 0x600099, {}})
            << R::TargetChanged;
        QTest::newRow("another program")
            << std::optional(editorWindow) << std::optional(RunningApplication{77, 0x900001, {}})
            << R::TargetChanged;
        QTest::newRow("two windows without a process id")
            << std::optional(RunningApplication{0, 0x500001, {}})
            << std::optional(RunningApplication{0, 0x500002, {}}) << R::TargetChanged;
        QTest::newRow("nothing focused") << std::optional(editorWindow)
                                         << std::optional<RunningApplication>() << R::TargetChanged;
        QTest::newRow("no target known") << std::optional<RunningApplication>()
                                         << std::optional(editorWindow) << R::TargetChanged;
        QTest::newRow("terminal") << std::optional(terminalWindow)
                                  << std::optional(terminalWindow) << R::NotAllowed;
    }
    void pasteOnlyIntoTheTargetWindow()
    {
        QFETCH(std::optional<RunningApplication>, target);
        QFETCH(std::optional<RunningApplication>, focusedAtKeystroke);
        QFETCH(SelectionSource::PasteResult, result);
        pasteIsFetched();
        // The focus moves while the text is being put on the clipboard.
        workspace.frontmost = target;
        access->onPause = [&](int ms) {
            if (ms == SelectionAccess::beforePasteMs)
                workspace.frontmost = focusedAtKeystroke;
        };
        QCOMPARE(paste(QStringLiteral("fixed"), target), result);
        QCOMPARE(keys.posted.isEmpty(), result != SelectionSource::PasteResult::Pasted);
        QCOMPARE(pasteboard.contents, userClipboard);
    }

    // A capture that starts while a paste is still waiting for its restore waits for it, so its
    // snapshot is the user's clipboard and never Velloby's own paste item.
    void oneClipboardOperationAtATime()
    {
        keys.onPost = [this](KeySender::Keystroke k) {
            if (k == KeySender::Keystroke::Paste) {
                pasteboard.fetched = 1;
                return;
            }
            pasteboard.replaceFromOutside({textItem(QStringLiteral("copied word"))});
        };
        QCoro::Task<SelectionSource::PasteResult> pasting =
            access->pasteText(QStringLiteral("fixed"), editorWindow);
        QVERIFY(access->isClipboardBusy());
        const std::optional<QString> text = capture();
        QCOMPARE(text, std::optional<QString>(QStringLiteral("copied word")));
        QCOMPARE(awaitTask(std::move(pasting)), SelectionSource::PasteResult::Pasted);

        // The copy keystroke comes only after the paste's restore.
        const qsizetype restored =
            journal.indexOf(QStringLiteral("fetch wait %1").arg(SelectionAccess::afterFetchMs));
        QVERIFY(restored > 0);
        QVERIFY(journal.indexOf(QStringLiteral("copy")) > restored);
        QCOMPARE(pasteboard.contents, userClipboard);
        QVERIFY(!access->isClipboardBusy());
    }

    // The user's Copy of an answer (from a preview) waits while a paste or a capture uses the
    // clipboard: the paste's restore never writes over it, the capture never takes it for the
    // user's clipboard or the selection, and the copied text is what stays.
    void copyWaitsForTheClipboardOperation_data()
    {
        QTest::addColumn<bool>("duringPaste");
        QTest::newRow("a paste waiting for its target") << true;
        QTest::newRow("a capture by copy") << false;
    }
    void copyWaitsForTheClipboardOperation()
    {
        QFETCH(bool, duringPaste);
        keys.onPost = [this](KeySender::Keystroke k) {
            if (k == KeySender::Keystroke::Paste)
                pasteboard.fetched = 1;
            else
                pasteboard.replaceFromOutside({textItem(QStringLiteral("copied word"))});
        };
        const QString answer = QStringLiteral("copied answer");
        if (duringPaste) {
            QCoro::Task<SelectionSource::PasteResult> pasting =
                access->pasteText(QStringLiteral("fixed"), editorWindow);
            QVERIFY(access->isClipboardBusy());
            QCoro::Task<> copying = access->copyText(answer);
            QVERIFY(!journal.contains(QStringLiteral("setText")));
            QCOMPARE(awaitTask(std::move(pasting)), SelectionSource::PasteResult::Pasted);
            awaitTask(std::move(copying));
        } else {
            QCoro::Task<std::optional<QString>> capturing = access->captureSelection(editorWindow);
            QVERIFY(access->isClipboardBusy());
            QCoro::Task<> copying = access->copyText(answer);
            QVERIFY(!journal.contains(QStringLiteral("setText")));
            QCOMPARE(awaitTask(std::move(capturing)),
                     std::optional<QString>(QStringLiteral("copied word")));
            awaitTask(std::move(copying));
        }

        // The operation's restore came first, the copy after it.
        const qsizetype copied = journal.indexOf(QStringLiteral("setText"));
        QVERIFY(copied > 0);
        QVERIFY(journal.lastIndexOf(QStringLiteral("write")) < copied);
        QCOMPARE(pasteboard.contents, QList<Item>{textItem(QStringLiteral("copied answer"))});
        QVERIFY(!access->isClipboardBusy());
    }

    void snapshotKeepsLastDataOfRepeatedFormat()
    {
        pasteboard.contents = {Item{{QStringLiteral("text/plain"), QByteArray("first")},
                                    {QStringLiteral("text/html"), QByteArray("<i>")},
                                    {QStringLiteral("text/plain"), QByteArray("second")}},
                               Item{}};
        const PasteboardSnapshot snapshot = awaitTask(access->snapshotPasteboard());
        QCOMPARE(snapshot.items,
                 (QList<Item>{Item{{QStringLiteral("text/plain"), QByteArray("second")},
                                   {QStringLiteral("text/html"), QByteArray("<i>")}},
                              Item{}}));
    }

    // The user's clipboard, format by format: its size in bytes and how long its owner takes to
    // hand it over; `unanswered` is the index of a format whose owner never answers (-1: none).
    void clipboardLimits_data()
    {
        using P = SelectionSource::ClipboardProblem;
        const qint64 mib = qint64(1) << 20;
        const qint64 limit = SelectionAccess::snapshotMaxBytes;
        const qint64 time = SelectionAccess::snapshotMaxMs;
        QTest::addColumn<QList<qint64>>("sizes");
        QTest::addColumn<QList<qint64>>("answerMs");
        QTest::addColumn<int>("unanswered");
        QTest::addColumn<SelectionSource::ClipboardProblem>("problem");
        QTest::newRow("text and a picture") << QList<qint64>{9, 40 * 1024} << QList<qint64>{1, 5}
                                            << -1 << P::None;
        QTest::newRow("exactly the byte limit") << QList<qint64>{limit} << QList<qint64>{50} << -1
                                                << P::None;
        QTest::newRow("one byte over, across two formats")
            << QList<qint64>{limit / 2, limit / 2 + 1} << QList<qint64>{10, 10} << -1
            << P::TooLarge;
        QTest::newRow("one image larger than the limit")
            << QList<qint64>{12, 65 * mib} << QList<qint64>{1, 80} << -1 << P::TooLarge;
        QTest::newRow("an owner that does not answer for one format")
            << QList<qint64>{12, 300, 40} << QList<qint64>{1, 0, 1} << 1 << P::NotAnswering;
        QTest::newRow("slow owner that finishes in time")
            << QList<qint64>{12, 300, 40} << QList<qint64>{time / 2 - 100, time / 2 - 100, 300}
            << -1 << P::None;
        QTest::newRow("slow owner: the time is up before the last format")
            << QList<qint64>{12, 300, 40} << QList<qint64>{time / 2, time / 2, 1} << -1
            << P::NotAnswering;
    }
    void useClipboard(const QList<qint64>& sizes, const QList<qint64>& answerMs, int unanswered)
    {
        Item item;
        for (int i = 0; i < sizes.size(); ++i) {
            const QString format = QStringLiteral("application/x-part-%1").arg(i);
            item.append({format, QByteArray(sizes[i], char('a' + i))});
            pasteboard.answerMs.insert(format, answerMs[i]);
            if (i == unanswered)
                pasteboard.unanswered.insert(format);
        }
        pasteboard.contents = {item};
    }

    // The copy keystroke would replace the user's clipboard: it is sent only when every format
    // of it was saved, and the reason is kept when it is not.
    void copyNeedsTheWholeClipboard_data() { clipboardLimits_data(); }
    void copyNeedsTheWholeClipboard()
    {
        QFETCH(QList<qint64>, sizes);
        QFETCH(QList<qint64>, answerMs);
        QFETCH(int, unanswered);
        QFETCH(SelectionSource::ClipboardProblem, problem);
        useClipboard(sizes, answerMs, unanswered);
        const QList<Item> before = pasteboard.contents;
        copyLandsAfterPolls(QStringLiteral("copied word"), 1);

        const std::optional<QString> text = capture();

        const bool whole = problem == SelectionSource::ClipboardProblem::None;
        QCOMPARE(access->lastClipboardProblem(), problem);
        QCOMPARE(text, whole ? std::optional<QString>(QStringLiteral("copied word")) : std::nullopt);
        QCOMPARE(keys.posted.size(), whole ? 1 : 0);
        QVERIFY(pasteboard.contents == before);
        if (!whole) {
            QCOMPARE(pasteboard.count, 7);
            QVERIFY(!journal.contains(QStringLiteral("clear")));
        }
        // The queue is free again either way.
        QVERIFY(!access->isClipboardBusy());
    }

    // Pasting would replace the user's clipboard just the same.
    void pasteNeedsTheWholeClipboard_data() { clipboardLimits_data(); }
    void pasteNeedsTheWholeClipboard()
    {
        QFETCH(QList<qint64>, sizes);
        QFETCH(QList<qint64>, answerMs);
        QFETCH(int, unanswered);
        QFETCH(SelectionSource::ClipboardProblem, problem);
        useClipboard(sizes, answerMs, unanswered);
        const QList<Item> before = pasteboard.contents;
        pasteIsFetched();

        const SelectionSource::PasteResult result = paste(QStringLiteral("fixed"));

        const bool whole = problem == SelectionSource::ClipboardProblem::None;
        QCOMPARE(access->lastClipboardProblem(), problem);
        QCOMPARE(result, whole ? SelectionSource::PasteResult::Pasted
                               : SelectionSource::PasteResult::ClipboardNotSaved);
        QCOMPARE(keys.posted.size(), whole ? 1 : 0);
        QVERIFY(pasteboard.contents == before);
        if (!whole)
            QCOMPARE(journal, QStringList{"items"});
        QVERIFY(!access->isClipboardBusy());
    }

    // A problem is reported by the operation that met it, not by the next one.
    void clipboardProblemBelongsToTheLastOperation()
    {
        useClipboard({12, 65 << 20}, {1, 1}, -1);
        QCOMPARE(paste(QStringLiteral("fixed")), SelectionSource::PasteResult::ClipboardNotSaved);
        QCOMPARE(access->lastClipboardProblem(), SelectionSource::ClipboardProblem::TooLarge);
        pasteboard.contents = userClipboard;
        reader.selected = QStringLiteral("word");
        QCOMPARE(capture(), std::optional<QString>(QStringLiteral("word")));
        QCOMPARE(access->lastClipboardProblem(), SelectionSource::ClipboardProblem::None);
    }

    // What lands on the clipboard after the copy keystroke is the selection only when the target
    // itself put it there: a clipboard manager or another program writing at the same moment is
    // not. The user's clipboard comes back in every case.
    void copyTakenOnlyFromTheTarget_data()
    {
        QTest::addColumn<quint64>("writer");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("the target's own copy")
            << editorWindow.window << std::optional<QString>(QStringLiteral("copied word"));
        QTest::newRow("a clipboard manager's write")
            << quint64(0x900001) << std::optional<QString>();
        QTest::newRow("a writer that cannot be told") << quint64(0) << std::optional<QString>();
    }
    void copyTakenOnlyFromTheTarget()
    {
        QFETCH(quint64, writer);
        QFETCH(std::optional<QString>, expected);
        clipboardOwner.ownerWindow = writer;
        copyLandsAfterPolls(QStringLiteral("copied word"), 2);

        QCOMPARE(capture(), expected);
        QCOMPARE(keys.posted, QList<KeySender::Keystroke>{KeySender::Keystroke::Copy});
        QCOMPARE(pasteboard.contents, userClipboard);
        QCOMPARE(journalEnd(2), QStringList({"clear", "write"}));
    }

    // What the target copies is not taken when a password manager marked it as secret: its
    // text is never read, and the user's clipboard comes back as always. Other values of the
    // mark are ordinary text.
    void copiedSecretIsNeverTaken_data()
    {
        QTest::addColumn<QByteArray>("hint"); // null: no mark at all
        QTest::addColumn<bool>("refused");
        QTest::newRow("secret") << QByteArray("secret") << true;
        QTest::newRow("secret with a line break") << QByteArray("secret\n") << true;
        QTest::newRow("secret with a trailing NUL") << QByteArray("secret\0", 7) << true;
        QTest::newRow("secret with spaces and CR LF") << QByteArray("secret \r\n") << true;
        QTest::newRow("another value") << QByteArray("public") << false;
        QTest::newRow("no mark") << QByteArray() << false;
    }
    void copiedSecretIsNeverTaken()
    {
        QFETCH(QByteArray, hint);
        QFETCH(bool, refused);
        Item copied = textItem(QStringLiteral("hunter2"));
        if (!hint.isNull())
            copied.append({QStringLiteral("x-kde-passwordManagerHint"), hint});
        itemLandsAfterPolls(copied, 1);

        const std::optional<QString> text = capture();

        QCOMPARE(text, refused ? std::nullopt : std::optional<QString>(QStringLiteral("hunter2")));
        QCOMPARE(access->lastCaptureMarkedSecret(), refused);
        QCOMPARE(journal.contains(QStringLiteral("text")), !refused);
        QCOMPARE(keys.posted, QList<KeySender::Keystroke>{KeySender::Keystroke::Copy});
        QCOMPARE(pasteboard.contents, userClipboard);
        QCOMPARE(journalEnd(2), QStringList({"clear", "write"}));
    }

    // The target's own primary selection, marked as secret, gives nothing and no copy is sent;
    // another program's marked selection is not the target's and changes nothing.
    void secretPrimarySelection_data()
    {
        QTest::addColumn<qint64>("owner");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::addColumn<bool>("copySent");
        QTest::addColumn<bool>("refused");
        QTest::newRow("the target's own")
            << editorWindow.processId << std::optional<QString>() << false << true;
        QTest::newRow("another program's")
            << qint64(9999) << std::optional<QString>(QStringLiteral("copied word")) << true
            << false;
    }
    void secretPrimarySelection()
    {
        QFETCH(qint64, owner);
        QFETCH(std::optional<QString>, expected);
        QFETCH(bool, copySent);
        QFETCH(bool, refused);
        primary.current = PrimaryText{QStringLiteral("hunter2"), owner, true};
        copyLandsAfterPolls(QStringLiteral("copied word"), 1);

        QCOMPARE(capture(), expected);
        QCOMPARE(access->lastCaptureMarkedSecret(), refused);
        QCOMPARE(keys.posted.size(), copySent ? 1 : 0);
        QCOMPARE(pasteboard.contents, userClipboard);
    }

    // Each capture reports its own mark, not an earlier one's.
    void secretMarkBelongsToTheLastCapture()
    {
        primary.current = PrimaryText{QStringLiteral("hunter2"), editorWindow.processId, true};
        QCOMPARE(capture(), std::nullopt);
        QVERIFY(access->lastCaptureMarkedSecret());
        primary.current = PrimaryText{QStringLiteral("word"), editorWindow.processId};
        QCOMPARE(capture(), std::optional<QString>(QStringLiteral("word")));
        QVERIFY(!access->lastCaptureMarkedSecret());
    }

    void markerTypesInOrder()
    {
        QCOMPARE(
            SelectionAccess::transientMarkerTypes(),
            QStringList({"org.nspasteboard.TransientType", "org.nspasteboard.AutoGeneratedType",
                         "com.quorvane.velloby.transient"}));
    }
};

QTEST_MAIN(TestSelectionAccess)
#include "tst_selectionaccess.moc"
