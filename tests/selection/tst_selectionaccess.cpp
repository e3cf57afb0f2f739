// The capture and paste sequences over fakes: the order of snapshot, count, keystroke, polls and
// restore, the waits asked for, and what ends up on the clipboard.
#include "tests/support/FakeKeySender.h"
#include "tests/support/FakePasteboard.h"
#include "tests/support/FakeSelectionReader.h"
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

protected:
    QCoro::Task<> pause(int ms) override
    {
        journal->append(QStringLiteral("pause %1").arg(ms));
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

} // namespace

class TestSelectionAccess : public QObject {
    Q_OBJECT

    QStringList journal;
    FakePasteboard pasteboard;
    FakeKeySender keys;
    FakeSelectionReader reader;
    std::unique_ptr<JournalingSelectionAccess> access;

    // The application under the keystroke: its copy (`text`, or an image when none) is seen by
    // the `poll`-th read of the count after the keystroke; read 11 is the final check.
    void copyLandsAfterPolls(const std::optional<QString>& text, int poll)
    {
        keys.onPost = [this, text, poll](KeySender::Keystroke k) {
            if (k != KeySender::Keystroke::Copy)
                return;
            auto reads = std::make_shared<int>(0);
            pasteboard.beforeCountRead = [this, text, poll, reads] {
                if (++*reads == poll) {
                    pasteboard.replaceFromOutside(
                        {text ? textItem(*text)
                              : Item{{QStringLiteral("image/png"), QByteArray("img")}}});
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
        access = std::make_unique<JournalingSelectionAccess>(pasteboard, keys, reader);
        access->journal = &journal;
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
        const std::optional<QString> text = awaitTask(access->captureSelection());
        QCOMPARE(text, std::optional<QString>(selected));
        QCOMPARE(journal, QStringList{QStringLiteral("read")});
        QCOMPARE(pasteboard.count, 7);
        QCOMPARE(pasteboard.contents, userClipboard);
    }

    void copyLandsAndClipboardIsRestored_data()
    {
        QTest::addColumn<std::optional<QString>>("accessibility");
        QTest::addColumn<int>("landsAtPoll");
        QTest::newRow("no accessible text, first poll") << std::optional<QString>() << 1;
        QTest::newRow("empty accessible selection, third poll")
            << std::optional<QString>(QString()) << 3;
        QTest::newRow("no accessible text, last poll") << std::optional<QString>() << 10;
    }
    void copyLandsAndClipboardIsRestored()
    {
        QFETCH(std::optional<QString>, accessibility);
        QFETCH(int, landsAtPoll);
        reader.selected = accessibility;
        copyLandsAfterPolls(QStringLiteral("copied word"), landsAtPoll);

        const std::optional<QString> text = awaitTask(access->captureSelection());

        QCOMPARE(text, std::optional<QString>(QStringLiteral("copied word")));
        const QStringList expected = QStringList{"read", "items", "count", "copy"} +
                                     polls(landsAtPoll) +
                                     QStringList{"text", "count", "clear", "write"};
        QCOMPARE(journal, expected);
        QCOMPARE(pasteboard.contents, userClipboard);
        QCOMPARE(keys.posted, QList<KeySender::Keystroke>{KeySender::Keystroke::Copy});
    }

    void unchangedCountLeavesClipboardUntouched()
    {
        const std::optional<QString> text = awaitTask(access->captureSelection());
        QCOMPARE(text, std::nullopt);
        const QStringList expected =
            QStringList{"read", "items", "count", "copy"} + polls(10) + QStringList{"count"};
        QCOMPARE(journal, expected);
        QCOMPARE(pasteboard.count, 7);
        QCOMPARE(pasteboard.contents, userClipboard);
    }

    void nonTextCopyGivesNothingButIsRestored()
    {
        copyLandsAfterPolls(std::nullopt, 2);
        QCOMPARE(awaitTask(access->captureSelection()), std::nullopt);
        QCOMPARE(journalEnd(4), QStringList({"text", "count", "clear", "write"}));
        QCOMPARE(pasteboard.contents, userClipboard);
    }

    void changeAfterLastPollIsStillRestored()
    {
        // The count moves between the last poll and the final check: no text, but the user's
        // contents are put back over whatever arrived.
        copyLandsAfterPolls(QStringLiteral("late"), 11);
        QCOMPARE(awaitTask(access->captureSelection()), std::nullopt);
        QVERIFY(!journal.contains(QStringLiteral("text")));
        QCOMPARE(journalEnd(3), QStringList({"count", "clear", "write"}));
        QCOMPARE(pasteboard.contents, userClipboard);
    }

    void emptyClipboardStaysEmptyAfterCopy()
    {
        pasteboard.contents.clear();
        copyLandsAfterPolls(QStringLiteral("word"), 1);
        QCOMPARE(awaitTask(access->captureSelection()), std::optional<QString>(QStringLiteral("word")));
        QCOMPARE(journalEnd(2), QStringList({"count", "clear"}));
        QVERIFY(pasteboard.contents.isEmpty());
    }

    void pasteSequenceAndItem()
    {
        QList<Item> atKeystroke;
        keys.onPost = [&](KeySender::Keystroke) { atKeystroke = pasteboard.contents; };

        awaitTask(access->pasteText(QStringLiteral("fixed text")));

        QCOMPARE(journal, QStringList({"items", "clear", "write", "pause 50", "paste", "pause 450",
                                       "clear", "write"}));
        const Item expectedItem{
            {QStringLiteral("text/plain"), QByteArray("fixed text")},
            {QStringLiteral("org.nspasteboard.TransientType"), QByteArray()},
            {QStringLiteral("org.nspasteboard.AutoGeneratedType"), QByteArray()},
            {QStringLiteral("com.quorvane.velloby.transient"), QByteArray()},
            {QStringLiteral("x-kde-passwordManagerHint"), QByteArray("secret")},
        };
        QCOMPARE(atKeystroke, QList<Item>{expectedItem});
        QCOMPARE(pasteboard.contents, userClipboard);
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
        awaitTask(access->pasteText(QStringLiteral("x")));
        QCOMPARE(pasteboard.contents, before);
        QCOMPARE(journal.last(),
                 before.isEmpty() ? QStringLiteral("clear") : QStringLiteral("write"));
    }

    void copyDuringPasteIsReplaced()
    {
        // Something copied while the application is still pasting loses to the snapshot.
        keys.onPost = [&](KeySender::Keystroke) {
            pasteboard.replaceFromOutside({textItem(QStringLiteral("copied meanwhile"))});
        };
        awaitTask(access->pasteText(QStringLiteral("x")));
        QCOMPARE(pasteboard.contents, userClipboard);
    }

    void snapshotKeepsLastDataOfRepeatedFormat()
    {
        pasteboard.contents = {Item{{QStringLiteral("text/plain"), QByteArray("first")},
                                    {QStringLiteral("text/html"), QByteArray("<i>")},
                                    {QStringLiteral("text/plain"), QByteArray("second")}},
                               Item{}};
        const PasteboardSnapshot snapshot = access->snapshotPasteboard();
        QCOMPARE(snapshot.items,
                 (QList<Item>{Item{{QStringLiteral("text/plain"), QByteArray("second")},
                                   {QStringLiteral("text/html"), QByteArray("<i>")}},
                              Item{}}));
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
