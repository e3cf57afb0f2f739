// A global shortcut whose key release never reaches Velloby (a lost input event) must still
// fire on the next real press, while the auto-repeat of a held key stays swallowed. Found by
// the footprint benchmark: after a lost release the shortcut stayed dead for good.
#include "x11/X11GlobalHotkeys.h"

#include <QtGui/qguiapplication_platform.h>
#include <QtTest>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

class TestLostKeyRelease : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pressesAfterPauseFireAgain_data();
    void pressesAfterPauseFireAgain();
};

void TestLostKeyRelease::pressesAfterPauseFireAgain_data()
{
    // Server times (ms) of presses of Ctrl+; with no release reported in between.
    QTest::addColumn<QList<quint32>>("pressTimes");
    QTest::addColumn<int>("fired");
    QTest::newRow("one press") << QList<quint32>{1000} << 1;
    QTest::newRow("held: repeats after the default delay")
        << QList<quint32>{1000, 1660, 1700, 1740, 1780} << 1;
    QTest::newRow("release lost, pressed again two seconds later")
        << QList<quint32>{1000, 3000} << 2;
    QTest::newRow("held, then release lost, pressed again later")
        << QList<quint32>{1000, 1660, 1700, 5000, 5660} << 2;
    QTest::newRow("server time wraps around") << QList<quint32>{0xfffffff0u, 0x00000200u} << 1;
}

void TestLostKeyRelease::pressesAfterPauseFireAgain()
{
    QFETCH(QList<quint32>, pressTimes);
    if (!qEnvironmentVariableIsSet("VELLOBY_TEST_DESKTOP"))
        QSKIP("needs the private test desktop (scripts/test-desktop.sh)");
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    QVERIFY(x11);
    xcb_connection_t* c = x11->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, 0x3b /* XK_semicolon */);
    QVERIFY(codes);
    const xcb_keycode_t semicolon = codes[0];
    std::free(codes);
    xcb_key_symbols_free(symbols);

    X11GlobalHotkeys hotkeys;
    int fired = 0;
    hotkeys.onPressed = [&fired](int) { ++fired; };
    QVERIFY(hotkeys.registerHotkey(1, QKeyCombination(Qt::ControlModifier, Qt::Key_Semicolon)));

    for (const quint32 time : pressTimes) {
        xcb_key_press_event_t press{};
        press.response_type = XCB_KEY_PRESS;
        press.detail = semicolon;
        press.time = time;
        press.root = root;
        press.event = root;
        press.state = XCB_MOD_MASK_CONTROL;
        QVERIFY(hotkeys.nativeEventFilter("xcb_generic_event_t", &press, nullptr));
    }
    QTEST(fired, "fired");
}

QTEST_MAIN(TestLostKeyRelease)
#include "tst_lostkeyrelease.moc"
