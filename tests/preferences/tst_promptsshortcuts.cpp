/*
 * Checks the panes for prompts and shortcuts. Prompt edits reach the store after a pause in
 * typing, under one key per editor, and restoring the defaults removes those keys instead of
 * storing the default texts. For shortcuts, f.globalHotkeys plays the desktop: its labels, its
 * desktopBinding flag and its answer() decide what ShortcutsPane shows. Saved hotkeys, labels and
 * the flag are set before the pane is built, whereas answer() is called on a pane that already
 * exists.
 */
#include "tests/preferences/PaneFixture.h"
#include "Velloby/preferences/PromptsPane.h"
#include "Velloby/preferences/ShortcutsPane.h"
#include "Velloby/shortcuts/HotkeyRecorder.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

class TestPromptsAndShortcuts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void promptsShowDefaultsWithoutStoring();
    void promptEditStoresWholeText_data();
    void promptEditStoresWholeText();
    void promptsRestoreDefaults();
    void emptiedPromptFallsBackToDefault();
    void shortcutsFreshStore();
    void desktopBindingLine_data();
    void desktopBindingLine();
    void shortcutsRestoreDefaults();
    void desktopBoundShortcuts_data();
    void desktopBoundShortcuts();
    void shortcutLabelsLineUp();
    void restoreDefaultsEndsRecording();
    void germanLayoutLabels();
};

void TestPromptsAndShortcuts::promptsShowDefaultsWithoutStoring()
{
    PaneFixture f;
    PromptsPane pane(f.services());
    QCOMPARE(pane.systemView()->toPlainText(), AIConfig::defaultSystemPrompt());
    QCOMPARE(pane.fixView()->toPlainText(), AIConfig::defaultFixInstruction());
    QCOMPARE(pane.polishView()->toPlainText(), AIConfig::defaultPolishInstruction());
    // Filling the editors must not count as an edit, or the default texts would be stored as if
    // the user had typed them.
    QVERIFY(f.temp.store().keys().isEmpty());
}

void TestPromptsAndShortcuts::promptEditStoresWholeText_data()
{
    QTest::addColumn<int>("editor");
    QTest::addColumn<QString>("key");
    QTest::newRow("system") << 0 << "ai.prompt.system";
    QTest::newRow("fix") << 1 << "ai.prompt.fix";
    QTest::newRow("polish") << 2 << "ai.prompt.polish";
}

void TestPromptsAndShortcuts::promptEditStoresWholeText()
{
    QFETCH(int, editor);
    QFETCH(QString, key);
    PaneFixture f;
    PromptsPane pane(f.services());
    pane.show();
    // The order has to match the editor numbers in the table: 0 system, 1 fix, 2 polish.
    QPlainTextEdit* views[] = {pane.systemView(), pane.fixView(), pane.polishView()};
    QPlainTextEdit* view = views[editor];
    const QString before = view->toPlainText();
    view->setFocus();
    // The typed text must land after the existing prompt, because the expected value is the old
    // text followed by the new.
    view->moveCursor(QTextCursor::End);
    // Straight quotes and double hyphens stay as typed.
    QTest::keyClicks(view, QStringLiteral(" \"x\" --"));
    // Stored once typing pauses, not per keystroke.
    QVERIFY(!f.temp.store().contains(key));
    // stringValue() gives an optional, so a missing key is told apart from a stored text. The
    // whole prompt is expected, not just the typed part.
    QTRY_COMPARE(f.temp.store().stringValue(key), std::optional<QString>(before + " \"x\" --"));
    // Collects the prompt keys in the store to show that editing one prompt leaves the other two
    // unstored, so they keep following their defaults.
    QStringList stored;
    for (const QString& k : f.temp.store().keys())
        if (k.startsWith(QStringLiteral("ai.prompt.")))
            stored << k;
    QCOMPARE(stored, QStringList{key});
}

