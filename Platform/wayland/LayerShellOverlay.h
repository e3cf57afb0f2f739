#pragma once
// Heads-up messages on a layer-shell surface of Velloby's own Wayland connection: in the
// overlay layer, anchored to the top of the focused output, with keyboard interactivity none
// and an empty input region, so it never takes focus or clicks. The image is drawn by Velloby
// into shared memory (Qt 6.4 has no layer-shell support of its own).

#include "Platform/OverlaySurface.h"

#include <QObject>

class WaylandConnection;
struct wl_buffer;
struct wl_compositor;
struct wl_shm;
struct wl_surface;
struct zwlr_layer_shell_v1;
struct zwlr_layer_surface_v1;

class LayerShellOverlay : public QObject, public OverlaySurface {
    Q_OBJECT
public:
    explicit LayerShellOverlay(WaylandConnection& connection, QObject* parent = nullptr);
    ~LayerShellOverlay() override;

    // Whether the compositor offers layer-shell (and shared-memory buffers).
    bool isAvailable() const { return m_layerShell && m_compositor && m_shm; }

    void show(const QImage& image, int topMargin) override;
    void hide() override;
    bool isShown() const override { return m_layerSurface != nullptr; }

    // Protocol callbacks; not for other callers.
    void configured(quint32 serial);
    void closed();

private:
    bool attachImage();

    WaylandConnection& m_connection;
    wl_compositor* m_compositor = nullptr;
    wl_shm* m_shm = nullptr;
    zwlr_layer_shell_v1* m_layerShell = nullptr;
    wl_surface* m_surface = nullptr;
    zwlr_layer_surface_v1* m_layerSurface = nullptr;
    wl_buffer* m_buffer = nullptr;
    QImage m_image;
};
