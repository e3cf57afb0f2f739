/*
 * Keeps one libwayland connection running inside Qt's event loop. The constructor connects,
 * collects the globals with a blocking round trip, binds the seat, and then lets a socket notifier
 * call dispatch() for incoming events while flush() sends queued requests before the loop sleeps.
 * Any error ends in fail(), which marks the connection broken for good; from then on flush(),
 * roundtrip() and dispatch() do nothing.
 */
#include "Platform/wayland/WaylandConnection.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <wayland-client.h>

namespace {
void registryGlobal(void* data, wl_registry*, uint32_t name, const char* interface,
                    uint32_t version)
{
    static_cast<QList<WaylandConnection::Global>*>(data)->append(
        {name, QString::fromUtf8(interface), version});
}
// Globals can vanish while running, such as an unplugged output; the registry identifies them by
// number alone.
void registryGlobalRemove(void* data, wl_registry*, uint32_t name)
{
    auto* globals = static_cast<QList<WaylandConnection::Global>*>(data);
    globals->removeIf([name](const WaylandConnection::Global& g) { return g.name == name; });
}
const wl_registry_listener registryListener{registryGlobal, registryGlobalRemove};
} // namespace

WaylandConnection::WaylandConnection(QObject* parent) : QObject(parent)
{
    m_display = wl_display_connect(nullptr);
    if (!m_display) {
        qWarning("Velloby: cannot connect to the Wayland compositor (%s)",
                 qPrintable(qEnvironmentVariable("WAYLAND_DISPLAY")));
        return;
    }
    m_registry = wl_display_get_registry(m_display);
    // The listener writes straight into m_globals, also for globals announced later, so the list
    // must live as long as the registry.
    wl_registry_add_listener(m_registry, &registryListener, &m_globals);
    // The globals arrive as events, so version() and bind() find nothing until this round trip has
    // delivered them.
    if (!roundtrip())
        return;
    if (version(QStringLiteral("wl_seat")))
        m_seat = static_cast<wl_seat*>(bind(QStringLiteral("wl_seat"), &wl_seat_interface, 1));

    m_notifier = std::make_unique<QSocketNotifier>(wl_display_get_fd(m_display),
                                                   QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &WaylandConnection::dispatch);
    // Requests are queued by libwayland; send them before the event loop waits for anything.
    if (auto* dispatcher = QCoreApplication::eventDispatcher())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                &WaylandConnection::flush);
}

WaylandConnection::~WaylandConnection()
{
    // The notifier watches the display's descriptor, so it goes before the disconnect closes it.
    m_notifier.reset();
    if (!m_display)
        return;
    if (m_seat)
        wl_seat_destroy(m_seat);
    if (m_registry)
        wl_registry_destroy(m_registry);
    wl_display_flush(m_display);
    wl_display_disconnect(m_display);
}

quint32 WaylandConnection::version(const QString& interface) const
{
    for (const Global& g : m_globals)
        if (g.interface == interface)
            return g.version;
    return 0;
}

void* WaylandConnection::bind(const QString& name, const wl_interface* interface,
                              quint32 maxVersion) const
{
    if (!m_display)
        return nullptr;
    // The registry wants the global's number as well as the interface. Offered version 7 with
    // maxVersion 1 binds 1; asking for more than is offered would be a protocol error.
    for (const Global& g : m_globals)
        if (g.interface == name)
            return wl_registry_bind(m_registry, g.name, interface, std::min(g.version, maxVersion));
    return nullptr;
}

void WaylandConnection::flush()
{
    // EAGAIN means the socket is full: the rest stays queued for a later flush.
    if (isConnected() && wl_display_flush(m_display) < 0 && errno != EAGAIN)
        fail("flush");
}

bool WaylandConnection::roundtrip()
{
    if (!isConnected())
        return false;
    if (wl_display_roundtrip(m_display) < 0) {
        fail("roundtrip");
        return false;
    }
    return true;
}

void WaylandConnection::dispatch()
{
    if (!isConnected())
        return;
    // Events already queued must be dispatched before reading more.
    while (wl_display_prepare_read(m_display) != 0)
        if (wl_display_dispatch_pending(m_display) < 0)
            return fail("dispatch");
    // A successful prepare_read must be followed by a read or a cancel. The read only queues
    // events; the dispatch below runs their listeners.
    if (wl_display_read_events(m_display) < 0 && errno != EAGAIN)
        return fail("read");
    if (wl_display_dispatch_pending(m_display) < 0)
        return fail("dispatch");
    flush();
}

void WaylandConnection::fail(const char* what)
{
    if (!isConnected())
        return;
    // Set before lost() is emitted, so receivers already see isConnected() as false and a further
    // failure cannot emit it again.
    m_broken = true;
    qWarning("Velloby: the Wayland connection failed (%s, error %d); the clipboard and "
             "keystrokes are unavailable until Velloby restarts.",
             what, wl_display_get_error(m_display));
    m_notifier.reset();
    // The display stays allocated so that objects made on it can still be destroyed safely;
    // no more requests reach the compositor.
    Q_EMIT lost();
}
