#include "Velloby/PlatformFactory.h"

#include "Platform/freedesktop/AtspiSelectionReader.h"
#include "Platform/freedesktop/AtspiWorkspace.h"
#include "Platform/freedesktop/DBusNotificationBus.h"
#include "Platform/freedesktop/SecretServiceStore.h"
#include "Platform/freedesktop/XdgAutostartItem.h"
#include "Platform/CoreDumps.h"
#include "Platform/portal/PortalGlobalHotkeys.h"
#include "Platform/portal/PortalKeySender.h"
#include "Platform/portal/PortalPasteboard.h"
#include "Platform/portal/PortalRegistry.h"
#include "Platform/qt/QtPasteboard.h"
#include "Platform/wayland/CompositorBoundHotkeys.h"
#include "Platform/wayland/DataControlClipboardOwner.h"
#include "Platform/wayland/DataControlPasteboard.h"
#include "Platform/wayland/DataControlPrimarySelection.h"
#include "Platform/wayland/HyprlandWorkspace.h"
#include "Platform/wayland/LayerShellOverlay.h"
#include "Platform/wayland/SwayWorkspace.h"
#include "Platform/wayland/VirtualKeyboardKeySender.h"
#include "Platform/wayland/WaylandConnection.h"
#include "Platform/x11/X11ClipboardOwner.h"
#include "Platform/x11/X11GlobalHotkeys.h"
#include "Platform/x11/X11KeySender.h"
#include "Platform/x11/X11PrimarySelection.h"
#include "Platform/x11/X11StickyWindows.h"
#include "Platform/x11/X11Workspace.h"
#include "Velloby/common/VellMode.h"
#include "Velloby/shell/NotificationStatusDisplay.h"
#include "Velloby/shortcuts/HotkeyCenter.h"

#include <QDBusConnection>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>

// In a Wayland session each function takes the best mechanism the compositor offers. Where it
// offers none, the X11 or Qt implementation stands in: it serves applications that run through
// XWayland, and otherwise reports that it cannot work rather than acting on stale data.

namespace {
// The compositor's own IPC: sway's (which other wlroots compositors that speak it also set
// up), else Hyprland's; null where neither listens.
std::unique_ptr<Workspace> compositorIpc()
{
    auto sway = std::make_unique<SwayWorkspace>(qEnvironmentVariable("SWAYSOCK"));
    if (sway->isAvailable())
        return sway;
    auto hyprland = std::make_unique<HyprlandWorkspace>(HyprlandWorkspace::socketPathFrom(
        qEnvironmentVariable("HYPRLAND_INSTANCE_SIGNATURE"),
        qEnvironmentVariable("XDG_RUNTIME_DIR")));
    if (hyprland->isAvailable())
        return hyprland;
    return nullptr;
}

// The focused window, asked afresh each time: from the compositor's IPC, else (KDE Plasma,
// GNOME) from the accessibility bus, as the workspace itself does there.
QCoro::Task<std::optional<RunningApplication>> focusedWindow()
{
    const std::unique_ptr<Workspace> ipc = compositorIpc();
    if (!ipc)
        co_return AtspiWorkspace().activeApplication();
    co_return co_await ipc->frontmostApplication();
}

// Until no portal shortcut is held, or `deadline`; immediately when the shortcuts are gone.
QCoro::Task<> awaitShortcutRelease(QPointer<PortalGlobalHotkeys> shortcuts,
                                   std::chrono::milliseconds deadline)
{
    if (shortcuts)
        co_await shortcuts->waitUntilReleased(deadline);
}
} // namespace

PlatformFactory::PlatformFactory() : PlatformFactory(sessionFrom(qEnvironmentVariable("WAYLAND_DISPLAY")))
{
}

PlatformFactory::PlatformFactory(Session session) : m_session(session) {}

PlatformFactory::~PlatformFactory() = default;

WaylandConnection* PlatformFactory::wayland()
{
    if (m_session != Session::Wayland)
        return nullptr;
    if (!m_wayland) {
        m_wayland = std::make_unique<WaylandConnection>();
        if (!m_wayland->isConnected())
            qWarning("Velloby cannot connect to the Wayland compositor at \"%s\"",
                     qPrintable(qEnvironmentVariable("WAYLAND_DISPLAY")));
    }
    return m_wayland->isConnected() ? m_wayland.get() : nullptr;
}

bool PlatformFactory::offersDataControl()
{
    WaylandConnection* connection = wayland();
    return connection
           && (connection->version(QStringLiteral("ext_data_control_manager_v1")) >= 1
               || connection->version(QStringLiteral("zwlr_data_control_manager_v1")) >= 2);
}

