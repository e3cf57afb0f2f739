// The shortcut recorder button driven by Qt key events: what it accepts, refuses, clears and
// cancels, what it stores and shows, and that it hands the keyboard back when done.
#include "Platform/Defaults.h"
#include "Platform/NotificationCenter.h"
#include "tests/support/FakeGlobalHotkeys.h"
#include "tests/support/TempSettings.h"
#include "Velloby/shortcuts/HotkeyCenter.h"
#include "Velloby/shortcuts/HotkeyRecorder.h"
#include "Platform/PhysicalKeys.h"

#include <QtTest>
#include <QtWidgets>

using OptionalHotkey = std::optional<Hotkey>;
Q_DECLARE_METATYPE(VellMode)
Q_DECLARE_METATYPE(OptionalHotkey)

namespace {
using Chord = FakeGlobalHotkeys::Chord;
const Chord ctrlSemicolon{39, Qt::ControlModifier};

// A key press as the window system delivers it: the physical key's native scan code (evdev + 8)
// beside Qt's key and the text the active layout typed.
void pressKey(QWidget* target, quint32 evdev, int key, Qt::KeyboardModifiers modifiers,
              const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, evdev + PhysicalKeys::xkbOffset, 0, 0,
                    text);
    QApplication::sendEvent(target, &press);
}

// A window with a recorder for one mode beside a text field, over fake global shortcuts.
struct Fixture {
    TempSettings settings;
    FakeGlobalHotkeys hotkeys;
    NotificationCenter notifications;
    HotkeyCenter center{settings.store(), hotkeys, notifications};
    QWidget window;
    QLineEdit* field = new QLineEdit(&window);
    HotkeyRecorder* recorder;
    int beeps = 0;

    explicit Fixture(VellMode mode)
    {
        recorder = new HotkeyRecorder(mode, center, &window);
        recorder->beep = [this] { ++beeps; };
        auto* layout = new QHBoxLayout(&window);
        layout->addWidget(recorder);
        layout->addWidget(field);
        center.registerAll();
    }

    bool show()
    {
        window.show();
        window.activateWindow();
        field->setFocus();
        return QTest::qWaitForWindowActive(&window);
    }

    void record() { QTest::mouseClick(recorder, Qt::LeftButton); }
};
} // namespace

