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
#include "Platform/x11/X11KeySender.h"
#include "Platform/x11/X11PrimarySelection.h"
#include "Platform/x11/X11Workspace.h"

AppParts::AppParts()
    : m_keys(std::make_unique<X11KeySender>()), m_workspace(std::make_unique<X11Workspace>()),
      m_pasteboard(std::make_unique<QtPasteboard>()),
      m_reader(std::make_unique<AtspiSelectionReader>(m_workspace.get())),
      m_primary(std::make_unique<X11PrimarySelection>()),
      m_selection(std::make_unique<SelectionAccess>(*m_pasteboard, *m_keys, *m_reader, *m_primary,
                                                    *m_workspace)),
      m_ai(std::make_unique<ProviderBackend>(AIConfig::shared())),
      m_alerts(std::make_unique<MessageBoxAlerts>())
{
    m_vell = std::make_unique<VellController>(
        VellServices{*m_ai, *m_selection, HUD::shared(), PreviewPanel::presenter(), *m_workspace,
                     *m_pasteboard, *m_keys, AppSettings::shared()});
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
