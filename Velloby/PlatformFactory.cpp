#include "Velloby/PlatformFactory.h"

#include "Platform/freedesktop/AtspiSelectionReader.h"
#include "Platform/freedesktop/DBusNotificationBus.h"
#include "Platform/freedesktop/SecretServiceStore.h"
#include "Platform/freedesktop/XdgAutostartItem.h"
#include "Platform/qt/QtPasteboard.h"
#include "Platform/x11/X11ClipboardOwner.h"
#include "Platform/x11/X11GlobalHotkeys.h"
#include "Platform/x11/X11KeySender.h"
#include "Platform/x11/X11PrimarySelection.h"
#include "Platform/x11/X11StickyWindows.h"
#include "Platform/x11/X11Workspace.h"

#include <QDBusConnection>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

// Only X11 implementations exist so far. Under Wayland they still serve the applications
// that run through Xwayland, so each function below makes them for both sessions until a
// Wayland mechanism is added to it.

PlatformFactory::PlatformFactory() : m_session(sessionFrom(qEnvironmentVariable("WAYLAND_DISPLAY")))
{
}

PlatformFactory::Session PlatformFactory::sessionFrom(const QString& waylandDisplay)
{
    return waylandDisplay.trimmed().isEmpty() ? Session::X11 : Session::Wayland;
}

std::unique_ptr<KeySender> PlatformFactory::makeKeySender()
{
    return std::make_unique<X11KeySender>();
}

std::unique_ptr<Workspace> PlatformFactory::makeWorkspace()
{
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

std::unique_ptr<ClipboardOwner> PlatformFactory::makeClipboardOwner()
{
    return std::make_unique<X11ClipboardOwner>();
}

std::unique_ptr<GlobalHotkeys> PlatformFactory::makeGlobalHotkeys()
{
    return std::make_unique<X11GlobalHotkeys>();
}

std::unique_ptr<StickyWindows> PlatformFactory::makeStickyWindows()
{
    return std::make_unique<X11StickyWindows>();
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
