/*
 * Builds the shared tail of a tray menu and carries out what its items do. addItems connects each
 * action to a handler here, and the handlers pass the work to the updater, the login item or one
 * of the replaceable functions openURL and quit. This object must therefore outlive the use of the
 * menu: once it is gone, Qt breaks the connections and the items do nothing.
 */
#include "QuorKit/menu/QuorStandardMenu.h"

#include "QuorKit/system/QuorLaunchAtLogin.h"
#include "QuorKit/updater/QuorUpdater.h"

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QKeySequence>
#include <QMenu>

QuorStandardMenu::QuorStandardMenu(QuorAppConfig config, QuorUpdater* updater,
                                   std::function<void()> openPreferences, LoginItem* loginItem,
                                   QObject* parent)
    : QObject(parent), m_config(std::move(config)), m_updater(updater),
      m_openPreferences(std::move(openPreferences)),
      m_loginItem(loginItem)
{
    // The fallback updater is a child of this object and dies with it. One passed in may be
    // destroyed earlier; the QPointer then turns null, which handleCheckForUpdates tests.
    if (!m_updater)
        m_updater = new QuorUpdater(m_config, this);
    openURL = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    quit = [] { QCoreApplication::quit(); };
}

void QuorStandardMenu::addItems(QMenu* menu, bool includeLaunchAtLogin)
{
    if (!menu->actions().isEmpty())
        menu->addSeparator();
    if (m_openPreferences) {
        QAction* preferences = menu->addAction(QStringLiteral("Preferences…"), this,
                                               &QuorStandardMenu::handlePreferences);
        preferences->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
        preferences->setMenuRole(QAction::PreferencesRole);
    }
    menu->addAction(QStringLiteral("Check for Updates…"), this,
                    &QuorStandardMenu::handleCheckForUpdates);
    menu->addAction(QStringLiteral("More from Quorvane"), this, &QuorStandardMenu::handleMoreApps);
    if (includeLaunchAtLogin && m_loginItem) {
        menu->addSeparator();
        QAction* launch = menu->addAction(QStringLiteral("Launch at Login"));
        launch->setCheckable(true);
        // The menu is built anew each time it opens, so this is always the current state.
        launch->setChecked(QuorLaunchAtLogin::isEnabled(*m_loginItem));
        // triggered comes from user activation and not from setChecked, so correcting the mark in
        // the handler does not call it again.
        connect(launch, &QAction::triggered, this,
                [this, launch] { handleToggleLaunchAtLogin(launch); });
    }
    menu->addSeparator();
    QAction* quitAction = menu->addAction(QStringLiteral("Quit ") + m_config.name, this,
                                          &QuorStandardMenu::handleQuit);
    quitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quitAction->setMenuRole(QAction::QuitRole);
}

void QuorStandardMenu::handlePreferences()
{
    if (m_openPreferences)
        m_openPreferences();
}

void QuorStandardMenu::handleCheckForUpdates()
{
    if (m_updater)
        m_updater->check(false);
}

void QuorStandardMenu::handleMoreApps()
{
    if (openURL)
        openURL(moreAppsURL(m_config));
}

void QuorStandardMenu::handleToggleLaunchAtLogin(QAction* sender)
{
    if (!m_loginItem)
        return;
    // Qt has already flipped the mark by now, so the system's state is toggled and not the mark.
    // If the item is off and enabling is refused, the click shows a check, isEnabled still gives
    // false, and the mark is cleared again.
    const bool wasEnabled = QuorLaunchAtLogin::isEnabled(*m_loginItem);
    QuorLaunchAtLogin::setEnabled(!wasEnabled, *m_loginItem);
    // A refused change leaves the check mark on the real state.
    if (sender)
        sender->setChecked(QuorLaunchAtLogin::isEnabled(*m_loginItem));
}

void QuorStandardMenu::handleQuit()
{
    if (quit)
        quit();
}
