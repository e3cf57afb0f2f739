#include "Platform/x11/X11GlobalHotkeys.h"

#include "Platform/LogCategories.h"
#include "Platform/PhysicalKeys.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <algorithm>
#include <cstdlib>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xinput.h>
#define explicit explicit_ // xcb/xkb.h names a struct member "explicit"
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>
// Xlib last: its macros (None, KeyPress, Bool…) clash with names in the headers above.
#include <X11/Xlib.h>

namespace {
template <typename T> struct FreeDeleter {
    void operator()(T* p) const { std::free(p); }
};
template <typename T> using XcbReply = std::unique_ptr<T, FreeDeleter<T>>;

constexpr quint8 xkbNewKeyboardNotify = 0;
constexpr quint8 xkbMapNotify = 1;
constexpr quint8 xkbStateNotify = 2;
} // namespace

X11GlobalHotkeys::X11GlobalHotkeys()
{
    m_regrabTimer.setSingleShot(true);
    m_regrabTimer.setInterval(0);
    QObject::connect(&m_regrabTimer, &QTimer::timeout, [this] {
        readKeyboard();
        readLayout();
        regrabAll();
        if (onLayoutChanged)
            onLayoutChanged();
    });

    auto* app = qGuiApp;
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    m_connection = x11->connection();

    if (Display* display = x11->display()) {
        m_root = static_cast<quint32>(XDefaultRootWindow(display));
    } else {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }

    // Keyboard-mapping changes: the core notice, and the XKB ones that replace it for clients
    // (Qt among them) that use the keyboard extension.
    const char xkbName[] = "XKEYBOARD";
    XcbReply<xcb_query_extension_reply_t> xkb(xcb_query_extension_reply(
        m_connection, xcb_query_extension(m_connection, sizeof xkbName - 1, xkbName), nullptr));
    if (xkb && xkb->present)
        m_xkbFirstEvent = xkb->first_event;
    // The layouts, for what each key types. Qt has set the extension up on this connection
    // and selected its keyboard and state notices, which come through the event filter.
    if (m_xkbFirstEvent &&
        xkb_x11_setup_xkb_extension(m_connection, XKB_X11_MIN_MAJOR_XKB_VERSION,
                                    XKB_X11_MIN_MINOR_XKB_VERSION,
                                    XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr,
                                    nullptr, nullptr)) {
        m_xkbContext = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        m_keyboardDevice = xkb_x11_get_core_keyboard_device_id(m_connection);
    }

    // Key releases, whoever has the focus or a grab, come from XInput 2.1 raw events; they
    // tell a new press of a held hot key from the keyboard's auto-repeat. The one exception,
    // a release during our own grab, arrives as a core event (see nativeEventFilter).
    const xcb_query_extension_reply_t* input = xcb_get_extension_data(m_connection, &xcb_input_id);
    if (input && input->present) {
        XcbReply<xcb_input_xi_query_version_reply_t> version(xcb_input_xi_query_version_reply(
            m_connection, xcb_input_xi_query_version(m_connection, 2, 2), nullptr));
        if (version && (version->major_version > 2 ||
                        (version->major_version == 2 && version->minor_version >= 1))) {
            struct {
                xcb_input_event_mask_t head;
                uint32_t mask;
            } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE};
            // All master devices: Qt keeps its own selection on the root for all devices, and a
            // selection replaces an earlier one only for the same device.
            xcb_input_xi_select_events(m_connection, m_root, 1, &selection.head);
            m_inputOpcode = input->major_opcode;
            m_seesReleases = true;
        }
    }

    readKeyboard();
    readLayout();
    app->installNativeEventFilter(this);
}

X11GlobalHotkeys::~X11GlobalHotkeys()
{
    if (!m_connection)
        return;
    if (qGuiApp)
        qGuiApp->removeNativeEventFilter(this);
    for (Registration& r : m_registrations)
        ungrab(r);
    xcb_flush(m_connection);
    if (m_symbols)
        xcb_key_symbols_free(m_symbols);
    freeLayout();
    if (m_xkbContext)
        xkb_context_unref(m_xkbContext);
}

void X11GlobalHotkeys::readKeyboard()
{
    if (m_symbols)
        xcb_key_symbols_free(m_symbols);
    m_symbols = xcb_key_symbols_alloc(m_connection);

    std::array<QList<quint32>, 8> keysyms;
    XcbReply<xcb_get_modifier_mapping_reply_t> map(xcb_get_modifier_mapping_reply(
        m_connection, xcb_get_modifier_mapping(m_connection), nullptr));
    if (map) {
        const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(map.get());
        const int perModifier = map->keycodes_per_modifier;
        for (int mod = 0; mod < 8; ++mod) {
            for (int i = 0; i < perModifier; ++i) {
                const xcb_keycode_t keycode = keycodes[mod * perModifier + i];
                if (keycode == 0)
                    continue;
                for (int column = 0; column < 4; ++column) {
                    const xcb_keysym_t sym = xcb_key_symbols_get_keysym(m_symbols, keycode, column);
                    if (sym != 0)
                        keysyms[mod].append(sym);
                }
            }
        }
    }
    m_masks = X11ModifierMasks::fromModifierMap(keysyms);
}

