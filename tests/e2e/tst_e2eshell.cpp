// The tray application end to end: update checks against a local manifest server, launch at
// login from the tray menu, and a hub server in another process that hides and shows the icon
// and asks for a clipboard fix.
#include "tests/e2e/E2EFixture.h"

class TestE2EShell : public E2EFixture {
    Q_OBJECT

private Q_SLOTS:
    // "Check for Updates…" asks the maker's site for the manifest and tells the result; with
    // automatic checks on, the launch asks by itself and speaks up only for a newer version.
    void updateCheck_data()
    {
        QTest::addColumn<bool>("fromMenu");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("alert");
        QTest::newRow("menu, newer version") << true << "99.0"
                                             << "Velloby update available";
        QTest::newRow("menu, same version") << true << VELLOBY_VERSION << "Velloby is up to date";
        QTest::newRow("at launch, newer version") << false << "99.0"
                                                  << "Velloby update available";
        // A check nobody asked for stays quiet when there is nothing new.
        QTest::newRow("at launch, same version") << false << VELLOBY_VERSION << "";
    }
    void updateCheck()
    {
        QFETCH(bool, fromMenu);
        QFETCH(QString, version);
        QFETCH(QString, alert);
        FakeProviderServer site;
        site.setFallback(FakeProviderServer::Reply::json(
            {{QStringLiteral("version"), version},
             {QStringLiteral("url"), site.baseUrl() + QStringLiteral("/download")},
             {QStringLiteral("notes"), QStringLiteral("Faster fixes.")}}));
        app->environment.insert(QStringLiteral("QUORKIT_BASE_URL"), site.baseUrl());
        app->settings.insert(QStringLiteral("autoCheckUpdates"), !fromMenu);
        QVERIFY(launch());

        if (fromMenu) {
            QVERIFY(site.requests().isEmpty());
            QVERIFY(chooseFromTrayMenu(5));
        }
        if (alert.isEmpty()) {
            QTRY_COMPARE(site.requests().size(), 1);
            QVERIFY(!QTest::qWaitFor(
                [&] {
                    return !Desktop::windows(
                                QStringLiteral("^Velloby (update available|is up to date)$"),
                                app->processId())
                                .isEmpty();
                },
                1500));
        } else {
            QVERIFY(Desktop::waitForWindow(QLatin1Char('^') + alert + QLatin1Char('$'),
                                           app->processId()));
        }
        QCOMPARE(site.requests().size(), 1);
        QCOMPARE(site.requests().first().method, QByteArray("GET"));
        QCOMPARE(site.requests().first().path(), QByteArray("/velloby/version.json"));
    }

    // "Launch at Login" in the tray menu writes the autostart entry, and a second choice
    // removes it.
    void launchAtLoginToggle()
    {
        QVERIFY(launch());
        QVERIFY(!QFile::exists(app->autostartPath()));

        QVERIFY(chooseFromTrayMenu(7));
        QTRY_VERIFY(QFile::exists(app->autostartPath()));
        QFile entry(app->autostartPath());
        QVERIFY(entry.open(QIODevice::ReadOnly));
        const QByteArray content = entry.readAll();
        QVERIFY2(content.contains("[Desktop Entry]") && content.contains("Exec="), content);
        QVERIFY2(!content.contains("Hidden=true"), content);
        entry.close();

        QVERIFY(chooseFromTrayMenu(7));
        QTRY_VERIFY(!QFile::exists(app->autostartPath()));
    }

    // A hub server of another program hides and shows Velloby's icon and asks for a fix of
    // the clipboard text, which ends in the preview.
    void hubServer()
    {
        TestEditorProcess hub{QStringLiteral(QUORHUB_BINARY)};
        QVERIFY(hub.start({QStringLiteral("server")}, "ready"));
        provider.enqueue(answer(QStringLiteral("The hub text.")));
        QVERIFY(launch());
        QVERIFY(hub.waitForLine("registry Velloby(velloby)", 10000));
        QVERIFY(ownClipboard("Teh hub text."));

        hub.process().write("hideAll\n");
        QTRY_VERIFY_WITH_TIMEOUT(Desktop::trayIcons(app->processId()).isEmpty(), 10000);
        hub.process().write("showAll\n");
        QTRY_VERIFY_WITH_TIMEOUT(!Desktop::trayIcons(app->processId()).isEmpty(), 10000);

        hub.process().write("activate velloby 300 400\n");
        QVERIFY(Desktop::waitForWindow(QStringLiteral("^Velloby$"), app->processId()));
        QCOMPARE(provider.requests().size(), 1);
        QVERIFY2(userMessage(provider.requests().first())
                     .endsWith(QStringLiteral("<text>\nTeh hub text.\n</text>")),
                 qPrintable(userMessage(provider.requests().first())));
        QList<AccessibleView::Node> controls;
        // The panel is complete for a screen reader once its Copy button is there.
        controls = waitForShowing(QStringLiteral("Velloby"), QStringLiteral("Copy"));
        QVERIFY(!controls.isEmpty());
        QVERIFY(std::none_of(controls.begin(), controls.end(), [](const AccessibleView::Node& n) {
            return n.name == QLatin1String("Replace") && n.showing;
        }));
        QVERIFY(Desktop::key(QStringLiteral("Escape")));
        QVERIFY(Desktop::waitForNoWindow(QStringLiteral("^Velloby$"), app->processId()));
        QCOMPARE(clip(), QByteArray("Teh hub text."));
    }
};

QTEST_MAIN(TestE2EShell)
#include "tst_e2eshell.moc"
