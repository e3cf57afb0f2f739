// The update check: version comparison, manifest reading and the alerts shown for what a real
// HTTP server on the loopback interface returns.

#include "tests/support/FakeProviderServer.h"
#include "QuorKit/updater/QuorUpdater.h"
#include "QuorKit/updater/QuorVersion.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

namespace {
// JSON written with single quotes, to keep the tables readable.
QByteArray json(const char* text)
{
    // Every single quote is replaced, so the texts cannot hold an apostrophe. {'version':'1.2'}
    // becomes {"version":"1.2"}.
    return QByteArray(text).replace('\'', '"');
}

// The update manifest as the maker's web server sends it.
FakeProviderServer::Reply manifest(const QByteArray& body, int status = 200)
{
    // The body goes out as given, even when it is not JSON, so the same helper serves the rows
    // with broken manifests.
    return FakeProviderServer::Reply::raw(status, body, "application/json");
}

// Stands in for the user and the browser: it keeps the alerts and addresses it was handed and
// answers each alert with the same button index.
struct Recorder {
    QList<QuorUpdateAlert> alerts;
    QList<QUrl> opened;
    int choice = 0;
};

// Replaces both outward hooks of the updater, so no window or browser opens. The lambdas hold a
// reference, so the recorder has to be alive whenever the updater may call them.
void attach(QuorUpdater& updater, Recorder& recorder)
{
    updater.presentAlert = [&recorder](const QuorUpdateAlert& alert, std::function<void(int)> onChoice) {
        recorder.alerts.append(alert);
        // Answering inside the call ends the alert at once, so a check can finish without anyone
        // clicking.
        onChoice(recorder.choice);
    };
    updater.openURL = [&recorder](const QUrl& url) {
        recorder.opened.append(url);
        return true;
    };
}
} // namespace