QDBusConnection PlatformFactory::portalBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    letPortalIdentifyProcess();
    // GNOME drops shortcut requests from an application the portal cannot name; the desktop
    // entry installed as "<app id>.desktop" is what it looks the name up in.
    PortalRegistry::setApplicationId(bus, QStringLiteral(VELLOBY_APP_ID));
    return bus;
}

void PlatformFactory::holdChordsWhileShortcutHeld()
{
    if (!m_portalSession || !m_portalShortcuts)
        return;
    m_portalSession->setShortcutRelease(
        [shortcuts = QPointer<PortalGlobalHotkeys>(m_portalShortcuts)](std::chrono::milliseconds deadline) {
            return awaitShortcutRelease(shortcuts, deadline);
        });
}

PlatformFactory::Session PlatformFactory::sessionFrom(const QString& waylandDisplay)
{
    return waylandDisplay.trimmed().isEmpty() ? Session::X11 : Session::Wayland;
}

std::unique_ptr<KeySender> PlatformFactory::makeKeySender(Defaults& settings)
{
    if (WaylandConnection* connection = wayland()) {
        // The focused window's names decide whether the chords may be sent there.
        auto keys = std::make_unique<VirtualKeyboardKeySender>(
            *connection, []() -> QCoro::Task<QStringList> {
                const std::optional<RunningApplication> window = co_await focusedWindow();
                co_return window ? window->windowClass : QStringList();
            });
        if (keys->hasInputAccess())
            return keys;
    }
    if (m_session == Session::Wayland) {
        // No virtual keyboard (KDE Plasma, GNOME): the RemoteDesktop portal types the keys.
        // Terminals and editors with chords of their own are told apart by the focused
        // application, which the accessibility bus names.
        auto focusedClass = [] {
            const auto front = AtspiWorkspace().activeApplication();
            return front ? front->windowClass : QStringList();
        };
        auto keys = std::make_unique<PortalKeySender>(portalBus(), settings, focusedClass);
        // Without data control the clipboard, too, goes through the portal on this session.
        keys->setWantsClipboard(!offersDataControl());
        m_portalSession = keys.get();
        holdChordsWhileShortcutHeld();
        // Asked for at launch, so a consent dialog never appears in the middle of a correction.
        keys->start();
        return keys;
    }
    return std::make_unique<X11KeySender>();
}

std::unique_ptr<Workspace> PlatformFactory::makeWorkspace()
{
    if (m_session == Session::Wayland) {
        if (std::unique_ptr<Workspace> ipc = compositorIpc())
            return ipc;
        // Desktops without an IPC for it: the accessibility bus knows the active window.
        return std::make_unique<AtspiWorkspace>();
    }
    return std::make_unique<X11Workspace>();
}

std::unique_ptr<Pasteboard> PlatformFactory::makePasteboard()
{
    // QClipboard goes stale on Wayland once Velloby has no focus: data control reads and
    // writes the clipboard without it.
    if (WaylandConnection* connection = wayland()) {
        auto pasteboard = std::make_unique<DataControlPasteboard>(*connection);
        if (pasteboard->isAvailable())
            return pasteboard;
    }
    // GNOME: the Clipboard portal, on the keyboard session, once the user has allowed it.
    if (m_portalSession)
        return std::make_unique<PortalPasteboard>(portalBus(), *m_portalSession);
    return std::make_unique<QtPasteboard>();
}

std::unique_ptr<SelectionReader> PlatformFactory::makeSelectionReader(Workspace& workspace)
{
    return std::make_unique<AtspiSelectionReader>(&workspace);
}

std::unique_ptr<PrimarySelection> PlatformFactory::makePrimarySelection()
{
    if (WaylandConnection* connection = wayland()) {
        // Data control names no owner; the window focused when the selection was made is it.
        auto primary = std::make_unique<DataControlPrimarySelection>(*connection, focusedWindow);
        if (primary->isAvailable())
            return primary;
    }
    return std::make_unique<X11PrimarySelection>();
}

std::unique_ptr<ClipboardOwner> PlatformFactory::makeClipboardOwner()
{
    if (WaylandConnection* connection = wayland()) {
        // Data control names no owner; the window focused when the clipboard changed is it.
        auto owner = std::make_unique<DataControlClipboardOwner>(*connection, focusedWindow);
        if (owner->isAvailable())
            return owner;
    }
    return std::make_unique<X11ClipboardOwner>();
}

