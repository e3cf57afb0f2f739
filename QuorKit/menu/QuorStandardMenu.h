#pragma once
// The standard items every tray application of the maker appends to its menu: Preferences,
// the update check, the maker's catalogue, launch at login and Quit. Main thread only.

#include "QuorKit/QuorApp.h"

#include <QObject>
#include <QPointer>
#include <functional>

class LoginItem;
class QAction;
class QMenu;
class QuorUpdater;

class QuorStandardMenu : public QObject {
    Q_OBJECT
public:
    // Without an updater the menu makes its own with `config`. openPreferences may be empty;
    // "Preferences…" is then not offered. Without a login item, "Launch at Login" is not
    // offered either.
    QuorStandardMenu(QuorAppConfig config, QuorUpdater* updater = nullptr,
                     std::function<void()> openPreferences = {}, LoginItem* loginItem = nullptr,
                     QObject* parent = nullptr);

    const QuorAppConfig& config() const { return m_config; }
    QuorUpdater* updater() const { return m_updater; }

    // Appends the standard items to the end of `menu` (a separator first when the menu
    // already has items). The menu owns the items; nothing is kept here.
    void addItems(QMenu* menu, bool includeLaunchAtLogin);

    // What the items do. Each may be called directly.
    void handlePreferences();
    void handleCheckForUpdates();
    void handleMoreApps();
    void handleToggleLaunchAtLogin(QAction* sender);
    void handleQuit();

    // Opens a link in the browser; QDesktopServices::openUrl by default.
    std::function<bool(const QUrl&)> openURL;
    // Ends the application; QCoreApplication::quit by default (normal termination).
    std::function<void()> quit;

private:
    QuorAppConfig m_config;
    QPointer<QuorUpdater> m_updater;
    std::function<void()> m_openPreferences;
    LoginItem* m_loginItem;
};
