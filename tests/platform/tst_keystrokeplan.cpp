// Which windows may get a chord at all, which chord, which window counts as the same, and which
// held keys are lifted first.
#include "Platform/x11/KeystrokePlan.h"
#include "Platform/x11/X11KeySender.h"
#include "Platform/x11/X11Workspace.h"
#include "Velloby/common/AwaitTask.h"

#include <QtTest>

// QtTest keeps table cells in QVariants, so both types have to be known to the meta-type system
// before they can be used as columns.
Q_DECLARE_METATYPE(KeyConvention)
Q_DECLARE_METATYPE(RunningApplication)

class TestKeystrokePlan : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Windows are recognised by whole class names: a terminal or an editor whose Ctrl+C and
    // Ctrl+V mean something else never gets a chord; a name that merely contains "term" or
    // starts like a terminal's is an ordinary application.
    void windowConventions_data()
    {
        // The raw WM_CLASS property: instance name and class name, each ended by a NUL. The rows
        // pass explicit lengths because a plain literal would stop at the first NUL; for xterm
        // that is 5 + 1 + 5 + 1 = 12 bytes.
        QTest::addColumn<QByteArray>("wmClass");
        QTest::addColumn<KeyConvention>("convention");
        const auto row = [](const char* name, const QByteArray& wmClass, KeyConvention c) {
            QTest::newRow(name) << wmClass << c;
        };
        const auto terminal = KeyConvention::Terminal;
        const auto foreign = KeyConvention::ForeignChords;
        const auto standard = KeyConvention::Standard;
        row("xterm", QByteArray("xterm\0XTerm\0", 12), terminal);
        row("urxvt", QByteArray("urxvt\0URxvt\0", 12), terminal);
        row("konsole", QByteArray("konsole\0konsole\0", 16), terminal);
        row("gnome-terminal server", QByteArray("gnome-terminal-server\0Gnome-terminal\0", 37),
            terminal);
        row("xfce4-terminal", QByteArray("xfce4-terminal\0Xfce4-terminal\0", 30), terminal);
        row("kitty", QByteArray("kitty\0kitty\0", 12), terminal);
        row("alacritty", QByteArray("Alacritty\0Alacritty\0", 20), terminal);
        row("tilix", QByteArray("tilix\0Tilix\0", 12), terminal);
        row("terminator", QByteArray("terminator\0Terminator\0", 22), terminal);
        row("wezterm", QByteArray("org.wezfurlong.wezterm\0org.wezfurlong.wezterm\0", 46),
            terminal);
        row("foot", QByteArray("foot\0foot\0", 10), terminal);
        // Here the class "St" and an instance with a suffix must be recognised, while "steam"
        // further down, which merely starts with the same letters, must not.
        row("st", QByteArray("st-256color\0St\0", 15), terminal);
        row("qterminal", QByteArray("qterminal\0qterminal\0", 20), terminal);
        // Editors get a convention of their own, apart from terminals, but chords are withheld
        // from both.
        row("gvim", QByteArray("gvim\0Gvim\0", 10), foreign);
        row("emacs", QByteArray("emacs\0Emacs\0", 12), foreign);
        row("neovim qt", QByteArray("nvim-qt\0nvim-qt\0", 16), foreign);
        // "mattermost" has "term" in the middle, so a substring search would wrongly take it for a
        // terminal.
        row("chat app whose name contains term", QByteArray("mattermost\0Mattermost\0", 22),
            standard);
        // Begins with a terminal's full name, but the whole class name is a different one.
        row("class only mentions term", QByteArray("main\0Qterminal-settings\0", 25), standard);
        row("name starting like st", QByteArray("steam\0Steam\0", 12), standard);
        row("vim in its name only", QByteArray("vimiv\0Vimiv\0", 12), standard);
        row("text editor", QByteArray("mousepad\0Mousepad\0", 18), standard);
        row("Qt editor", QByteArray("featherpad\0FeatherPad\0", 22), standard);
        row("browser", QByteArray("Navigator\0firefox-esr\0", 22), standard);
        row("word processor", QByteArray("libreoffice\0libreoffice-writer\0", 31), standard);
        // A window without the property is treated as an ordinary application and may get chords.
        row("no class", QByteArray(), standard);
    }
    void windowConventions()
    {
        QFETCH(QByteArray, wmClass);
        QFETCH(KeyConvention, convention);
        // Process and window numbers are fillers; the rows differ only in the parsed class names.
        const RunningApplication app{1, 2, KeystrokePlan::parseWmClass(wmClass)};
        QCOMPARE(app.keyConvention(), convention);
        // Standard is the only convention that lets clipboard chords through, so a new one added
        // to the enum should start out blocked unless this check is changed as well.
        QCOMPARE(KeyConventions::allowsClipboardChords(convention),
                 convention == KeyConvention::Standard);
    }

    void chords_data()
    {
        // The keystroke travels as an int, which spares it a meta-type declaration; chords() casts
        // it back.
        QTest::addColumn<int>("keystroke");
        QTest::addColumn<QList<quint32>>("keysyms");
        // For Latin letters the X11 keysym equals the character code, so 'c' is 0x63. The lower
        // case matters, as 'C' is another keysym. The lists compare in order, with the modifier
        // ahead of the letter.
        const quint32 ctrl = 0xffe3, c = 'c', v = 'v';
        QTest::newRow("copy") << int(KeySender::Keystroke::Copy) << QList<quint32>{ctrl, c};
        QTest::newRow("paste") << int(KeySender::Keystroke::Paste) << QList<quint32>{ctrl, v};
    }
    void chords()
    {
        QFETCH(int, keystroke);
        QFETCH(QList<quint32>, keysyms);
        QCOMPARE(KeystrokePlan::chordKeysyms(KeySender::Keystroke(keystroke)), keysyms);
    }

    // The same application means the same window of the same process.
    void windowIdentity_data()
    {
        QTest::addColumn<RunningApplication>("target");
        QTest::addColumn<RunningApplication>("now");
        QTest::addColumn<bool>("same");
        const RunningApplication editor{100, 0x400001, {}};
        QTest::newRow("same window") << editor << editor << true;
        QTest::newRow("other window of the same process")
            << editor << RunningApplication{100, 0x400077, {}} << false;
        // The X server can hand out an id again after its window is gone, so an equal window id is
        // not enough without the same process.
        QTest::newRow("window id reused by another process")
            << editor << RunningApplication{200, 0x400001, {}} << false;
        // Process id 0 on both sides must not count as a match by itself; the window ids decide.
        QTest::newRow("two windows without a process id")
            << RunningApplication{0, 0x500001, {}} << RunningApplication{0, 0x600001, {}} << false;
        QTest::newRow("two sandboxed apps with the same in-sandbox pid")
            << RunningApplication{2, 0x500001, {}} << RunningApplication{2, 0x700001, {}} << false;
        // Window 0 means unknown, and an unknown window is not even the same as itself. Otherwise
        // a chord could be meant for one window and land in another.
        QTest::newRow("unknown window") << RunningApplication{100, 0, {}}
                                        << RunningApplication{100, 0, {}} << false;
    }
    void windowIdentity()
    {
        QFETCH(RunningApplication, target);
        QFETCH(RunningApplication, now);
        QFETCH(bool, same);
        QCOMPARE(target.isSameWindow(now), same);
        // Checked both ways round, since the comparison has to be symmetric.
        QCOMPARE(now.isSameWindow(target), same);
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
        // Keycode 47 is down but appears nowhere in the mapping, so it is an ordinary key and is
        // not lifted; only Control, 37, is.
        QTest::newRow("hot key still down: ctrl and semicolon")
            << mapping << QList<quint8>{37, 47} << QList<quint8>{37};
        // The result does not follow the order in which the keys are listed as down: 64, 133, 62
        // becomes 62, 64, 133.
        QTest::newRow("alt, super and right shift")
            << mapping << QList<quint8>{64, 133, 62} << QList<quint8>{62, 64, 133};
        // Lifting and pressing Lock (66) or Num Lock (77) would toggle state the user set, so
        // those rows are left out, while 92 in the Mod5 row is an ordinary held modifier.
        QTest::newRow("lock keys stay alone")
            << mapping << QList<quint8>{66, 77, 92} << QList<quint8>{92};
        // Eight entries make one keycode per modifier. Keycode 255 sits in the last bit of the
        // keymap, byte 31, bit 7; the zeros are empty slots, not keys.
        QTest::newRow("highest keycode")
            << QList<quint8>{255, 0, 0, 0, 0, 0, 0, 0} << QList<quint8>{255} << QList<quint8>{255};
    }
    void heldModifiers()
    {
        QFETCH(QList<quint8>, mapping);
        QFETCH(QList<quint8>, down);
        QFETCH(QList<quint8>, lifted);
        // One bit for each of the 256 keycodes, in the layout of X11's QueryKeymap reply. Keycode
        // 50 is bit 2 of byte 6, since 50 / 8 = 6 and 50 % 8 = 2.
        QByteArray keymap(32, '\0');
        for (quint8 code : down)
            keymap[code / 8] = char(quint8(keymap[code / 8]) | (1 << (code % 8)));
        // The mapping always has eight rows, so its length gives the row width: 16 entries make 2
        // per modifier.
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
        // The awaited result is false, so a caller can tell that nothing was posted.
        QVERIFY(!awaitTask(keys.post(KeySender::Keystroke::Copy)));
        QCOMPARE(awaitTask(X11Workspace().frontmostApplication()), std::nullopt);
    }

    // Two bytes of 0xff cover keycodes 0 to 15. Keycode 8 is the first bit of the second byte and
    // reads as held; 50 would need byte 6, which is not there, so it counts as not held.
    void shortKeymapIsSafe()
    {
        // A truncated reply must not read past its end.
        QCOMPARE(KeystrokePlan::heldModifierKeycodes(QByteArray(2, '\xff'), {8, 50}),
                 QList<quint8>{8});
    }
};

// Unlike a guiless main, this one creates a GUI application and with it loads a platform plugin.
// The test without X11 expects that plugin to be something other than xcb.
QTEST_MAIN(TestKeystrokePlan)
#include "tst_keystrokeplan.moc"