std::unique_ptr<GlobalHotkeys> PlatformFactory::makeGlobalHotkeys()
{
    // wlroots compositors (their IPC answers) have no shortcuts portal and let no application
    // claim a key: the user binds `velloby trigger` in their configuration instead. Key grabs
    // on XWayland would only fire while an X11 window has the focus. Other Wayland desktops
    // (KDE Plasma, GNOME) bind shortcuts through the GlobalShortcuts portal; where it is
    // missing or refused, it says so and points to `velloby trigger` as well.
    if (m_session == Session::Wayland && compositorIpc())
        return std::make_unique<CompositorBoundHotkeys>();
    if (m_session == Session::Wayland) {
        auto hotkeys = std::make_unique<PortalGlobalHotkeys>(portalBus());
        // The ids and descriptions the desktop lists in its shortcut settings.
        hotkeys->setShortcutName(HotkeyCenter::hotkeyId(VellMode::Fix), QStringLiteral("fix-selection"),
                                 QStringLiteral("Fix spelling & grammar of the selected text"));
        hotkeys->setShortcutName(HotkeyCenter::hotkeyId(VellMode::Polish), QStringLiteral("polish-selection"),
                                 QStringLiteral("Fix and polish the style of the selected text"));
        m_portalShortcuts = hotkeys.get();
        holdChordsWhileShortcutHeld();
        return hotkeys;
    }
    return std::make_unique<X11GlobalHotkeys>();
}

std::unique_ptr<StickyWindows> PlatformFactory::makeStickyWindows()
{
    return std::make_unique<X11StickyWindows>();
}

std::unique_ptr<OverlaySurface> PlatformFactory::makeOverlaySurface()
{
    if (WaylandConnection* connection = wayland()) {
        auto overlay = std::make_unique<LayerShellOverlay>(*connection);
        if (overlay->isAvailable())
            return overlay;
    }
    return nullptr;
}

DesktopSupport PlatformFactory::desktopSupport()
{
    DesktopSupport support;
    if (m_session != Session::Wayland)
        return support;
    WaylandConnection* connection = wayland();
    if (!connection) {
        support.missing << QStringLiteral("a connection to the Wayland compositor");
        return support;
    }
    const auto offers = [connection](const char* global, quint32 minVersion = 1) {
        return connection->version(QLatin1String(global)) >= minVersion;
    };
    if (offers("ext_data_control_manager_v1") || offers("zwlr_data_control_manager_v1", 2))
        support.available << QStringLiteral("clipboard access without focus (data control)");
    else if (m_portalSession && m_portalSession->clipboardEnabled())
        support.available << QStringLiteral("clipboard access without focus (Clipboard portal)");
    else
        support.missing << QStringLiteral("clipboard access without focus (data control, or the "
                                          "Clipboard portal of GNOME 45 and later)");
    const bool hasCompositorIpc = compositorIpc() != nullptr;
    if (offers("zwp_virtual_keyboard_manager_v1"))
        support.available << QStringLiteral("copy and paste keystrokes (virtual keyboard)");
    else
        support.available << QStringLiteral("copy and paste keystrokes (RemoteDesktop portal, "
                                            "with your consent)");
    if (hasCompositorIpc)
        support.available << QStringLiteral("the focused window (compositor IPC)");
    else
        support.available << QStringLiteral("the focused window (accessibility bus)");
    if (offers("zwlr_layer_shell_v1"))
        support.available << QStringLiteral("messages that never take focus (layer shell)");
    else
        support.available << QStringLiteral("messages as desktop notifications");
    if (hasCompositorIpc)
        support.missing << QStringLiteral("global shortcuts: bind \"velloby trigger fix\" in the "
                                          "compositor (Preferences → Shortcuts)");
    else
        support.available << QStringLiteral("global shortcuts (GlobalShortcuts portal)");
    return support;
}

std::unique_ptr<StatusDisplay> PlatformFactory::makeStatusDisplay()
{
    // Without layer shell (GNOME), any window Velloby shows would take the keyboard focus.
    if (m_session != Session::Wayland)
        return nullptr;
    WaylandConnection* connection = wayland();
    if (connection && connection->version(QLatin1String("zwlr_layer_shell_v1")) >= 1)
        return nullptr;
    return std::make_unique<NotificationStatusDisplay>(QDBusConnection::sessionBus());
}

std::unique_ptr<SecretStore> PlatformFactory::makeSecretStore()
{
    return std::make_unique<SecretServiceStore>();
}

std::unique_ptr<NotificationBus> PlatformFactory::makeNotificationBus()
{
    return std::make_unique<DBusNotificationBus>(QDBusConnection::sessionBus());
}

std::unique_ptr<LoginItem> PlatformFactory::makeLoginItem(const QString& desktopFileName,
                                                          const QString& executable,
                                                          const QString& name)
{
    return std::make_unique<XdgAutostartItem>(desktopFileName, executable, name);
}

std::unique_ptr<QNetworkAccessManager> PlatformFactory::makeNetworkAccessManager()
{
    auto manager = std::make_unique<QNetworkAccessManager>();
    manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    return manager;
}