void TestPromptsAndShortcuts::promptsRestoreDefaults()
{
    PaneFixture f;
    PromptsPane pane(f.services());
    pane.show();
    for (QPlainTextEdit* view : {pane.systemView(), pane.fixView(), pane.polishView()}) {
        view->setFocus();
        QTest::keyClicks(view, QStringLiteral("edited "));
    }
    // Waits until an edit has really been stored; otherwise the click below might have nothing to
    // remove.
    QTRY_VERIFY(f.temp.store().contains(QStringLiteral("ai.prompt.polish")));
    // Without a name, findChild returns the first button it meets, so the text check below makes
    // sure it is the right one.
    auto* restore = pane.findChild<QPushButton*>();
    QVERIFY(restore);
    QCOMPARE(restore->text(), QStringLiteral("Restore Defaults"));
    restore->click();
    QCOMPARE(pane.systemView()->toPlainText(), AIConfig::defaultSystemPrompt());
    QCOMPARE(pane.fixView()->toPlainText(), AIConfig::defaultFixInstruction());
    QCOMPARE(pane.polishView()->toPlainText(), AIConfig::defaultPolishInstruction());
    // The keys must be gone, not overwritten with the default texts. The key is passed as the
    // message so that a failure names the prompt.
    for (const char* key : {"ai.prompt.system", "ai.prompt.fix", "ai.prompt.polish"})
        QVERIFY2(!f.temp.store().contains(QString::fromLatin1(key)), key);
}

void TestPromptsAndShortcuts::emptiedPromptFallsBackToDefault()
{
    PaneFixture f;
    {
        // The inner scope destroys this pane before the second one is built, so the reopened
        // editor can only show what the settings supply.
        PromptsPane pane(f.services());
        pane.show();
        pane.systemView()->selectAll();
        pane.systemView()->setFocus();
        QTest::keyClick(pane.systemView(), Qt::Key_Delete);
        // The open editor stays empty and does not refill itself under the user's hands, while the
        // configuration already answers with the default.
        QVERIFY(pane.systemView()->toPlainText().isEmpty());
        QCOMPARE(f.ai.systemPrompt(), AIConfig::defaultSystemPrompt());
    }
    PromptsPane reopened(f.services());
    QCOMPARE(reopened.systemView()->toPlainText(), AIConfig::defaultSystemPrompt());
}

void TestPromptsAndShortcuts::shortcutsFreshStore()
{
    PaneFixture f;
    ShortcutsPane pane(f.services());
    // Only Fix has a default shortcut. Polish starts without one, so its recorder shows the
    // invitation to record.
    QCOMPARE(pane.recorder(VellMode::Fix)->text(), QStringLiteral("Ctrl+;"));
    QCOMPARE(pane.recorder(VellMode::Polish)->text(), QStringLiteral("Record Shortcut"));
    QVERIFY(f.temp.store().keys().isEmpty());
}

void TestPromptsAndShortcuts::desktopBoundShortcuts_data()
{
    QTest::addColumn<QString>("fixBound");
    QTest::addColumn<QString>("polishBound");
    QTest::addColumn<QString>("problem");
    QTest::addColumn<bool>("canChange");
    QTest::addColumn<QString>("boundText");
    QTest::newRow("bound as asked") << "Ctrl+;" << "" << "" << false << "The desktop bound Fix: Ctrl+;.";
    // Both modes are bound, so they are listed in one sentence, separated by a comma. The shortcut
    // shown is the one the desktop reports, here Ctrl+Alt+F and not the Ctrl+; shown by a fresh
    // recorder.
    QTest::newRow("bound elsewhere, changeable")
        << "Ctrl+Alt+F" << "Meta+P" << "" << true << "The desktop bound Fix: Ctrl+Alt+F, Fix + polish: Meta+P.";
    // A refusal leaves no bound shortcut, so the line about bindings stays hidden and only the
    // problem and the change button appear.
    QTest::newRow("refused") << "" << "" << "The desktop did not allow Velloby's shortcuts." << true << "";
}

