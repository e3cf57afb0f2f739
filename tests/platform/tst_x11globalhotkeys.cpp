// Global shortcuts on a real X server: key grabs, lock keys, refusals by other clients,
// auto-repeat, staying on the physical key through a keyboard change and handing the keyboard
// back for the copy.
#include "tests/support/Desktop.h"
#include "tests/support/HotkeyRig.h"
#include "tests/support/TestDesktop.h"
#include "tests/support/X11TestClient.h"

#include <QClipboard>
#include <QtGui/qguiapplication_platform.h>
#include <QtTest>
#include <memory>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

Q_DECLARE_METATYPE(VellMode)

namespace {
const Hotkey ctrlAltK{40, Hotkey::Command | Hotkey::Option, QStringLiteral("K")};
const Hotkey ctrlAltJ{38, Hotkey::Command | Hotkey::Option, QStringLiteral("J")};

xcb_connection_t* qtConnection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

// The modifier and lock state of the keyboard as the server sees it.
quint16 keyboardState()
{
    xcb_connection_t* c = qtConnection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> reply(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr), &std::free);
    return reply ? reply->mask & 0xff : 0;
}

// Polish on Ctrl+Alt+J: pressed after other keys, its arrival shows that everything before it
// has been handled.
void useMarker(HotkeyRig& rig)
{
    rig.settings.store().setData(Hotkey::storageKey(VellMode::Polish), ctrlAltJ.toJson());
}
bool pressMarker()
{
    return Desktop::xdotool({"key", "ctrl+alt+j"});
}
} // namespace

