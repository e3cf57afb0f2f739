// Clipboard data through real pipes, both ways, with the other program's end driven from this
// thread's event loop as a real one would drive it: a read stops at its byte limit when the
// writer streams without end, at its deadline when the writer never closes, and after the
// silence bound when it sends nothing; a writer whose reader closes early or never reads ends
// with a failure, and the process lives on (SIGPIPE is ignored as at start).

#include "Platform/PipeTransfer.h"
#include "Velloby/common/AwaitTask.h"

#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

// The other program's write end of a pipe.
class PipeFeeder {
public:
    enum class Behaviour {
        WholeThenClose, // writes `bytes` as fast as they are taken, then closes its end
        Endless,        // writes as fast as it is read, for ever
        Trickle,        // a byte every 20 ms, never closing its end
        Silent,         // never writes, never closes
    };

    PipeFeeder(int fd, Behaviour behaviour, QByteArray bytes = {})
        : m_fd(fd), m_behaviour(behaviour), m_bytes(std::move(bytes))
    {
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
        if (behaviour == Behaviour::WholeThenClose || behaviour == Behaviour::Endless) {
            m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Write);
            QObject::connect(m_notifier.get(), &QSocketNotifier::activated,
                             m_notifier.get(), [this] { feed(); });
        } else if (behaviour == Behaviour::Trickle) {
            QObject::connect(&m_trickle, &QTimer::timeout, &m_trickle, [this] { feed(); });
            m_trickle.start(20);
        }
    }
    ~PipeFeeder() { closeEnd(); }

    qint64 written() const { return m_written; }
    // True once a write found the reader's end closed (EPIPE, the process still running).
    bool readerGone() const { return m_readerGone; }
    // Ends the writing now, as the owner quitting would.
    void closeEnd()
    {
        if (m_notifier)
            m_notifier->setEnabled(false);
        m_trickle.stop();
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    void feed()
    {
        const QByteArray chunk(m_behaviour == Behaviour::Trickle ? 1 : 64 * 1024, 'v');
        for (;;) {
            const char* data = chunk.constData();
            qint64 size = chunk.size();
            if (m_behaviour == Behaviour::WholeThenClose) {
                data = m_bytes.constData() + m_written;
                size = std::min<qint64>(m_bytes.size() - m_written, 64 * 1024);
                if (size == 0) {
                    closeEnd();
                    return;
                }
            }
            const ssize_t n = ::write(m_fd, data, size_t(size));
            if (n > 0) {
                m_written += n;
                if (m_behaviour == Behaviour::Trickle)
                    return;
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                return;
            m_readerGone = n < 0 && errno == EPIPE;
            closeEnd();
            return;
        }
    }

    int m_fd;
    Behaviour m_behaviour;
    QByteArray m_bytes;
    qint64 m_written = 0;
    bool m_readerGone = false;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_trickle;
};

// What a reader does with the other end of a PipeWriter's pipe.
enum class ReaderAction {
    ReadsAll,          // reads to the end
    ClosesBeforeWrite, // has gone before the first byte
    ClosesAfterSome,   // takes the first 64 KiB, then goes
    NeverReads,        // keeps its end open and reads nothing
};

QByteArray pattern(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 7919) >> 3);
    return bytes;
}

constexpr qsizetype kib = 1024;
// Well past any bound below: the read that ignores its bounds is ended here by closing the
// writer's end, so that it fails with the wrong outcome instead of hanging.
constexpr int watchdogMs = 20000;

} // namespace

Q_DECLARE_METATYPE(PipeFeeder::Behaviour)
Q_DECLARE_METATYPE(PipeRead::End)
Q_DECLARE_METATYPE(ReaderAction)

