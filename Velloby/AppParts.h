#pragma once
// Every long-lived object of the application, made once at start: the platform objects that
// PlatformFactory chooses for this desktop, the one network manager and in-process
// notification centre, and the objects built over them, each handed what it needs through its
// constructor. Made after the QApplication and kept until it ends.

#include "Platform/NotificationCenter.h"
#include "Velloby/AppDelegate.h"
#include "Velloby/PlatformFactory.h"
#include "Velloby/preferences/PaneServices.h"

#include <memory>

class AIConfig;
class AppSettings;
class Defaults;
class GlobalHotkeys;
class HotkeyCenter;
class KeySender;
class LoginItem;
class MessageBoxAlerts;
class NotificationBus;
class OverlaySurface;
class Pasteboard;
class ClipboardOwner;
class PrimarySelection;
class ProviderBackend;
class QNetworkAccessManager;
class QuorHubClient;
class SecretStore;
class SelectionAccess;
class SelectionReader;
class StatusDisplay;
class StickyWindows;
class VellController;
class Workspace;

class AppParts {
public:
    AppParts();
    ~AppParts();

    AppDelegate::Environment environment();
    PaneServices paneServices();
    // Loads and connects, once, what the first correction would otherwise wait for: the
    // heads-up message's font, the accessibility bus, the clipboard's image plugins and the TLS
    // library.
    void prepareFirstRun();

private:
    // The heads-up messages: the overlay, or notifications where an overlay cannot be shown.
    StatusDisplay& statusDisplay();

    PlatformFactory m_platform;
    std::unique_ptr<Defaults> m_store;
    std::unique_ptr<QNetworkAccessManager> m_network;
    NotificationCenter m_notifications;
    std::unique_ptr<KeySender> m_keys;
    std::unique_ptr<Workspace> m_workspace;
    std::unique_ptr<Pasteboard> m_pasteboard;
    std::unique_ptr<SelectionReader> m_reader;
    std::unique_ptr<PrimarySelection> m_primary;
    std::unique_ptr<ClipboardOwner> m_clipboardOwner;
    std::unique_ptr<GlobalHotkeys> m_globalHotkeys;
    std::unique_ptr<SecretStore> m_secrets;
    std::unique_ptr<StickyWindows> m_sticky;
    std::unique_ptr<OverlaySurface> m_overlaySurface;
    std::unique_ptr<NotificationBus> m_bus;
    std::unique_ptr<LoginItem> m_loginItem;
    // Where overlays would take the focus, heads-up messages go out as notifications instead.
    std::unique_ptr<StatusDisplay> m_notificationDisplay;

    DesktopSupport m_desktopSupport;
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<AIConfig> m_ai;
    std::unique_ptr<HotkeyCenter> m_hotkeys;
    std::unique_ptr<QuorHubClient> m_hub;
    std::unique_ptr<SelectionAccess> m_selection;
    std::unique_ptr<ProviderBackend> m_provider;
    std::unique_ptr<MessageBoxAlerts> m_alerts;
    std::unique_ptr<VellController> m_vell;
};
