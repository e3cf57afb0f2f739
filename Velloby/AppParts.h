#pragma once
// The real implementations of every platform interface and the objects built over them, made
// once for the application: the only place that chooses the desktop's backends.

#include "Velloby/AppDelegate.h"
#include "Velloby/preferences/PaneServices.h"

#include <memory>

class AtspiSelectionReader;
class KeySender;
class MessageBoxAlerts;
class Pasteboard;
class ProviderBackend;
class SelectionAccess;
class VellController;
class WaylandPlatform;
class Workspace;

class AppParts {
public:
    AppParts();
    ~AppParts();

    AppDelegate::Environment environment();
    PaneServices paneServices();

    // The Wayland side of the desktop, or null in an X11 session.
    WaylandPlatform* wayland() const { return m_wayland.get(); }

private:
    std::unique_ptr<WaylandPlatform> m_wayland;
    // Owned here unless the Wayland side owns them.
    std::unique_ptr<KeySender> m_ownKeys;
    std::unique_ptr<Workspace> m_ownWorkspace;
    std::unique_ptr<Pasteboard> m_ownPasteboard;
    KeySender* m_keys = nullptr;
    Workspace* m_workspace = nullptr;
    Pasteboard* m_pasteboard = nullptr;
    std::unique_ptr<AtspiSelectionReader> m_reader;
    std::unique_ptr<SelectionAccess> m_selection;
    std::unique_ptr<ProviderBackend> m_ai;
    std::unique_ptr<MessageBoxAlerts> m_alerts;
    std::unique_ptr<VellController> m_vell;
};