// Most tests follow one path: a local server gets its fallback answer, an updater is pointed at
// the server's address, its hooks are replaced, a spy is set on checkFinished, and only then does
// check() run. The spy has to exist before the check so that the signal cannot be missed. Results
// are read after the signal, because a check that shows nothing leaves no other trace of having
// ended.
class TestQuorUpdater : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before every test and every data row, so a test that changes the running version does
    // not affect the next one. The manifests below are chosen around 1.2.
    void init() { QCoreApplication::setApplicationVersion(QStringLiteral("1.2")); }

    void compareVersions_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order");
        // Digit runs compare as numbers: 10 is greater than 9, although "1.10" sorts before "1.9"
        // as plain text.
        QTest::newRow("1.10 > 1.9") << "1.10"
                                    << "1.9" << 1;
        QTest::newRow("2.0 > 1.9.9") << "2.0"
                                     << "1.9.9" << 1;
        // When one version is the start of the other, the longer one is greater. A missing part is
        // not taken as 0.
        QTest::newRow("1.2.0 > 1.2") << "1.2.0"
                                     << "1.2" << 1;
        QTest::newRow("equal") << "1.2"
                               << "1.2" << 0;
        QTest::newRow("older") << "1.1"
                               << "1.2" << -1;
        QTest::newRow("leading zeros by value") << "1.02"
                                                << "1.2" << 0;
        // Both digit runs are too long for a signed 64-bit integer, so this row fails if the
        // comparison converts them to one and overflows.
        QTest::newRow("long digit runs") << "1.100000000000000000000"
                                         << "1.99999999999999999999" << 1;
        QTest::newRow("empty < anything") << ""
                                          << "0" << -1;
        // Letters compare by character code: B is 66 and a is 97, so B comes first. A comparison
        // that ignored case would give the same order as a before B.
        QTest::newRow("case-sensitive: B < a") << "1.0B"
                                               << "1.0a" << -1;
        QTest::newRow("digits before letters by code") << "1.a"
                                                       << "1.1" << 1;
        // The rule for a longer string applies to suffixes too: after the equal "2.0", the
        // remaining "b1" makes the version greater.
        QTest::newRow("beta suffix after plain") << "2.0b1"
                                                 << "2.0" << 1;
        QTest::newRow("numbers inside words") << "v10"
                                              << "v9" << 1;
        // U+0661 is the Arabic-Indic digit one. Read as a number it would be 1 and lose to 2; as a
        // character its code is far above that of "2", so it wins.
        QTest::newRow("non-ASCII digits are characters") << "1.\u0661"
                                                         << "1.2" << 1;
    }
    void compareVersions()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        // Only the sign of the result matters, so any positive or negative number is brought to 1
        // or -1 before the comparison.
        QCOMPARE(std::clamp(QuorVersion::compare(a, b), -1, 1), order);
        // Swapping the arguments must turn the sign round, which gives each row a second check;
        // equal versions stay at 0.
        QCOMPARE(std::clamp(QuorVersion::compare(b, a), -1, 1), -order);
    }

    void manifestURLIsBaseIdVersionJson()
    {
        QuorUpdater updater({"velloby", "Velloby", "https://example.test"});
        QCOMPARE(updater.manifestURL(), QUrl("https://example.test/velloby/version.json"));
    }

    void runningVersionFallsBackToOnePointZero()
    {
        // An empty application version stands for a program that never set one. init() puts 1.2
        // back before the next test.
        QCoreApplication::setApplicationVersion(QString());
        QCOMPARE(QuorUpdater::runningVersion(), QStringLiteral("1.0"));
        QCoreApplication::setApplicationVersion(QStringLiteral("3.4.5"));
        QCOMPARE(QuorUpdater::runningVersion(), QStringLiteral("3.4.5"));
    }

    // What a check shows for a server answer, for the running version 1.2.
    void checkAgainstServer_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("text"); // empty: nothing shown
        QTest::addColumn<QString>("informative");

        // The title holds the configured name, "Velloby", and not the id "velloby" that goes into
        // the manifest address.
        const QString update = "Velloby update available";
        const QString current = "Velloby is up to date";
        const QString latest = "You're running the latest version.";
        QTest::newRow("newer, no notes")
            << 200 << (json("{'version':'1.10','url':'https://example.test/dl'}")) << false
            << update << "Version 1.10 is available.";
        // Empty notes count as no notes: the text ends after the version, without a bare "Release
        // notes:" heading.
        QTest::newRow("newer, empty notes")
            << 200 << (json("{'version':'1.10','url':'https://x.test/d','notes':''}")) << false
            << update << "Version 1.10 is available.";
        QTest::newRow("newer with notes")
            << 200 << (json("{'version':'2.0','url':'https://x.test/d','notes':'Faster.'}"))
            << false << update << "Version 2.0 is available.\n\nRelease notes: Faster.";
        // Notes are optional, so a value of the wrong type is dropped and the update is still
        // offered. A wrong type for version or url, further down, stops the alert altogether.
        QTest::newRow("notes not a string")
            << 200 << (json("{'version':'2.0','url':'https://x.test/d','notes':7}")) << false
            << update << "Version 2.0 is available.";
        // Silent mode does not hold back a real update. The row also shows that a plain http
        // download address is accepted.
        QTest::newRow("newer, silent")
            << 200 << (json("{'version':'1.2.1','url':'http://x.test/d'}")) << true << update
            << "Version 1.2.1 is available.";
        QTest::newRow("equal, interactive")
            << 200 << (json("{'version':'1.2','url':'https://x.test/d'}")) << false << current
            << latest;
        // The same manifest as the row before, but silent: only the "up to date" message is held
        // back.
        QTest::newRow("equal, silent")
            << 200 << (json("{'version':'1.2','url':'https://x.test/d'}")) << true << QString()
            << QString();
        // An older version on the server is treated like an equal one, so the user is never
        // offered a step back.
        QTest::newRow("older, interactive")
            << 200 << (json("{'version':'1.1','url':'https://x.test/d'}")) << false << current
            << latest;
        // The number 2 would be newer than 1.2 if it were converted to text, so an empty result
        // shows that only strings are accepted.
        QTest::newRow("version is a number")
            << 200 << (json("{'version':2,'url':'https://x.test/d'}")) << false << QString()
            << QString();
        // 9.0 is well above 1.2 here and in the rows below, so the version cannot be the reason
        // that no alert appears.
        QTest::newRow("no url") << 200 << (json("{'version':'9.0'}")) << false << QString()
                                << QString();
        QTest::newRow("url not a string")
            << 200 << (json("{'version':'9.0','url':['https://x.test']}")) << false << QString()
            << QString();
        // The download address is handed to the system to open, so a file address, which could
        // start a local program, must not reach the alert.
        QTest::newRow("file url") << 200 << (json("{'version':'9.0','url':'file:///bin/sh'}"))
                                  << false << QString() << QString();
        QTest::newRow("custom scheme")
            << 200 << (json("{'version':'9.0','url':'smb://host/share/app'}")) << false << QString()
            << QString();
        QTest::newRow("not JSON") << 200 << QByteArray("<html>not found</html>") << false
                                  << QString() << QString();
        // The object inside the array is a complete manifest, yet it is not searched for: the top
        // level itself has to be an object.
        QTest::newRow("top level is an array")
            << 200 << (json("[{'version':'9.0','url':'https://x.test/d'}]")) << false << QString()
            << QString();
        QTest::newRow("empty body") << 200 << QByteArray() << false << QString() << QString();
        QTest::newRow("server error page")
            << 500 << QByteArray("oops") << false << QString() << QString();
        // The status code is not looked at: a valid manifest counts whatever it came with.
        QTest::newRow("manifest with status 404")
            << 404 << (json("{'version':'1.3','url':'https://x.test/d'}")) << false << update
            << "Version 1.3 is available.";
    }
    void checkAgainstServer()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, silent);
        QFETCH(QString, text);
        QFETCH(QString, informative);

        FakeProviderServer server;
        // The fallback answers whatever path is asked for, so the path needs its own check after
        // the run.
        server.setFallback(manifest(body, status));
        QuorUpdater updater({"velloby", "Velloby", server.baseUrl()});
        Recorder recorder;
        recorder.choice = 1; // "Later"
        attach(updater, recorder);
        QSignalSpy finished(&updater, &QuorUpdater::checkFinished);

        updater.check(silent);
        QVERIFY(finished.wait(10000));

        // The request is checked in the silent and empty rows too. Without it, "nothing shown"
        // could also mean that the server was never asked.
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests().first().target, QByteArray("/velloby/version.json"));
        if (text.isEmpty()) {
            QCOMPARE(recorder.alerts.size(), 0);
        } else {
            QCOMPARE(recorder.alerts.size(), 1);
            QCOMPARE(recorder.alerts[0].text, text);
            QCOMPARE(recorder.alerts[0].informativeText, informative);
        }
        // The recorder answered "Later", so the address must stay unopened even where an update
        // was offered.
        QVERIFY(recorder.opened.isEmpty());
    }

    void updateAlertButtonsAndDownload_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<bool>("opens");
        QTest::newRow("Download Update") << 0 << true;
        QTest::newRow("Later") << 1 << false;
    }
    void updateAlertButtonsAndDownload()
    {
        QFETCH(int, choice);
        QFETCH(bool, opens);
        FakeProviderServer server;
        server.setFallback(manifest(json("{'version':'1.3','url':'https://example.test/get?v=1.3'}")));
        QuorUpdater updater({"velloby", "Velloby", server.baseUrl()});
        Recorder recorder;
        recorder.choice = choice;
        attach(updater, recorder);
        QSignalSpy finished(&updater, &QuorUpdater::checkFinished);
        // A silent check is enough here, because an available update is shown in both modes.
        updater.check(true);
        QVERIFY(finished.wait(10000));

        QCOMPARE(recorder.alerts.size(), 1);
        QCOMPARE(recorder.alerts[0].kind, QuorUpdateAlert::Kind::UpdateAvailable);
        // The order matters beyond looks: the index given to onChoice is a position in this list,
        // so 0 downloads and 1 does nothing.
        QCOMPARE(recorder.alerts[0].buttons, (QStringList{"Download Update", "Later"}));
        // The address must arrive unchanged, with its query string; for "Later" the list stays
        // empty.
        QCOMPARE(recorder.opened,
                 opens ? QList<QUrl>{QUrl("https://example.test/get?v=1.3")} : QList<QUrl>{});
    }

    void upToDateAlertHasOneOkButton()
    {
        const QuorUpdateAlert alert = QuorUpdater::upToDateAlert({"x", "Velloby", "https://a.b"});
        QCOMPARE(alert.kind, QuorUpdateAlert::Kind::UpToDate);
        QCOMPARE(alert.buttons, QStringList{"OK"});
    }

    void serverDownShowsNothing_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::newRow("interactive") << false;
        QTest::newRow("silent") << true;
    }
    void serverDownShowsNothing()
    {
        QFETCH(bool, silent);
        // A port that was just free: nothing listens there.
        QTcpServer probe;
        // No port is given, so the system picks a free one, which is read before the probe closes.
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        // Closing the probe leaves the port without a listener, so the connection attempt fails
        // instead of waiting for an answer.
        probe.close();

        QuorUpdater updater(
            {"velloby", "Velloby", QStringLiteral("http://127.0.0.1:%1").arg(port)});
        Recorder recorder;
        attach(updater, recorder);
        QSignalSpy finished(&updater, &QuorUpdater::checkFinished);
        updater.check(silent);
        // A failed request still has to end with checkFinished; otherwise a caller waiting for the
        // end would hang.
        QVERIFY(finished.wait(10000));
        QVERIFY(recorder.alerts.isEmpty());
    }

    void stalledServerTimesOutSilently()
    {
        FakeProviderServer server;
        server.setFallback(FakeProviderServer::Reply::neverAnswer());
        QuorUpdater updater({"velloby", "Velloby", server.baseUrl()});
        // Shortens the stall limit so that the test ends quickly. The wait of 10 s below leaves
        // ample room for a slow machine.
        updater.setTimeout(std::chrono::milliseconds(200));
        Recorder recorder;
        attach(updater, recorder);
        QSignalSpy finished(&updater, &QuorUpdater::checkFinished);
        updater.check(false);
        QVERIFY(finished.wait(10000));
        // The request did arrive, so the check ended because no answer came and not because the
        // connection failed.
        QCOMPARE(server.requests().size(), 1);
        QVERIFY(recorder.alerts.isEmpty());
    }

    // An updater that goes away mid-check (the application quitting) drops the request at once
    // instead of leaving it to the stall limit, and shows nothing.
    void destroyedUpdaterAbandonsItsCheck()
    {
        FakeProviderServer server;
        server.setFallback(FakeProviderServer::Reply::neverAnswer());
        Recorder recorder;
        // Held by pointer so that the test can destroy it while the request is still open.
        auto updater = std::make_unique<QuorUpdater>(
            QuorAppConfig{"velloby", "Velloby", server.baseUrl()});
        attach(*updater, recorder);
        updater->check(false);
        // Waits until the server has the request. Destroying the updater earlier might cancel a
        // check that had not yet reached the network.
        QTRY_COMPARE(server.requests().size(), 1);
        updater.reset();
        QTRY_COMPARE_WITH_TIMEOUT(server.closedConnectionCount(), 1, 2000); // the stall limit is 5 s
        QVERIFY(recorder.alerts.isEmpty());
    }

    void checksRunIndependently()
    {
        FakeProviderServer server;
        server.setFallback(manifest(json("{'version':'1.2','url':'https://x.test/d'}")));
        QuorUpdater updater({"velloby", "Velloby", server.baseUrl()});
        Recorder recorder;
        attach(updater, recorder);
        QSignalSpy finished(&updater, &QuorUpdater::checkFinished);
        updater.check(false);
        // Starts while the first check is still under way. Neither replaces the other, so two ends
        // and two alerts are expected.
        updater.check(false);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 10000);
        QCOMPARE(recorder.alerts.size(), 2);
    }

    // The alert stays up without an event loop of its own: the check has not ended (and opens
    // nothing) until it is answered, and an answer after the updater has gone does nothing.
    void checkEndsWhenItsAlertIsAnswered_data()
    {
        QTest::addColumn<bool>("updaterStays");
        QTest::newRow("answered") << true;
        QTest::newRow("answered after the updater has gone") << false;
    }
    void checkEndsWhenItsAlertIsAnswered()
    {
        QFETCH(bool, updaterStays);
        FakeProviderServer server;
        server.setFallback(manifest(json("{'version':'1.3','url':'https://x.test/d'}")));
        auto updater = std::make_unique<QuorUpdater>(QuorAppConfig{"velloby", "Velloby", server.baseUrl()});
        QList<QUrl> opened;
        updater->openURL = [&opened](const QUrl& url) {
            opened.append(url);
            return true;
        };
        std::function<void(int)> answer;
        updater->presentAlert = [&answer](const QuorUpdateAlert&, std::function<void(int)> onChoice) {
            // Keeps the callback instead of calling it, like a user who has not clicked yet. The
            // test decides later when the answer comes.
            answer = std::move(onChoice);
        };
        QSignalSpy finished(updater.get(), &QuorUpdater::checkFinished);
        updater->check(true);
        QTRY_VERIFY(answer);
        // Gives the event loop time to deliver an early finish or opening, so that the two empty
        // checks below mean something.
        QTest::qWait(50);
        QVERIFY(finished.isEmpty());
        QVERIFY(opened.isEmpty());
        if (!updaterStays)
            updater.reset();
        // The callback is called even when its updater is gone, so it must notice that by itself
        // and not touch the destroyed object.
        answer(0); // "Download Update"
        if (updaterStays) {
            // Checked without waiting: the signal has to be sent before answer() returns.
            QCOMPARE(finished.size(), 1);
            QCOMPARE(opened, QList<QUrl>{QUrl("https://x.test/d")});
        } else {
            QVERIFY(opened.isEmpty());
        }
    }

    // The real alert: a message box with the texts and buttons in order, default first.
    void messageBoxShowsTheAlert()
    {
        FakeProviderServer server;
        server.setFallback(manifest(json("{'version':'1.3','url':'https://x.test/d','notes':'Fixes.'}")));
        QuorUpdater updater({"velloby", "Velloby", server.baseUrl()});
        QStringList seen;
        QList<QUrl> opened;
        updater.openURL = [&opened](const QUrl& url) {
            opened.append(url);
            return true;
        };
        // presentAlert is left as it is, so a real box appears and waits for a click. The timer
        // looks for it every 10 ms from within the event loop and answers it.
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // Until the box is on screen there is no active modal widget, and the next tick tries
            // again.
            if (!box)
                return;
            seen << box->text() << box->informativeText();
            for (QAbstractButton* button : box->buttons())
                seen << button->text();
            // The default button's text is added once more after the button list, so "Download
            // Update" appears twice in the expected texts.
            seen << box->defaultButton()->text();
            // Notes from the download are never read as markup.
            const auto* notes = box->findChild<QLabel*>("qt_msgbox_informativelabel");
            // The label is found by the object name that QMessageBox gives it. If it is not found
            // the result is "markup", so a changed name fails the test instead of passing unseen.
            seen << (notes && notes->textFormat() == Qt::PlainText ? "plain" : "markup");
            // Closes the box and chooses the download in one step, which is why the address is
            // expected among the opened ones.
            box->defaultButton()->click();
        });
        poll.start();
        QSignalSpy finished(&updater, &QuorUpdater::checkFinished);
        updater.check(true);
        QVERIFY(finished.wait(10000));
        QCOMPARE(seen, (QStringList{"Velloby update available",
                                    "Version 1.3 is available.\n\nRelease notes: Fixes.",
                                    "Download Update", "Later", "Download Update", "plain"}));
        QCOMPARE(opened, QList<QUrl>{QUrl("https://x.test/d")});
    }
};

// Starts a QApplication, which the message box test needs for its widgets.
QTEST_MAIN(TestQuorUpdater)
#include "tst_quorupdater.moc"
