#pragma once
// Chooses, once per process, which implementation of each platform interface runs on this
// desktop, and makes it. Every platform object of the application comes from here and is handed
// to its users through their constructors; nothing else in the program names an implementation.
// One function per interface, so a new desktop mechanism is added in one place.

#include "Platform/DesktopSupport.h"

#include <QString>
#include <memory>

class Defaults;
class GlobalHotkeys;
class KeySender;
class LoginItem;
class NotificationBus;
class OverlaySurface;
class Pasteboard;
class ClipboardOwner;
class PrimarySelection;
class QNetworkAccessManager;
class SecretStore;
class SelectionReader;
class StatusDisplay;
class StickyWindows;
class PortalGlobalHotkeys;
class PortalKeySender;
class QDBusConnection;
class WaylandConnection;
class Workspace;

class PlatformFactory {
public:
    // The kind of session the desktop runs, read once from the environment.
    enum class Session { X11, Wayland };

    // Decides from the environment of this process (see sessionFrom).
    PlatformFactory();
    explicit PlatformFactory(Session session);
    ~PlatformFactory();
    PlatformFactory(const PlatformFactory&) = delete;
    PlatformFactory& operator=(const PlatformFactory&) = delete;

    Session session() const { return m_session; }
    // Wayland when WAYLAND_DISPLAY names a display, X11 otherwise.
    static Session sessionFrom(const QString& waylandDisplay);

    // The interfaces below need the QGuiApplication unless they say otherwise.
    // `settings` keeps what a desktop grants once for good (the keyboard access on Wayland).
    std::unique_ptr<KeySender> makeKeySender(Defaults& settings);
    std::unique_ptr<Workspace> makeWorkspace();
    std::unique_ptr<Pasteboard> makePasteboard();
    // Reads selections in the application that `workspace` reports as frontmost.
    std::unique_ptr<SelectionReader> makeSelectionReader(Workspace& workspace);
    // The text selected last anywhere on the desktop and its owner, read without keystrokes.
    std::unique_ptr<PrimarySelection> makePrimarySelection();
    std::unique_ptr<ClipboardOwner> makeClipboardOwner();
    std::unique_ptr<GlobalHotkeys> makeGlobalHotkeys();
    std::unique_ptr<StickyWindows> makeStickyWindows();
    // Where heads-up messages go when an ordinary window would take the focus (a Wayland
    // compositor places and focuses windows itself): a surface that never takes it. Null on
    // X11, where windows do the job, and on a compositor that has no such surface.
    std::unique_ptr<OverlaySurface> makeOverlaySurface();
    // Whether heads-up messages may be ordinary windows (X11), or must use the overlay surface
    // (or go unshown where there is none).
    bool allowsOverlayWindows() const { return m_session == Session::X11; }
    // What this desktop offers Velloby and what it lacks (empty on X11).
    DesktopSupport desktopSupport();
    // Where the heads-up overlay would take the keyboard focus, desktop notifications that
    // stand in for it; none where the overlay itself works.
    std::unique_ptr<StatusDisplay> makeStatusDisplay();
    // Works without a display (the command line uses it).
    std::unique_ptr<SecretStore> makeSecretStore();
    // The session bus; works without a display.
    std::unique_ptr<NotificationBus> makeNotificationBus();
    // The entry that starts `executable` at login, as `desktopFileName` ("app.id.desktop")
    // with the display name `name`.
    std::unique_ptr<LoginItem> makeLoginItem(const QString& desktopFileName,
                                             const QString& executable, const QString& name);
    // The process's one network manager. Redirects are never followed unless a request asks
    // for it: a provider request that followed one would carry the API key to wherever it
    // points.
    std::unique_ptr<QNetworkAccessManager> makeNetworkAccessManager();

private:
    // Velloby's own compositor connection, opened on first use in a Wayland session; it
    // outlives every object made here over it (the factory lives as long as they do).
    WaylandConnection* wayland();
    // Whether the compositor lets Velloby read and write the clipboard without focus.
    bool offersDataControl();
    // The session bus, on which every portal call names Velloby by its app id first.
    static QDBusConnection portalBus();
    // Once both portal objects exist (in either order): the keyboard session's chords wait
    // until the shortcut that started the run is released.
    void holdChordsWhileShortcutHeld();

    Session m_session;
    std::unique_ptr<WaylandConnection> m_wayland;
    // The RemoteDesktop session made by makeKeySender, which also carries the clipboard where
    // the compositor offers no data control (GNOME); owned by the caller.
    PortalKeySender* m_portalSession = nullptr;
    // The GlobalShortcuts portal client made by makeGlobalHotkeys; owned by the caller.
    PortalGlobalHotkeys* m_portalShortcuts = nullptr;
};
