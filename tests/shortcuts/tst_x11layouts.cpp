// Global shortcuts on a real X server under other keyboard layouts: the grab stays on the
// physical key whatever it types, labels follow the active layout and group, and keys of any
// layout can be recorded and then fire.
#include "tests/support/HotkeyRig.h"
#include "tests/support/TestDesktop.h"
#include "tests/support/X11TestClient.h"
#include "Velloby/shortcuts/HotkeyRecorder.h"

#include <QtTest>
#include <QtWidgets>
#include <memory>
#include <xcb/xcb.h>

Q_DECLARE_METATYPE(VellMode)

namespace {
// X keycodes of the physical keys (evdev code + 8).
constexpr xcb_keycode_t capsLock = 66;
constexpr xcb_keycode_t semicolonKey = 47;

bool setLayout(const QStringList& args)
{
    return QProcess::execute(QStringLiteral("setxkbmap"), args) == 0;
}
} // namespace

class TestX11Layouts : public QObject {
    Q_OBJECT
public:
    static void initMain() { TestDesktop::require(); }

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    }

    void cleanup() { QVERIFY(setLayout({"-layout", "us", "-option", ""})); }

    void defaultOnItsPhysicalKeyOnly_data()
    {
        QTest::addColumn<QStringList>("layout");
        QTest::addColumn<bool>("nextGroup"); // switch to the second group first
        QTest::addColumn<QString>("shown");
        // On the semicolon position: ";" (US), "ö" (German), "m" (French), "ж" (Russian),
        // "s" (Dvorak).
        QTest::newRow("us") << QStringList{"-layout", "us"} << false << "Ctrl+;";
        QTest::newRow("de") << QStringList{"-layout", "de"} << false << "Ctrl+Ö";
        QTest::newRow("fr") << QStringList{"-layout", "fr"} << false << "Ctrl+M";
        QTest::newRow("us,ru in the ru group")
            << QStringList{"-layout", "us,ru", "-option", "grp:caps_toggle"} << true << "Ctrl+Ж";
        QTest::newRow("dvorak") << QStringList{"-layout", "us", "-variant", "dvorak"} << false
                                << "Ctrl+S";
    }

    void defaultOnItsPhysicalKeyOnly()
    {
        QFETCH(QStringList, layout);
        QFETCH(bool, nextGroup);
        QFETCH(QString, shown);
        QVERIFY(setLayout(layout));
        X11TestClient typist;
        HotkeyRig d;
        QCOMPARE(d.center.registerAll(), QList<VellMode>{});
        if (nextGroup) {
            QSignalSpy relabelled(&d.center, &HotkeyCenter::keyboardLayoutChanged);
            typist.tap(capsLock, false);
            QTRY_COMPARE(relabelled.size(), 1);
        }
        QCOMPARE(d.shown(VellMode::Fix), shown);

        // Exactly one key is taken with Ctrl: the semicolon position. Ctrl+, (Ctrl+; typed
        // with Shift on a German layout) and every other key stay free for other programs.
        QList<int> taken;
        const xcb_setup_t* setup = xcb_get_setup(typist.c);
        for (int key = setup->min_keycode; key <= setup->max_keycode; ++key) {
            if (!typist.canGrabKeycode(key, XCB_MOD_MASK_CONTROL))
                taken.append(key);
        }
        QCOMPARE(taken, QList<int>{semicolonKey});

        // Pressing Ctrl with the comma key does nothing; with the semicolon key, fix runs.
        typist.tap(59, true);
        typist.tap(semicolonKey, true);
        QTRY_COMPARE(d.calls, QList<VellMode>{VellMode::Fix});
        QTest::qWait(100);
        QCOMPARE(d.calls, QList<VellMode>{VellMode::Fix});
    }

    void layoutSwitchRelabelsAndKeepsTheKey()
    {
        QVERIFY(setLayout({"-layout", "us"}));
        HotkeyRig d;
        QCOMPARE(d.center.registerAll(), QList<VellMode>{});
        QCOMPARE(d.shown(VellMode::Fix), QStringLiteral("Ctrl+;"));
        QSignalSpy relabelled(&d.center, &HotkeyCenter::keyboardLayoutChanged);
        QVERIFY(setLayout({"-layout", "de"}));
        QTRY_VERIFY(!relabelled.isEmpty());
        QTRY_COMPARE(d.shown(VellMode::Fix), QStringLiteral("Ctrl+Ö"));
        X11TestClient typist;
        typist.tap(semicolonKey, true);
        QTRY_COMPARE(d.calls, QList<VellMode>{VellMode::Fix});
    }

    void recordAnyLayoutsKey_data()
    {
        QTest::addColumn<QStringList>("layout");
        QTest::addColumn<bool>("nextGroup");
        QTest::addColumn<VellMode>("mode");
        QTest::addColumn<int>("keycode");
        QTest::addColumn<quint32>("position");
        QTest::addColumn<QString>("shown");
        QTest::newRow("German ö for fix")
            << QStringList{"-layout", "de"} << false << VellMode::Fix << 47 << 41u << "Ctrl+Ö";
        QTest::newRow("French é for polish")
            << QStringList{"-layout", "fr"} << false << VellMode::Polish << 11 << 19u << "Ctrl+É";
        QTest::newRow("Russian ф for polish")
            << QStringList{"-layout", "us,ru", "-option", "grp:caps_toggle"} << true
            << VellMode::Polish << 38 << 0u << "Ctrl+Ф";
    }

    void recordAnyLayoutsKey()
    {
        QFETCH(QStringList, layout);
        QFETCH(bool, nextGroup);
        QFETCH(VellMode, mode);
        QFETCH(int, keycode);
        QFETCH(quint32, position);
        QFETCH(QString, shown);
        QVERIFY(setLayout(layout));
        X11TestClient typist;
        HotkeyRig d;
        d.center.registerAll();
        if (nextGroup) {
            QSignalSpy relabelled(&d.center, &HotkeyCenter::keyboardLayoutChanged);
            typist.tap(capsLock, false);
            QTRY_COMPARE(relabelled.size(), 1);
        }

        QWidget window;
        auto* recorder = new HotkeyRecorder(mode, d.center, &window);
        auto* layoutBox = new QHBoxLayout(&window);
        layoutBox->addWidget(recorder);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        recorder->setFocus();
        QTest::mouseClick(recorder, Qt::LeftButton);
        QVERIFY(recorder->isRecording());

        typist.tap(keycode, true);
        QTRY_VERIFY(!recorder->isRecording());
        QCOMPARE(recorder->text(), shown);
        const auto stored = d.center.storedHotkey(mode);
        QVERIFY(stored.has_value());
        QCOMPARE(stored->keyCode, position);
        QCOMPARE(stored->modifiers, quint32(Hotkey::Command));
        QCOMPARE(Hotkey::displayString(*stored), shown);

        // And the recorded key fires, on its physical key.
        typist.tap(keycode, true);
        QTRY_COMPARE(d.calls, QList<VellMode>{mode});
    }
};

QTEST_MAIN(TestX11Layouts)
#include "tst_x11layouts.moc"
