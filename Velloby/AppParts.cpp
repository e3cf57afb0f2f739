/*
 * Builds the application's objects and wires them together. The constructor first takes the
 * platform objects from PlatformFactory, then builds settings, hotkeys, selection access and the
 * correction controller over them, and ends by handing plain pointers to shared users such as HUD
 * and AIClient. environment() and paneServices() pass the finished objects on, the former with
 * prepareFirstRun() as a callback. The destructor undoes the wiring before the members are
 * destroyed.
 */
#include "Velloby/AppParts.h"

#include "Platform/ClipboardOwner.h"
#include "Platform/Defaults.h"
#include "Platform/GlobalHotkeys.h"
#include "Platform/KeySender.h"
#include "Platform/LoginItem.h"
#include "Platform/OverlaySurface.h"
#include "Platform/NotificationBus.h"
#include "Platform/Pasteboard.h"
#include "Platform/PrimarySelection.h"
#include "Platform/SecretStore.h"
#include "Platform/SelectionReader.h"
#include "Platform/StickyWindows.h"
#include "Platform/Workspace.h"
#include "QuorKit/hub/QuorHubClient.h"
#include "QuorKit/system/QuorLaunchAtLogin.h"
#include "Velloby/PreferencesWindowController.h"
#include "Velloby/ai/AIClient.h"
#include "Velloby/ai/AIConfig.h"
#include "Velloby/ai/ProviderBackend.h"
#include "Velloby/common/AppSettings.h"
#include "Velloby/pipeline/VellController.h"
#include "Velloby/preview/PreviewPanel.h"
#include "Velloby/selection/SelectionAccess.h"
#include "Velloby/shell/HUD.h"
#include "Velloby/shell/MessageBoxAlerts.h"
#include "Velloby/shortcuts/HotkeyCenter.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <malloc.h>

// Members are initialised in the order the header declares them, and that order matters.
// makeKeySender() may open the portal session that makePasteboard() then looks for, and the
// selection reader needs the workspace. With the pasteboard made first, a desktop that depends on
// the Clipboard portal would get the plain Qt clipboard instead.
AppParts::AppParts()
    : m_store(std::make_unique<Defaults>(AppSettings::storeFilePath())),
      m_network(m_platform.makeNetworkAccessManager()), m_keys(m_platform.makeKeySender(*m_store)),
      m_workspace(m_platform.makeWorkspace()), m_pasteboard(m_platform.makePasteboard()),
      m_reader(m_platform.makeSelectionReader(*m_workspace)),
      m_primary(m_platform.makePrimarySelection()),
      m_clipboardOwner(m_platform.makeClipboardOwner()),
      m_globalHotkeys(m_platform.makeGlobalHotkeys()), m_secrets(m_platform.makeSecretStore()),
      m_sticky(m_platform.makeStickyWindows()), m_overlaySurface(m_platform.makeOverlaySurface()),
      m_bus(m_platform.makeNotificationBus()),
      m_loginItem(m_platform.makeLoginItem(QuorLaunchAtLogin::itemFileName(),
                                           QCoreApplication::applicationFilePath(),
                                           QuorLaunchAtLogin::itemName())),
      m_notificationDisplay(m_platform.makeStatusDisplay())
{
    Defaults& store = *m_store;
    // Asked only after the key sender exists, because the clipboard entry depends on whether its
    // portal session has the clipboard enabled. On X11 both lists stay empty.
    m_desktopSupport = m_platform.desktopSupport();
    m_settings = std::make_unique<AppSettings>(store);
    m_ai = std::make_unique<AIConfig>(store, *m_secrets);
    m_hotkeys = std::make_unique<HotkeyCenter>(store, *m_globalHotkeys, m_notifications);
    m_hub = std::make_unique<QuorHubClient>(*m_bus);
    m_selection = std::make_unique<SelectionAccess>(*m_pasteboard, *m_keys, *m_reader, *m_primary,
                                                    *m_workspace, *m_clipboardOwner);
    m_provider = std::make_unique<ProviderBackend>(*m_ai);
    // Where the desktop would place and focus an ordinary window (Wayland), heads-up messages
    // go on a surface that never takes the focus, or are not shown where there is none.
    HUD::shared().useOverlaySurface(m_overlaySurface.get());
    HUD::shared().setWindowOverlaysAllowed(m_platform.allowsOverlayWindows());
    m_alerts = std::make_unique<MessageBoxAlerts>();
    // Made after everything it is handed; for the same reason the destructor takes it down first.
    m_vell = std::make_unique<VellController>(
        VellServices{*m_provider, *m_selection, statusDisplay(), PreviewPanel::presenter(),
                     *m_workspace, *m_pasteboard, *m_keys, *m_settings});

    // AppParts keeps the ownership of what these raw pointers name, so the destructor has to clear
    // them again.
    AIClient::setNetworkAccessManager(m_network.get());
    PreviewPanel::setStickyWindows(m_sticky.get());
    PreferencesWindowController::setSharedServices(paneServices());
}

// The factory makes a notification display only for a Wayland session without layer shell.
// Everywhere else the pointer is null and the shared HUD is used.
StatusDisplay& AppParts::statusDisplay()
{
    return m_notificationDisplay ? *m_notificationDisplay : static_cast<StatusDisplay&>(HUD::shared());
}

AppParts::~AppParts()
{
    // The run and the selection access use the platform objects; they go first.
    m_vell.reset();
    m_selection.reset();
    // Members are destroyed only after this body ends, so the overlay, network manager and sticky
    // windows still exist while the pointers to them are withdrawn.
    HUD::shared().useOverlaySurface(nullptr);
    AIClient::setNetworkAccessManager(nullptr);
    PreviewPanel::setStickyWindows(nullptr);
}

// Dereferences the settings, AI configuration and hotkeys, so the constructor can call it only
// once those are made. The desktop support is the one found at construction, not a new query.
PaneServices AppParts::paneServices()
{
    return PaneServices{*m_settings, *m_ai,       *m_hotkeys,       m_notifications,
                        *m_keys,     *m_workspace, m_desktopSupport};
}

void AppParts::prepareFirstRun()
{
    // The keyring session is already open: the launch reads the provider settings.
    HUD::shared().prepare(VellModes::progressMessage(VellMode::Fix));
    m_reader->prepare();
    m_pasteboard->prepare();
    // The TLS preparation gets a target built from the provider, model and base address set at
    // this moment.
    const ProviderKind kind = m_ai->provider();
    AIClient::prepareTls(AITarget{kind, m_ai->model(kind), QString(), m_ai->customBaseURL(), {}});
    // What start-up and the preparation allocated only for a moment goes back to the system.
    malloc_trim(0);
}

// The last entry captures this, so the callback must not run after AppParts is gone.
AppDelegate::Environment AppParts::environment()
{
    return AppDelegate::Environment{*m_settings,
                                    *m_ai,
                                    *m_hotkeys,
                                    *m_hub,
                                    m_notifications,
                                    *m_vell,
                                    statusDisplay(),
                                    *m_workspace,
                                    *m_keys,
                                    *m_alerts,
                                    []() -> PreferencesWindowController& {
                                        // Wrapped in a function so that shared() runs when the
                                        // window is asked for, not while the environment is put
                                        // together.
                                        return PreferencesWindowController::shared();
                                    },
                                    *m_loginItem,
                                    *m_network,
                                    {},
                                    [this] { prepareFirstRun(); }};
}
