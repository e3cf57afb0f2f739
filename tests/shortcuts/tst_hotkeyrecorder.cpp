// The shortcut recorder button driven by Qt key events: what it accepts, refuses, clears and
// cancels, what it stores and shows, and that it hands the keyboard back when done.
#include "Platform/Defaults.h"
#include "Platform/NotificationCenter.h"
#include "tests/support/FakeGlobalHotkeys.h"
#include "tests/support/TempSettings.h"
#include "Velloby/shortcuts/HotkeyCenter.h"
#include "Velloby/shortcuts/HotkeyRecorder.h"

#include <QtTest>
#include <QtWidgets>

using OptionalHotkey = std::optional<Hotkey>;
// Drives a shortcut recorder button with synthetic clicks and key events and checks its title, the
// stored record and the fake backend's registrations. A click starts recording, which releases the
// global shortcuts; a key press is then accepted, refused with a beep, or taken as clear or
// cancel. Accepting, clearing and cancelling end the recording and register the shortcuts again,
// while a refusal leaves it running with them off. Most tests share a fixture and must show its
// window before sending keys, which go to a neighbouring text field to prove that the recorder
// catches them wherever the focus is.
Q_DECLARE_METATYPE(VellMode)
Q_DECLARE_METATYPE(OptionalHotkey)

namespace {
// The default for fix, expected under id 1 whenever the shortcuts are switched back on and fix has
// not been changed.
const QKeyCombination ctrlSemicolon(Qt::CTRL | Qt::Key_Semicolon);

// A window with a recorder for one mode beside a text field, over fake global shortcuts.
struct Fixture {
    // Member order matters: the centre is built from the three members before it, and the window,
    // declared after it, is destroyed first, taking the recorder with it while the centre still
    // exists.
    TempSettings settings;
    FakeGlobalHotkeys hotkeys;
    NotificationCenter notifications;
    HotkeyCenter center{settings.store(), hotkeys, notifications};
    QWidget window;
    // Owned by the window through Qt's parent relation, as is the recorder, so neither is deleted
    // by hand.
    QLineEdit* field = new QLineEdit(&window);
    HotkeyRecorder* recorder;
    int beeps = 0;

    // Registers the shortcuts at the end, so that starting a recording has something to switch
    // off. Anything a test saves through the centre comes after this.
    explicit Fixture(VellMode mode)
    {
        recorder = new HotkeyRecorder(mode, center, &window);
        // Replaces the beep with a counter, so refusals can be counted.
        recorder->beep = [this] { ++beeps; };
        auto* layout = new QHBoxLayout(&window);
        layout->addWidget(recorder);
        layout->addWidget(field);
        center.registerAll();
    }

    // Puts the focus on the text field, not on the recorder, and returns false if the window does
    // not become active in time. Call it before record() when key events follow.
    bool show()
    {
        window.show();
        window.activateWindow();
        field->setFocus();
        return QTest::qWaitForWindowActive(&window);
    }

    // Starts a recording. A second call while one is running does not stop it.
    void record() { QTest::mouseClick(recorder, Qt::LeftButton); }
};
} // namespace

