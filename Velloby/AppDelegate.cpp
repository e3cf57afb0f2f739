/*
 * Ties the tray icon, its menu, the global shortcuts and the hub to the correction runs, and
 * carries the application through launch and shutdown. Launch first installs the icon, then hooks
 * up the callbacks and registers the shortcuts, and starts the hub last. One turn of the event
 * loop later a chain of steps begins in which each alert's answer starts the next: welcome, update
 * question, then the silent update check and the look at the AI set-up. Icon changes go through
 * installStatusItem and uninstallStatusItem, which share m_statusItem and the retry timer and may
 * be called repeatedly.
 */
#include "Velloby/AppDelegate.h"

#include "Platform/KeySender.h"
#include "Platform/NotificationCenter.h"
#include "Velloby/PreferencesWindowController.h"
#include "QuorKit/QuorApp.h"
#include "Platform/Workspace.h"
#include "Velloby/ai/AIConfig.h"
#include "QuorKit/hub/QuorHubClient.h"
#include "QuorKit/menu/QuorStandardMenu.h"
#include "Velloby/pipeline/VellController.h"
#include "Velloby/shell/Alerts.h"
#include "Velloby/common/AppSettings.h"
#include "Velloby/common/LogCategories.h"
#include "Velloby/common/StatusDisplay.h"
#include "Velloby/shell/SymbolImage.h"
#include "Velloby/shortcuts/HotkeyCenter.h"
#include "QuorKit/updater/QuorUpdater.h"

#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

using namespace std::chrono_literals;

// The environment is copied, but most of its members are references, so the objects behind them
// must outlive this delegate.
AppDelegate::AppDelegate(Environment env, QObject* parent) : QObject(parent), m_env(env)
{
    m_updater = new QuorUpdater(kitConfig(), this);
    // With a manager set here, the updater never falls back to the kit's own one. It sets redirect
    // policy and time-out on each request, so the shared manager's settings stay untouched.
    m_updater->setNetworkAccessManager(&m_env.network);
    if (!m_env.trayAvailable)
        m_env.trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    m_menu = new QMenu;
    m_menu->setObjectName(QStringLiteral("statusMenu"));
    // Rebuilt at every opening, so it always shows the shortcuts in force.
    connect(m_menu, &QMenu::aboutToShow, this, &AppDelegate::menuNeedsUpdate);
}

AppDelegate::~AppDelegate()
{
    // Neither object has a QObject parent, so both are deleted by hand. The icon goes first
    // because it still refers to the menu as its context menu. The updater, the standard menu and
    // the retry timer are children and go with the base class.
    delete m_statusItem;
    delete m_menu;
}

// The same identity goes to the kit, the updater, the hub and the standard menu. The id becomes
// part of the manifest address (base URL + "/velloby/version.json") and the name opens the update
// alert's text, so changing either changes what the updater fetches or shows.
QuorAppConfig AppDelegate::kitConfig()
{
    return QuorAppConfig{QStringLiteral("velloby"), QStringLiteral("Velloby"),
                         QuorApp::defaultBaseURL()};
}

