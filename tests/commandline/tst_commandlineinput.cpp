// The command line's own logic over a fake AI layer: it always ends with a message and a code
// (a request that throws included), standard input is refused as soon as it passes the
// length limit, whatever its size, and an answer nobody reads any more is a failure.

#include "Platform/PipeTransfer.h"
#include "tests/support/FakeAIBackend.h"
#include "Velloby/CommandLine.h"
#include "Velloby/pipeline/VellController.h"

#include <QBuffer>
#include <QtTest>
#include <fcntl.h>
#include <unistd.h>

namespace {
// An input that never ends (a runaway pipe), counting what was taken from it.
class EndlessInput : public QIODevice {
public:
    EndlessInput() { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return 64 * 1024 + QIODevice::bytesAvailable(); }
    qint64 bytesRead = 0;

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        // "é" over and over: two bytes a character, split across every chunk boundary.
        for (qint64 i = 0; i < maxSize; ++i)
            data[i] = (bytesRead + i) % 2 == 0 ? char(0xC3) : char(0xA9);
        bytesRead += maxSize;
        return maxSize;
    }
    qint64 writeData(const char*, qint64) override { return -1; }
};

struct Outcome {
    int code = -1;
    QByteArray out;
    QByteArray err;
};

Outcome run(FakeAIBackend& ai, const QStringList& words, QIODevice& input)
{
    QBuffer out;
    QBuffer err;
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    Outcome o;
    o.code = CommandLine::correct(VellMode::Fix, words, input, ai, out, err);
    o.out = out.data();
    o.err = err.data();
    return o;
}
} // namespace

class TestCommandLineInput : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyEndingHasMessageAndCode_data()
    {
        using State = AIConfig::Readiness::State;
        QTest::addColumn<bool>("throws");
        QTest::addColumn<bool>("configured");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("err");
        QTest::newRow("request throws") << true << true << int(State::Ready) << 1
                                        << QByteArray("The correction failed because of an "
                                                      "internal error.\n");
        QTest::newRow("keyring locked")
            << false << false << int(State::KeyringLocked) << 1
            << QByteArray("The desktop keyring is locked. Unlock it (Preferences → AI has an "
                          "Unlock button) and try again.\n");
        QTest::newRow("not set up") << false << false << int(State::NeedsSetup) << 1
                                    << QByteArray("Add your AI provider and API key in "
                                                  "Preferences → AI.\n");
        QTest::newRow("answer") << false << true << int(State::Ready) << 0 << QByteArray();
    }
    void everyEndingHasMessageAndCode()
    {
        QFETCH(bool, throws);
        QFETCH(bool, configured);
        QFETCH(int, state);
        QFETCH(int, code);
        QFETCH(QByteArray, err);
        FakeAIBackend ai;
        ai.throwOther = throws;
        ai.configured = configured;
        ai.notReadyState = AIConfig::Readiness::State(state);
        ai.delayMs = 20; // the answer comes from the event loop, as a real one does
        QBuffer none;
        none.open(QIODevice::ReadOnly);
        const Outcome o = run(ai, {"teh", "text"}, none);
        QCOMPARE(o.code, code);
        QCOMPARE(o.err, err);
        QCOMPARE(o.out, code == 0 ? QByteArray("corrected\n") : QByteArray());
    }

    void endlessInputIsRefusedAtTheLimit()
    {
        FakeAIBackend ai;
        EndlessInput input;
        const Outcome o = run(ai, {}, input);
        QCOMPARE(o.code, 1);
        QCOMPARE(o.err, (VellController::tooLongMessage() + u'\n').toUtf8());
        QVERIFY(ai.requests.isEmpty());
        // Read no further than one chunk past the limit's bytes.
        QVERIFY2(input.bytesRead <= 2 * VellController::maxTextLength + 64 * 1024,
                 qPrintable(QString::number(input.bytesRead)));
    }

    // Standard output is a pipe whose reader has gone (`velloby fix … | head -c0`): with SIGPIPE
    // ignored, as main does first, the write fails and the command says so.
    void answerNobodyReadsIsAFailure()
    {
        ignoreBrokenPipeSignal();
        int fds[2];
        QCOMPARE(::pipe2(fds, O_CLOEXEC), 0);
        ::close(fds[0]);
        QFile out;
        QVERIFY(out.open(fds[1], QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
        QBuffer err;
        err.open(QIODevice::WriteOnly);
        QBuffer none;
        none.open(QIODevice::ReadOnly);
        FakeAIBackend ai;
        const int code = CommandLine::correct(VellMode::Fix, {"teh", "text"}, none, ai, out, err);
        QCOMPARE(code, int(CommandLine::Failed));
        QCOMPARE(err.data(),
                 QByteArray("The corrected text could not be written to standard output.\n"));
        QCOMPARE(ai.requests.size(), 1);
    }

    // Input that ends inside a character (a pipe cut short) is refused like any other broken
    // UTF-8, not sent without its last character.
    void inputEndingInsideACharacterIsRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("two-byte character, first byte") << QByteArray("caf\xc3");
        QTest::newRow("three-byte character, two bytes") << QByteArray("price: 5 \xe2\x82");
        QTest::newRow("four-byte character, three bytes") << QByteArray("\xf0\x9f\x98");
    }
    void inputEndingInsideACharacterIsRefused()
    {
        QFETCH(QByteArray, bytes);
        FakeAIBackend ai;
        QBuffer input(&bytes);
        input.open(QIODevice::ReadOnly);
        const Outcome o = run(ai, {}, input);
        QCOMPARE(o.code, 1);
        QCOMPARE(o.err, QByteArray("Standard input is not UTF-8 text.\n"));
        QCOMPARE(o.out, QByteArray());
        QVERIFY(ai.requests.isEmpty());
    }

    void inputAtTheLimitIsSentWhole()
    {
        FakeAIBackend ai;
        // 10,000 characters of two bytes each, read in chunks that split characters.
        QByteArray bytes;
        for (int i = 0; i < VellController::maxTextLength; ++i)
            bytes += "\xC3\xA9";
        QBuffer input(&bytes);
        input.open(QIODevice::ReadOnly);
        const Outcome o = run(ai, {}, input);
        QCOMPARE(o.code, 0);
        QCOMPARE(ai.requests.size(), 1);
        QCOMPARE(ai.requests.first().text, QString(VellController::maxTextLength, QChar(0xE9)));
    }
};

QTEST_GUILESS_MAIN(TestCommandLineInput)
#include "tst_commandlineinput.moc"
