#include "Platform/wayland/VirtualKeyboardKeySender.h"

#include "Platform/wayland/WaylandConnection.h"
#include "Platform/x11/KeystrokePlan.h"

#include <QElapsedTimer>
#include <QTimer>

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include "wayland-virtual-keyboard-unstable-v1-client-protocol.h"

namespace {
// wl_keyboard keymap format 1 is XKB version 1 text; key states 0 released, 1 pressed.
constexpr uint32_t keymapFormatXkbV1 = 1;
constexpr uint32_t released = 0;
constexpr uint32_t pressed = 1;
// Real modifier masks: Shift and Control are the first and third of the eight core modifiers.
constexpr uint32_t shiftMask = 1u << 0;
constexpr uint32_t controlMask = 1u << 2;

// Keymap keycodes are evdev codes plus 8.
const char keymapText[] = R"(xkb_keymap {
xkb_keycodes "velloby" {
    minimum = 8;
    maximum = 255;
    <LFSH> = 50;
    <LCTL> = 37;
    <AB03> = 54;
    <AB04> = 55;
};
xkb_types "velloby" { include "complete" };
xkb_compat "velloby" { include "complete" };
xkb_symbols "velloby" {
    key <LFSH> { [ Shift_L ] };
    key <LCTL> { [ Control_L ] };
    key <AB03> { [ c, C ] };
    key <AB04> { [ v, V ] };
    modifier_map Shift { <LFSH> };
    modifier_map Control { <LCTL> };
};
};
)";

void syncDone(void* data, wl_callback* callback, uint32_t)
{
    wl_callback_destroy(callback);
    static_cast<VirtualKeyboardKeySender*>(data)->keymapAcknowledged();
}
const wl_callback_listener syncListener{syncDone};

uint32_t timestamp()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return uint32_t(clock.elapsed());
}
} // namespace

VirtualKeyboardKeySender::VirtualKeyboardKeySender(WaylandConnection& connection,
                                                   std::function<QStringList()> focusedAppIds,
                                                   QObject* parent)
    : QObject(parent), m_connection(connection), m_focusedAppIds(std::move(focusedAppIds))
{
    if (!connection.isConnected() || !connection.seat())
        return;
    m_manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
        connection.bind(QStringLiteral("zwp_virtual_keyboard_manager_v1"),
                        &zwp_virtual_keyboard_manager_v1_interface, 1));
    if (!m_manager)
        return;

    const QByteArray map = keymap();
    const int fd = memfd_create("velloby-keymap", MFD_CLOEXEC);
    if (fd < 0 || ::write(fd, map.constData(), size_t(map.size() + 1)) != map.size() + 1) {
        qWarning("Velloby: cannot prepare the virtual keyboard's keymap");
        if (fd >= 0)
            ::close(fd);
        return;
    }
    m_keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(m_manager,
                                                                         connection.seat());
    zwp_virtual_keyboard_v1_keymap(m_keyboard, keymapFormatXkbV1, fd, uint32_t(map.size() + 1));
    ::close(fd);
    wl_callback* callback = wl_display_sync(connection.display());
    wl_callback_add_listener(callback, &syncListener, this);
    connection.flush();
}

VirtualKeyboardKeySender::~VirtualKeyboardKeySender()
{
    if (m_keyboard)
        zwp_virtual_keyboard_v1_destroy(m_keyboard);
    if (m_manager)
        wl_proxy_destroy(reinterpret_cast<wl_proxy*>(m_manager));
    m_connection.flush();
}

QByteArray VirtualKeyboardKeySender::keymap()
{
    return QByteArray(keymapText);
}

void VirtualKeyboardKeySender::keymapAcknowledged()
{
    // The compositor has the keymap; clients learn it with the first key, which a client that
    // is slow to compile it may drop. A short pause gives them the time.
    QTimer::singleShot(settleMs, this, [this] {
        m_ready = true;
        const QList<Keystroke> waiting = std::exchange(m_waiting, {});
        for (Keystroke keystroke : waiting)
            send(keystroke);
    });
}

void VirtualKeyboardKeySender::post(Keystroke keystroke)
{
    if (!hasInputAccess()) {
        qWarning("Cannot post a synthetic keystroke: the compositor offers no virtual keyboard");
        return;
    }
    if (!m_ready) {
        m_waiting.append(keystroke);
        return;
    }
    send(keystroke);
}

void VirtualKeyboardKeySender::send(Keystroke keystroke)
{
    if (!m_connection.isConnected())
        return;
    const bool terminal =
        m_focusedAppIds && KeystrokePlan::isTerminalClass(m_focusedAppIds());
    // The modifiers are this keyboard's own: the compositor keeps a separate state for each
    // keyboard, so keys the user still holds on a real one do not mix into the chord.
    const uint32_t mods = controlMask | (terminal ? shiftMask : 0);
    const uint32_t key = keystroke == Keystroke::Copy ? evdevKeyC : evdevKeyV;
    zwp_virtual_keyboard_v1_modifiers(m_keyboard, mods, 0, 0, 0);
    zwp_virtual_keyboard_v1_key(m_keyboard, timestamp(), key, pressed);
    zwp_virtual_keyboard_v1_key(m_keyboard, timestamp(), key, released);
    zwp_virtual_keyboard_v1_modifiers(m_keyboard, 0, 0, 0, 0);
    m_connection.flush();
}
