/*
 * Shows one image at a time on a layer-shell surface. show() only sets the surface up and commits
 * it empty; the picture follows when the compositor's configure event reaches configured(), which
 * acknowledges it, fills a shared-memory buffer once and commits again. hide() tears down the
 * surface and buffer but keeps the bound globals, so show() can be called again.
 */
#include "Platform/wayland/LayerShellOverlay.h"

#include "Platform/wayland/WaylandConnection.h"

#include <cmath>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include "wayland-wlr-layer-shell-unstable-v1-client-protocol.h"

namespace {
constexpr uint32_t overlayLayer = 3;
constexpr uint32_t anchorTop = 1;
constexpr uint32_t keyboardNone = 0;

// The size the compositor suggests is ignored: the surface keeps the size show() asked for.
void layerConfigure(void* data, zwlr_layer_surface_v1*, uint32_t serial, uint32_t, uint32_t)
{
    static_cast<LayerShellOverlay*>(data)->configured(serial);
}
void layerClosed(void* data, zwlr_layer_surface_v1*)
{
    static_cast<LayerShellOverlay*>(data)->closed();
}
const zwlr_layer_surface_v1_listener layerListener{layerConfigure, layerClosed};
} // namespace

LayerShellOverlay::LayerShellOverlay(WaylandConnection& connection, QObject* parent)
    : QObject(parent), m_connection(connection)
{
    // Without a connection the globals stay null, so isAvailable() is false and show() does
    // nothing.
    if (!connection.isConnected())
        return;
    m_compositor = static_cast<wl_compositor*>(
        connection.bind(QStringLiteral("wl_compositor"), &wl_compositor_interface, 4));
    m_shm = static_cast<wl_shm*>(connection.bind(QStringLiteral("wl_shm"), &wl_shm_interface, 1));
    m_layerShell = static_cast<zwlr_layer_shell_v1*>(connection.bind(
        QStringLiteral("zwlr_layer_shell_v1"), &zwlr_layer_shell_v1_interface, 4));
}

LayerShellOverlay::~LayerShellOverlay()
{
    hide();
    if (m_layerShell)
        zwlr_layer_shell_v1_destroy(m_layerShell);
    if (m_shm)
        wl_shm_destroy(m_shm);
    if (m_compositor)
        wl_compositor_destroy(m_compositor);
    m_connection.flush();
}

void LayerShellOverlay::show(const QImage& image, int topMargin)
{
    hide();
    if (!isAvailable() || !m_connection.isConnected() || image.isNull())
        return;
    m_image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Buffer scales are whole numbers of at least 1: a ratio of 1.5 rounds to 2. At scale 2 an
    // image of 600 by 120 pixels gives a surface of 300 by 60.
    const int scale = std::max(1, int(std::lround(image.devicePixelRatio())));
    m_surface = wl_compositor_create_surface(m_compositor);
    // No input region: clicks go to the window below, as the pointer never meets the message.
    wl_region* empty = wl_compositor_create_region(m_compositor);
    wl_surface_set_input_region(m_surface, empty);
    wl_region_destroy(empty);
    wl_surface_set_buffer_scale(m_surface, scale);
    // No output named: the compositor puts it on the focused one.
    m_layerSurface = zwlr_layer_shell_v1_get_layer_surface(m_layerShell, m_surface, nullptr,
                                                           overlayLayer, "velloby-hud");
    zwlr_layer_surface_v1_add_listener(m_layerSurface, &layerListener, this);
    zwlr_layer_surface_v1_set_size(m_layerSurface, uint32_t(m_image.width() / scale),
                                   uint32_t(m_image.height() / scale));
    // Anchored to the top edge alone, the surface is centred horizontally.
    zwlr_layer_surface_v1_set_anchor(m_layerSurface, anchorTop);
    zwlr_layer_surface_v1_set_margin(m_layerSurface, topMargin, 0, 0, 0);
    // With -1 the surface is not pushed aside by panels that reserve space, so the margin counts
    // from the output's own edge.
    zwlr_layer_surface_v1_set_exclusive_zone(m_layerSurface, -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(m_layerSurface, keyboardNone);
    // The first commit has no buffer; the compositor answers with a configure.
    wl_surface_commit(m_surface);
    m_connection.flush();
}

void LayerShellOverlay::configured(quint32 serial)
{
    if (!m_layerSurface)
        return;
    zwlr_layer_surface_v1_ack_configure(m_layerSurface, serial);
    // Later configures find the buffer in place and only acknowledge and commit. If the buffer
    // cannot be made, the whole message is withdrawn.
    if (!m_buffer && !attachImage()) {
        hide();
        return;
    }
    wl_surface_commit(m_surface);
    m_connection.flush();
}

bool LayerShellOverlay::attachImage()
{
    const int stride = int(m_image.bytesPerLine());
    // An image 600 pixels wide has a stride of 2400 bytes at 4 bytes a pixel; 120 rows need 288000
    // bytes.
    const size_t size = size_t(stride) * size_t(m_image.height());
    const int fd = memfd_create("velloby-hud", MFD_CLOEXEC);
    // A new memory file is empty, so it must be grown before it is mapped and written.
    if (fd < 0 || ftruncate(fd, off_t(size)) != 0) {
        if (fd >= 0)
            ::close(fd);
        qWarning("Velloby: cannot allocate the heads-up display's buffer");
        return false;
    }
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) {
        ::close(fd);
        return false;
    }
    // ARGB32 premultiplied in host order is exactly the shared-memory ARGB8888 format.
    std::memcpy(memory, m_image.constBits(), size);
    munmap(memory, size);
    wl_shm_pool* pool = wl_shm_create_pool(m_shm, fd, int32_t(size));
    m_buffer = wl_shm_pool_create_buffer(pool, 0, m_image.width(), m_image.height(), stride,
                                         WL_SHM_FORMAT_ARGB8888);
    // The buffer keeps the pool's memory alive on the compositor's side, so the pool and our
    // descriptor can go now.
    wl_shm_pool_destroy(pool);
    ::close(fd);
    wl_surface_attach(m_surface, m_buffer, 0, 0);
    wl_surface_damage(m_surface, 0, 0, m_image.width(), m_image.height());
    return true;
}

void LayerShellOverlay::closed()
{
    hide();
}

void LayerShellOverlay::hide()
{
    // The layer surface is a role on the plain surface and goes first. Null pointers afterwards
    // make a repeated hide() harmless and isShown() false.
    if (m_layerSurface)
        zwlr_layer_surface_v1_destroy(m_layerSurface);
    if (m_surface)
        wl_surface_destroy(m_surface);
    if (m_buffer)
        wl_buffer_destroy(m_buffer);
    m_layerSurface = nullptr;
    m_surface = nullptr;
    m_buffer = nullptr;
    m_connection.flush();
}
