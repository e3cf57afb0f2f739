#pragma once
// The Prompts pane: the system prompt and the two mode instructions in plain-text editors,
// each edit stored at once, and a way back to the built-in texts.

#include "Velloby/preferences/BasePane.h"
#include "Velloby/preferences/PaneServices.h"

class QPlainTextEdit;
class QTimer;

class PromptsPane : public BasePane {
    Q_OBJECT
public:
    explicit PromptsPane(PaneServices services, QWidget* parent = nullptr);

    QPlainTextEdit* systemView() const { return m_systemView; }
    QPlainTextEdit* fixView() const { return m_fixView; }
    QPlainTextEdit* polishView() const { return m_polishView; }
    ~PromptsPane() override;

    // How long typing may pause before the prompts are stored.
    static constexpr int savePauseMs = 800;

    // Removes the stored prompts and shows the built-in ones again, without storing them.
    void resetDefaults();

private:
    QPlainTextEdit* makeEditor(const QString& text, int height);
    void textDidChange(QPlainTextEdit* editor);
    // Stores the editors changed since the last save.
    void saveChanged();

    PaneServices m_services;
    QPlainTextEdit* m_systemView = nullptr;
    QPlainTextEdit* m_fixView = nullptr;
    QPlainTextEdit* m_polishView = nullptr;
    bool m_settingText = false;
    // Typing is stored after a short pause (and when the pane goes), not per keystroke.
    QTimer* m_savePause = nullptr;
    QList<QPlainTextEdit*> m_changed;
};