bool X11GlobalHotkeys::resolve(Registration& r) const
{
    r.modifiers = m_masks.fromQt(r.qtModifiers);
    // The physical key, whatever it types on the current layout; a keyboard whose codes stop
    // short of it has no such key.
    const xcb_setup_t* setup = xcb_get_setup(m_connection);
    const quint32 keycode = r.evdevCode + PhysicalKeys::xkbOffset;
    if (keycode < setup->min_keycode || keycode > setup->max_keycode)
        return false;
    r.keycode = static_cast<quint8>(keycode);
    return true;
}

void X11GlobalHotkeys::freeLayout()
{
    if (m_xkbState)
        xkb_state_unref(m_xkbState);
    if (m_keymap)
        xkb_keymap_unref(m_keymap);
    m_xkbState = nullptr;
    m_keymap = nullptr;
}

void X11GlobalHotkeys::readLayout()
{
    freeLayout();
    if (!m_xkbContext || m_keyboardDevice < 0)
        return;
    m_keymap = xkb_x11_keymap_new_from_device(m_xkbContext, m_connection, m_keyboardDevice,
                                              XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (m_keymap)
        m_xkbState = xkb_x11_state_new_from_device(m_keymap, m_connection, m_keyboardDevice);
    m_activeLayout =
        m_xkbState ? xkb_state_serialize_layout(m_xkbState, XKB_STATE_LAYOUT_EFFECTIVE) : 0;
}

QString X11GlobalHotkeys::keyLabel(quint32 evdevCode, bool shifted) const
{
    if (!m_keymap)
        return {};
    // The key's first level on the active layout (what it types alone), or its second (with
    // Shift).
    const xkb_keycode_t keycode = evdevCode + PhysicalKeys::xkbOffset;
    const xkb_keysym_t* syms = nullptr;
    if (xkb_keymap_key_get_syms_by_level(m_keymap, keycode, m_activeLayout, shifted ? 1 : 0,
                                         &syms) < 1)
        return {};
    const char32_t c = xkb_keysym_to_utf32(syms[0]);
    // Control characters (Return, Tab, Escape…) are no label; a space is named by its key.
    if (c <= 0x20 || c == 0x7f)
        return {};
    // One capital per character: "ß" stays "ß".
    const char32_t upper = QChar::toUpper(c);
    return QString::fromUcs4(&upper, 1);
}

bool X11GlobalHotkeys::handleXkbEvent(const void* message)
{
    // Byte 1 of every keyboard-extension event is its kind.
    const quint8 xkbType = static_cast<const quint8*>(message)[1];
    if (xkbType == xkbNewKeyboardNotify || xkbType == xkbMapNotify) {
        m_regrabTimer.start();
    } else if (xkbType == xkbStateNotify && m_xkbState) {
        // A group switch changes what the keys type, not where they are: only the labels.
        const auto* state = static_cast<const xcb_xkb_state_notify_event_t*>(message);
        xkb_state_update_mask(m_xkbState, state->baseMods, state->latchedMods,
                              state->lockedMods, state->baseGroup, state->latchedGroup,
                              state->lockedGroup);
        const quint32 layout = xkb_state_serialize_layout(m_xkbState, XKB_STATE_LAYOUT_EFFECTIVE);
        if (layout != m_activeLayout) {
            m_activeLayout = layout;
            if (onLayoutChanged)
                onLayoutChanged();
        }
    }
    return false; // Qt follows the keyboard too
}

bool X11GlobalHotkeys::grab(Registration& r)
{
    QList<Grab> attempted;
    QList<xcb_void_cookie_t> cookies;
    for (quint16 locks : m_masks.lockCombinations()) {
        const Grab g{r.keycode, static_cast<quint16>(r.modifiers | locks)};
        attempted.append(g);
        cookies.append(xcb_grab_key_checked(m_connection, 1, m_root, g.modifiers, g.keycode,
                                            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
    bool refused = false;
    for (int i = 0; i < cookies.size(); ++i) {
        if (xcb_generic_error_t* error = xcb_request_check(m_connection, cookies[i])) {
            refused = true; // BadAccess: another client holds this combination
            std::free(error);
        } else {
            r.grabs.append(attempted[i]);
        }
    }
    if (refused)
        ungrab(r); // half a shortcut would fire only with some lock keys on
    return !refused;
}

void X11GlobalHotkeys::ungrab(Registration& r)
{
    for (const Grab& g : r.grabs)
        xcb_ungrab_key(m_connection, g.keycode, m_root, g.modifiers);
    r.grabs.clear();
    xcb_flush(m_connection);
}

bool X11GlobalHotkeys::registerHotkey(int id, quint32 evdevCode, Qt::KeyboardModifiers modifiers)
{
    unregisterHotkey(id);
    if (!m_connection)
        return false;
    Registration r;
    r.evdevCode = evdevCode;
    r.qtModifiers = modifiers;
    if (!resolve(r))
        return false;
    // The server lets a client grab a key twice; two ids on one key would share the grab and
    // releasing either would silence both.
    for (const Registration& other : std::as_const(m_registrations)) {
        if (other.modifiers == r.modifiers && other.keycode == r.keycode)
            return false;
    }
    if (!grab(r))
        return false;
    m_registrations.insert(id, r);
    return true;
}

void X11GlobalHotkeys::unregisterHotkey(int id)
{
    auto it = m_registrations.find(id);
    if (it == m_registrations.end())
        return;
    ungrab(*it);
    m_registrations.erase(it);
}

void X11GlobalHotkeys::regrabAll()
{
    for (auto it = m_registrations.begin(); it != m_registrations.end(); ++it) {
        ungrab(*it);
        if (!resolve(*it) || !grab(*it)) {
            qCWarning(lcPlatformX11,
                      "Global shortcut on key %u is no longer available after a keyboard change",
                      it->evdevCode);
        }
    }
    m_held.clear();
    m_grabbedReleases.clear();
}

bool X11GlobalHotkeys::handleKeyPress(const void* message)
{
    // Longer than any usual auto-repeat delay, in milliseconds of server time.
    constexpr quint32 maxRepeatGap = 1000;
    // An auto-repeat's release and press are made together; no hand is this quick.
    constexpr quint32 maxRepeatPairGap = 2;
    const auto* event = static_cast<const xcb_key_press_event_t*>(message);
    for (auto it = m_registrations.cbegin(); it != m_registrations.cend(); ++it) {
        if (it->grabs.isEmpty() || it->keycode != event->detail ||
            !m_masks.matches(event->state, it->modifiers))
            continue;
        // The press activated our passive grab, which would hold the keyboard until the key
        // is released; the copy keystroke that follows must reach the focused window instead.
        // A press reported on one of our own windows came through focus, not the grab, and
        // may belong to a grab of our own (an open menu), which must stay.
        if (event->event == m_root) {
            xcb_ungrab_keyboard(m_connection, XCB_CURRENT_TIME);
            xcb_flush(m_connection);
        }
        // An auto-repeat follows the key's previous press within the repeat delay (0.66 s by
        // default, then every few tens of milliseconds). A press after a longer pause is a new
        // one even when its release never reached us: a lost release must not leave the
        // shortcut dead until the keyboard changes.
        const auto held = m_held.find(event->detail);
        bool releasedSince = false;
        if (const auto release = m_grabbedReleases.find(event->detail);
            release != m_grabbedReleases.end()) {
            releasedSince = quint32(event->time - *release) > maxRepeatPairGap;
            m_grabbedReleases.erase(release);
        }
        if (held != m_held.end() && !releasedSince &&
            quint32(event->time - *held) < maxRepeatGap) {
            *held = event->time;
            ++m_repeatsSwallowed; // auto-repeat of a press already reported
            return true;
        }
        if (m_seesReleases)
            m_held.insert(event->detail, event->time);
        if (onPressed)
            onPressed(it.key());
        return true;
    }
    return false;
}

bool X11GlobalHotkeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const quint8 type = event->response_type & 0x7f;
    switch (type) {
    case XCB_KEY_PRESS:
        return handleKeyPress(message);
    case XCB_KEY_RELEASE: {
        // A release while our passive grab is still active (a quick tap, released before the
        // ungrab reached the server) comes to the grab window as a core event; the server does
        // not send the grabbing client the raw release then. The keyboard's auto-repeat sends
        // core releases too, each paired with a press of the same time, so the press that
        // follows decides which it was.
        const auto* release = static_cast<const xcb_key_release_event_t*>(message);
        if (release->event != m_root || !m_held.contains(release->detail))
            return false;
        m_grabbedReleases.insert(release->detail, release->time);
        return true;
    }
    case XCB_MAPPING_NOTIFY: {
        const auto* mapping = static_cast<const xcb_mapping_notify_event_t*>(message);
        if (mapping->request != XCB_MAPPING_POINTER)
            m_regrabTimer.start();
        return false; // Qt reads the new mapping too
    }
    case XCB_GE_GENERIC: {
        const auto* ge = static_cast<const xcb_ge_generic_event_t*>(message);
        if (!m_seesReleases || ge->extension != m_inputOpcode ||
            ge->event_type != XCB_INPUT_RAW_KEY_RELEASE)
            return false;
        const auto* release = static_cast<const xcb_input_raw_key_release_event_t*>(message);
        m_held.remove(static_cast<quint8>(release->detail));
        return true; // selected by us alone; Qt has no use for it
    }
    default:
        if (m_xkbFirstEvent && type == m_xkbFirstEvent)
            return handleXkbEvent(message);
        return false;
    }
}
