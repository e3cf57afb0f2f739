/*
 * Builds the objects the application runs on and wires them together. The constructor makes the
 * X11, pasteboard, selection, AI and alert parts, then the controller that works through them, and
 * then gives the preferences window its services. `paneServices()` and `environment()` bundle
 * these parts with the process-wide shared objects, so the preferences panes and the app delegate
 * work with the same key sender and workspace.
 */
#include "AppParts.h"

#include "NotificationCenter.h"
#include "PreferencesWindowController.h"
#include "ai/AIConfig.h"
#include "ai/ProviderBackend.h"
#include "freedesktop/AtspiSelectionReader.h"
#include "hub/QuorHubClient.h"
#include "pipeline/VellController.h"
#include "preview/PreviewPanel.h"
#include "qt/QtPasteboard.h"
#include "selection/SelectionAccess.h"
#include "shell/AppSettings.h"
#include "shell/HUD.h"
#include "shell/MessageBoxAlerts.h"
#include "shortcuts/HotkeyCenter.h"
#include "x11/X11KeySender.h"
#include "x11/X11Workspace.h"

// Initialisers run in the order the members are declared, not as listed here. `m_reader` takes the
// workspace pointer and `m_selection` dereferences three other parts, so those must be declared
// earlier.
AppParts::AppParts()
    : m_keys(std::make_unique<X11KeySender>()), m_workspace(std::make_unique<X11Workspace>()),
      m_pasteboard(std::make_unique<QtPasteboard>()),
      m_reader(std::make_unique<AtspiSelectionReader>(m_workspace.get())),
      m_selection(std::make_unique<SelectionAccess>(*m_pasteboard, *m_keys, *m_reader)),
      m_ai(std::make_unique<ProviderBackend>(AIConfig::shared())),
      m_alerts(std::make_unique<MessageBoxAlerts>())
{
    m_vell = std::make_unique<VellController>(
        VellServices{*m_ai, *m_selection, HUD::shared(), PreviewPanel::presenter(), *m_workspace,
                     *m_pasteboard, *m_keys, AppSettings::shared()});
    // `paneServices()` dereferences `m_keys` and `m_workspace`, so this must follow their
    // creation.
    PreferencesWindowController::setSharedServices(paneServices());
}

AppParts::~AppParts() = default;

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