class TestHotkeyRecorder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Fix shows its default when it has no entry, but the same title as an unset polish when its
    // entry is empty.
    void idleTitleAndSize_data()
    {
        QTest::addColumn<VellMode>("mode");
        QTest::addColumn<QByteArray>("stored"); // "-" = no entry
        QTest::addColumn<QString>("title");
        QTest::newRow("fix default") << VellMode::Fix << QByteArray("-") << "Ctrl+;";
        QTest::newRow("polish none") << VellMode::Polish << QByteArray("-") << "Record Shortcut";
        QTest::newRow("fix cleared") << VellMode::Fix << QByteArray() << "Record Shortcut";
        // Key code 96 with Option is shown as "Alt+F5": the stored modifier has another name than
        // the one in the title.
        QTest::newRow("polish stored")
            << VellMode::Polish << Hotkey{96, Hotkey::Option, "F5"}.toJson() << "Alt+F5";
    }

    void idleTitleAndSize()
    {
        QFETCH(VellMode, mode);
        QFETCH(QByteArray, stored);
        QFETCH(QString, title);
        TempSettings settings;
        if (stored != "-")
            settings.store().setData(Hotkey::storageKey(mode), stored);
        FakeGlobalHotkeys hotkeys;
        NotificationCenter notifications;
        HotkeyCenter center(settings.store(), hotkeys, notifications);
        // Never shown or clicked, so the title must already be right after construction.
        HotkeyRecorder recorder(mode, center);
        QCOMPARE(recorder.text(), title);
        // The same width is expected for "Ctrl+;" and for "Record Shortcut", so the button does
        // not change size with its title.
        QCOMPARE(recorder.width(), 150);
        QCOMPARE(recorder.mode(), mode);
        QVERIFY(!recorder.isRecording());
    }

    void recordingSwitchesShortcutsOff()
    {
        Fixture f(VellMode::Polish);
        // Polish has no shortcut, but the default for fix is registered. Without it, the empty map
        // below would prove nothing.
        QVERIFY(!f.hotkeys.registered.isEmpty());
        f.record();
        QVERIFY(f.recorder->isRecording());
        QCOMPARE(f.recorder->text(), QStringLiteral("Type shortcut…"));
        QVERIFY(f.hotkeys.registered.isEmpty());
    }

    // Each row is one key press during recording. Refused rows leave the stored column empty, as
    // keyPresses() then compares with the earlier value instead.
    void keyPresses_data()
    {
        QTest::addColumn<VellMode>("mode");
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<OptionalHotkey>("stored"); // when accepted
        QTest::addColumn<QString>("title");

        const Qt::KeyboardModifiers none;
        const Qt::KeyboardModifiers ctrl(Qt::ControlModifier);
        QTest::newRow("Ctrl+K") << VellMode::Polish << int(Qt::Key_K) << ctrl << true
                                << OptionalHotkey(Hotkey{40, Hotkey::Command, "K"}) << "Ctrl+K";
        // A letter needs a modifier other than Shift. The refusal keeps the prompt, so the user
        // can try again.
        QTest::newRow("K alone: beep") << VellMode::Polish << int(Qt::Key_K) << none << false
                                       << OptionalHotkey() << "Type shortcut…";
        // Function keys are accepted without a modifier, and so is Home further down; arrows and
        // Space are not.
        QTest::newRow("F5 alone") << VellMode::Polish << int(Qt::Key_F5) << none << true
                                  << OptionalHotkey(Hotkey{96, 0, "F5"}) << "F5";
        // F1 has a higher key code than F5, 122 against 96, so a check on the code range must not
        // stop short of it.
        QTest::newRow("F1 alone (top of the range)")
            << VellMode::Fix << int(Qt::Key_F1) << none << true
            << OptionalHotkey(Hotkey{122, 0, "F1"}) << "F1";
        QTest::newRow("Home alone") << VellMode::Fix << int(Qt::Key_Home) << none << true
                                    << OptionalHotkey(Hotkey{115, 0, "Home"}) << "Home";
        QTest::newRow("arrow alone: beep") << VellMode::Fix << int(Qt::Key_Left) << none << false
                                           << OptionalHotkey() << "Type shortcut…";
        QTest::newRow("Space alone: beep") << VellMode::Fix << int(Qt::Key_Space) << none << false
                                           << OptionalHotkey() << "Type shortcut…";
        // Shift alone does not count as a modifier, since Shift+K is ordinary typing.
        QTest::newRow("Shift+K: beep")
            << VellMode::Polish << int(Qt::Key_K) << Qt::KeyboardModifiers(Qt::ShiftModifier)
            << false << OptionalHotkey() << "Type shortcut…";
        QTest::newRow("Ctrl+Shift+K")
            << VellMode::Polish << int(Qt::Key_K) << (Qt::ControlModifier | Qt::ShiftModifier)
            << true << OptionalHotkey(Hotkey{40, Hotkey::Command | Hotkey::Shift, "K"})
            << "Ctrl+Shift+K";
        QTest::newRow("Alt+K") << VellMode::Polish << int(Qt::Key_K)
                               << Qt::KeyboardModifiers(Qt::AltModifier) << true
                               << OptionalHotkey(Hotkey{40, Hotkey::Option, "K"}) << "Alt+K";
        // Stored modifiers differ in name from Qt's: Ctrl becomes Command, Alt becomes Option and
        // Super becomes Control.
        QTest::newRow("Super+K") << VellMode::Polish << int(Qt::Key_K)
                                 << Qt::KeyboardModifiers(Qt::MetaModifier) << true
                                 << OptionalHotkey(Hotkey{40, Hotkey::Control, "K"}) << "Super+K";
        // With Shift, Qt reports the colon. The record keeps key code 41, the semicolon key, but
        // the label ":" that was typed.
        QTest::newRow("Ctrl+Shift+; records the semicolon key")
            << VellMode::Polish << int(Qt::Key_Colon) << (Qt::ControlModifier | Qt::ShiftModifier)
            << true << OptionalHotkey(Hotkey{41, Hotkey::Command | Hotkey::Shift, ":"})
            << "Ctrl+Shift+:";
        // The keypad's 5 has its own code, 87, though the title does not tell it from the 5 in the
        // number row.
        QTest::newRow("Ctrl+keypad 5")
            << VellMode::Polish << int(Qt::Key_5) << (Qt::ControlModifier | Qt::KeypadModifier)
            << true << OptionalHotkey(Hotkey{87, Hotkey::Command, "5"}) << "Ctrl+5";
        QTest::newRow("Ctrl+Return")
            << VellMode::Polish << int(Qt::Key_Return) << ctrl << true
            << OptionalHotkey(Hotkey{36, Hotkey::Command, "↩"}) << "Ctrl+↩";
        // Ctrl is not enough to make a key recordable: this one is refused even with it.
        QTest::newRow("Ctrl+volume key: beep") << VellMode::Polish << int(Qt::Key_VolumeUp) << ctrl
                                               << false << OptionalHotkey() << "Type shortcut…";
        // Nothing is stored for fix here, so the conflict check has to take its default into
        // account. The title names the mode that holds the combination.
        QTest::newRow("polish takes the fix default: Used by Fix")
            << VellMode::Polish << int(Qt::Key_Semicolon) << ctrl << false << OptionalHotkey()
            << "Used by Fix";
        // A mode's own current shortcut is no conflict. It is accepted and saved, even though it
        // equals the default.
        QTest::newRow("fix takes its own shortcut again")
            << VellMode::Fix << int(Qt::Key_Semicolon) << ctrl << true
            << Hotkey::defaultHotkey(VellMode::Fix) << "Ctrl+;";
    }

    void keyPresses()
    {
        QFETCH(VellMode, mode);
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, accepted);
        QFETCH(OptionalHotkey, stored);
        QFETCH(QString, title);

        Fixture f(mode);
        QVERIFY(f.show());
        // Kept from before the recording, to show that a refused press changes nothing in the
        // store.
        const OptionalHotkey before = f.center.storedHotkey(mode);
        f.record();
        // Sent to the text field on purpose: the recorder must take keys addressed to other
        // widgets.
        QTest::keyClick(f.field, Qt::Key(key), modifiers);

        QCOMPARE(f.recorder->text(), title);
        // Acceptance ends the recording and refusal does not, so this is the inverse of the
        // accepted column.
        QCOMPARE(f.recorder->isRecording(), !accepted);
        QCOMPARE(f.beeps, accepted ? 0 : 1);
        QVERIFY2(f.field->text().isEmpty(), "the key press must not reach the focused widget");
        if (accepted) {
            QCOMPARE(f.center.storedHotkey(mode), stored);
            // Even when fix takes its own default again, an entry is written; comparing the
            // shortcut alone would not show that.
            QVERIFY(f.settings.store().contains(Hotkey::storageKey(mode)));
            // Registered again, with the new shortcut (":" is typed on the semicolon key).
            const Qt::Key registeredKey = key == Qt::Key_Colon ? Qt::Key_Semicolon : Qt::Key(key);
            // Looked up by the mode's id, because while polish is recorded the map also holds the
            // default for fix.
            QCOMPARE(f.hotkeys.registered.value(HotkeyCenter::hotkeyId(mode)),
                     QKeyCombination(modifiers, registeredKey));
        } else {
            QCOMPARE(f.center.storedHotkey(mode), before);
            // The recording still runs after a refusal, so the global shortcuts must stay off.
            QVERIFY(f.hotkeys.registered.isEmpty());
        }
    }

    void fixTakenShowsUsedByPolish()
    {
        Fixture f(VellMode::Fix);
        // Makes Ctrl+K the polish shortcut, the mirror of the row where polish asks for the
        // default of fix.
        f.center.save(Hotkey{40, Hotkey::Command, "K"}, VellMode::Polish);
        QVERIFY(f.show());
        f.record();
        QTest::keyClick(f.field, Qt::Key_K, Qt::ControlModifier);
        QCOMPARE(f.recorder->text(), QStringLiteral("Used by Polish"));
        QCOMPARE(f.beeps, 1);
        QVERIFY(f.recorder->isRecording());
        // Recording goes on: another combination is taken.
        QTest::keyClick(f.field, Qt::Key_J, Qt::ControlModifier);
        QCOMPARE(f.recorder->text(), QStringLiteral("Ctrl+J"));
        // The literal 0x100 has to match what Ctrl is stored as, which the rows above write as
        // Hotkey::Command, so a change of that value fails here.
        QCOMPARE(f.center.storedHotkey(VellMode::Fix), OptionalHotkey(Hotkey{38, 0x100, "J"}));
    }

    // Both deleting keys must clear. Fix is the telling mode, since it has a default it could
    // wrongly return to.
    void deleteClears_data()
    {
        QTest::addColumn<VellMode>("mode");
        QTest::addColumn<int>("key");
        QTest::newRow("fix, Backspace (Delete)") << VellMode::Fix << int(Qt::Key_Backspace);
        QTest::newRow("fix, Delete (Forward Delete)") << VellMode::Fix << int(Qt::Key_Delete);
        QTest::newRow("polish, Backspace") << VellMode::Polish << int(Qt::Key_Backspace);
    }

    void deleteClears()
    {
        QFETCH(VellMode, mode);
        QFETCH(int, key);
        Fixture f(mode);
        // Gives either mode a saved record, so there is something to clear.
        f.center.save(Hotkey{40, Hotkey::Command | Hotkey::Option, "K"}, mode);
        QVERIFY(f.show());
        f.record();
        QTest::keyClick(f.field, Qt::Key(key));
        QVERIFY(!f.recorder->isRecording());
        QCOMPARE(f.recorder->text(), QStringLiteral("Record Shortcut"));
        QCOMPARE(f.center.storedHotkey(mode), OptionalHotkey());
        // Cleared, not forgotten: fix does not fall back to its default.
        QCOMPARE(f.settings.store().dataValue(Hotkey::storageKey(mode)), QByteArray());
        // Bare Backspace and Delete have no modifier, yet they are commands here and not refused
        // keys.
        QCOMPARE(f.beeps, 0);
    }

    void escapeKeepsTheShortcut()
    {
        Fixture f(VellMode::Fix);
        QVERIFY(f.show());
        f.record();
        QTest::keyClick(f.field, Qt::Key_K); // refused first: title unchanged, still recording
        QTest::keyClick(f.field, Qt::Key_Escape);
        QVERIFY(!f.recorder->isRecording());
        QCOMPARE(f.recorder->text(), QStringLiteral("Ctrl+;"));
        // Cancelling writes nothing: fix still has no entry and shows its default because of that.
        QVERIFY(!f.settings.store().contains(QStringLiteral("hotkey.fix")));
        // The shortcuts come back on after a cancel too, not only after a save.
        QCOMPARE(f.hotkeys.registered, (QMap<int, QKeyCombination>{{1, ctrlSemicolon}}));
        QVERIFY(f.window.isVisible()); // Escape did not reach the window either
    }

    void modifierAloneKeepsRecording()
    {
        Fixture f(VellMode::Polish);
        QVERIFY(f.show());
        f.record();
        // Pressed without a release, as when someone holds Ctrl before reaching for the letter. It
        // must be neither recorded nor refused.
        QTest::keyPress(f.field, Qt::Key_Control, Qt::ControlModifier);
        QVERIFY(f.recorder->isRecording());
        QCOMPARE(f.beeps, 0);
        QTest::keyClick(f.field, Qt::Key_K, Qt::ControlModifier);
        QCOMPARE(f.recorder->text(), QStringLiteral("Ctrl+K"));
    }

    void heldKeyBeepsOnce()
    {
        Fixture f(VellMode::Polish);
        QVERIFY(f.show());
        f.record();
        // This first press is refused and gives the single beep expected; the key is not released.
        QTest::keyPress(f.field, Qt::Key_K);
        for (int i = 0; i < 3; ++i) {
            // The last argument marks the event as auto-repeat, which is how a held key arrives.
            QKeyEvent repeat(QEvent::KeyPress, Qt::Key_K, Qt::NoModifier, QStringLiteral("k"),
                             true);
            QApplication::sendEvent(f.field, &repeat);
        }
        QCOMPARE(f.beeps, 1);
        QVERIFY(f.recorder->isRecording());
        // Repeats must be swallowed as well as kept silent, or the field would fill with "k".
        QVERIFY(f.field->text().isEmpty());
    }

    void windowShortcutsDoNotFireWhileRecording()
    {
        Fixture f(VellMode::Polish);
        int triggered = 0;
        auto* action = new QAction(&f.window);
        action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
        // The shortcut works only once the action belongs to a widget, here the window.
        f.window.addAction(action);
        QObject::connect(action, &QAction::triggered, [&] { ++triggered; });
        QVERIFY(f.show());
        QTest::keyClick(f.field, Qt::Key_K, Qt::ControlModifier);
        QCOMPARE(triggered, 1); // the shortcut works when not recording

        f.record();
        QTest::keyClick(f.field, Qt::Key_K, Qt::ControlModifier);
        // Still 1 from the press before recording: the same combination went to the recorder
        // instead of the action.
        QCOMPARE(triggered, 1);
        QCOMPARE(f.recorder->text(), QStringLiteral("Ctrl+K"));
    }

    void secondClickInstallsNoSecondMonitor()
    {
        Fixture f(VellMode::Polish);
        QVERIFY(f.show());
        f.record();
        // Clicks again while recording, which must leave exactly one recording to finish.
        f.record();
        QVERIFY(f.recorder->isRecording());
        QTest::keyClick(f.field, Qt::Key_K, Qt::ControlModifier);
        QVERIFY(!f.recorder->isRecording());
        QCOMPARE(f.recorder->text(), QStringLiteral("Ctrl+K"));
        // With a second monitor left behind, keys would still be swallowed.
        f.field->setFocus();
        // Unmodified letters would be refused with a beep during a recording, so their arrival in
        // the field shows it has ended.
        QTest::keyClicks(f.field, QStringLiteral("ok"));
        QCOMPARE(f.field->text(), QStringLiteral("ok"));
        QCOMPARE(f.beeps, 0);
    }

    void leavingTheWindowStopsRecording()
    {
        Fixture f(VellMode::Polish);
        QVERIFY(f.show());
        f.record();
        QVERIFY(f.hotkeys.registered.isEmpty());
        // Closing without a key press must act as a cancel: nothing is saved, and the default for
        // fix is registered again.
        f.window.close();
        QVERIFY(!f.recorder->isRecording());
        QCOMPARE(f.hotkeys.registered, (QMap<int, QKeyCombination>{{1, ctrlSemicolon}}));
        QCOMPARE(f.recorder->text(), QStringLiteral("Record Shortcut"));
    }

    void movingToAnotherParentStopsRecording()
    {
        Fixture f(VellMode::Fix);
        QVERIFY(f.show());
        f.record();
        // Taking the recorder out of its window ends the recording just as closing the window
        // does.
        f.recorder->setParent(nullptr);
        QVERIFY(!f.recorder->isRecording());
        QCOMPARE(f.hotkeys.registered, (QMap<int, QKeyCombination>{{1, ctrlSemicolon}}));
        // Without a parent, the window no longer deletes it, so the test must, while the fixture's
        // centre still exists.
        delete f.recorder;
    }

    void refreshTitleAfterReset()
    {
        Fixture f(VellMode::Fix);
        // Changes the shortcut through the centre and not by recording, so refreshTitle() has to
        // read the value again.
        f.center.save(std::nullopt, VellMode::Fix);
        f.recorder->refreshTitle();
        QCOMPARE(f.recorder->text(), QStringLiteral("Record Shortcut"));
        // Removes the empty entry, so the next refresh finds the default instead of a cleared
        // shortcut.
        f.center.resetToDefaults();
        f.recorder->refreshTitle();
        QCOMPARE(f.recorder->text(), QStringLiteral("Ctrl+;"));
    }
};

// The recorder is a widget, so the application object made here has to be a QApplication, which Qt
// Test chooses when widgets are in use.
QTEST_MAIN(TestHotkeyRecorder)
#include "tst_hotkeyrecorder.moc"
