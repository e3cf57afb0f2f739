#pragma once
// The Wayland side of the desktop, built once at start when Velloby runs in a Wayland session:
// Velloby's own compositor connection and the best mechanism it offers for each platform
// interface. Whatever is missing is named in missingFeatures() so Velloby can tell the user.

#include <QString>
#include <QStringList>
#include <memory>

class DataControlPasteboard;
class LayerShellOverlay;
class SwayWorkspace;
class VirtualKeyboardKeySender;
class WaylandConnection;

class WaylandPlatform {
public:
    // Whether this is a Wayland session (WAYLAND_DISPLAY is set): without one, the X11
    // implementations serve.
    static bool isWaylandSession();

    WaylandPlatform();
    ~WaylandPlatform();

    WaylandConnection& connection() const { return *m_connection; }
    // Null where the compositor (or its IPC) lacks the mechanism.
    DataControlPasteboard* pasteboard() const { return m_pasteboard.get(); }
    VirtualKeyboardKeySender* keySender() const { return m_keys.get(); }
    SwayWorkspace* workspace() const { return m_workspace.get(); }
    LayerShellOverlay* overlay() const { return m_overlay.get(); }

    // What this desktop offers, and what is missing, in words for the General pane.
    QStringList availableFeatures() const;
    QStringList missingFeatures() const;

private:
    std::unique_ptr<WaylandConnection> m_connection;
    std::unique_ptr<SwayWorkspace> m_workspace;
    std::unique_ptr<DataControlPasteboard> m_pasteboard;
    std::unique_ptr<VirtualKeyboardKeySender> m_keys;
    std::unique_ptr<LayerShellOverlay> m_overlay;
};
