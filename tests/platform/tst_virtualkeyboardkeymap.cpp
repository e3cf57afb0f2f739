// The keymap the Wayland virtual keyboard uploads, compiled by the same keyboard library the
// compositor and its clients use: a keymap that does not compile, or puts the letters on other
// keys, makes every synthetic copy and paste go astray.

#include "Platform/PhysicalKeys.h"
#include "Platform/wayland/VirtualKeyboardKeySender.h"

#include <QtTest>
#include <memory>
#include <xkbcommon/xkbcommon.h>

using Keystroke = KeySender::Keystroke;
Q_DECLARE_METATYPE(KeySender::Keystroke)

class TestVirtualKeyboardKeymap : public QObject {
    Q_OBJECT

    std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> m_context{nullptr,
                                                                         &xkb_context_unref};
    std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> m_keymap{nullptr, &xkb_keymap_unref};

private Q_SLOTS:
    void initTestCase()
    {
        m_context.reset(xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
        QVERIFY(m_context);
        const QByteArray text = VirtualKeyboardKeySender::keymap();
        m_keymap.reset(xkb_keymap_new_from_string(m_context.get(), text.constData(),
                                                  XKB_KEYMAP_FORMAT_TEXT_V1,
                                                  XKB_KEYMAP_COMPILE_NO_FLAGS));
        QVERIFY2(m_keymap, text.constData());
    }

    // Each chord's key is the physical C or V key (as on a real keyboard), types its letter,
    // and with the keymap's Control key held is seen as Control plus that letter.
    void chordKeys_data()
    {
        QTest::addColumn<Keystroke>("keystroke");
        QTest::addColumn<quint32>("evdev");
        QTest::addColumn<QString>("letter");
        QTest::newRow("copy") << Keystroke::Copy << 46u << "c";
        QTest::newRow("paste") << Keystroke::Paste << 47u << "v";
    }
    void chordKeys()
    {
        QFETCH(Keystroke, keystroke);
        QFETCH(quint32, evdev);
        QFETCH(QString, letter);
        QCOMPARE(VirtualKeyboardKeySender::evdevCode(keystroke), evdev);

        std::unique_ptr<xkb_state, decltype(&xkb_state_unref)> state(
            xkb_state_new(m_keymap.get()), &xkb_state_unref);
        const xkb_keycode_t key = evdev + PhysicalKeys::xkbOffset;
        char typed[8] = {};
        xkb_state_key_get_utf8(state.get(), key, typed, sizeof typed);
        QCOMPARE(QString::fromUtf8(typed), letter);

        // What the compositor tells clients when the keyboard sends the Control modifier.
        const xkb_mod_index_t control = xkb_keymap_mod_get_index(m_keymap.get(), XKB_MOD_NAME_CTRL);
        QVERIFY(control != XKB_MOD_INVALID);
        QCOMPARE(control, xkb_mod_index_t(2)); // the mask the sender uses
        xkb_state_update_mask(state.get(), 1u << control, 0, 0, 0, 0, 0);
        QVERIFY(xkb_state_mod_name_is_active(state.get(), XKB_MOD_NAME_CTRL,
                                             XKB_STATE_MODS_EFFECTIVE) > 0);
        QCOMPARE(xkb_state_key_get_one_sym(state.get(), key),
                 xkb_keysym_from_name(letter.toLatin1().constData(), XKB_KEYSYM_NO_FLAGS));
    }
};

QTEST_GUILESS_MAIN(TestVirtualKeyboardKeymap)
#include "tst_virtualkeyboardkeymap.moc"
