#include "Platform/wayland/VirtualKeyboardKeySender.h"

#include "Platform/wayland/WaylandConnection.h"
#include "Platform/KeyConvention.h"
#include "Platform/PhysicalKeys.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <xkbcommon/xkbcommon.h>

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include "wayland-virtual-keyboard-unstable-v1-client-protocol.h"

namespace {
// wl_keyboard keymap format 1 is XKB version 1 text; key states 0 released, 1 pressed.
constexpr uint32_t keymapFormatXkbV1 = 1;
constexpr uint32_t released = 0;
constexpr uint32_t pressed = 1;
// Control is the third of the eight core modifiers.
constexpr uint32_t controlMask = 1u << 2;
// Stored key positions of the letters (the ANSI layout's key codes) and the evdev code of the
// left Control key.
constexpr quint32 positionC = 8;
constexpr quint32 positionV = 9;
constexpr quint32 evdevLeftControl = 29;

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
                                                   FocusedAppIds focusedAppIds,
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
    if (map.isEmpty()) {
        qWarning("Velloby: no keyboard layout data to build the virtual keyboard's keymap");
        return;
    }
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

QString VirtualKeyboardKeySender::inputAccessAdvice() const
{
    return QStringLiteral("This compositor lets no application type keys, so Velloby cannot copy "
                          "or paste for you. Use “Fix Clipboard Text…” from the menu instead.");
}

VirtualKeyboardKeySender::~VirtualKeyboardKeySender()
{
    if (m_keyboard)
        zwp_virtual_keyboard_v1_destroy(m_keyboard);
    if (m_manager)
        wl_proxy_destroy(reinterpret_cast<wl_proxy*>(m_manager));
    m_connection.flush();
}

quint32 VirtualKeyboardKeySender::evdevCode(Keystroke keystroke)
{
    return *PhysicalKeys::evdevCode(keystroke == Keystroke::Copy ? positionC : positionV);
}

QByteArray VirtualKeyboardKeySender::keymap()
{
    // A whole US keymap, the same every time: clients take the active keyboard's keymap when
    // a key arrives from another keyboard, and toolkits match their shortcuts against it (GTK
    // keeps tables that a keymap with a handful of keys leaves behind).
    std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context(
        xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES), &xkb_context_unref);
    const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
    std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap(
        context ? xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS)
                : nullptr,
        &xkb_keymap_unref);
    if (!keymap)
        return {};
    char* text = xkb_keymap_get_as_string(keymap.get(), XKB_KEYMAP_FORMAT_TEXT_V1);
    const QByteArray bytes(text);
    free(text);
    return bytes;
}

void VirtualKeyboardKeySender::keymapAcknowledged()
{
    // The compositor has the keymap; clients learn it with the first key, which a client that
    // is slow to compile it may drop. A short pause gives them the time.
    QTimer::singleShot(settleMs, this, [this] {
        m_ready = true;
        sendWaiting();
    });
}

QCoro::Task<> VirtualKeyboardKeySender::sendWaiting()
{
    QPointer<VirtualKeyboardKeySender> alive(this);
    const QList<Keystroke> waiting = std::exchange(m_waiting, {});
    for (Keystroke keystroke : waiting) {
        const bool allowed = co_await allowedInFocusedWindow();
        if (!alive)
            co_return;
        if (allowed)
            send(keystroke);
    }
}

QCoro::Task<bool> VirtualKeyboardKeySender::allowedInFocusedWindow() const
{
    QStringList windowClass;
    if (m_focusedAppIds)
        windowClass = co_await m_focusedAppIds();
    if (KeyConventions::allowsClipboardChords(KeyConventions::forWindowClass(windowClass)))
        co_return true;
    qWarning("Not sending a clipboard chord to a window of app id \"%s\": it means something "
             "else there",
             qPrintable(windowClass.join(QLatin1Char('/'))));
    co_return false;
}

QCoro::Task<bool> VirtualKeyboardKeySender::post(Keystroke keystroke)
{
    if (!hasInputAccess() || !m_connection.isConnected()) {
        qWarning("Cannot post a synthetic keystroke: the compositor offers no virtual keyboard");
        co_return false;
    }
    QPointer<VirtualKeyboardKeySender> alive(this);
    const bool allowed = co_await allowedInFocusedWindow();
    if (!alive || !allowed || !m_connection.isConnected())
        co_return false;
    if (!m_ready) {
        m_waiting.append(keystroke);
        co_return true;
    }
    send(keystroke);
    co_return true;
}

void VirtualKeyboardKeySender::send(Keystroke keystroke)
{
    if (!m_connection.isConnected())
        return;
    // The modifiers are this keyboard's own: the compositor keeps a separate state for each
    // keyboard, so keys the user still holds on a real one do not mix into the chord. Control
    // goes down first, as a person's would: a client that was last typed at from another
    // keyboard takes this keyboard's keymap with that key, before the letter arrives.
    zwp_virtual_keyboard_v1_key(m_keyboard, timestamp(), evdevLeftControl, pressed);
    zwp_virtual_keyboard_v1_modifiers(m_keyboard, controlMask, 0, 0, 0);
    m_connection.flush();
    QTimer::singleShot(chordGapMs, this, [this, key = evdevCode(keystroke)] {
        if (!m_connection.isConnected())
            return;
        zwp_virtual_keyboard_v1_key(m_keyboard, timestamp(), key, pressed);
        zwp_virtual_keyboard_v1_key(m_keyboard, timestamp(), key, released);
        zwp_virtual_keyboard_v1_key(m_keyboard, timestamp(), evdevLeftControl, released);
        zwp_virtual_keyboard_v1_modifiers(m_keyboard, 0, 0, 0, 0);
        m_connection.flush();
    });
}