void TestPromptsAndShortcuts::desktopBoundShortcuts()
{
    QFETCH(QString, fixBound);
    QFETCH(QString, polishBound);
    QFETCH(QString, problem);
    QFETCH(bool, canChange);
    QFETCH(QString, boundText);
    PaneFixture f;
    // The pane is built before the desktop answers, so it has to update labels that already exist.
    ShortcutsPane pane(f.services());
    auto* bound = pane.findChild<QLabel*>(QStringLiteral("desktopBound"));
    auto* problemLabel = pane.findChild<QLabel*>(QStringLiteral("shortcutsProblem"));
    auto* change = pane.findChild<QPushButton*>(QStringLiteral("changeInDesktop"));
    QVERIFY(bound && problemLabel && change);
    // X11 binds exactly what was asked: nothing of this shows.
    QVERIFY(bound->isHidden() && problemLabel->isHidden() && change->isHidden());

    QMap<int, QString> triggers;
    // An empty cell means the desktop bound nothing for that mode, which is expressed by leaving
    // its id out of the map. The first row thus gives a map with one entry, for Fix.
    if (!fixBound.isEmpty())
        triggers.insert(HotkeyCenter::hotkeyId(VellMode::Fix), fixBound);
    if (!polishBound.isEmpty())
        triggers.insert(HotkeyCenter::hotkeyId(VellMode::Polish), polishBound);
    f.globalHotkeys.answer(triggers, problem, canChange);
    // The pane is never shown in this test, so isVisible() would be false for its children in any
    // case. isHidden() tells whether the widget itself is hidden.
    QCOMPARE(bound->isHidden(), boundText.isEmpty());
    if (!boundText.isEmpty())
        QCOMPARE(bound->text(), boundText);
    QCOMPARE(problemLabel->isHidden(), problem.isEmpty());
    QCOMPARE(problemLabel->text(), problem);
    QCOMPARE(change->isHidden(), !canChange);
    if (canChange) {
        change->click();
        QCOMPARE(f.globalHotkeys.changeRequests, 1);
    }
}

void TestPromptsAndShortcuts::shortcutsRestoreDefaults()
{
    PaneFixture f;
    // Hotkey::Command is displayed as Ctrl, so this combination reads Ctrl+Shift+L below.
    f.hotkeys.save(Hotkey{37, Hotkey::Command | Hotkey::Shift, QStringLiteral("L")},
                   VellMode::Polish);
    // Saving nullopt records that Fix has no shortcut. That differs from a missing key, which
    // would bring back the default Ctrl+;.
    f.hotkeys.save(std::nullopt, VellMode::Fix);
    ShortcutsPane pane(f.services());
    QCOMPARE(pane.recorder(VellMode::Fix)->text(), QStringLiteral("Record Shortcut"));
    QCOMPARE(pane.recorder(VellMode::Polish)->text(), QStringLiteral("Ctrl+Shift+L"));
    QList<QPushButton*> buttons = pane.findChildren<QPushButton*>();
    QPushButton* reset = nullptr;
    for (QPushButton* b : buttons)
        if (b->text() == QStringLiteral("Restore Defaults"))
            reset = b;
    QVERIFY(reset);
    reset->click();
    QCOMPARE(pane.recorder(VellMode::Fix)->text(), QStringLiteral("Ctrl+;"));
    QCOMPARE(pane.recorder(VellMode::Polish)->text(), QStringLiteral("Record Shortcut"));
    // Restoring removes both keys, so the defaults apply again because nothing is stored.
    QVERIFY(!f.temp.store().contains(QStringLiteral("hotkey.fix")));
    QVERIFY(!f.temp.store().contains(QStringLiteral("hotkey.polish")));
}

void TestPromptsAndShortcuts::shortcutLabelsLineUp()
{
    PaneFixture f;
    ShortcutsPane pane(f.services());
    pane.resize(500, 400);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    // Both positions are mapped to the pane, which makes them comparable even if the recorders sit
    // in different containers.
    const QPoint fix = pane.recorder(VellMode::Fix)->mapTo(&pane, QPoint());
    const QPoint polish = pane.recorder(VellMode::Polish)->mapTo(&pane, QPoint());
    QCOMPARE(fix.x(), polish.x());
    for (QLabel* label : pane.findChildren<QLabel*>()) {
        // The colon singles out the labels in front of the recorders; notes and other texts may
        // have any width.
        if (label->text().endsWith(u':')) {
            QCOMPARE(label->width(), 170);
            QVERIFY(label->alignment() & Qt::AlignRight);
        }
    }
}

