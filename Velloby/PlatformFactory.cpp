#include "Velloby/PlatformFactory.h"

#include "Platform/freedesktop/AtspiSelectionReader.h"
#include "Platform/freedesktop/AtspiWorkspace.h"
#include "Platform/freedesktop/DBusNotificationBus.h"
#include "Platform/freedesktop/SecretServiceStore.h"
#include "Platform/freedesktop/XdgAutostartItem.h"
#include "Platform/portal/PortalGlobalHotkeys.h"
#include "Platform/portal/PortalKeySender.h"
#include "Platform/qt/QtPasteboard.h"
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

// Under Wayland, the interfaces without a Wayland mechanism yet keep their X11 implementations:
// they still serve the applications that run through Xwayland.

PlatformFactory::PlatformFactory() : m_session(sessionFrom(qEnvironmentVariable("WAYLAND_DISPLAY")))
{
}

PlatformFactory::Session PlatformFactory::sessionFrom(const QString& waylandDisplay)
{
    return waylandDisplay.trimmed().isEmpty() ? Session::X11 : Session::Wayland;
}

std::unique_ptr<KeySender> PlatformFactory::makeKeySender(Defaults& settings)
{
    if (m_session == Session::Wayland) {
        // Terminals and editors with chords of their own are told apart by the focused
        // application, which the accessibility bus names.
        auto focusedClass = [] {
            const auto front = AtspiWorkspace().frontmostApplication();
            return front ? front->windowClass : QStringList();
        };
        auto keys = std::make_unique<PortalKeySender>(QDBusConnection::sessionBus(), settings, focusedClass);
        // Asked for at launch, so a consent dialog never appears in the middle of a correction.
        keys->start();
        return keys;
    }
    return std::make_unique<X11KeySender>();
}

std::unique_ptr<Workspace> PlatformFactory::makeWorkspace()
{
    if (m_session == Session::Wayland)
        return std::make_unique<AtspiWorkspace>();
    return std::make_unique<X11Workspace>();
}

std::unique_ptr<Pasteboard> PlatformFactory::makePasteboard()
{
    return std::make_unique<QtPasteboard>();
}

std::unique_ptr<SelectionReader> PlatformFactory::makeSelectionReader(Workspace& workspace)
{
    return std::make_unique<AtspiSelectionReader>(&workspace);
}

std::unique_ptr<PrimarySelection> PlatformFactory::makePrimarySelection()
{
    return std::make_unique<X11PrimarySelection>();
}

std::unique_ptr<GlobalHotkeys> PlatformFactory::makeGlobalHotkeys()
{
    if (m_session == Session::Wayland) {
        auto hotkeys = std::make_unique<PortalGlobalHotkeys>(QDBusConnection::sessionBus(),
                                                             QStringLiteral(VELLOBY_APP_ID));
        // The ids and descriptions the desktop lists in its shortcut settings.
        hotkeys->setShortcutName(HotkeyCenter::hotkeyId(VellMode::Fix), QStringLiteral("fix-selection"),
                                 QStringLiteral("Fix spelling & grammar of the selected text"));
        hotkeys->setShortcutName(HotkeyCenter::hotkeyId(VellMode::Polish), QStringLiteral("polish-selection"),
                                 QStringLiteral("Fix and polish the style of the selected text"));
        return hotkeys;
    }
    return std::make_unique<X11GlobalHotkeys>();
}

std::unique_ptr<StickyWindows> PlatformFactory::makeStickyWindows()
{
    return std::make_unique<X11StickyWindows>();
}

std::unique_ptr<StatusDisplay> PlatformFactory::makeStatusDisplay()
{
    // No overlay surface that keeps away from the keyboard focus exists here on Wayland yet.
    if (m_session == Session::Wayland)
        return std::make_unique<NotificationStatusDisplay>(QDBusConnection::sessionBus());
    return nullptr;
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
