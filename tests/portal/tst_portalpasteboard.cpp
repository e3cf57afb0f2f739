// The clipboard through the Clipboard portal (GNOME 45 and later), against the scripted portal
// on a private bus: another program's formats read byte for byte, Velloby's own contents served
// to another program in every format it offers and in no other, a silent owner ending the read
// within its bound while the event loop goes on, and without clipboard access nothing read and
// nothing written.

#include "Platform/PipeTransfer.h"
#include "Platform/portal/PortalKeySender.h"
#include "Platform/portal/PortalPasteboard.h"
#include "Velloby/common/AwaitTask.h"
#include "tests/support/FakePortal.h"
#include "tests/support/PrivateSessionBus.h"
#include "tests/support/TempSettings.h"

#include <QElapsedTimer>
#include <QtTest>

using Reading = Pasteboard::Reading;

namespace {
const QString customType = QStringLiteral("application/x-velloby-test");
const Pasteboard::Item sample{{QStringLiteral("text/plain;charset=utf-8"), QByteArray("kept on the clipboard")},
                              {QStringLiteral("image/png"), QByteArray("\x89PNG\r\n\x1a\n\0\0image", 17)},
                              {customType, QByteArray("custom\0bytes\xff\n", 14)}};
const Pasteboard::Limits roomy{1 << 20, 10000};
} // namespace

class TestPortalPasteboard : public QObject {
    Q_OBJECT
    PrivateSessionBus m_bus;
    std::unique_ptr<FakePortal> m_portal;
    std::unique_ptr<TempSettings> m_settings;
    std::unique_ptr<PortalKeySender> m_session;
    std::unique_ptr<PortalPasteboard> m_pasteboard;
    int m_connections = 0;

