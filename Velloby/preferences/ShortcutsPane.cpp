/*
 * Shows a recorder for each of the two correction modes and, below them, what the desktop itself
 * has bound. The recorders are built on the shared HotkeyCenter, and the pane keeps them by mode
 * so that recorder() and resetDefaults can reach them. Two labels and a button depend on the
 * desktop's state: refreshDesktopBindings fills the labels and shows or hides all three, once at
 * the end of construction and again at each desktopBindingsChanged. The hint for wlroots desktops
 * is decided once, while the form is built.
 */
#include "Velloby/preferences/ShortcutsPane.h"

#include "Velloby/preferences/FormLayout.h"
#include "Velloby/shortcuts/HotkeyCenter.h"
#include "Velloby/shortcuts/HotkeyRecorder.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPushButton>

using namespace FormLayout;

ShortcutsPane::ShortcutsPane(PaneServices services, QWidget* parent)
    : BasePane(parent), m_services(services)
{
    QList<QWidget*> views{sectionTitle(QStringLiteral("Keyboard Shortcuts")), separatorLine()};
    const QList<std::pair<VellMode, QString>> rows{
        {VellMode::Fix, QStringLiteral("Fix spelling & grammar:")},
        {VellMode::Polish, QStringLiteral("Fix + polish style:")},
    };
    // The fixed widths, 170 for the label and 150 for the recorder, make both rows line up. A mode
    // left out of rows gets no recorder, and recorder() then returns null for it.
    for (const auto& [mode, title] : rows) {
        auto* recorder = new HotkeyRecorder(mode, m_services.hotkeys);
        recorder->setFixedWidth(150);
        m_recorders.insert(mode, recorder);
        views.append(formRow({fieldLabel(title, 170), recorder}, 10));
    }
    m_desktopBindings = noteLabel(QString());
    m_problem = noteLabel(QString());
    m_desktopBindings->setObjectName(QStringLiteral("desktopBound"));
    m_problem->setObjectName(QStringLiteral("shortcutsProblem"));
    m_changeInDesktop = new QPushButton(QStringLiteral("Change in Desktop Settings…"));
    m_changeInDesktop->setObjectName(QStringLiteral("changeInDesktop"));
    connect(m_changeInDesktop, &QPushButton::clicked, this,
            [this] { m_services.hotkeys.changeDesktopBindings(); });
    views.append(m_desktopBindings);
    views.append(m_problem);
    views.append(m_changeInDesktop);
    views.append(noteLabel(QStringLiteral("Click a shortcut, then press the new key combination. "
                                          "Press Backspace to clear it, Esc to cancel.")));
    const std::optional<Hotkey> fixDefault = m_services.hotkeys.defaultHotkey(VellMode::Fix);
    views.append(noteLabel(QStringLiteral("Note: a global shortcut takes priority in every app. "
                                          "The default ") +
                           (fixDefault ? Hotkey::displayString(*fixDefault) : QString()) +
                           QStringLiteral(" replaces whatever the current app does with that "
                                          "combination.")));
    if (m_services.hotkeys.needsDesktopBinding()) {
        // The desktop lets no application claim a shortcut: its own binding runs Velloby.
        views.append(noteLabel(QStringLiteral(
            "On sway, Hyprland and other wlroots desktops, Velloby cannot register shortcuts "
            "itself. Add a line like this to the compositor's configuration and reload it "
            "(\"velloby trigger polish\" runs Fix + polish style):")));
        auto* line = new QLabel(QStringLiteral(
            "bindsym Ctrl+semicolon exec velloby trigger fix            (sway)\n"
            "bind = CTRL, semicolon, exec, velloby trigger fix          (Hyprland)"));
        line->setObjectName(QStringLiteral("desktopBinding"));
        // The fixed-pitch font lets the padding spaces put (sway) and (Hyprland) in the same
        // column. The text can be selected with the mouse, so a line can be copied.
        line->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
        views.append(line);
    }
    auto* restore = new QPushButton(QStringLiteral("Restore Defaults"));
    connect(restore, &QPushButton::clicked, this, &ShortcutsPane::resetDefaults);
    views.append(restore);
    installForm(views, 12);
    // Having the pane as receiver ends this connection when the pane is destroyed, even if the
    // HotkeyCenter lives on.
    connect(&m_services.hotkeys, &HotkeyCenter::desktopBindingsChanged, this,
            &ShortcutsPane::refreshDesktopBindings);
    // Called after installForm, when the widgets are in the form: setVisible(true) on a widget
    // without a parent opens it as a window of its own.
    refreshDesktopBindings();
}

void ShortcutsPane::refreshDesktopBindings()
{
    // A mode without a trigger is left out: with Ctrl+; for fix and none for polish the text is
    // "The desktop bound Fix: Ctrl+;." With no trigger at all the label is hidden.
    QStringList bound;
    const QList<std::pair<VellMode, QString>> names{{VellMode::Fix, QStringLiteral("Fix")},
                                                    {VellMode::Polish, QStringLiteral("Fix + polish")}};
    for (const auto& [mode, name] : names) {
        const QString trigger = m_services.hotkeys.desktopBinding(mode);
        if (!trigger.isEmpty())
            bound.append(name + QStringLiteral(": ") + trigger);
    }
    m_desktopBindings->setText(QStringLiteral("The desktop bound ") + bound.join(QStringLiteral(", ")) +
                               QStringLiteral("."));
    m_desktopBindings->setVisible(!bound.isEmpty());
    const QString problem = m_services.hotkeys.shortcutsProblem();
    m_problem->setText(problem);
    m_problem->setVisible(!problem.isEmpty());
    m_changeInDesktop->setVisible(m_services.hotkeys.canChangeDesktopBindings());
}

void ShortcutsPane::resetDefaults()
{
    // A recorder still recording would keep its key filter and stay silent otherwise.
    HotkeyRecorder::stopAnyRecording();
    m_services.hotkeys.resetToDefaults();
    // Refreshed after the reset, so the titles are not taken from the shortcuts that were just
    // given up.
    for (HotkeyRecorder* recorder : std::as_const(m_recorders))
        recorder->refreshTitle();
}
