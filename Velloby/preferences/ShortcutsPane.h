#pragma once
// The Shortcuts pane: one recorder per correction mode in a common label column, the notes on
// recording and on global shortcuts, and a way back to the default shortcuts.

#include "Velloby/preferences/BasePane.h"
#include "Velloby/preferences/PaneServices.h"
#include "Velloby/common/VellMode.h"

#include <QHash>

class HotkeyRecorder;
class QLabel;
class QPushButton;

class ShortcutsPane : public BasePane {
    Q_OBJECT
public:
    explicit ShortcutsPane(PaneServices services, QWidget* parent = nullptr);

    HotkeyRecorder* recorder(VellMode mode) const { return m_recorders.value(mode); }

    // Forgets both stored shortcuts (fix back to Ctrl+;, polish to none) and shows that.
    void resetDefaults();

private:
    // Shows what the desktop bound (where it binds on Velloby's behalf) and any problem.
    void refreshDesktopBindings();

    PaneServices m_services;
    QLabel* m_desktopBindings = nullptr;
    QLabel* m_problem = nullptr;
    QPushButton* m_changeInDesktop = nullptr;
    QHash<VellMode, HotkeyRecorder*> m_recorders;
};