void AppDelegate::applicationDidFinishLaunching()
{
    QuorApp::configure(kitConfig());
    installStatusItem();

    // The callbacks below are plain std::function members of objects this delegate does not own,
    // so nothing disconnects them when it is destroyed. Each one therefore tests the guarded
    // pointer first. The signal connection further down needs no such test, since Qt drops it
    // together with its context object.
    QPointer<AppDelegate> self(this);
    m_env.vell.onBusyChanged = [self](bool busy) {
        if (self)
            self->updateStatusIcon(busy);
    };
    m_env.vell.onNeedsSetup = [self] {
        if (self)
            self->presentPreferences(PrefPane::AI);
    };

    m_env.hotkeys.onHotkey = [self](VellMode mode) {
        if (self)
            self->m_env.vell.runOnSelection(mode);
    };
    // Registered only after onHotkey is set, so that the first key press already finds its
    // handler.
    const QList<VellMode> refused = m_env.hotkeys.registerAll();
    const QString conflict = conflictMessage(refused, m_env.hotkeys.unsupportedModes());
    if (!conflict.isEmpty())
        m_env.hud.showMessage(conflict, QStringLiteral("keyboard"), 4s, StatusDisplay::atPointer);

    connect(&m_env.notifications, &NotificationCenter::posted, this, [this](const QString& name) {
        if (name == AppSettings::settingsChangedNotification()) {
            // Any settings change ends up here, not just one of the icon setting. That is harmless
            // because installing returns early when an icon exists and uninstalling returns early
            // when there is none.
            if (m_env.settings.showMenuBarIcon())
                installStatusItem();
            else
                uninstallStatusItem();
        } else if (name == AppSettings::shortcutsChangedNotification()) {
            // Tray hosts that cache the menu would otherwise show the old shortcuts.
            menuNeedsUpdate();
        }
    });

    QuorHubClient& hub = m_env.hub;
    // Removes the icon without writing the setting. A later settings change therefore brings it
    // back while showMenuBarIcon is still on.
    hub.onHideIcon = [self] {
        if (self)
            self->uninstallStatusItem();
    };
    hub.onShowIcon = [self] {
        if (self)
            self->installStatusItem();
    };
    hub.onActivate = [self](std::optional<QPointF> point) {
        if (!self)
            return;
        // A point sent with the activation wins, then the hub's stored anchor; with neither, the
        // run gets no position. toPoint rounds to whole pixels, so (10.6, 20.2) becomes (11, 20).
        std::optional<QPointF> anchor = point ? point : self->m_env.hub.hubAnchor;
        self->m_env.vell.runFromHub(
            VellMode::Fix, anchor ? std::optional<QPoint>(anchor->toPoint()) : std::nullopt);
    };
    hub.statusBarSymbolName = QStringLiteral("wand.and.stars");
    // Relies on installStatusItem having run above. There is no icon yet when the setting is off
    // or no tray has shown up, and then the hub starts without an image.
    if (m_statusItem)
        hub.statusBarImage = m_statusItem->icon().pixmap(22).toImage();
    else
        hub.statusBarImage = std::nullopt;
    hub.start(kitConfig());

    QTimer::singleShot(0, this, &AppDelegate::afterLaunch);
}

void AppDelegate::applicationWillTerminate()
{
    if (m_terminated)
        return;
    // Set before the calls below, so a second call arriving while they run returns at once.
    m_terminated = true;
    m_env.hub.stop();
    m_env.hotkeys.unregisterAll();
}

QIcon AppDelegate::statusIcon(bool busy) const
{
    // The panel's own colour is unknown (dark and light panels are both common), so the icon
    // takes the accent colour, which reads on either.
    const QColor colour = QApplication::palette().color(QPalette::Highlight);
    // updateStatusIcon passes these same two symbol names to the hub; change them in both places,
    // and in the launch sequence, or the hub's name and image will disagree.
    return SymbolImage::icon(busy ? QStringLiteral("hourglass") : QStringLiteral("wand.and.stars"),
                             colour, 22);
}

// Has three outcomes: nothing when an icon exists or the setting is off, a retry timer when there
// is no tray yet, otherwise a new icon. The timer calls back into this method, which stops it once
// a tray is available.
void AppDelegate::installStatusItem()
{
    if (m_statusItem || !m_env.settings.showMenuBarIcon())
        return;
    if (!m_env.trayAvailable()) {
        // Started before the panel: look again now and then until a tray shows up.
        waitForTray();
        return;
    }
    if (m_trayWait)
        m_trayWait->stop();
    // Created with the current busy state, since a run may already be under way when the icon
    // appears late or returns after being hidden.
    auto* item = new QSystemTrayIcon(statusIcon(m_env.vell.showsBusy()));
    item->setToolTip(QStringLiteral("Velloby"));
    item->setContextMenu(m_menu);
    // A plain click opens the menu too, as a status menu does; many trays only report it.
    connect(item, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
        // Only a plain click is handled here; the context click is already served by
        // setContextMenu. The visibility test keeps a click from popping up a menu that is already
        // open.
        if (why == QSystemTrayIcon::Trigger && !m_menu->isVisible())
            m_menu->popup(m_env.workspace.cursorPosition());
    });
    // Filled before the icon is shown, so a tray that reads the menu right away does not find it
    // empty.
    menuNeedsUpdate();
    item->show();
    m_statusItem = item;
}

void AppDelegate::waitForTray()
{
    // The timer is built once and reused. It looks every 3 s: a tray that appears 7 s after the
    // first look is picked up at 9 s. It also stops itself when the icon setting has been turned
    // off meanwhile.
    if (!m_trayWait) {
        m_trayWait = new QTimer(this);
        m_trayWait->setInterval(3000);
        connect(m_trayWait, &QTimer::timeout, this, [this] {
            if (!m_env.settings.showMenuBarIcon()) {
                m_trayWait->stop();
                return;
            }
            if (m_env.trayAvailable())
                installStatusItem();
        });
    }
    // Calling start() on a running timer would begin its interval again, so repeated install
    // requests could keep pushing the next look back.
    if (!m_trayWait->isActive())
        m_trayWait->start();
}

