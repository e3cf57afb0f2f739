// Which chord goes to which window and which held keys are lifted first.
#include "Platform/x11/KeystrokePlan.h"
#include "Platform/x11/X11KeySender.h"
#include "Platform/x11/X11Workspace.h"

#include <QtTest>

class TestKeystrokePlan : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void terminalClasses_data()
    {
        QTest::addColumn<QByteArray>("wmClass");
        QTest::addColumn<bool>("terminal");
        const auto row = [](const char* name, const QByteArray& wmClass, bool terminal) {
            QTest::newRow(name) << wmClass << terminal;
        };
        row("xterm", QByteArray("xterm\0XTerm\0", 12), true);
        row("urxvt", QByteArray("urxvt\0URxvt\0", 12), true);
        row("konsole", QByteArray("konsole\0konsole\0", 16), true);
        row("gnome-terminal server", QByteArray("gnome-terminal-server\0Gnome-terminal\0", 37),
            true);
        row("xfce4-terminal", QByteArray("xfce4-terminal\0Xfce4-terminal\0", 30), true);
        row("kitty", QByteArray("kitty\0kitty\0", 12), true);
        row("alacritty", QByteArray("Alacritty\0Alacritty\0", 20), true);
        row("tilix", QByteArray("tilix\0Tilix\0", 12), true);
        row("terminator", QByteArray("terminator\0Terminator\0", 22), true);
        row("wezterm", QByteArray("org.wezfurlong.wezterm\0org.wezfurlong.wezterm\0", 46), true);
        row("foot", QByteArray("foot\0foot\0", 10), true);
        row("st", QByteArray("st-256color\0St\0", 15), true);
        row("class only mentions term", QByteArray("main\0Qterminal\0", 15), true);
        row("text editor", QByteArray("gedit\0Gedit\0", 12), false);
        row("browser", QByteArray("Navigator\0firefox-esr\0", 22), false);
        row("word processor", QByteArray("libreoffice\0libreoffice-writer\0", 31), false);
        row("name starting like st", QByteArray("steam\0Steam\0", 12), false);
        row("no class", QByteArray(), false);
    }
    void terminalClasses()
    {
        QFETCH(QByteArray, wmClass);
        QFETCH(bool, terminal);
        QCOMPARE(KeystrokePlan::isTerminalClass(KeystrokePlan::parseWmClass(wmClass)), terminal);
    }

    void chords_data()
    {
        QTest::addColumn<int>("keystroke");
        QTest::addColumn<bool>("terminal");
        QTest::addColumn<QList<quint32>>("keysyms");
        const quint32 ctrl = 0xffe3, shift = 0xffe1, c = 'c', v = 'v';
        QTest::newRow("copy") << int(KeySender::Keystroke::Copy) << false
                              << QList<quint32>{ctrl, c};
        QTest::newRow("paste") << int(KeySender::Keystroke::Paste) << false
                               << QList<quint32>{ctrl, v};
        QTest::newRow("terminal copy")
            << int(KeySender::Keystroke::Copy) << true << QList<quint32>{ctrl, shift, c};
        QTest::newRow("terminal paste")
            << int(KeySender::Keystroke::Paste) << true << QList<quint32>{ctrl, shift, v};
    }
    void chords()
    {
        QFETCH(int, keystroke);
        QFETCH(bool, terminal);
        QFETCH(QList<quint32>, keysyms);
        QCOMPARE(KeystrokePlan::chordKeysyms(KeySender::Keystroke(keystroke), terminal), keysyms);
    }

    void heldModifiers_data()
    {
        // A typical mapping, two keycodes per modifier row: Shift 50/62, Lock 66, Control 37/105,
        // Mod1 64/108, Mod2 77 (Num Lock), Mod3 none, Mod4 133/134, Mod5 92.
        const QList<quint8> mapping{50, 62, 66, 0, 37, 105, 64, 108, 77, 0, 0, 0, 133, 134, 92, 0};
        QTest::addColumn<QList<quint8>>("mapping");
        QTest::addColumn<QList<quint8>>("down");
        QTest::addColumn<QList<quint8>>("lifted");
        QTest::newRow("nothing held") << mapping << QList<quint8>{} << QList<quint8>{};
        QTest::newRow("left shift") << mapping << QList<quint8>{50} << QList<quint8>{50};
        QTest::newRow("hot key still down: ctrl and semicolon")
            << mapping << QList<quint8>{37, 47} << QList<quint8>{37};
        QTest::newRow("alt, super and right shift")
            << mapping << QList<quint8>{64, 133, 62} << QList<quint8>{62, 64, 133};
        QTest::newRow("lock keys stay alone")
            << mapping << QList<quint8>{66, 77, 92} << QList<quint8>{92};
        QTest::newRow("highest keycode")
            << QList<quint8>{255, 0, 0, 0, 0, 0, 0, 0} << QList<quint8>{255} << QList<quint8>{255};
    }
    void heldModifiers()
    {
        QFETCH(QList<quint8>, mapping);
        QFETCH(QList<quint8>, down);
        QFETCH(QList<quint8>, lifted);
        QByteArray keymap(32, '\0');
        for (quint8 code : down)
            keymap[code / 8] = char(quint8(keymap[code / 8]) | (1 << (code % 8)));
        const int perModifier = int(mapping.size() / 8);
        QCOMPARE(KeystrokePlan::heldModifierKeycodes(
                     keymap, KeystrokePlan::chordModifierKeycodes(mapping, perModifier)),
                 lifted);
    }

    void withoutX11NothingIsSent()
    {
        // Under another platform plugin (here offscreen) there is no X connection: no input
        // access, no frontmost application, and posting is a harmless no-op.
        X11KeySender keys;
        QVERIFY(!keys.hasInputAccess());
        QVERIFY(keys.focusedWindowClass().isEmpty());
        keys.post(KeySender::Keystroke::Copy);
        QCOMPARE(X11Workspace().frontmostApplication(), std::nullopt);
    }

    void shortKeymapIsSafe()
    {
        // A truncated reply must not read past its end.
        QCOMPARE(KeystrokePlan::heldModifierKeycodes(QByteArray(2, '\xff'), {8, 50}),
                 QList<quint8>{8});
    }
};

QTEST_MAIN(TestKeystrokePlan)
#include "tst_keystrokeplan.moc"
