// A global shortcut must fire on every real press while the auto-repeat of a held key stays
// swallowed, whichever way the key's release reaches Velloby: as a raw event, as a core event
// during its own grab (a quick tap, released before the grab was let go), or not at all (a lost
// input event). Found by the footprint benchmark: a release that came only as a core event was
// ignored, and the next press within a second was taken for auto-repeat.
#include "Platform/x11/X11GlobalHotkeys.h"
#include "tests/support/TestDesktop.h"

#include <QtGui/qguiapplication_platform.h>
#include <QtTest>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

class TestLostKeyRelease : public QObject {
    Q_OBJECT
public:
    static void initMain() { TestDesktop::require(); }

private Q_SLOTS:
    void pressesFireOncePerRealPress_data();
    void pressesFireOncePerRealPress();
};

void TestLostKeyRelease::pressesFireOncePerRealPress_data()
{
    // Events for Ctrl+; as they reach the filter: "p<time>" a press, "r<time>" a core release
    // on the root window (seen while the grab is on), with server times in milliseconds.
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<int>("fired");
    QTest::newRow("one press") << QStringList{"p1000"} << 1;
    QTest::newRow("held: repeats after the default delay, no releases")
        << QStringList{"p1000", "p1660", "p1700", "p1740", "p1780"} << 1;
    QTest::newRow("held: repeats as release and press pairs of one time")
        << QStringList{"p1000", "r1660", "p1660", "r1700", "p1700", "r1741", "p1741"} << 1;
    QTest::newRow("quick taps released during the grab")
        << QStringList{"p1000", "r1001", "p1300", "r1301", "p1600", "r1600"} << 3;
    QTest::newRow("tap, then held with repeats")
        << QStringList{"p1000", "r1020", "p1300", "r1960", "p1960", "r2000", "p2000"} << 2;
    QTest::newRow("release lost, pressed again two seconds later")
        << QStringList{"p1000", "p3000"} << 2;
    QTest::newRow("held, then release lost, pressed again later")
        << QStringList{"p1000", "p1660", "p1700", "p5000", "p5660"} << 2;
    QTest::newRow("server time wraps around")
        << QStringList{QStringLiteral("p%1").arg(0xfffffff0u), "p512"} << 1;
}

void TestLostKeyRelease::pressesFireOncePerRealPress()
{
    QFETCH(QStringList, events);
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

    for (const QString& e : events) {
        xcb_key_press_event_t key{}; // a release has the same layout
        key.response_type = e.startsWith('p') ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
        key.detail = semicolon;
        key.time = e.mid(1).toUInt();
        key.root = root;
        key.event = root;
        key.state = XCB_MOD_MASK_CONTROL;
        QVERIFY2(hotkeys.nativeEventFilter("xcb_generic_event_t", &key, nullptr),
                 qPrintable(e));
    }
    QTEST(fired, "fired");
}

QTEST_MAIN(TestLostKeyRelease)
#include "tst_lostkeyrelease.moc"