void TestPromptsAndShortcuts::restoreDefaultsEndsRecording()
{
    PaneFixture f;
    ShortcutsPane pane(f.services());
    // A plain field in the same window serves as the target for later keys. It is added before
    // show(), since a child added to a visible widget stays hidden until shown itself. The pane
    // owns it.
    auto* field = new QLineEdit(&pane);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    HotkeyRecorder* polish = pane.recorder(VellMode::Polish);
    QTest::mouseClick(polish, Qt::LeftButton);
    QVERIFY(polish->isRecording());
    QPushButton* reset = nullptr;
    for (QPushButton* b : pane.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Restore Defaults"))
            reset = b;
    QVERIFY(reset);
    reset->click();
    QVERIFY(!polish->isRecording());
    QCOMPARE(polish->text(), QStringLiteral("Record Shortcut"));
    // One registration is expected because only Fix has a default shortcut.
    QCOMPARE(f.globalHotkeys.registered.size(), 1); // the shortcuts are back on
    // No filter left behind: a later Ctrl+C in the window stays there and is never stored.
    field->setFocus();
    // Built by hand so that the event carries a native scan code, and the control character as its
    // text, as a real key press would.
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, 46 + 8, 0, 0,
                   QStringLiteral("\x03"));
    QApplication::sendEvent(field, &copy);
    QTest::keyClicks(field, QStringLiteral("ok"));
    // The two letters arrive and Ctrl+C adds nothing, so the field receives its keys normally
    // again.
    QCOMPARE(field->text(), QStringLiteral("ok"));
    QVERIFY(!f.temp.store().contains(QStringLiteral("hotkey.polish")));
}

void TestPromptsAndShortcuts::germanLayoutLabels()
{
    PaneFixture f;
    // Gives key 39, the one in the default Fix shortcut, another label. The pane must then show
    // Ctrl+Ö where it otherwise shows Ctrl+;.
    f.globalHotkeys.labels = {{39, QStringLiteral("Ö")}};
    ShortcutsPane pane(f.services());
    QCOMPARE(pane.recorder(VellMode::Fix)->text(), QStringLiteral("Ctrl+Ö"));
    // The explanatory note has to use the same label as the recorder, not a fixed semicolon.
    bool noteNamesIt = false;
    for (QLabel* label : pane.findChildren<QLabel*>())
        noteNamesIt |= label->text().contains(QStringLiteral("The default Ctrl+Ö replaces"));
    QVERIFY(noteNamesIt);
}

QTEST_MAIN(TestPromptsAndShortcuts)
#include "tst_promptsshortcuts.moc"

void TestPromptsAndShortcuts::desktopBindingLine_data()
{
    QTest::addColumn<bool>("desktopBinding");
    QTest::newRow("shortcuts claimed by Velloby") << false;
    QTest::newRow("bound in the compositor") << true;
}

// Where the desktop lets no application claim a shortcut, the pane shows the line a user adds
// to the compositor's configuration.
void TestPromptsAndShortcuts::desktopBindingLine()
{
    QFETCH(bool, desktopBinding);
    PaneFixture f;
    // Set before the pane is built, because the flag decides whether the label is created at all.
    f.globalHotkeys.desktopBinding = desktopBinding;
    ShortcutsPane pane(f.services());
    auto* line = pane.findChild<QLabel*>(QStringLiteral("desktopBinding"));
    // Without desktop binding the label does not exist, whereas the labels about the desktop's
    // answer are always created and merely hidden.
    QCOMPARE(line != nullptr, desktopBinding);
    // The configuration line spells the key as the word "semicolon", while the recorder shows the
    // character. The label may hold more text around the line, and a failure prints all of it.
    if (line)
        QVERIFY2(line->text().contains(
                     QStringLiteral("bindsym Ctrl+semicolon exec velloby trigger fix")),
                 qPrintable(line->text()));
}