class TestPipeTransfer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // What main does first; without it a write to a closed pipe ends this test program.
        ignoreBrokenPipeSignal();
        struct sigaction current = {};
        QCOMPARE(::sigaction(SIGPIPE, nullptr, &current), 0);
        QVERIFY(current.sa_handler == SIG_IGN);
    }

    void readStopsAtItsBounds_data()
    {
        using B = PipeFeeder::Behaviour;
        using E = PipeRead::End;
        QTest::addColumn<PipeFeeder::Behaviour>("behaviour");
        QTest::addColumn<qsizetype>("sent");
        QTest::addColumn<qint64>("maxBytes");
        QTest::addColumn<int>("silenceMs");
        QTest::addColumn<int>("deadlineMs");
        QTest::addColumn<PipeRead::End>("end");
        QTest::newRow("all of it, more than a pipe holds")
            << B::WholeThenClose << 3 * 1024 * kib << qint64(64) * 1024 * kib << 5000 << 30000
            << E::Complete;
        QTest::newRow("exactly the byte limit")
            << B::WholeThenClose << 256 * kib << qint64(256) * kib << 5000 << 30000 << E::Complete;
        QTest::newRow("one byte over the limit")
            << B::WholeThenClose << 256 * kib + 1 << qint64(256) * kib << 5000 << 30000
            << E::TooLarge;
        QTest::newRow("streams without end")
            << B::Endless << qsizetype(0) << qint64(1024) * kib << 5000 << 30000 << E::TooLarge;
        QTest::newRow("trickles and never closes")
            << B::Trickle << qsizetype(0) << qint64(64) * 1024 * kib << 5000 << 400
            << E::PastDeadline;
        QTest::newRow("silent, never closes")
            << B::Silent << qsizetype(0) << qint64(64) * 1024 * kib << 300 << 30000 << E::Silent;
        QTest::newRow("silent longer than the deadline")
            << B::Silent << qsizetype(0) << qint64(64) * 1024 * kib << 30000 << 300
            << E::PastDeadline;
    }
    void readStopsAtItsBounds()
    {
        QFETCH(PipeFeeder::Behaviour, behaviour);
        QFETCH(qsizetype, sent);
        QFETCH(qint64, maxBytes);
        QFETCH(int, silenceMs);
        QFETCH(int, deadlineMs);
        QFETCH(PipeRead::End, end);
        int fds[2];
        QCOMPARE(::pipe2(fds, O_CLOEXEC), 0);
        const QByteArray bytes = pattern(sent);
        PipeFeeder feeder(fds[1], behaviour, bytes);
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, &watchdog, [&feeder] { feeder.closeEnd(); });
        watchdog.start(watchdogMs);

        const PipeRead::Bounds bounds{std::chrono::milliseconds(silenceMs), maxBytes,
                                      QDeadlineTimer(deadlineMs, Qt::PreciseTimer)};
        QElapsedTimer clock;
        clock.start();
        const PipeRead read = awaitTask(readPipeToEnd(fds[0], bounds));
        const qint64 tookMs = clock.elapsed();

        QVERIFY2(read.end == end, read.shortfall());
        QVERIFY2(tookMs < watchdogMs, qPrintable(QString::number(tookMs)));
        if (end == PipeRead::End::Complete) {
            QVERIFY(read.bytes == bytes);
            return;
        }
        QVERIFY(read.bytes.isEmpty()); // nothing of an unfinished read is handed on
        if (behaviour == PipeFeeder::Behaviour::Endless) {
            // It really streamed past the limit before the read stopped.
            QVERIFY2(feeder.written() > maxBytes, qPrintable(QString::number(feeder.written())));
        }
        if (behaviour == PipeFeeder::Behaviour::Endless ||
            behaviour == PipeFeeder::Behaviour::Trickle) {
            // The read closed its end: the writer's next write fails instead of going on.
            QTRY_VERIFY(feeder.readerGone());
        }
    }

    void writerEndsWithItsReader_data()
    {
        QTest::addColumn<ReaderAction>("action");
        QTest::addColumn<int>("deadlineMs");
        QTest::addColumn<bool>("complete");
        QTest::newRow("reader takes everything") << ReaderAction::ReadsAll << 30000 << true;
        QTest::newRow("reader gone before the first byte")
            << ReaderAction::ClosesBeforeWrite << 30000 << false;
        QTest::newRow("reader leaves after the first part")
            << ReaderAction::ClosesAfterSome << 30000 << false;
        QTest::newRow("reader never reads") << ReaderAction::NeverReads << 300 << false;
    }
    void writerEndsWithItsReader()
    {
        QFETCH(ReaderAction, action);
        QFETCH(int, deadlineMs);
        QFETCH(bool, complete);
        const QByteArray bytes = pattern(1024 * kib); // more than a pipe holds
        int fds[2];
        QCOMPARE(::pipe2(fds, O_CLOEXEC), 0);
        int readEnd = fds[0];
        if (action == ReaderAction::ClosesBeforeWrite) {
            ::close(readEnd);
            readEnd = -1;
        }
        std::optional<bool> finished;
        QObject owner; // after `finished`: a writer still running goes first
        new PipeWriter(fds[1], bytes, std::chrono::milliseconds(deadlineMs), &owner,
                       [&finished](bool whole) { finished = whole; });

        std::optional<PipeRead> received;
        if (action == ReaderAction::ReadsAll) {
            const PipeRead::Bounds bounds{std::chrono::milliseconds(5000), qint64(64) * 1024 * kib,
                                          QDeadlineTimer(30000, Qt::PreciseTimer)};
            received = awaitTask(readPipeToEnd(readEnd, bounds));
            readEnd = -1; // closed by the read
        } else if (action == ReaderAction::ClosesAfterSome) {
            QByteArray first(64 * kib, Qt::Uninitialized);
            QVERIFY(::read(readEnd, first.data(), size_t(first.size())) > 0);
            ::close(readEnd);
            readEnd = -1;
        }
        QTRY_VERIFY_WITH_TIMEOUT(finished.has_value(), watchdogMs);
        QCOMPARE(*finished, complete);
        if (received) {
            QVERIFY2(received->isComplete(), received->shortfall());
            QVERIFY(received->bytes == bytes);
        }
        if (action == ReaderAction::NeverReads) {
            // The writer closed its end at the deadline: the reader finds what was written
            // and then the end of the data.
            const PipeRead::Bounds bounds{std::chrono::milliseconds(5000), qint64(64) * 1024 * kib,
                                          QDeadlineTimer(30000, Qt::PreciseTimer)};
            const PipeRead rest = awaitTask(readPipeToEnd(readEnd, bounds));
            readEnd = -1;
            QVERIFY2(rest.isComplete(), rest.shortfall());
            QVERIFY(!rest.bytes.isEmpty());
            QVERIFY(rest.bytes.size() < bytes.size());
            QVERIFY(rest.bytes == bytes.left(rest.bytes.size()));
        }
        if (readEnd >= 0)
            ::close(readEnd);
    }
};

QTEST_GUILESS_MAIN(TestPipeTransfer)
#include "tst_pipetransfer.moc"
