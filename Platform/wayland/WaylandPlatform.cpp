/*
 * Builds each Wayland mechanism in turn and keeps it only if it reports that it works here, so a
 * null pointer is the one sign of a missing feature. availableFeatures() and missingFeatures()
 * read those same pointers and therefore complement each other. The pasteboard, key sender and
 * overlay all share m_connection by reference, which ties their lifetime to it.
 */
#include "Platform/wayland/WaylandPlatform.h"

#include "Platform/wayland/DataControlPasteboard.h"
#include "Platform/wayland/LayerShellOverlay.h"
#include "Platform/wayland/SwayWorkspace.h"
#include "Platform/wayland/VirtualKeyboardKeySender.h"
#include "Platform/wayland/WaylandConnection.h"

bool WaylandPlatform::isWaylandSession()
{
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

WaylandPlatform::WaylandPlatform() : m_connection(std::make_unique<WaylandConnection>())
{
    // Tried before the connection is checked, because sway's IPC has its own socket and can work
    // even when the Wayland connection fails.
    auto workspace = std::make_unique<SwayWorkspace>(qEnvironmentVariable("SWAYSOCK"));
    if (workspace->isAvailable())
        m_workspace = std::move(workspace);
    if (!m_connection->isConnected())
        return;
    auto pasteboard = std::make_unique<DataControlPasteboard>(*m_connection);
    if (pasteboard->isAvailable())
        m_pasteboard = std::move(pasteboard);
    // The key sender's callback holds this plain pointer, null without sway's IPC. It stays valid
    // because the destructor drops m_keys while m_workspace still exists.
    SwayWorkspace* ipc = m_workspace.get();
    auto keys = std::make_unique<VirtualKeyboardKeySender>(
        *m_connection, [ipc] { return ipc ? ipc->focusedAppIds() : QStringList(); });
    // True once the virtual keyboard object exists, even though its keymap may not have settled
    // yet; post() holds early keystrokes back.
    if (keys->hasInputAccess())
        m_keys = std::move(keys);
    auto overlay = std::make_unique<LayerShellOverlay>(*m_connection);
    if (overlay->isAvailable())
        m_overlay = std::move(overlay);
}

WaylandPlatform::~WaylandPlatform()
{
    // Objects made on the connection go before it.
    m_overlay.reset();
    m_keys.reset();
    m_pasteboard.reset();
}

QStringList WaylandPlatform::availableFeatures() const
{
    QStringList features;
    if (m_pasteboard)
        features << QStringLiteral("clipboard access (%1)").arg(m_pasteboard->protocolName());
    if (m_keys)
        features << QStringLiteral("synthetic copy and paste (virtual keyboard)");
    if (m_workspace)
        features << QStringLiteral("the focused window (sway IPC)");
    if (m_overlay)
        features << QStringLiteral("messages that never take focus (layer shell)");
    return features;
}

QStringList WaylandPlatform::missingFeatures() const
{
    QStringList missing;
    // Without a connection the pasteboard, keys and overlay were never tried, so they are listed
    // as missing too.
    if (!m_connection->isConnected())
        missing << QStringLiteral("a connection to the Wayland compositor");
    if (!m_pasteboard)
        missing << QStringLiteral("clipboard access without focus (data-control protocol)");
    if (!m_keys)
        missing << QStringLiteral("synthetic copy and paste (virtual-keyboard protocol)");
    if (!m_workspace)
        missing << QStringLiteral("the focused window (compositor IPC)");
    if (!m_overlay)
        missing << QStringLiteral("messages that never take focus (layer shell)");
    return missing;
}
