// Which window had the focus at the last clipboard change, with the compositor's answers
// coming in late, out of order or not at all: a reader waits for the answer to the newest
// change, is woken by it, and an older answer arriving afterwards changes nothing.

#include "Platform/wayland/FocusedAtChange.h"
#include "Velloby/common/AwaitTask.h"

#include <QCoroTimer>
#include <QtTest>

namespace {
struct Answer {
    int delayMs = 0;
    quint32 window = 0;
};

RunningApplication windowNumber(quint32 window)
{
    return RunningApplication{4000 + qint64(window), window, {QStringLiteral("app%1").arg(window)}};
}
} // namespace

class TestFocusedAtChange : public QObject {
    Q_OBJECT

    QList<Answer> m_answers; // one per question, in the order asked

    FocusedAtChange::FocusedWindow compositor()
    {
        return [this]() -> QCoro::Task<std::optional<RunningApplication>> {
            const Answer answer = m_answers.takeFirst();
            co_await QCoro::sleepFor(std::chrono::milliseconds(answer.delayMs));
            if (answer.window == 0)
                co_return std::nullopt;
            co_return windowNumber(answer.window);
        };
    }

private Q_SLOTS:
    void readerGetsTheNewestAnswer_data()
    {
        QTest::addColumn<QList<Answer>>("answers");
        QTest::addColumn<bool>("endsCleared");
        QTest::addColumn<quint32>("expected");
        QTest::newRow("answer comes in") << QList<Answer>{{30, 1}} << false << quint32(1);
        QTest::newRow("newer change answered first")
            << QList<Answer>{{150, 1}, {20, 2}} << false << quint32(2);
        QTest::newRow("newer change answered last")
            << QList<Answer>{{20, 1}, {80, 2}} << false << quint32(2);
        QTest::newRow("cleared while asking") << QList<Answer>{{60, 1}} << true << quint32(0);
        QTest::newRow("compositor knows no window") << QList<Answer>{{20, 0}} << false << quint32(0);
    }
    void readerGetsTheNewestAnswer()
    {
        QFETCH(QList<Answer>, answers);
        QFETCH(bool, endsCleared);
        QFETCH(quint32, expected);
        m_answers = answers;
        FocusedAtChange focused(compositor());

        focused.changed(false);
        // Readers started before the last change and after it both wait for its answer.
        QCoro::Task<std::optional<RunningApplication>> early = focused.settledWindow();
        for (int i = 1; i < answers.size(); ++i)
            focused.changed(false);
        if (endsCleared)
            focused.changed(true);
        QCoro::Task<std::optional<RunningApplication>> late = focused.settledWindow();
        QVERIFY(!focused.window());

        const std::optional<RunningApplication> first = awaitTask(std::move(early));
        const std::optional<RunningApplication> second = awaitTask(std::move(late));
        QCOMPARE(first.has_value(), expected != 0);
        QCOMPARE(second.has_value(), expected != 0);
        if (expected != 0) {
            QVERIFY(first->isSameWindow(windowNumber(expected)));
            QVERIFY(second->isSameWindow(windowNumber(expected)));
        }
        // Answers to older changes that arrive afterwards change nothing.
        QTest::qWait(200);
        QVERIFY(m_answers.isEmpty());
        QCOMPARE(focused.window().has_value(), expected != 0);
        if (expected != 0)
            QVERIFY(focused.window()->isSameWindow(windowNumber(expected)));
        // Once settled, a reader has the answer at once.
        QCoro::Task<std::optional<RunningApplication>> settled = focused.settledWindow();
        QVERIFY(settled.isReady());
    }

    void readerOutlivesTheTracker()
    {
        m_answers = {{40, 3}};
        auto focused = std::make_unique<FocusedAtChange>(compositor());
        focused->changed(false);
        QCoro::Task<std::optional<RunningApplication>> reader = focused->settledWindow();
        focused.reset();
        const std::optional<RunningApplication> window = awaitTask(std::move(reader));
        QVERIFY(window && window->isSameWindow(windowNumber(3)));
    }
};

QTEST_GUILESS_MAIN(TestFocusedAtChange)
#include "tst_focusedatchange.moc"
