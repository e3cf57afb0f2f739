#pragma once
// The application frame: builds the long-lived objects, keeps Velloby's tray icon and its menu,
// sends menu commands and shortcuts to the correction runs, asks the first-run questions and
// cleans up on every way of quitting.

#include "Velloby/common/VellMode.h"
#include "Velloby/preferences/PrefPane.h"

#include <QCoroTask>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <functional>
#include <optional>

class AIConfig;
class Alerts;
class HotkeyCenter;
class QuorHubClient;
class QuorStandardMenu;
class QuorUpdater;
struct QuorAppConfig;
class AppSettings;
class KeySender;
class LoginItem;
class NotificationCenter;
class QNetworkAccessManager;
class PreferencesWindowController;
class QMenu;

class QTimer;
class StatusDisplay;
class VellController;
class Workspace;

class AppDelegate : public QObject {
    Q_OBJECT
public:
    // What the delegate works with. The application passes the real objects; tests pass fakes.
    struct Environment {
        AppSettings& settings;
        AIConfig& ai;
        HotkeyCenter& hotkeys;
        QuorHubClient& hub;
        NotificationCenter& notifications;
        VellController& vell;
        StatusDisplay& hud;
        Workspace& workspace;
        KeySender& keys;
        Alerts& alerts;
        // The Preferences window, built on first use: most launches never open it.
        std::function<PreferencesWindowController&()> preferences;
        LoginItem& loginItem;
        // The process's one network manager, used by the update check.
        QNetworkAccessManager& network;
        // Whether the desktop shows tray icons now; tests answer for the desktop.
        std::function<bool()> trayAvailable;
        // Prepares what the first correction would otherwise pay for (fonts, connections);
        // called once, a moment after the tray icon is up.
        std::function<void()> prepareFirstRun;
    };

    // How long after the launch sequence the first run is prepared: the tray icon is up by
    // then, and nothing it needs is held up.
    static constexpr int firstRunPreparationDelayMs = 300;

    explicit AppDelegate(Environment env, QObject* parent = nullptr);
    ~AppDelegate() override;

    // The launch sequence; afterLaunch follows one turn of the event loop later.
    void applicationDidFinishLaunching();
    // Signs off and unregisters the shortcuts; runs once, whichever way the application quits.
    void applicationWillTerminate();

    void installStatusItem();
    void uninstallStatusItem();
    void updateStatusIcon(bool busy);
    void presentPreferences(std::optional<PrefPane> pane = std::nullopt);
    // Fills the tray menu from the current shortcuts.
    void menuNeedsUpdate();

    void fixSelection();
    void polishSelection();
    void fixClipboard();

    // The first-run questions, each shown without an event loop of its own and the next one
    // after its answer; then the update check, Preferences where nothing is set up, and the
    // preparation of the first run.
    void afterLaunch();
    QCoro::Task<> openPreferencesUnlessSetUp();
    // Shows the welcome alert; `then` runs once it has been answered.
    void showWelcome(std::function<void()> then = {});

    // The welcome text, naming the fix shortcut.
    QString welcomeText() const;
    // "Shortcut Ctrl+;, … is used by another app. Change it in Preferences." for refused modes
    // that have a shortcut, and "… has no key on this keyboard…" for shortcuts on a key this
    // keyboard lacks; empty when there is none.
    QString conflictMessage(const QList<VellMode>& refused,
                            const QList<VellMode>& unsupported = {}) const;

    // Velloby's identity for the maker's kit: id "velloby", name "Velloby", the web site.
    static QuorAppConfig kitConfig();

    QuorUpdater* updater() const { return m_updater; }
    QSystemTrayIcon* statusItem() const { return m_statusItem; }
    QMenu* statusMenu() const { return m_menu; }

Q_SIGNALS:
    void afterLaunchFinished();

private:
    QIcon statusIcon(bool busy) const;
    void scheduleSelectionRun(VellMode mode);
    // The launch steps that follow the welcome alert.
    void askAboutUpdates();
    void finishLaunch();
    void waitForTray();

    Environment m_env;
    QPointer<QSystemTrayIcon> m_statusItem;
    QMenu* m_menu = nullptr;
    QuorUpdater* m_updater = nullptr;
    QuorStandardMenu* m_stdMenu = nullptr;
    QTimer* m_trayWait = nullptr;
    bool m_terminated = false;
};