void AppDelegate::uninstallStatusItem()
{
    // Stopped even when there is no icon yet; otherwise a pending look would install the icon just
    // after it was asked to go.
    if (m_trayWait)
        m_trayWait->stop();
    if (!m_statusItem)
        return;
    m_statusItem->hide();
    // m_statusItem is a QPointer and becomes null by itself here, which is what lets
    // installStatusItem create a new icon later.
    delete m_statusItem;
}

void AppDelegate::updateStatusIcon(bool busy)
{
    // Drawn even without a tray icon, because the hub is told about the busy state either way.
    const QIcon icon = statusIcon(busy);
    if (m_statusItem)
        m_statusItem->setIcon(icon);
    m_env.hub.updateStatus(icon.pixmap(22).toImage(),
                           busy ? QStringLiteral("hourglass") : QStringLiteral("wand.and.stars"),
                           std::nullopt);
}

void AppDelegate::presentPreferences(std::optional<PrefPane> pane)
{
    PreferencesWindowController& preferences = m_env.preferences();
    if (pane)
        preferences.selectPane(*pane);
    preferences.present();
}

void AppDelegate::menuNeedsUpdate()
{
    // Also deletes the actions the menu owns, so rebuilding at every opening does not pile them
    // up. Pointers to earlier actions must not be kept.
    m_menu->clear();
    QAction* fix =
        m_menu->addAction(QStringLiteral("Fix Selected Text"), this, &AppDelegate::fixSelection);
    QAction* polish = m_menu->addAction(QStringLiteral("Polish Selected Text"), this,
                                        &AppDelegate::polishSelection);
    for (auto [action, mode] :
         {std::pair{fix, VellMode::Fix}, std::pair{polish, VellMode::Polish}}) {
        // Shown beside the item only (the text after a tab is the menu's shortcut column): the
        // global shortcut does the work, and Qt's own shortcut text would say "Meta+" and
        // name the key by the US layout.
        if (const auto key = Hotkey::menuKeyEquivalent(m_env.hotkeys.storedHotkey(mode)))
            action->setText(action->text() + QLatin1Char('\t') + *key);
    }
    m_menu->addSeparator();
    m_menu->addAction(QStringLiteral("Fix Clipboard Text…"), this, &AppDelegate::fixClipboard);

    // Built at the first fill and kept as a child of this object. Only its items are added again
    // each time, since clear() has just removed them.
    if (!m_stdMenu) {
        QPointer<AppDelegate> self(this);
        m_stdMenu = new QuorStandardMenu(
            kitConfig(), m_updater,
            [self] {
                if (self)
                    self->presentPreferences();
            },
            &m_env.loginItem, this);
    }
    m_stdMenu->addItems(m_menu, true);
}

void AppDelegate::scheduleSelectionRun(VellMode mode)
{
    // The menu has to close and the previous application take the focus back first.
    QPointer<AppDelegate> self(this);
    QTimer::singleShot(200, this, [self, mode] {
        if (self)
            self->m_env.vell.runOnSelection(mode);
    });
}

void AppDelegate::fixSelection()
{
    scheduleSelectionRun(VellMode::Fix);
}

void AppDelegate::polishSelection()
{
    scheduleSelectionRun(VellMode::Polish);
}

void AppDelegate::fixClipboard()
{
    m_env.vell.runOnClipboard(VellMode::Fix);
}

void AppDelegate::afterLaunch()
{
    if (!m_env.keys.hasInputAccess())
        qCWarning(lcVellobyApp, "No input access at launch (an X server without XTEST, or a "
                                "desktop still granting its keyboard session); until there is, "
                                "the selection cannot be copied or replaced with keystrokes.");

    AppSettings& s = m_env.settings;
    // On the first launch the welcome comes before the update question; once both flags are
    // stored, launch goes straight through to finishLaunch.
    if (!s.hasShownPrivacyNotice()) {
        // Stored first: an alert cut short by quitting is not shown again.
        s.setHasShownPrivacyNotice(true);
        // The alerts run no event loop of their own: while one is up, the portals' answers and
        // everything else arrive as usual, and the launch goes on from its answer.
        QPointer<AppDelegate> self(this);
        showWelcome([self] {
            if (self)
                self->askAboutUpdates();
        });
        return;
    }
    askAboutUpdates();
}

