// Corrections end to end: the real velloby program, a separate editor window, the clipboard as
// other programs see it, and a fake provider over loopback HTTP, driven with keys and clicks.
#include "tests/e2e/E2EFixture.h"
#include "Velloby/selection/SelectionAccess.h"

namespace {
const QString defaultSystemPrompt = QStringLiteral("You are a precise multilingual proofreader");
const QString fixInstructionStart = QStringLiteral("Correct only clear spelling, grammar");
const QString polishInstructionStart =
    QStringLiteral("Correct spelling, grammar, punctuation, and typographical errors. Lightly");

const QString prefix = QStringLiteral("Note:");
const QString selected = QStringLiteral("  Ths sentense has erors.\n");
const QString suffix = QStringLiteral("Next line");
const QString corrected = QStringLiteral("This sentence has errors.");

// The document of the editor that copies the current line when nothing is selected.
const QString codeDocument = QStringLiteral("First line.\nThs line has a typo.\nLast line.");
const QString typoWord = QStringLiteral("Ths");
const QString typoLine = QStringLiteral("Ths line has a typo.\n");
const QString passwordHintFormat = QStringLiteral("x-kde-passwordManagerHint");
} // namespace

class TestE2ECorrection : public E2EFixture {
    Q_OBJECT

    // The editor with the misspelled sentence selected, its two leading spaces and its line
    // break included; a text and an image on the clipboard.
    TestEditorProcess* editorWithSentence()
    {
        if (!ownClipboard("kept on the clipboard", pngBytes()))
            return nullptr;
        return openEditor(prefix + selected + suffix, int(prefix.size()), int(selected.size()));
    }
    // The clipboard holds what the user had, in exactly the formats that were offered before:
    // none missing, and nothing of the copy or of Velloby's markers added.
    void expectClipboardAsBefore()
    {
        QCOMPARE(clip(), QByteArray("kept on the clipboard"));
        QCOMPARE(clip(QStringLiteral("image/png")), pngBytes());
        QVERIFY(offeredByOwner.contains(QStringLiteral("image/png")));
        QCOMPARE(sorted(Desktop::clipboardTargets()), offeredByOwner);
    }
    // A password manager's entry list, focused, its first entry current. It reports every key
    // and every copy it makes.
    TestEditorProcess* openPasswordManager()
    {
        auto manager = std::make_unique<TestEditorProcess>(QStringLiteral(VELLOBY_TEST_EDITOR));
        if (!manager->start(
                {QStringLiteral("--password-manager"), QStringLiteral("--report-keys")}))
            return nullptr;
        editors.push_back(std::move(manager));
        return editors.back().get();
    }
    // The lines a window has written so far that begin with `prefix`.
    static QList<QByteArray> linesStarting(const TestEditorProcess& window,
                                           const QByteArray& prefix)
    {
        QList<QByteArray> found;
        for (const QByteArray& line : window.lines())
            if (line.startsWith(prefix))
                found.append(line);
        return found;
    }
    // The text of a window's "copied" line: what its copy shortcut put on the clipboard.
    static QString copiedText(const QByteArray& line)
    {
        return QJsonDocument::fromJson("[" + line.mid(7) + "]").array().at(0).toString();
    }
    void expectRequestFor(VellMode mode, const QString& text)
    {
        QCOMPARE(provider.requests().size(), 1);
        const FakeProviderServer::Request& r = provider.requests().first();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.path(), QByteArray("/v1/chat/completions"));
        QCOMPARE(r.json().value(QStringLiteral("model")).toString(), QStringLiteral("test-model"));
        QVERIFY2(systemMessage(r).startsWith(defaultSystemPrompt), qPrintable(systemMessage(r)));
        const QString user = userMessage(r);
        QVERIFY2(
            user.startsWith(mode == VellMode::Fix ? fixInstructionStart : polishInstructionStart),
            qPrintable(user));
        // The text goes untrimmed between its tags, after the instruction.
        QVERIFY2(user.endsWith(QStringLiteral("\n\n<text>\n") + text + QStringLiteral("\n</text>")),
                 qPrintable(user));
    }

