/*
 * Sends key events to the compositor through the virtual keyboard protocol. The constructor binds
 * the manager, hands over the keymap in a memory file and taps Control once; controlChord() does
 * nothing unless the round trip in between succeeded. The connection is held by reference and used
 * again by the destructor, so it must outlive the keyboard.
 */
#include "tests/e2e/WaylandKeyboard.h"

#include "Platform/wayland/VirtualKeyboardKeySender.h"
#include "Platform/wayland/WaylandConnection.h"

#include <QElapsedTimer>
#include <QTest>
#include <memory>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include "wayland-virtual-keyboard-unstable-v1-client-protocol.h"

namespace {
// XKB numbers its modifiers Shift 0, Lock 1, Control 2, so the mask is 4.
constexpr quint32 controlMask = 1u << 2;
constexpr quint32 evdevLeftControl = 29;

// Milliseconds since the first call, from one monotonic clock, so later events never carry earlier
// times.
quint32 now()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return quint32(clock.elapsed());
}
} // namespace

WaylandKeyboard::WaylandKeyboard(WaylandConnection& connection) : m_connection(connection)
{
    m_manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
        connection.bind(QStringLiteral("zwp_virtual_keyboard_manager_v1"),
                        &zwp_virtual_keyboard_manager_v1_interface, 1));
    // The same fixed US keymap Velloby's own virtual keyboard uploads.
    const QByteArray map = VirtualKeyboardKeySender::keymap();
    if (!m_manager || !connection.seat() || map.isEmpty())
        return;
    const int fd = memfd_create("test-keymap", MFD_CLOEXEC);
    if (fd < 0)
        return;
    // The extra byte is the terminating zero QByteArray keeps after its data; the keymap request
    // announces the same size.
    const bool written = ::write(fd, map.constData(), size_t(map.size() + 1)) == map.size() + 1;
    if (written) {
        m_keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(m_manager,
                                                                             connection.seat());
        // Format 1 is XKB text. libwayland duplicates the descriptor for the request, so ours can
        // be closed right after.
        zwp_virtual_keyboard_v1_keymap(m_keyboard, 1, fd, uint32_t(map.size() + 1));
    }
    ::close(fd);
    if (!m_keyboard)
        return;
    // The compositor has the keymap after a round trip; clients take it with the first key, so
    // a harmless Control tap goes first, and they get a moment to compile it.
    m_ready = connection.roundtrip();
    zwp_virtual_keyboard_v1_key(m_keyboard, now(), evdevLeftControl, 1);
    zwp_virtual_keyboard_v1_key(m_keyboard, now(), evdevLeftControl, 0);
    connection.flush();
    QTest::qWait(300);
}

WaylandKeyboard::~WaylandKeyboard()
{
    if (m_keyboard)
        zwp_virtual_keyboard_v1_destroy(m_keyboard);
    if (m_manager)
        wl_proxy_destroy(reinterpret_cast<wl_proxy*>(m_manager));
    m_connection.flush();
}

void WaylandKeyboard::controlChord(quint32 evdevCode)
{
    if (!m_ready)
        return;
    zwp_virtual_keyboard_v1_key(m_keyboard, now(), evdevLeftControl, 1);
    // Modifier state is a request of its own, apart from the key events: set before the key goes
    // down, cleared at the end so Control does not stay active.
    zwp_virtual_keyboard_v1_modifiers(m_keyboard, controlMask, 0, 0, 0);
    zwp_virtual_keyboard_v1_key(m_keyboard, now(), evdevCode, 1);
    zwp_virtual_keyboard_v1_key(m_keyboard, now(), evdevCode, 0);
    zwp_virtual_keyboard_v1_key(m_keyboard, now(), evdevLeftControl, 0);
    zwp_virtual_keyboard_v1_modifiers(m_keyboard, 0, 0, 0, 0);
    m_connection.flush();
}