void AppDelegate::askAboutUpdates()
{
    AppSettings& s = m_env.settings;
    if (s.hasShownUpdatePrompt()) {
        finishLaunch();
        return;
    }
    // Stored before the answer, as with the privacy notice: quitting with the question open leaves
    // autoCheckUpdates as it was, and the question does not return.
    s.setHasShownUpdatePrompt(true);
    QPointer<AppDelegate> self(this);
    m_env.alerts.show(QStringLiteral("Check for updates automatically?"),
                      QStringLiteral("Velloby can check for new versions when it starts. You can "
                                     "always check manually from the menu."),
                      {QStringLiteral("Check Automatically"), QStringLiteral("Don't Check")},
                      [self](int choice) {
                          if (!self)
                              return;
                          // Index 0 is "Check Automatically"; any other value turns the automatic
                          // check off.
                          self->m_env.settings.setAutoCheckUpdates(choice == 0);
                          self->finishLaunch();
                      });
}

void AppDelegate::finishLaunch()
{
    // Silent, so the user hears of it only when a newer version exists; a failed check or an
    // up-to-date result shows nothing.
    if (m_env.settings.autoCheckUpdates())
        m_updater->check(true);
    // Not awaited: the coroutine runs to its first suspension and finishes later by itself, so the
    // preparation below does not wait for the keyring.
    openPreferencesUnlessSetUp();
    if (m_env.prepareFirstRun)
        QTimer::singleShot(firstRunPreparationDelayMs, this, [this] { m_env.prepareFirstRun(); });
}

QCoro::Task<> AppDelegate::openPreferencesUnlessSetUp()
{
    // The keyring answers asynchronously; a locked one is not a missing set-up.
    QPointer<AppDelegate> self(this);
    const AIConfig::Readiness ready = co_await m_env.ai.readiness();
    // The delegate may have been destroyed during the wait. The guard lives in the coroutine's own
    // frame, so it can still be read then, while members cannot.
    if (!self)
        co_return;
    using State = AIConfig::Readiness::State;
    if (ready.state == State::NeedsSetup || ready.state == State::KeyForOtherAddress)
        presentPreferences(PrefPane::AI);
    // Emitted whether or not Preferences was opened, but not when the delegate is gone.
    Q_EMIT afterLaunchFinished();
}

QString AppDelegate::welcomeText() const
{
    const auto hotkey = m_env.hotkeys.storedHotkey(VellMode::Fix);
    // Without a stored shortcut the sentence still reads properly: "press your shortcut".
    const QString shortcut =
        hotkey ? Hotkey::displayString(*hotkey) : QStringLiteral("your shortcut");
    return QStringLiteral("Select text in any app and press ") + shortcut +
           QStringLiteral(" — Velloby fixes spelling, grammar and punctuation and puts the "
                          "corrected text back.\n\n"
                          "Velloby uses your own API key (OpenAI, Claude or any "
                          "OpenAI-compatible service). Add it in Preferences → AI.\n\n"
                          "Privacy: the text goes directly from this computer to the provider "
                          "you choose — never through Quorvane servers.\n\n"
                          "Velloby needs input access to read and replace the selection.") +
           (m_env.hotkeys.needsDesktopBinding()
                ? QStringLiteral("\n\nOn this Wayland desktop, Velloby cannot register the "
                                 "shortcut itself: bind it in your desktop's or compositor's "
                                 "shortcut settings to run \"velloby trigger fix\" (on sway: "
                                 "bindsym Ctrl+semicolon exec velloby trigger fix). "
                                 "Preferences → Shortcuts shows the line.")
                : QString());
}

void AppDelegate::showWelcome(std::function<void()> then)
{
    m_env.alerts.show(QStringLiteral("Welcome to Velloby"), welcomeText(), {QStringLiteral("OK")},
                      [then = std::move(then)](int) {
                          if (then)
                              then();
                      });
}

QString AppDelegate::conflictMessage(const QList<VellMode>& refused,
                                     const QList<VellMode>& unsupported) const
{
    // Modes without a stored shortcut are left out, so a list made up only of those gives an empty
    // text and its sentence is dropped. With one shortcut refused and another unsupported, the
    // result is two sentences joined by a space.
    auto labelsOf = [this](const QList<VellMode>& modes) {
        QStringList labels;
        for (VellMode mode : modes) {
            if (const auto hotkey = m_env.hotkeys.storedHotkey(mode))
                labels.append(Hotkey::displayString(*hotkey));
        }
        return labels.join(QStringLiteral(", "));
    };
    QStringList messages;
    if (const QString taken = labelsOf(refused); !taken.isEmpty())
        messages.append(QStringLiteral("Shortcut ") + taken +
                        QStringLiteral(" is used by another app. Change it in Preferences."));
    if (const QString missing = labelsOf(unsupported); !missing.isEmpty())
        messages.append(QStringLiteral("Shortcut ") + missing +
                        QStringLiteral(" has no key on this keyboard. Change it in Preferences."));
    return messages.join(QLatin1Char(' '));
}