private Q_SLOTS:
    // The fix shortcut, the menu item, a recorded polish shortcut and `velloby trigger` (what a
    // desktop's own shortcut settings run) each replace the selection
    // with the answer, keep the selection's outer spaces and line break, and give the clipboard
    // back as it was.
    void replacesSelection_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<bool>("polish");
        QTest::addColumn<QString>("doneMessage");
        QTest::newRow("fix shortcut") << "ctrl+semicolon" << false << "Fixed";
        QTest::newRow("polish menu item") << "menu" << true << "Polished";
        QTest::newRow("recorded polish shortcut") << "ctrl+alt+p" << true << "Polished";
        QTest::newRow("velloby trigger polish") << "trigger" << true << "Polished";
    }
    void replacesSelection()
    {
        QFETCH(QString, trigger);
        QFETCH(bool, polish);
        const VellMode mode = polish ? VellMode::Polish : VellMode::Fix;
        QFETCH(QString, doneMessage);
        // Ctrl+Alt+P, stored as the recorder stores it: ANSI key code, Command and Option bits.
        app->settings.insert(
            QStringLiteral("hotkey.polish"),
            VellobyProcess::data(R"({"keyCode":35,"modifiers":2304,"label":"P"})"));
        provider.enqueue(answer(QStringLiteral("\n") + corrected + QStringLiteral("\n\n")));
        QVERIFY(launch());
        TestEditorProcess* editor = editorWithSentence();
        QVERIFY(editor);

        if (trigger == QLatin1String("menu")) {
            QVERIFY(chooseFromTrayMenu(2));
        } else if (trigger == QLatin1String("trigger")) {
            const Desktop::Result sent =
                Desktop::run(QStringLiteral(VELLOBY_BINARY), {QStringLiteral("trigger"),
                                                              QStringLiteral("polish")});
            QCOMPARE(sent.exitCode, 0);
        } else
            QVERIFY(Desktop::key(trigger));

        QVERIFY2(app->waitForHud(doneMessage), qPrintable(app->hudMessages().join(u'|')));
        QCOMPARE(app->hudMessages().first(),
                 mode == VellMode::Fix ? QStringLiteral("Fixing…") : QStringLiteral("Polishing…"));
        // The done message follows the paste and the return of the clipboard.
        expectClipboardAsBefore();
        QTRY_COMPARE(text(editor),
                     prefix + QStringLiteral("  ") + corrected + QStringLiteral("\n") + suffix);
        expectRequestFor(mode, selected);
    }

    // In the preview mode the panel opens next to the pointer with the changed words marked;
    // Return replaces, Escape leaves everything as it was.
    void previewNextToPointer_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("Return replaces") << "Return" << true;
        QTest::newRow("Escape cancels") << "Escape" << false;
    }
    void previewNextToPointer()
    {
        QFETCH(QString, key);
        QFETCH(bool, replaced);
        app->settings.insert(QStringLiteral("resultMode"), 1);
        provider.enqueue(answer(QStringLiteral("This is wrong.")));
        QVERIFY(launch());
        QVERIFY(ownClipboard("kept on the clipboard", pngBytes()));
        const QString original = QStringLiteral("Ths is wrng.");
        TestEditorProcess* editor = openEditor(original, 0, -1);
        QVERIFY(editor);
        const QPoint pointer(360, 220);
        QVERIFY(Desktop::movePointer(pointer));

        QVERIFY(Desktop::key(QStringLiteral("ctrl+semicolon")));
        const std::optional<quint32> panel =
            Desktop::waitForWindow(QStringLiteral("^Velloby$"), app->processId());
        QVERIFY(panel);
        Desktop::screenshot(QStringLiteral("e2e-3-preview"));
        // Below and to the right of the pointer, close to it (the frame adds a little).
        const QRect at = Desktop::geometry(*panel);
        QVERIFY2(at.left() >= pointer.x() + 14 && at.left() <= pointer.x() + 14 + 16 &&
                     at.top() >= pointer.y() + 14 && at.top() <= pointer.y() + 14 + 48,
                 qPrintable(QStringLiteral("panel at %1,%2").arg(at.left()).arg(at.top())));

        // What a screen reader finds: the improved text, "This" and "wrong" marked, "is" not.
        std::optional<AccessibleView::TextContent> improved;
        QTRY_VERIFY_WITH_TIMEOUT(
            (improved = AccessibleView::text(app->processId(), QStringLiteral("Velloby"),
                                             QStringLiteral("Improved text")))
                .has_value(),
            15000);
        QCOMPARE(improved->text, QStringLiteral("This is wrong."));
        auto marked = [&](int offset) {
            for (const AccessibleView::TextRun& run : improved->runs)
                if (offset >= run.start && offset < run.end)
                    return run.attributes.contains(QStringLiteral("bg-color")) ||
                           run.attributes.contains(QStringLiteral("background-color"));
            return false;
        };
        QVERIFY(marked(0) && marked(3));   // This
        QVERIFY(!marked(5) && !marked(6)); // is
        QVERIFY(marked(8) && marked(12));  // wrong
        // The buttons may reach the accessibility tree a little after the text.
        const QList<AccessibleView::Node> controls =
            waitForShowing(QStringLiteral("Velloby"), QStringLiteral("Replace"));
        QVERIFY(std::any_of(controls.begin(), controls.end(), [](const AccessibleView::Node& n) {
            return n.role == QLatin1String("push button") && n.name == QLatin1String("Replace");
        }));
        QVERIFY(app->hudMessages().contains(QStringLiteral("Fixing…")));
        QVERIFY(!app->hudMessages().contains(QStringLiteral("Fixed")));

        QVERIFY(Desktop::key(key));
        QVERIFY(Desktop::waitForNoWindow(QStringLiteral("^Velloby$"), app->processId()));
        if (replaced) {
            QTRY_COMPARE(text(editor), QStringLiteral("This is wrong."));
            // The paste is over once the editor shows it; the clipboard comes back shortly after.
            QTRY_COMPARE(clip(), QByteArray("kept on the clipboard"));
            QCOMPARE(clip(QStringLiteral("image/png")), pngBytes());
        } else {
            // Nothing arrives later either: a replace would paste 120 ms after the choice.
            QVERIFY(!QTest::qWaitFor([&] { return textChanged(*editor, original); }, 1500));
            QCOMPARE(text(editor), original);
            expectClipboardAsBefore();
        }
        QVERIFY(!app->hudMessages().contains(QStringLiteral("Fixed")));
    }

    // The user moves to another window while the provider is slow: nothing is pasted anywhere,
    // the preview comes without Replace, and Copy puts the corrected text on the clipboard.
    void switchedWindowGetsPreviewWithoutReplace()
    {
        provider.enqueue(FakeProviderServer::Reply::held());
        QVERIFY(launch());
        TestEditorProcess* other = openEditor(QStringLiteral("another window"), 0, 0);
        QVERIFY(other);
        TestEditorProcess* editor = openEditor(QStringLiteral("Ths is wrng."), 0, -1);
        QVERIFY(editor);

        QVERIFY(Desktop::key(QStringLiteral("ctrl+semicolon")));
        QTRY_COMPARE(provider.heldCount(), 1);
        QVERIFY(app->waitForHud(QStringLiteral("Fixing…")));
        Desktop::screenshot(QStringLiteral("e2e-2-fixing"));
        QVERIFY(Desktop::activate(other->windowId()));
        QVERIFY(provider.releaseHeld(answer(QStringLiteral("This is wrong."))));

        QVERIFY(Desktop::waitForWindow(QStringLiteral("^Velloby$"), app->processId()));
        QList<AccessibleView::Node> controls;
        // The panel is complete for a screen reader once its Copy button is there.
        controls = waitForShowing(QStringLiteral("Velloby"), QStringLiteral("Copy"));
        QVERIFY(!controls.isEmpty());
        auto showing = [&](const QString& name) {
            return std::any_of(
                controls.begin(), controls.end(), [&](const AccessibleView::Node& n) {
                    return n.role == QLatin1String("push button") && n.name == name && n.showing;
                });
        };
        QVERIFY(showing(QStringLiteral("Copy")));
        QVERIFY(showing(QStringLiteral("Cancel")));
        QVERIFY(!showing(QStringLiteral("Replace")));
        QCOMPARE(text(editor), QStringLiteral("Ths is wrng."));
        QCOMPARE(text(other), QStringLiteral("another window"));

        // Return is the main action, Copy here.
        QVERIFY(Desktop::key(QStringLiteral("Return")));
        QVERIFY(app->waitForHud(QStringLiteral("Copied")));
        QTRY_COMPARE(clip(), QByteArray("This is wrong."));
        QVERIFY(!textChanged(*editor, QStringLiteral("Ths is wrng.")));
        QVERIFY(!textChanged(*other, QStringLiteral("another window")));
    }

    // A clipboard holding more than Velloby keeps in a snapshot is never replaced: the paste does
    // not happen, the user is told why, the answer waits in the preview with Copy, and the
    // clipboard still holds every byte it had.
    void clipboardTooLargeToSaveIsLeftAlone()
    {
        provider.enqueue(answer(QStringLiteral("This is wrong.")));
        QVERIFY(launch());
        const QByteArray large(SelectionAccess::snapshotMaxBytes + 1024, '\x5a');
        QVERIFY(ownClipboard("kept on the clipboard", large));
        TestEditorProcess* editor = openEditor(QStringLiteral("Ths is wrng."), 0, -1);
        QVERIFY(editor);

        QVERIFY(Desktop::key(QStringLiteral("ctrl+semicolon")));
        QVERIFY2(app->waitForHud(QStringLiteral("The clipboard holds too much data to keep it "
                                                "safe, so the text was not pasted.")),
                 qPrintable(app->log()));
        const QList<AccessibleView::Node> controls =
            waitForShowing(QStringLiteral("Velloby"), QStringLiteral("Copy"));
        QVERIFY2(!controls.isEmpty(), qPrintable(app->log()));
        Desktop::screenshot(QStringLiteral("e2e-clipboard-too-large"), 100);
        for (const AccessibleView::Node& n : controls)
            QVERIFY2(!(n.name == QLatin1String("Replace") && n.showing), "Replace offered");
        QVERIFY(!textChanged(*editor, QStringLiteral("Ths is wrng.")));
        QVERIFY(Desktop::key(QStringLiteral("Escape")));

        QCOMPARE(clip(), QByteArray("kept on the clipboard"));
        const QByteArray kept = clip(QStringLiteral("image/png"));
        QCOMPARE(kept.size(), large.size());
        QVERIFY(kept == large);
        QCOMPARE(sorted(Desktop::clipboardTargets()), offeredByOwner);
    }

    // "Fix Clipboard Text…" from the tray menu: the preview without Replace, and Copy leaves
    // only the corrected text on the clipboard.
    void fixClipboardFromMenu()
    {
        provider.enqueue(answer(QStringLiteral("The clipboard text.")));
        QVERIFY(launch());
        QVERIFY(ownClipboard("Teh clipboard text.", pngBytes()));
        QVERIFY(Desktop::movePointer(QPoint(300, 200)));

        QVERIFY(chooseFromTrayMenu(3));
        QVERIFY(Desktop::waitForWindow(QStringLiteral("^Velloby$"), app->processId()));
        QList<AccessibleView::Node> controls;
        // The panel is complete for a screen reader once its Copy button is there.
        controls = waitForShowing(QStringLiteral("Velloby"), QStringLiteral("Copy"));
        QVERIFY(!controls.isEmpty());
        QVERIFY(std::none_of(controls.begin(), controls.end(), [](const AccessibleView::Node& n) {
            return n.name == QLatin1String("Replace") && n.showing;
        }));
        expectRequestFor(VellMode::Fix, QStringLiteral("Teh clipboard text."));

        QVERIFY(Desktop::key(QStringLiteral("Return")));
        QVERIFY(app->waitForHud(QStringLiteral("Copied")));
        QTRY_COMPARE(clip(), QByteArray("The clipboard text."));
        const QStringList targets = Desktop::clipboardTargets();
        QVERIFY2(!targets.contains(QStringLiteral("image/png")), qPrintable(targets.join(u' ')));
        for (const QString& t : targets)
            QVERIFY2(!t.contains(QLatin1String("transient"), Qt::CaseInsensitive) &&
                         !t.contains(QLatin1String("AutoGenerated")) &&
                         !t.contains(QLatin1String("passwordManager")),
                     qPrintable(t));
    }

    // The launcher's "Fix Clipboard Text" action (velloby --fix-clipboard): carried out by the
    // running instance, or by a fresh one when none runs; the same preview without Replace.
    void fixClipboardFromDesktopAction_data()
    {
        QTest::addColumn<bool>("alreadyRunning");
        QTest::newRow("running instance") << true;
        QTest::newRow("first start") << false;
    }
    void fixClipboardFromDesktopAction()
    {
        QFETCH(bool, alreadyRunning);
        provider.enqueue(answer(QStringLiteral("The clipboard text.")));
        QVERIFY(ownClipboard("Teh clipboard text.", pngBytes()));
        QVERIFY(Desktop::movePointer(QPoint(300, 200)));
        if (alreadyRunning) {
            QVERIFY(launch());
            QCOMPARE(app->anotherInSameHome()->runToEnd({QStringLiteral("--fix-clipboard")}).exitCode,
                     0);
            QVERIFY(app->isRunning());
        } else {
            QVERIFY(launch({QStringLiteral("--fix-clipboard")}));
        }
        QVERIFY(Desktop::waitForWindow(QStringLiteral("^Velloby$"), app->processId()));
        const QList<AccessibleView::Node> controls =
            waitForShowing(QStringLiteral("Velloby"), QStringLiteral("Copy"));
        QVERIFY(!controls.isEmpty());
        QVERIFY(std::none_of(controls.begin(), controls.end(), [](const AccessibleView::Node& n) {
            return n.name == QLatin1String("Replace") && n.showing;
        }));
        expectRequestFor(VellMode::Fix, QStringLiteral("Teh clipboard text."));
        QCOMPARE(provider.requests().size(), 1);
    }

    // Failures tell the user what went wrong and touch neither the editor nor the clipboard.
    void failureLeavesEverything_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("opensPreferences");
        QTest::newRow("rejected key")
            << 401 << "Your API key was rejected. Check it in Preferences → AI." << true;
        QTest::newRow("no answer")
            << 0 << "Can't reach the AI provider. Check your connection." << false;
        QTest::newRow("rate limit")
            << 429 << "Rate limit reached at your AI provider. Try again in a moment." << false;
    }
    void failureLeavesEverything()
    {
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(bool, opensPreferences);
        if (status == 0) {
            provider.enqueue(FakeProviderServer::Reply::neverAnswer());
            app->environment.insert(QStringLiteral("VELLOBY_REQUEST_TIMEOUT_MS"),
                                    QStringLiteral("1500"));
        } else {
            provider.enqueue(FakeProviderServer::Reply::json(
                {{QStringLiteral("error"),
                  QJsonObject{{QStringLiteral("message"), QStringLiteral("scripted")}}}},
                status));
        }
        QVERIFY(launch());
        TestEditorProcess* editor = editorWithSentence();
        QVERIFY(editor);

        QVERIFY(Desktop::key(QStringLiteral("ctrl+semicolon")));
        QVERIFY2(app->waitForHud(message), qPrintable(app->hudMessages().join(u'|')));
        QCOMPARE(provider.requests().size(), 1);
        if (opensPreferences) {
            QVERIFY(
                Desktop::waitForWindow(QStringLiteral("^Velloby Preferences$"), app->processId()));
            // The AI pane is the one on screen.
            QList<AccessibleView::Node> controls;
            auto showing = [&](const QString& name) {
                return std::any_of(
                    controls.begin(), controls.end(),
                    [&](const AccessibleView::Node& n) { return n.name == name && n.showing; });
            };
            QTRY_VERIFY_WITH_TIMEOUT((controls = AccessibleView::controls(
                                          app->processId(), QStringLiteral("Velloby Preferences")),
                                      showing(QStringLiteral("AI Provider"))),
                                     15000);
            QVERIFY(!showing(QStringLiteral("Show tray icon")));
        } else {
            QVERIFY(Desktop::windows(QStringLiteral("^Velloby Preferences$"), app->processId())
                        .isEmpty());
        }
        QCOMPARE(text(editor), prefix + selected + suffix);
        QVERIFY(!textChanged(*editor, prefix + selected + suffix));
        expectClipboardAsBefore();
        QVERIFY(!app->hudMessages().contains(QStringLiteral("Fixed")));
    }

    // A second press while the first run waits for the provider starts nothing.
    void secondPressWhileBusy()
    {
        provider.enqueue(FakeProviderServer::Reply::held());
        provider.enqueue(answer(QStringLiteral("second run")));
        QVERIFY(launch());
        TestEditorProcess* editor = openEditor(QStringLiteral("Ths is wrng."), 0, -1);
        QVERIFY(editor);

        QVERIFY(Desktop::key(QStringLiteral("ctrl+semicolon")));
        QTRY_COMPARE(provider.heldCount(), 1);
        QVERIFY(app->waitForHud(QStringLiteral("Fixing…")));
        QVERIFY(Desktop::key(QStringLiteral("ctrl+semicolon")));
        QVERIFY(provider.releaseHeld(answer(QStringLiteral("This is wrong."))));

        QVERIFY(app->waitForHud(QStringLiteral("Fixed")));
        QTRY_COMPARE(text(editor), QStringLiteral("This is wrong."));
        QCOMPARE(provider.requests().size(), 1);
        QCOMPARE(app->hudMessages(),
                 QStringList({QStringLiteral("Fixing…"), QStringLiteral("Fixed")}));
    }

    // Nothing selected: the user is told so, and nothing is sent.
    void emptySelection()
    {
        QVERIFY(launch());
        QVERIFY(ownClipboard("kept on the clipboard", pngBytes()));
        TestEditorProcess* editor = openEditor(QStringLiteral("no selection here"), 3, 0);
        QVERIFY(editor);

        QVERIFY(Desktop::key(QStringLiteral("ctrl+semicolon")));
        QVERIFY2(app->waitForHud(QStringLiteral("Select some text first")),
                 qPrintable(app->hudMessages().join(u'|')));
        QVERIFY(provider.requests().isEmpty());
        QCOMPARE(text(editor), QStringLiteral("no selection here"));
        expectClipboardAsBefore();
    }

    // Nothing is sent where the copy shortcut would give away what must not leave the computer:
    // a password manager's entry, whose copy carries the secret mark, and the current line of a
    // code editor, whose copy shortcut takes the whole line when nothing is selected (that one
    // gets no copy shortcut at all). The document and the user's clipboard stay as they were,
    // and the user is told why. An ordinary selection in the same editor is still corrected.
    void refusesPasswordsAndUnselectedLines_data()
    {
        QTest::addColumn<bool>("passwordManager"); // the entry list; else the copy-line editor
        QTest::addColumn<int>("start");            // the editor's selection
        QTest::addColumn<int>("length");
        QTest::addColumn<QStringList>("messages"); // every heads-up message of the run, in order
        QTest::addColumn<QString>("sent");         // the text sent to the provider; null: nothing
        QTest::addColumn<QString>("after");        // the document afterwards; null: as before
        QTest::addColumn<int>("copies"); // copy shortcuts that reach the window; -1: not counted
        const int typo = int(codeDocument.indexOf(typoWord));
        QTest::newRow("password manager entry")
            << true << 0 << 0 << QStringList{QStringLiteral("Velloby doesn't send passwords")}
            << QString() << QString() << 1;
        QTest::newRow("cursor in a line, nothing selected")
            << false << typo + 5 << 0 << QStringList{QStringLiteral("Select some text first")}
            << QString() << QString() << 0;
        // Read without the clipboard or with it, whichever way works: the copies are not counted.
        QTest::newRow("word selected in the same editor")
            << false << typo << int(typoWord.size())
            << QStringList{QStringLiteral("Fixing…"), QStringLiteral("Fixed")} << typoWord
            << QStringLiteral("First line.\nThis line has a typo.\nLast line.") << -1;
    }
    void refusesPasswordsAndUnselectedLines()
    {
        QFETCH(bool, passwordManager);
        QFETCH(int, start);
        QFETCH(int, length);
        QFETCH(QStringList, messages);
        QFETCH(QString, sent);
        QFETCH(QString, after);
        QFETCH(int, copies);
        provider.enqueue(answer(QStringLiteral("This")));
        QVERIFY(launch());
        QVERIFY(ownClipboard("kept on the clipboard", pngBytes()));
        TestEditorProcess* window =
            passwordManager ? openPasswordManager()
                            : openEditor(codeDocument, start, length,
                                         {QStringLiteral("--copy-line-when-nothing-selected"),
                                          QStringLiteral("--report-keys")});
        QVERIFY(window);
        const QString before = text(window);

        QVERIFY(Desktop::key(QStringLiteral("ctrl+semicolon")));
        QVERIFY2(app->waitForHud(messages.last()), qPrintable(app->hudMessages().join(u'|')));
        if (sent.isNull()) {
            // The window answers on stdin after the keys sent before: none is still on its way.
            QCOMPARE(text(window), before);
            QVERIFY(!textChanged(*window, before));
            QVERIFY(!window->hasLine("key Ctrl+V"));
            QVERIFY(provider.requests().isEmpty());
        } else {
            QTRY_COMPARE(text(window), after);
            expectRequestFor(VellMode::Fix, sent);
        }
        QCOMPARE(app->hudMessages(), messages);
        if (copies >= 0) {
            QCOMPARE(int(linesStarting(*window, "key Ctrl+C").size()), copies);
            QCOMPARE(int(linesStarting(*window, "copied ").size()), copies);
        }
        QTRY_COMPARE(clip(), QByteArray("kept on the clipboard"));
        expectClipboardAsBefore();

        if (sent.isNull()) {
            // The window does give its text away on a copy shortcut of the user's own: the
            // refusal alone kept it from the provider.
            QVERIFY(Desktop::key(QStringLiteral("ctrl+c")));
            QTRY_COMPARE(int(linesStarting(*window, "copied ").size()), copies + 1);
            const QString taken = copiedText(linesStarting(*window, "copied ").last());
            QVERIFY(!taken.isEmpty());
            QTRY_COMPARE(clip(), taken.toUtf8());
            if (passwordManager)
                QCOMPARE(clip(passwordHintFormat), QByteArray("secret"));
            else
                QCOMPARE(taken, typoLine);
        }
    }
};

QTEST_MAIN(TestE2ECorrection)
#include "tst_e2ecorrection.moc"
