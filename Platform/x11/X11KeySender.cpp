#include "Platform/x11/X11KeySender.h"

#include "Platform/KeyConvention.h"
#include "Platform/LogCategories.h"
#include "Platform/x11/KeystrokePlan.h"
#include "Platform/x11/X11Connection.h"

#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

namespace {
// Physical keys of the C and V positions on a PC keyboard, for layouts without those letters.
constexpr quint8 fallbackKeycodeC = 54;
constexpr quint8 fallbackKeycodeV = 55;
} // namespace

X11KeySender::X11KeySender()
{
    m_connection = X11Connection::connection();
    m_root = X11Connection::rootWindow();
}

bool X11KeySender::hasInputAccess() const
{
    if (!m_connection)
        return false;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(m_connection, &xcb_test_id);
    return ext && ext->present;
}

QString X11KeySender::inputAccessAdvice() const
{
    return QStringLiteral("Velloby needs input access. Run it in an X11 session.");
}

QStringList X11KeySender::focusedWindowClass() const
{
    if (!m_connection)
        return {};
    xcb_window_t window = X11Connection::activeWindow();
    if (window == XCB_NONE) {
        xcb_get_input_focus_reply_t* focus =
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr);
        if (focus) {
            window = focus->focus;
            free(focus);
        }
    }
    // The focus may sit on a child of the client window (or on PointerRoot / None).
    for (int depth = 0; depth < 16 && window != XCB_NONE && window != m_root &&
                        window != XCB_INPUT_FOCUS_POINTER_ROOT;
         ++depth) {
        const QByteArray property =
            X11Connection::windowProperty(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
        if (!property.isEmpty())
            return KeystrokePlan::parseWmClass(property);
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr);
        if (!tree)
            break;
        window = tree->parent;
        free(tree);
    }
    return {};
}

QCoro::Task<bool> X11KeySender::post(Keystroke keystroke)
{
    co_return postChord(keystroke);
}

bool X11KeySender::postChord(Keystroke keystroke)
{
    if (!hasInputAccess()) {
        qCWarning(lcPlatformX11,
                  "Cannot post a synthetic keystroke: no X11 display with the XTEST extension");
        return false;
    }
    // Checked here too, right before the keys go out, whatever the caller decided earlier:
    // Ctrl+C into a terminal interrupts the running program.
    const QStringList windowClass = focusedWindowClass();
    if (!KeyConventions::allowsClipboardChords(KeyConventions::forWindowClass(windowClass))) {
        qCWarning(lcPlatformX11,
                  "Not sending a clipboard chord to a window of class \"%s\": it means "
                  "something else there",
                  qPrintable(windowClass.join(QLatin1Char('/'))));
        return false;
    }
    xcb_connection_t* c = m_connection;

    // A hot key leaves its passive grab active until the key is released; while it lasts every
    // key event, synthetic ones included, would come back to us instead of the focused window.
    xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);

    // Lift the modifiers the user still holds, or they would combine with the chord (Shift held
    // plus Ctrl+C makes Ctrl+Shift+C). They are not pressed again afterwards: if the user let go
    // meanwhile, a re-press would leave a modifier stuck down.
    QList<quint8> mapping;
    int perModifier = 0;
    if (auto* reply = xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr)) {
        perModifier = reply->keycodes_per_modifier;
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
        for (int i = 0; i < xcb_get_modifier_mapping_keycodes_length(reply); ++i)
            mapping.append(codes[i]);
        free(reply);
    }
    QByteArray keymap;
    if (auto* reply = xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr)) {
        keymap = QByteArray(reinterpret_cast<const char*>(reply->keys), sizeof(reply->keys));
        free(reply);
    }
    const QList<quint8> held = KeystrokePlan::heldModifierKeycodes(
        keymap, KeystrokePlan::chordModifierKeycodes(mapping, perModifier));
    for (quint8 code : held)
        xcb_test_fake_input(c, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);

    // The keyboard mapping can change at any time (layout switch, tools that remap spare
    // keycodes), so it is read afresh for every chord.
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
    QList<quint8> chord;
    for (quint32 keysym : KeystrokePlan::chordKeysyms(keystroke)) {
        quint8 code = 0;
        if (symbols) {
            if (xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym)) {
                code = codes[0];
                free(codes);
            }
        }
        if (code == 0 && (keysym == 'c' || keysym == 'v'))
            code = keysym == 'c' ? fallbackKeycodeC : fallbackKeycodeV;
        if (code == 0) {
            qCWarning(lcPlatformX11, "No key produces keysym 0x%x; the keystroke is not sent",
                      keysym);
            if (symbols)
                xcb_key_symbols_free(symbols);
            xcb_flush(c);
            return false;
        }
        chord.append(code);
    }
    if (symbols)
        xcb_key_symbols_free(symbols);
    for (quint8 code : chord)
        xcb_test_fake_input(c, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    for (auto it = chord.crbegin(); it != chord.crend(); ++it)
        xcb_test_fake_input(c, XCB_KEY_RELEASE, *it, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(c);
    return true;
}
