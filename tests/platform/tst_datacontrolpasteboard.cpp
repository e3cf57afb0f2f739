// The Wayland clipboard through data control against a real compositor (the private headless
// sway desktop): another program's formats come back byte for byte, what Velloby writes is
// offered with exactly the formats it should have, and a clipboard owner that stays silent
// holds neither the thread nor the read: timers keep firing while it is asked, and the silence
// bound ends the read with the outcome it always had.

#include "Platform/wayland/DataControlPasteboard.h"
#include "Platform/wayland/WaylandConnection.h"
#include "Velloby/common/AwaitTask.h"
#include "tests/support/LoopTicker.h"
#include "tests/support/TestDesktop.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>
#include <csignal>
#include <memory>

namespace {
const QString silentType = QStringLiteral("application/x-velloby-silent");
const QString largeType = QStringLiteral("application/x-velloby-large");
const QString customType = QStringLiteral("application/x-velloby-custom");

} // namespace

class TestDataControlPasteboard : public QObject {
    Q_OBJECT

    std::unique_ptr<WaylandConnection> m_connection;
    std::unique_ptr<DataControlPasteboard> m_clipboard;
    std::unique_ptr<QProcess> m_owner;

    // Another program (wl-copy) takes the clipboard with `bytes` as `type`; true once the
    // compositor has told us.
    bool startOwner(const QString& type, const QByteArray& bytes)
    {
        const int before = m_clipboard->changeCount();
        m_owner = std::make_unique<QProcess>();
        m_owner->start(QStringLiteral("wl-copy"),
                       {QStringLiteral("--foreground"), QStringLiteral("--type"), type});
        if (!m_owner->waitForStarted())
            return false;
        m_owner->write(bytes);
        m_owner->closeWriteChannel();
        return QTest::qWaitFor([&] { return m_clipboard->changeCount() > before; }, 10000);
    }
    // What another program gets from wl-paste with these arguments, run while the event loop
    // goes on (we may own the clipboard it asks); none when it fails.
    static std::optional<QByteArray> wlPaste(const QStringList& arguments)
    {
        QProcess paste;
        paste.start(QStringLiteral("wl-paste"), arguments);
        if (!paste.waitForStarted() ||
            !QTest::qWaitFor([&] { return paste.state() == QProcess::NotRunning; }, 10000)) {
            paste.kill();
            paste.waitForFinished();
            return std::nullopt;
        }
        if (paste.exitStatus() != QProcess::NormalExit || paste.exitCode() != 0)
            return std::nullopt;
        return paste.readAllStandardOutput();
    }

public:
    static void initMain() { TestDesktop::require(TestDesktop::Kind::Wayland); }

private Q_SLOTS:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("wl-copy")).isEmpty())
            QSKIP("wl-copy is not installed (scripts/install-deps.sh installs it)");
        m_connection = std::make_unique<WaylandConnection>();
        QVERIFY(m_connection->isConnected());
        m_clipboard = std::make_unique<DataControlPasteboard>(*m_connection);
        QVERIFY2(m_clipboard->isAvailable(), "the compositor offers no data-control protocol");
    }
    void cleanup()
    {
        if (!m_owner)
            return;
        // The compositor clears the clipboard when its owner goes; the next test starts after
        // that change.
        const int before = m_clipboard->changeCount();
        ::kill(pid_t(m_owner->processId()), SIGCONT);
        m_owner->kill();
        m_owner->waitForFinished(5000);
        m_owner.reset();
        QTRY_VERIFY(m_clipboard->changeCount() > before);
    }

    // Several megabytes, more than a pipe holds at once, arrive whole and exact.
    void answeringOwnerIsReadWhole()
    {
        QByteArray large(3 << 20, Qt::Uninitialized);
        for (qsizetype i = 0; i < large.size(); ++i)
            large[i] = char((i * 7919) >> 3);
        QVERIFY(startOwner(largeType, large));
        const Pasteboard::Reading reading =
            awaitTask(m_clipboard->readAll({qint64(64) << 20, 2000}));
        QVERIFY(reading.isWhole());
        QCOMPARE(reading.items.size(), 1);
        QCOMPARE(reading.items.first().size(), 1);
        QCOMPARE(reading.items.first().first().first, largeType);
        QVERIFY(reading.items.first().first().second == large);
        QVERIFY(awaitTask(m_clipboard->formatData(largeType)) == large);
    }

    // The user's saved contents go back with exactly their formats and bytes, no text name
    // added; Velloby's own answer also offers its text under the names other toolkits ask for.
    void offersExactlyWhatIsWritten_data()
    {
        QTest::addColumn<bool>("ownAnswer");
        QTest::addColumn<QStringList>("offered");
        const QStringList saved{QStringLiteral("text/plain"), QStringLiteral("image/png"),
                                customType};
        QTest::newRow("saved contents put back") << false << saved;
        QTest::newRow("the answer to paste")
            << true
            << saved + QStringList{QStringLiteral("text/plain;charset=utf-8"),
                                   QStringLiteral("UTF8_STRING")};
    }
    void offersExactlyWhatIsWritten()
    {
        QFETCH(bool, ownAnswer);
        QFETCH(QStringList, offered);
        const Pasteboard::Item item{
            {QStringLiteral("text/plain"), QByteArray("kept on the clipboard")},
            {QStringLiteral("image/png"), QByteArray("\x89PNG\r\n\x1a\n\0\0image", 15)},
            {customType, QByteArray("custom\0bytes\xff\n", 14)}};
        const int before = m_clipboard->changeCount();
        if (ownAnswer)
            m_clipboard->writeTextItem(item);
        else
            m_clipboard->writeItems({item});
        // The compositor announces our source as the new selection.
        QTRY_VERIFY(m_clipboard->changeCount() > before);
        QVERIFY(m_clipboard->holdsOwnContents());

        const std::optional<QByteArray> listed = wlPaste({QStringLiteral("--list-types")});
        QVERIFY(listed);
        QStringList types = QString::fromUtf8(*listed).split(u'\n', Qt::SkipEmptyParts);
        types.sort();
        QStringList expected = offered;
        expected.sort();
        QCOMPARE(types, expected);
        // Each saved format reaches the other program byte for byte.
        for (const Pasteboard::Format& format : item)
            QCOMPARE(wlPaste({QStringLiteral("--no-newline"), QStringLiteral("--type"),
                              format.first}),
                     std::optional<QByteArray>(format.second));
        const Pasteboard::Reading own = awaitTask(m_clipboard->readAll({qint64(64) << 20, 2000}));
        QCOMPARE(own.items.size(), 1);
        QCOMPARE(own.items.first().size(), offered.size());
        QCOMPARE(own.items.first().mid(0, item.size()), item);
    }

    // The owner is stopped after taking the clipboard: it never writes a byte. The snapshot
    // stops short at that format as "not answering", a single format gives none, the whole
    // listing leaves it out; each after the silence bound, with the thread running throughout.
    void silentOwnerLeavesTheThreadRunning_data()
    {
        QTest::addColumn<QString>("read");
        QTest::newRow("bounded snapshot") << QStringLiteral("readAll");
        QTest::newRow("one format") << QStringLiteral("formatData");
        QTest::newRow("every format") << QStringLiteral("items");
    }
    void silentOwnerLeavesTheThreadRunning()
    {
        QFETCH(QString, read);
        QVERIFY(startOwner(silentType, "never sent"));
        QCOMPARE(::kill(pid_t(m_owner->processId()), SIGSTOP), 0);

        const LoopTicker ticker;
        QElapsedTimer clock;
        clock.start();
        if (read == QLatin1String("readAll")) {
            const Pasteboard::Reading reading =
                awaitTask(m_clipboard->readAll({qint64(64) << 20, 2000}));
            QCOMPARE(int(reading.shortfall), int(Pasteboard::Reading::Shortfall::TooSlow));
            QCOMPARE(reading.format, silentType);
        } else if (read == QLatin1String("formatData")) {
            QCOMPARE(awaitTask(m_clipboard->formatData(silentType)), std::nullopt);
        } else {
            const QList<Pasteboard::Item> items = awaitTask(m_clipboard->items());
            QCOMPARE(items.size(), 1);
            QVERIFY(items.first().isEmpty());
        }
        const qint64 waited = clock.elapsed();
        QVERIFY2(waited >= DataControlPasteboard::silenceLimitMs * 9 / 10 &&
                     waited < 3 * DataControlPasteboard::silenceLimitMs,
                 qPrintable(QString::number(waited)));
        QVERIFY2(ticker.ticks() >= 20, qPrintable(ticker.report(waited)));
    }
};

QTEST_GUILESS_MAIN(TestDataControlPasteboard)
#include "tst_datacontrolpasteboard.moc"
