#include "Velloby/AppParts.h"

#include "Platform/NotificationCenter.h"
#include "Velloby/PreferencesWindowController.h"
#include "Velloby/ai/AIConfig.h"
#include "Velloby/ai/ProviderBackend.h"
#include "Platform/freedesktop/AtspiSelectionReader.h"
#include "QuorKit/hub/QuorHubClient.h"
#include "Velloby/pipeline/VellController.h"
#include "Velloby/preview/PreviewPanel.h"
#include "Platform/qt/QtPasteboard.h"
#include "Velloby/selection/SelectionAccess.h"
#include "Velloby/common/AppSettings.h"
#include "Velloby/shell/HUD.h"
#include "Velloby/shell/MessageBoxAlerts.h"
#include "Velloby/shortcuts/HotkeyCenter.h"
#include "Platform/wayland/DataControlPasteboard.h"
#include "Platform/wayland/LayerShellOverlay.h"
#include "Platform/wayland/SwayWorkspace.h"
#include "Platform/wayland/VirtualKeyboardKeySender.h"
#include "Platform/wayland/WaylandPlatform.h"
#include "Platform/x11/X11KeySender.h"
#include "Platform/x11/X11Workspace.h"

AppParts::AppParts()
{
    // The choice is made once: a Wayland session uses what its compositor offers, and only
    // where it offers nothing do the X11 or Qt implementations stand in (they then report
    // that they cannot work, rather than acting on stale data).
    if (WaylandPlatform::isWaylandSession())
        m_wayland = std::make_unique<WaylandPlatform>();
    m_keys = m_wayland ? static_cast<KeySender*>(m_wayland->keySender()) : nullptr;
    if (!m_keys)
        m_keys = (m_ownKeys = std::make_unique<X11KeySender>()).get();
    m_workspace = m_wayland ? static_cast<Workspace*>(m_wayland->workspace()) : nullptr;
    if (!m_workspace)
        m_workspace = (m_ownWorkspace = std::make_unique<X11Workspace>()).get();
    m_pasteboard = m_wayland ? static_cast<Pasteboard*>(m_wayland->pasteboard()) : nullptr;
    if (!m_pasteboard)
        m_pasteboard = (m_ownPasteboard = std::make_unique<QtPasteboard>()).get();

    if (m_wayland) {
        // A top-level window would be placed and focused by the compositor: the heads-up
        // messages go on a layer surface, or are not shown where there is none.
        HUD::shared().useOverlaySurface(m_wayland->overlay());
        HUD::shared().setWindowOverlaysAllowed(false);
    }

    m_reader = std::make_unique<AtspiSelectionReader>(m_workspace);
    m_selection = std::make_unique<SelectionAccess>(*m_pasteboard, *m_keys, *m_reader);
    m_ai = std::make_unique<ProviderBackend>(AIConfig::shared());
    m_alerts = std::make_unique<MessageBoxAlerts>();
    m_vell = std::make_unique<VellController>(
        VellServices{*m_ai, *m_selection, HUD::shared(), PreviewPanel::presenter(), *m_workspace,
                     *m_pasteboard, *m_keys, AppSettings::shared()});
    PreferencesWindowController::setSharedServices(paneServices());
}

AppParts::~AppParts()
{
    // The run and the selection access use the platform objects; they go first.
    m_vell.reset();
    m_selection.reset();
    m_reader.reset();
}

PaneServices AppParts::paneServices()
{
    return PaneServices{AppSettings::shared(),
                        AIConfig::shared(),
                        HotkeyCenter::shared(),
                        NotificationCenter::defaultCenter(),
                        *m_keys,
                        *m_workspace};
}

AppDelegate::Environment AppParts::environment()
{
    return AppDelegate::Environment{AppSettings::shared(),
                                    AIConfig::shared(),
                                    HotkeyCenter::shared(),
                                    QuorHubClient::shared(),
                                    NotificationCenter::defaultCenter(),
                                    *m_vell,
                                    HUD::shared(),
                                    *m_workspace,
                                    *m_keys,
                                    *m_alerts,
                                    PreferencesWindowController::shared(),
                                    {}};
}
