#pragma once
// The Prompts pane: the system prompt and the two mode instructions in plain-text editors,
// each edit stored at once, and a way back to the built-in texts.

#include "Velloby/preferences/BasePane.h"
#include "Velloby/preferences/PaneServices.h"

class QPlainTextEdit;

class PromptsPane : public BasePane {
    Q_OBJECT
public:
    explicit PromptsPane(PaneServices services, QWidget* parent = nullptr);

    QPlainTextEdit* systemView() const { return m_systemView; }
    QPlainTextEdit* fixView() const { return m_fixView; }
    QPlainTextEdit* polishView() const { return m_polishView; }

    // Removes the stored prompts and shows the built-in ones again, without storing them.
    void resetDefaults();

private:
    QPlainTextEdit* makeEditor(const QString& text, int height);
    void textDidChange(QPlainTextEdit* editor);

    PaneServices m_services;
    QPlainTextEdit* m_systemView = nullptr;
    QPlainTextEdit* m_fixView = nullptr;
    QPlainTextEdit* m_polishView = nullptr;
    bool m_settingText = false;
};