class TestHotkeyRecorder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void idleTitleAndSize_data()
    {
        QTest::addColumn<VellMode>("mode");
        QTest::addColumn<QByteArray>("stored"); // "-" = no entry
        QTest::addColumn<QString>("title");
        QTest::newRow("fix default") << VellMode::Fix << QByteArray("-") << "Ctrl+;";
        QTest::newRow("polish none") << VellMode::Polish << QByteArray("-") << "Record Shortcut";
        QTest::newRow("fix cleared") << VellMode::Fix << QByteArray() << "Record Shortcut";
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
        HotkeyRecorder recorder(mode, center);
        QCOMPARE(recorder.text(), title);
        QCOMPARE(recorder.width(), 150);
        QCOMPARE(recorder.mode(), mode);
        QVERIFY(!recorder.isRecording());
    }

    void recordingSwitchesShortcutsOff()
    {
        Fixture f(VellMode::Polish);
        QVERIFY(!f.hotkeys.registered.isEmpty());
        f.record();
        QVERIFY(f.recorder->isRecording());
        QCOMPARE(f.recorder->text(), QStringLiteral("Type shortcut…"));
        QVERIFY(f.hotkeys.registered.isEmpty());
    }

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
        QTest::newRow("K alone: beep") << VellMode::Polish << int(Qt::Key_K) << none << false
                                       << OptionalHotkey() << "Type shortcut…";
        QTest::newRow("F5 alone") << VellMode::Polish << int(Qt::Key_F5) << none << true
                                  << OptionalHotkey(Hotkey{96, 0, "F5"}) << "F5";
        QTest::newRow("F1 alone (top of the range)")
            << VellMode::Fix << int(Qt::Key_F1) << none << true
            << OptionalHotkey(Hotkey{122, 0, "F1"}) << "F1";
        QTest::newRow("Home alone") << VellMode::Fix << int(Qt::Key_Home) << none << true
                                    << OptionalHotkey(Hotkey{115, 0, "Home"}) << "Home";
        QTest::newRow("arrow alone: beep") << VellMode::Fix << int(Qt::Key_Left) << none << false
                                           << OptionalHotkey() << "Type shortcut…";
        QTest::newRow("Space alone: beep") << VellMode::Fix << int(Qt::Key_Space) << none << false
                                           << OptionalHotkey() << "Type shortcut…";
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
        QTest::newRow("Super+K") << VellMode::Polish << int(Qt::Key_K)
                                 << Qt::KeyboardModifiers(Qt::MetaModifier) << true
                                 << OptionalHotkey(Hotkey{40, Hotkey::Control, "K"}) << "Super+K";
        QTest::newRow("Ctrl+Shift+; records the semicolon key")
            << VellMode::Polish << int(Qt::Key_Colon) << (Qt::ControlModifier | Qt::ShiftModifier)
            << true << OptionalHotkey(Hotkey{41, Hotkey::Command | Hotkey::Shift, ":"})
            << "Ctrl+Shift+:";
        QTest::newRow("Ctrl+keypad 5")
            << VellMode::Polish << int(Qt::Key_5) << (Qt::ControlModifier | Qt::KeypadModifier)
            << true << OptionalHotkey(Hotkey{87, Hotkey::Command, "5"}) << "Ctrl+5";
        QTest::newRow("Ctrl+Return")
            << VellMode::Polish << int(Qt::Key_Return) << ctrl << true
            << OptionalHotkey(Hotkey{36, Hotkey::Command, "↩"}) << "Ctrl+↩";
        QTest::newRow("Ctrl+unknown key: beep") << VellMode::Polish << int(Qt::Key_LaunchMail)
                                                << ctrl << false << OptionalHotkey()
                                                << "Key not supported";
        QTest::newRow("polish takes the fix default: Used by Fix")
            << VellMode::Polish << int(Qt::Key_Semicolon) << ctrl << false << OptionalHotkey()
            << "Used by Fix";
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
        const OptionalHotkey before = f.center.storedHotkey(mode);
        f.record();
        QTest::keyClick(f.field, Qt::Key(key), modifiers);

        QCOMPARE(f.recorder->text(), title);
        QCOMPARE(f.recorder->isRecording(), !accepted);
        QCOMPARE(f.beeps, accepted ? 0 : 1);
        QVERIFY2(f.field->text().isEmpty(), "the key press must not reach the focused widget");
        if (accepted) {
            QCOMPARE(f.center.storedHotkey(mode), stored);
            QVERIFY(f.settings.store().contains(Hotkey::storageKey(mode)));
            // Registered again, on the physical key of the new shortcut (":" is typed on the
            // semicolon key).
            QCOMPARE(f.hotkeys.registered.value(HotkeyCenter::hotkeyId(mode)),
                     (Chord{*PhysicalKeys::evdevCode(stored->keyCode),
                            modifiers & ~Qt::KeypadModifier}));
        } else {
            QCOMPARE(f.center.storedHotkey(mode), before);
            QVERIFY(f.hotkeys.registered.isEmpty());
        }
    }

    void fixTakenShowsUsedByPolish()
    {
        Fixture f(VellMode::Fix);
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
        QCOMPARE(f.center.storedHotkey(VellMode::Fix), OptionalHotkey(Hotkey{38, 0x100, "J"}));
    }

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
        f.center.save(Hotkey{40, Hotkey::Command | Hotkey::Option, "K"}, mode);
        QVERIFY(f.show());
        f.record();
        QTest::keyClick(f.field, Qt::Key(key));
        QVERIFY(!f.recorder->isRecording());
        QCOMPARE(f.recorder->text(), QStringLiteral("Record Shortcut"));
        QCOMPARE(f.center.storedHotkey(mode), OptionalHotkey());
        // Cleared, not forgotten: fix does not fall back to its default.
        QCOMPARE(f.settings.store().dataValue(Hotkey::storageKey(mode)), QByteArray());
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
        QVERIFY(!f.settings.store().contains(QStringLiteral("hotkey.fix")));
        QCOMPARE(f.hotkeys.registered, (QMap<int, Chord>{{1, ctrlSemicolon}}));
        QVERIFY(f.window.isVisible()); // Escape did not reach the window either
    }

    void modifierAloneKeepsRecording()
    {
        Fixture f(VellMode::Polish);
        QVERIFY(f.show());
        f.record();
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
        QTest::keyPress(f.field, Qt::Key_K);
        for (int i = 0; i < 3; ++i) {
            QKeyEvent repeat(QEvent::KeyPress, Qt::Key_K, Qt::NoModifier, QStringLiteral("k"),
                             true);
            QApplication::sendEvent(f.field, &repeat);
        }
        QCOMPARE(f.beeps, 1);
        QVERIFY(f.recorder->isRecording());
        QVERIFY(f.field->text().isEmpty());
    }

    void windowShortcutsDoNotFireWhileRecording()
    {
        Fixture f(VellMode::Polish);
        int triggered = 0;
        auto* action = new QAction(&f.window);
        action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
        f.window.addAction(action);
        QObject::connect(action, &QAction::triggered, [&] { ++triggered; });
        QVERIFY(f.show());
        QTest::keyClick(f.field, Qt::Key_K, Qt::ControlModifier);
        QCOMPARE(triggered, 1); // the shortcut works when not recording

        f.record();
        QTest::keyClick(f.field, Qt::Key_K, Qt::ControlModifier);
        QCOMPARE(triggered, 1);
        QCOMPARE(f.recorder->text(), QStringLiteral("Ctrl+K"));
    }

    void secondClickInstallsNoSecondMonitor()
    {
        Fixture f(VellMode::Polish);
        QVERIFY(f.show());
        f.record();
        f.record();
        QVERIFY(f.recorder->isRecording());
        QTest::keyClick(f.field, Qt::Key_K, Qt::ControlModifier);
        QVERIFY(!f.recorder->isRecording());
        QCOMPARE(f.recorder->text(), QStringLiteral("Ctrl+K"));
        // With a second monitor left behind, keys would still be swallowed.
        f.field->setFocus();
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
        f.window.close();
        QVERIFY(!f.recorder->isRecording());
        QCOMPARE(f.hotkeys.registered, (QMap<int, Chord>{{1, ctrlSemicolon}}));
        QCOMPARE(f.recorder->text(), QStringLiteral("Record Shortcut"));
    }

    void movingToAnotherParentStopsRecording()
    {
        Fixture f(VellMode::Fix);
        QVERIFY(f.show());
        f.record();
        f.recorder->setParent(nullptr);
        QVERIFY(!f.recorder->isRecording());
        QCOMPARE(f.hotkeys.registered, (QMap<int, Chord>{{1, ctrlSemicolon}}));
        delete f.recorder;
    }

    void layoutKeys_data()
    {
        QTest::addColumn<VellMode>("mode");
        QTest::addColumn<quint32>("evdev"); // the physical key pressed
        QTest::addColumn<int>("key");       // what Qt reports for it
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QString>("text"); // what the layout typed
        QTest::addColumn<OptionalHotkey>("stored");
        QTest::addColumn<QString>("title");

        const Qt::KeyboardModifiers ctrl(Qt::ControlModifier);
        const auto record = [](quint32 code, QString label) {
            return OptionalHotkey(Hotkey{code, Hotkey::Command, label});
        };
        QTest::newRow("French Ctrl+& is the 1 key, not 7")
            << VellMode::Polish << 2u << int(Qt::Key_Ampersand) << ctrl << "&" << record(18, "&")
            << "Ctrl+&";
        QTest::newRow("French Ctrl+é is the 2 key")
            << VellMode::Polish << 3u << int(Qt::Key_Eacute) << ctrl << "é" << record(19, "É")
            << "Ctrl+É";
        QTest::newRow("French Ctrl+m is the semicolon key: used by fix")
            << VellMode::Polish << 39u << int(Qt::Key_M) << ctrl << "m" << OptionalHotkey()
            << "Used by Fix";
        QTest::newRow("German Ctrl+# is its own key, not 3")
            << VellMode::Polish << 43u << int(Qt::Key_NumberSign) << ctrl << "#"
            << record(42, "#") << "Ctrl+#";
        QTest::newRow("German Ctrl++ is its own key, not 0")
            << VellMode::Polish << 27u << int(Qt::Key_Plus) << ctrl << "+" << record(30, "+")
            << "Ctrl++";
        QTest::newRow("German Ctrl+< is the ISO key, not comma")
            << VellMode::Polish << 86u << int(Qt::Key_Less) << ctrl << "<" << record(10, "<")
            << "Ctrl+<";
        QTest::newRow("German Ctrl+ß")
            << VellMode::Polish << 12u << int(Qt::Key_ssharp) << ctrl << "ß" << record(27, "ß")
            << "Ctrl+ß";
        QTest::newRow("German Ctrl+ö for fix is the default key")
            << VellMode::Fix << 39u << int(Qt::Key_Odiaeresis) << ctrl << "ö" << record(41, "Ö")
            << "Ctrl+Ö";
        QTest::newRow("German Ctrl+ä")
            << VellMode::Polish << 40u << int(Qt::Key_Adiaeresis) << ctrl << "ä"
            << record(39, "Ä") << "Ctrl+Ä";
        QTest::newRow("Spanish Ctrl+ñ")
            << VellMode::Polish << 39u << int(Qt::Key_Ntilde) << ctrl << "ñ" << OptionalHotkey()
            << "Used by Fix";
        // Qt reports the Latin key of another group for Ctrl with a Cyrillic letter.
        QTest::newRow("Russian Ctrl+ф: the Cyrillic label")
            << VellMode::Polish << 30u << int(Qt::Key_A) << ctrl << "ф" << record(0, "Ф")
            << "Ctrl+Ф";
        QTest::newRow("Russian Ctrl+ф without text")
            << VellMode::Polish << 30u << 0x0424 << ctrl << "" << record(0, "Ф") << "Ctrl+Ф";
        QTest::newRow("Ctrl+keypad 7 with Num Lock off")
            << VellMode::Polish << 71u << int(Qt::Key_Home) << (ctrl | Qt::KeypadModifier) << ""
            << record(89, "Num 7") << "Ctrl+Num 7";
        QTest::newRow("key outside the table")
            << VellMode::Polish << 240u << int(Qt::Key_unknown) << ctrl << "" << OptionalHotkey()
            << "Key not supported";
        QTest::newRow("Escape by its position")
            << VellMode::Fix << 1u << int(Qt::Key_Escape) << Qt::KeyboardModifiers() << ""
            << OptionalHotkey() << "Ctrl+;";
    }

    void layoutKeys()
    {
        QFETCH(VellMode, mode);
        QFETCH(quint32, evdev);
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QString, text);
        QFETCH(OptionalHotkey, stored);
        QFETCH(QString, title);

        Fixture f(mode);
        QVERIFY(f.show());
        f.record();
        pressKey(f.field, evdev, key, modifiers, text);
        QCOMPARE(f.recorder->text(), title);
        QVERIFY2(f.field->text().isEmpty(), "the key press must not reach the focused widget");
        if (stored) {
            QVERIFY(!f.recorder->isRecording());
            QCOMPARE(f.center.storedHotkey(mode), stored);
            QCOMPARE(f.hotkeys.registered.value(HotkeyCenter::hotkeyId(mode)),
                     (Chord{evdev, Hotkey::qtModifiers(stored->modifiers)}));
        } else if (f.recorder->isRecording()) {
            QCOMPARE(f.beeps, 1);
            QVERIFY(!f.settings.store().contains(Hotkey::storageKey(mode)));
        }
    }

    void secondRecorderEndsTheFirst()
    {
        Fixture f(VellMode::Fix);
        auto* other = new HotkeyRecorder(VellMode::Polish, f.center, &f.window);
        f.window.layout()->addWidget(other);
        QVERIFY(f.show());
        f.record();
        QTest::mouseClick(other, Qt::LeftButton);
        QVERIFY(!f.recorder->isRecording());
        QCOMPARE(f.recorder->text(), QStringLiteral("Ctrl+;"));
        QVERIFY(other->isRecording());
        pressKey(f.field, 37, Qt::Key_K, Qt::ControlModifier, QStringLiteral("\x0b"));
        QVERIFY(!other->isRecording());
        QCOMPARE(f.center.storedHotkey(VellMode::Polish),
                 OptionalHotkey(Hotkey{40, Hotkey::Command, "K"}));
        QCOMPARE(f.center.storedHotkey(VellMode::Fix), Hotkey::defaultHotkey(VellMode::Fix));
        // No filter left behind: keys reach the field, and the next combination is not stored.
        f.field->setFocus();
        QTest::keyClicks(f.field, QStringLiteral("ok"));
        pressKey(f.field, 46, Qt::Key_C, Qt::ControlModifier, QStringLiteral("\x03"));
        QCOMPARE(f.field->text(), QStringLiteral("ok"));
        QCOMPARE(f.center.storedHotkey(VellMode::Fix), Hotkey::defaultHotkey(VellMode::Fix));
        QCOMPARE(f.hotkeys.registered,
                 (QMap<int, Chord>{{1, ctrlSemicolon}, {2, Chord{37, Qt::ControlModifier}}}));
    }

    void keysInOtherWindowsAreNotRecorded()
    {
        Fixture f(VellMode::Polish);
        QVERIFY(f.show());
        f.record();
        QWidget other;
        auto* field = new QLineEdit(&other);
        other.show();
        pressKey(field, 46, Qt::Key_C, Qt::ControlModifier, QStringLiteral("\x03"));
        QVERIFY(f.recorder->isRecording());
        QVERIFY(!f.settings.store().contains(Hotkey::storageKey(VellMode::Polish)));
        QCOMPARE(f.beeps, 0);
    }

    void labelFromTheLayout()
    {
        // Qt reports Ctrl with the Cyrillic "ф" as Ctrl+A; the layout says what the key types.
        Fixture f(VellMode::Polish);
        f.hotkeys.labels = {{30, QStringLiteral("Ф")}};
        QVERIFY(f.show());
        f.record();
        pressKey(f.field, 30, Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01"));
        QCOMPARE(f.recorder->text(), QStringLiteral("Ctrl+Ф"));
        QCOMPARE(f.center.storedHotkey(VellMode::Polish),
                 OptionalHotkey(Hotkey{0, Hotkey::Command, QStringLiteral("Ф")}));
    }

    void defaultTitleFollowsTheLayout()
    {
        Fixture f(VellMode::Fix);
        f.hotkeys.switchLayout({{39, QStringLiteral("Ö")}});
        QCOMPARE(f.recorder->text(), QStringLiteral("Ctrl+Ö"));
        f.hotkeys.switchLayout({{39, QStringLiteral("M")}});
        QCOMPARE(f.recorder->text(), QStringLiteral("Ctrl+M"));
        // The layout does not move the shortcut.
        QCOMPARE(f.hotkeys.registered, (QMap<int, Chord>{{1, ctrlSemicolon}}));
    }

    void refreshTitleAfterReset()
    {
        Fixture f(VellMode::Fix);
        f.center.save(std::nullopt, VellMode::Fix);
        f.recorder->refreshTitle();
        QCOMPARE(f.recorder->text(), QStringLiteral("Record Shortcut"));
        f.center.resetToDefaults();
        f.recorder->refreshTitle();
        QCOMPARE(f.recorder->text(), QStringLiteral("Ctrl+;"));
    }
};

QTEST_MAIN(TestHotkeyRecorder)
#include "tst_hotkeyrecorder.moc"