    QDBusConnection connection(const QString& name)
    {
        return QDBusConnection::connectToBus(QString::fromUtf8(m_bus.address()),
                                             name + QString::number(++m_connections));
    }
    // Velloby's RemoteDesktop session, asking for clipboard access, and the clipboard on it.
    bool startSession()
    {
        const QDBusConnection bus = connection(QStringLiteral("velloby"));
        m_session = std::make_unique<PortalKeySender>(bus, m_settings->store(), [] { return QStringList(); });
        m_session->setWantsClipboard(true);
        m_pasteboard = std::make_unique<PortalPasteboard>(bus, *m_session);
        return awaitTask(m_session->start());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_bus.start(), "dbus-daemon did not start (scripts/install-deps.sh)");
        // As at start: the fake owner writes on after the reader has closed its end.
        ignoreBrokenPipeSignal();
    }
    void init()
    {
        m_portal = std::make_unique<FakePortal>(connection(QStringLiteral("portal")));
        QVERIFY(m_portal->isRegistered());
        m_portal->versions.insert(QStringLiteral("RemoteDesktop"), 1);
        m_portal->versions.insert(QStringLiteral("Clipboard"), 1);
        m_portal->foreignClipboard = sample;
        m_settings = std::make_unique<TempSettings>();
    }
    void cleanup()
    {
        m_pasteboard.reset();
        m_session.reset();
        m_portal.reset();
    }

    void readsEveryFormatOfAnotherProgram()
    {
        QVERIFY(startSession());
        QVERIFY(m_pasteboard->isAvailable());
        const int before = m_pasteboard->changeCount();
        m_portal->announceForeignClipboard(m_session->sessionHandle());
        QTRY_VERIFY(m_pasteboard->changeCount() > before);

        const Reading reading = awaitTask(m_pasteboard->readAll(roomy));
        QVERIFY(reading.isWhole());
        QCOMPARE(reading.items, QList<Pasteboard::Item>{sample});
        QCOMPARE(awaitTask(m_pasteboard->text()), QStringLiteral("kept on the clipboard"));
        QCOMPARE(awaitTask(m_pasteboard->formatData(customType)), std::optional<QByteArray>(sample.at(2).second));
        QCOMPARE(awaitTask(m_pasteboard->formatData(QStringLiteral("text/html"))), std::nullopt);
    }

    // What Velloby puts on the clipboard is offered in all its formats, and each fetch is
    // written whole and reported done. Its own answer offers its text under every text type;
    // the user's saved contents put back offer exactly the formats they had, and a text type
    // they never had is refused.
    void servesItsOwnContentsToOtherPrograms_data()
    {
        QTest::addColumn<bool>("ownAnswer");
        QTest::newRow("the answer to paste") << true;
        QTest::newRow("saved contents put back") << false;
    }
    void servesItsOwnContentsToOtherPrograms()
    {
        QFETCH(bool, ownAnswer);
        QVERIFY(startSession());
        if (ownAnswer)
            m_pasteboard->writeTextItem(sample);
        else
            m_pasteboard->writeItems({sample});
        QTRY_VERIFY(!m_portal->sessionOffer.isEmpty());
        QStringList offered;
        for (const Pasteboard::Format& format : sample)
            offered.append(format.first);
        if (ownAnswer)
            for (const QString& text : Pasteboard::textFormats())
                if (!offered.contains(text))
                    offered.append(text);
        QCOMPARE(m_portal->sessionOffer, offered);
        QVERIFY(m_pasteboard->holdsOwnContents());
        QCOMPARE(m_pasteboard->deliveries(), 0);

        for (const auto& [type, bytes] : sample) {
            const uint serial = m_portal->requestTransfer(m_session->sessionHandle(), type);
            QTRY_VERIFY2(m_portal->transferred(serial).done, qPrintable(type));
            QVERIFY(m_portal->transferred(serial).success);
            QTRY_COMPARE(m_portal->transferred(serial).bytes, bytes);
        }
        // Plain text under a name the sample does not have.
        const uint plain =
            m_portal->requestTransfer(m_session->sessionHandle(), QStringLiteral("text/plain"));
        QTRY_VERIFY(m_portal->transferred(plain).done);
        QCOMPARE(m_portal->transferred(plain).success, ownAnswer);
        if (ownAnswer)
            QTRY_COMPARE(m_portal->transferred(plain).bytes, QByteArray("kept on the clipboard"));
        else
            QVERIFY(m_portal->transferred(plain).bytes.isEmpty());
        QCOMPARE(m_pasteboard->deliveries(), ownAnswer ? 2 : 1); // the text fetches served

        // Its own contents are read back without asking the portal: the saved ones exactly.
        const Reading own = awaitTask(m_pasteboard->readAll(roomy));
        QCOMPARE(own.items.size(), 1);
        QCOMPARE(own.items.first().size(), offered.size());
        QCOMPARE(own.items.first().mid(0, sample.size()), sample);
        QVERIFY(m_portal->callsTo(QStringLiteral("SelectionRead")).isEmpty());
    }

    void silentOwnerEndsTheReadWithinItsBound()
    {
        m_portal->silentFormats = {customType};
        QVERIFY(startSession());
        m_portal->announceForeignClipboard(m_session->sessionHandle());
        QTRY_VERIFY(m_pasteboard->changeCount() > 0);
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
        ticker.start(50);
        QElapsedTimer clock;
        clock.start();
        const Reading reading = awaitTask(m_pasteboard->readAll(roomy));
        const qint64 took = clock.elapsed();
        QCOMPARE(reading.shortfall, Reading::Shortfall::TooSlow);
        QCOMPARE(reading.format, customType);
        QVERIFY2(took < PortalPasteboard::silenceLimit.count() + 2000, qPrintable(QString::number(took)));
        // The event loop went on while the owner stayed silent.
        QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
    }

    // Another program streams one format without end: the snapshot stops at its byte limit
    // there and keeps what it read before, and a read of that format alone (or of the text)
    // fails with a message instead of holding the run or the memory.
    void endlessOwnerStopsAtTheLimit_data()
    {
        QTest::addColumn<int>("endless"); // the index in `sample` of the endless format
        QTest::newRow("the text") << 0;
        QTest::newRow("the image, after the text") << 1;
        QTest::newRow("the last format") << 2;
    }
    void endlessOwnerStopsAtTheLimit()
    {
        QFETCH(int, endless);
        const QString format = sample.at(endless).first;
        m_portal->endlessFormats = {format};
        QVERIFY(startSession());
        m_portal->announceForeignClipboard(m_session->sessionHandle());
        QTRY_VERIFY(m_pasteboard->changeCount() > 0);

        const Reading reading = awaitTask(m_pasteboard->readAll(roomy));
        QCOMPARE(reading.shortfall, Reading::Shortfall::TooLarge);
        QCOMPARE(reading.format, format);
        QCOMPARE(reading.items, QList<Pasteboard::Item>{sample.mid(0, endless)});

        const QRegularExpression failed(QStringLiteral("^Reading clipboard format .* failed: "));
        QTest::ignoreMessage(QtWarningMsg, failed);
        QCOMPARE(awaitTask(m_pasteboard->formatData(format)), std::nullopt);
        const QString text = awaitTask(m_pasteboard->text());
        if (endless == 0)
            QVERIFY(text.isNull());
        else
            QCOMPARE(text, QStringLiteral("kept on the clipboard"));
    }

    void withoutAccessNothingIsReadOrWritten_data()
    {
        QTest::addColumn<bool>("portalHasClipboard");
        QTest::addColumn<bool>("granted");
        QTest::newRow("refused") << true << false;
        QTest::newRow("no Clipboard portal (GNOME 44 and older)") << false << true;
    }
    void withoutAccessNothingIsReadOrWritten()
    {
        QFETCH(bool, portalHasClipboard);
        QFETCH(bool, granted);
        if (!portalHasClipboard)
            m_portal->versions.remove(QStringLiteral("Clipboard"));
        m_portal->grantsClipboard = granted;
        QVERIFY(startSession());
        QVERIFY(!m_pasteboard->isAvailable());
        // Nothing can be saved, and it says so: an empty reading would be put back over the
        // user's clipboard.
        const Reading reading = awaitTask(m_pasteboard->readAll(roomy));
        QVERIFY(!reading.isWhole());
        QVERIFY(reading.items.isEmpty());
        m_pasteboard->writeItems({sample});
        QTest::qWait(50);
        QVERIFY(m_portal->callsTo(QStringLiteral("SetSelection")).isEmpty());
        QVERIFY(m_portal->callsTo(QStringLiteral("SelectionRead")).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPortalPasteboard)
#include "tst_portalpasteboard.moc"
