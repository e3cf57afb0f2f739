/*
 * Builds the preferences window and swaps the pane beside its sidebar. A sidebar choice and a
 * direct call both go through selectPane, which makes a new pane, puts it in the splitter's second
 * slot and discards the old one. The single shared window is built from services stored
 * beforehand, so setSharedServices has to run before shared. Choosing a pane does not show the
 * window; present does that.
 */
#include "Velloby/PreferencesWindowController.h"

#include "Velloby/preferences/AIPane.h"
#include "Velloby/preferences/AboutPane.h"
#include "Velloby/preferences/BasePane.h"
#include "Velloby/preferences/GeneralPane.h"
#include "Velloby/preferences/PromptsPane.h"
#include "Velloby/preferences/ShortcutsPane.h"
#include "Velloby/preferences/SidebarViewController.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSplitter>
#include <QVBoxLayout>

namespace {
std::optional<PaneServices>& sharedServices()
{
    static std::optional<PaneServices> services;
    return services;
}
} // namespace

PreferencesWindowController::PreferencesWindowController(PaneServices services, QWidget* parent)
    : QWidget(parent, Qt::Window), m_services(services)
{
    setObjectName(QStringLiteral("preferencesWindow"));
    setWindowTitle(QStringLiteral("Velloby Preferences"));
    resize(720, 540);
    setMinimumSize(640, 500);

    m_sidebar = new SidebarViewController;
    m_sidebar->setMinimumWidth(160);
    m_sidebar->setMaximumWidth(200);

    m_split = new QSplitter(Qt::Horizontal, this);
    m_split->setChildrenCollapsible(false);
    m_split->setHandleWidth(1);
    m_split->addWidget(m_sidebar);
    // Holds slot 1 until selectPane below replaces it; replaceWidget and the slot 1 settings need
    // a widget already there.
    m_split->addWidget(new BasePane);
    m_split->setCollapsible(0, false);
    m_split->setCollapsible(1, false);
    m_split->setStretchFactor(0, 0);
    m_split->setStretchFactor(1, 1);
    m_split->setSizes({180, 540});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_split);

    // Becomes null when the window is destroyed, so a late callback does nothing.
    QPointer<PreferencesWindowController> self(this);
    m_sidebar->onSelect = [self](PrefPane pane) {
        if (self)
            self->selectPane(pane);
    };
    selectPane(PrefPane::General);

    // Centred once, here; later openings keep the place the user left the window at.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // With 1920x1080 available from the origin, the centre is (959, 539) and a 720x540 window
        // lands at (600, 270).
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void PreferencesWindowController::setSharedServices(const PaneServices& services)
{
    // The window keeps its own copy, so a call after shared has created it no longer changes its
    // services.
    sharedServices().emplace(services);
}

PreferencesWindowController& PreferencesWindowController::shared()
{
    // Created on first use and kept for the life of the process.
    static PreferencesWindowController* instance = [] {
        Q_ASSERT_X(sharedServices().has_value(), "PreferencesWindowController::shared",
                   "setSharedServices must run first");
        return new PreferencesWindowController(*sharedServices());
    }();
    return *instance;
}

void PreferencesWindowController::selectPane(PrefPane pane)
{
    BasePane* fresh = makePane(pane);
    fresh->setObjectName(QStringLiteral("pane"));
    QWidget* old = m_split->widget(1);
    // The new pane inherits the old one's geometry and visibility, so the swap must come before
    // old is hidden.
    m_split->replaceWidget(1, fresh);
    if (old) {
        // Hidden first so it stops whatever it does while shown (the General pane's timer).
        old->hide();
        // The splitter has given up ownership, so the old pane must be freed here; deferring it
        // lets any of its code still running finish.
        old->deleteLater();
    }
    m_current = fresh;
    m_pane = pane;
    m_sidebar->select(pane);
}

void PreferencesWindowController::present()
{
    QWidget::show();
    // Clears only the minimized flag, so a maximized window stays maximized.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
}

BasePane* PreferencesWindowController::makePane(PrefPane pane)
{
    switch (pane) {
    case PrefPane::General:
        return new GeneralPane(m_services);
    case PrefPane::About:
        return new AboutPane(m_services);
    case PrefPane::AI:
        return new AIPane(m_services);
    case PrefPane::Prompts:
        return new PromptsPane(m_services);
    case PrefPane::Shortcuts:
        return new ShortcutsPane(m_services);
    }
    // Reached only by a value outside the cases above; selectPane uses the result unchecked, so it
    // must not be null.
    return new BasePane;
}
