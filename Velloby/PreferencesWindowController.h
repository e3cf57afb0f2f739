#pragma once
// The Preferences window: a sidebar of panes on the left and the selected pane on the right.
// One window per process, hidden (not destroyed) when closed; every pane switch builds the pane
// afresh from the stored settings.

#include "Velloby/preferences/BasePane.h"
#include "Velloby/preferences/PaneServices.h"
#include "Velloby/preferences/PrefPane.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class QSplitter;
class SidebarViewController;

class PreferencesWindowController : public QWidget {
    Q_OBJECT
public:
    explicit PreferencesWindowController(PaneServices services, QWidget* parent = nullptr);

    // The application's window over the services given to setSharedServices (set once at
    // launch); created, centred, on first use.
    static PreferencesWindowController& shared();
    static void setSharedServices(const PaneServices& services);

    // Makes pane the one on the right and selects its row; does not open the window.
    void selectPane(PrefPane pane);
    // Shows the window, raises and activates it.
    void present();

    PrefPane currentPane() const { return m_pane; }
    BasePane* currentPaneWidget() const { return m_current; }
    SidebarViewController* sidebar() const { return m_sidebar; }

private:
    BasePane* makePane(PrefPane pane);

    PaneServices m_services;
    QSplitter* m_split = nullptr;
    SidebarViewController* m_sidebar = nullptr;
    QPointer<BasePane> m_current;
    PrefPane m_pane = PrefPane::General;
};