class TestX11GlobalHotkeys : public QObject {
    Q_OBJECT
public:
    static void initMain() { TestDesktop::require(); }

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    }

    void defaultShortcutWithLockKeys_data()
    {
        QTest::addColumn<bool>("capsLock");
        QTest::addColumn<bool>("numLock");
        QTest::newRow("no locks") << false << false;
        QTest::newRow("Caps Lock") << true << false;
        QTest::newRow("Num Lock") << false << true;
        QTest::newRow("Caps Lock and Num Lock") << true << true;
    }

    void defaultShortcutWithLockKeys()
    {
        QFETCH(bool, capsLock);
        QFETCH(bool, numLock);
        const quint16 before = keyboardState();
        QCOMPARE(before, quint16(0));
        if (capsLock)
            QVERIFY(Desktop::xdotool({"key", "Caps_Lock"}));
        if (numLock)
            QVERIFY(Desktop::xdotool({"key", "Num_Lock"}));
        auto unlock = qScopeGuard([&] {
            if (capsLock)
                Desktop::xdotool({"key", "Caps_Lock"});
            if (numLock)
                Desktop::xdotool({"key", "Num_Lock"});
            QTRY_COMPARE(keyboardState(), quint16(0));
        });
        // The locks are on as far as the server is concerned: Caps Lock is the Lock bit, Num
        // Lock one of Mod1…Mod5.
        const quint16 state = keyboardState();
        QCOMPARE(bool(state & 0x02), capsLock);
        QCOMPARE(bool(state & 0xf8), numLock);

        HotkeyRig d;
        QCOMPARE(d.center.registerAll(), QList<VellMode>{});
        QVERIFY(Desktop::xdotool({"key", "ctrl+semicolon"}));
        QTRY_COMPARE(d.calls, QList<VellMode>{VellMode::Fix});
    }

    void shortcutHeldByAnotherClientIsRefused()
    {
        X11TestClient other;
        // The other program holds Ctrl+Alt+K only with Caps Lock on: the first of our grabs
        // (no locks) succeeds, the second fails, and the first must be undone.
        QVERIFY(other.grab('k', 0x04 | 0x08 | 0x02));

        HotkeyRig d;
        d.settings.store().setData(Hotkey::storageKey(VellMode::Polish), ctrlAltK.toJson());
        QCOMPARE(d.center.registerAll(), QList<VellMode>{VellMode::Polish});
        QVERIFY2(other.canGrab('k', 0x04 | 0x08), "a refused shortcut must leave no grab behind");

        // Fix still works.
        QVERIFY(Desktop::xdotool({"key", "ctrl+semicolon"}));
        QTRY_COMPARE(d.calls, QList<VellMode>{VellMode::Fix});
    }

    void oneCombinationForOneModeOnly()
    {
        HotkeyRig d;
        d.settings.store().setData(Hotkey::storageKey(VellMode::Polish),
                                   Hotkey::defaultHotkey(VellMode::Fix)->toJson());
        QCOMPARE(d.center.registerAll(), QList<VellMode>{VellMode::Polish});
        QVERIFY(Desktop::xdotool({"key", "ctrl+semicolon"}));
        QTRY_COMPARE(d.calls, QList<VellMode>{VellMode::Fix});
        // Registering again releases and re-takes fix; it keeps working.
        QCOMPARE(d.center.registerAll(), QList<VellMode>{VellMode::Polish});
        QVERIFY(Desktop::xdotool({"key", "ctrl+semicolon"}));
        QTRY_COMPARE(d.calls, (QList<VellMode>{VellMode::Fix, VellMode::Fix}));
    }

    void ownGrabsBlockOthers()
    {
        HotkeyRig d;
        QCOMPARE(d.center.registerAll(), QList<VellMode>{});
        X11TestClient other;
        // Every lock combination is covered.
        for (quint16 locks : {0x00, 0x02, 0x10, 0x12})
            QVERIFY2(!other.canGrab(';', 0x04 | locks), qPrintable(QString::number(locks, 16)));
        d.center.unregisterAll();
        QVERIFY(other.canGrab(';', 0x04));
    }

    void clearedThenReset()
    {
        HotkeyRig d;
        useMarker(d);
        d.center.registerAll();
        d.center.save(std::nullopt, VellMode::Fix);
        QVERIFY(Desktop::xdotool({"key", "ctrl+semicolon"}));
        QVERIFY(pressMarker());
        QTRY_COMPARE(d.calls, QList<VellMode>{VellMode::Polish});

        d.center.resetToDefaults(); // fix back on Ctrl+;, polish gone
        QVERIFY(pressMarker());
        QVERIFY(Desktop::xdotool({"key", "ctrl+semicolon"}));
        QTRY_COMPARE(d.calls, (QList<VellMode>{VellMode::Polish, VellMode::Fix}));
    }

    void heldKeyFiresOnce()
    {
        HotkeyRig d;
        useMarker(d);
        QCOMPARE(d.center.registerAll(), QList<VellMode>{});
        auto release = qScopeGuard([] { Desktop::xdotool({"keyup", "semicolon", "ctrl"}); });

        QVERIFY(Desktop::xdotool({"keydown", "ctrl+semicolon"}));
        QTRY_COMPARE(d.calls, QList<VellMode>{VellMode::Fix});
        // The server repeats the held key (after its usual delay of about 0.7 s); each repeat
        // reaches the grab again.
        QTRY_VERIFY(d.hotkeys.repeatsSwallowed() >= 3);
        QVERIFY(Desktop::xdotool({"keyup", "semicolon"}));
        // Released and pressed again, Ctrl still held: a new press.
        QVERIFY(Desktop::xdotool({"keydown", "semicolon"}));
        QVERIFY(Desktop::xdotool({"keyup", "semicolon", "ctrl"}));
        QVERIFY(pressMarker());
        QTRY_COMPARE(d.calls.size(), 3);
        QCOMPARE(d.calls, (QList<VellMode>{VellMode::Fix, VellMode::Fix, VellMode::Polish}));
    }

    void quickTapsEachFire()
    {
        HotkeyRig d;
        useMarker(d);
        QCOMPARE(d.center.registerAll(), QList<VellMode>{});
        X11TestClient typist;
        for (int tap = 1; tap <= 3; ++tap) {
            typist.tapWithCtrlInOneBurst(0x3b /* XK_semicolon */);
            QTRY_COMPARE(d.calls.size(), tap);
            QTest::qWait(150); // well inside the keyboard's repeat delay
        }
        QVERIFY(pressMarker());
        QTRY_COMPARE(d.calls.size(), 4);
        QCOMPARE(d.calls, (QList<VellMode>{VellMode::Fix, VellMode::Fix, VellMode::Fix,
                                           VellMode::Polish}));
        QCOMPARE(d.hotkeys.repeatsSwallowed(), 0);
    }

    void keyboardChangeKeepsThePhysicalKey()
    {
        HotkeyRig d;
        useMarker(d);
        QCOMPARE(d.center.registerAll(), QList<VellMode>{});
        X11TestClient other;
        const xcb_keycode_t semicolonKey = other.keycode(';');
        QVERIFY(semicolonKey != 0);

        // Move ";" to a free key code, as switching to another layout would.
        const xcb_setup_t* setup = xcb_get_setup(other.c);
        xcb_keycode_t spare = 0;
        for (int code = setup->max_keycode; code > setup->min_keycode && !spare; --code) {
            if (xcb_key_symbols_get_keysym(other.symbols, code, 0) == 0)
                spare = code;
        }
        QVERIFY(spare != 0);
        auto setKey = [&](xcb_keycode_t code, xcb_keysym_t sym) {
            const xcb_keysym_t syms[2] = {sym, sym};
            xcb_change_keyboard_mapping(other.c, 1, code, 2, syms);
            xcb_flush(other.c);
        };
        QSignalSpy relabelled(&d.center, &HotkeyCenter::keyboardLayoutChanged);
        setKey(semicolonKey, 0); // nothing on the old key
        setKey(spare, ';');
        auto restore = qScopeGuard([&] {
            setKey(spare, 0);
            const xcb_keysym_t syms[2] = {';', ':'};
            xcb_change_keyboard_mapping(other.c, 1, semicolonKey, 2, syms);
            xcb_flush(other.c);
            // Back in place before the next test reads the mapping.
            QTRY_COMPARE(other.keycode(';'), semicolonKey);
        });
        // The grabs have followed the change once the labels are announced.
        QTRY_VERIFY(!relabelled.isEmpty());

        // The shortcut stays on its physical key: Ctrl with the key now typing ";" is left
        // alone, Ctrl with the old key still fires.
        QVERIFY(Desktop::xdotool({"key", "ctrl+semicolon"}));
        QVERIFY(pressMarker());
        QTRY_COMPARE(d.calls, QList<VellMode>{VellMode::Polish});
        other.tap(semicolonKey, true);
        QTRY_COMPARE(d.calls, (QList<VellMode>{VellMode::Polish, VellMode::Fix}));
        QVERIFY(!other.canGrabKeycode(semicolonKey, 0x04));
        QVERIFY(other.canGrab(';', 0x04));
    }

    void keyboardIsHandedBackForTheCopy()
    {
        QProcess editor;
        editor.start(QStringLiteral(TEST_LINEEDIT), {QStringLiteral("copy me")});
        auto stop = qScopeGuard([&] {
            editor.kill();
            editor.waitForFinished();
        });
        editor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QVERIFY(editor.waitForStarted());
        QByteArray output;
        QTRY_VERIFY_WITH_TIMEOUT((output += editor.readAllStandardOutput()).contains("ready"),
                                 10000);
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));

        HotkeyRig d;
        QCOMPARE(d.center.registerAll(), QList<VellMode>{});
        auto release = qScopeGuard([] { Desktop::xdotool({"keyup", "semicolon", "ctrl"}); });
        // The shortcut stays held while the copy is sent, as a person's fingers would.
        QVERIFY(Desktop::xdotool({"keydown", "ctrl+semicolon"}));
        QTRY_COMPARE(d.calls, QList<VellMode>{VellMode::Fix});
        QVERIFY(Desktop::xdotool({"key", "ctrl+c"}));
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("copy me"));
    }
};

QTEST_MAIN(TestX11GlobalHotkeys)
#include "tst_x11globalhotkeys.moc"
