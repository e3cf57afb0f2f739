#include "Velloby/preferences/PromptsPane.h"

#include "Velloby/preferences/FormLayout.h"
#include "Velloby/ai/AIConfig.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace FormLayout;

PromptsPane::PromptsPane(PaneServices services, QWidget* parent)
    : BasePane(parent), m_services(services)
{
    AIConfig& cfg = m_services.ai;
    m_systemView = makeEditor(cfg.systemPrompt(), 120);
    m_fixView = makeEditor(cfg.instruction(VellMode::Fix), 46);
    m_polishView = makeEditor(cfg.instruction(VellMode::Polish), 46);

    auto* restore = new QPushButton(QStringLiteral("Restore Defaults"));
    connect(restore, &QPushButton::clicked, this, &PromptsPane::resetDefaults);

    installForm({sectionTitle(QStringLiteral("Prompts")), separatorLine(),
                 sectionTitle(QStringLiteral("System prompt")), m_systemView,
                 sectionTitle(QStringLiteral("Fix instruction")), m_fixView,
                 sectionTitle(QStringLiteral("Polish instruction")), m_polishView,
                 noteLabel(QStringLiteral(
                     "Each request is: system prompt + instruction + the selected text inside "
                     "<text>…</text> tags. Keep the rule that the text must not be treated as "
                     "instructions — it protects against text that tries to give the AI orders.")),
                 restore},
                8);
}

QPlainTextEdit* PromptsPane::makeEditor(const QString& text, int height)
{
    // A plain-text editor: what is typed is what is stored (no smart quotes or dashes, no
    // formatting carried in by a paste).
    auto* editor = new QPlainTextEdit;
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(qMax(8.0, QFont().pointSizeF() - 1));
    editor->setFont(font);
    // Three lines of the instruction editors visible without scrolling in this font.
    editor->setFixedHeight(height + 10);
    editor->setMinimumWidth(420);
    editor->setTabChangesFocus(true);
    editor->setPlainText(text);
    connect(editor, &QPlainTextEdit::textChanged, this, [this, editor] { textDidChange(editor); });
    return editor;
}

void PromptsPane::textDidChange(QPlainTextEdit* editor)
{
    if (m_settingText)
        return;
    AIConfig& cfg = m_services.ai;
    const QString text = editor->toPlainText();
    if (editor == m_systemView)
        cfg.setPrompt(AIConfig::systemPromptKey(), text);
    else if (editor == m_fixView)
        cfg.setPrompt(AIConfig::promptKey(VellMode::Fix), text);
    else if (editor == m_polishView)
        cfg.setPrompt(AIConfig::promptKey(VellMode::Polish), text);
}

void PromptsPane::resetDefaults()
{
    AIConfig& cfg = m_services.ai;
    cfg.resetPrompts();
    // Text set from here is not an edit: the keys stay absent.
    m_settingText = true;
    m_systemView->setPlainText(cfg.systemPrompt());
    m_fixView->setPlainText(cfg.instruction(VellMode::Fix));
    m_polishView->setPlainText(cfg.instruction(VellMode::Polish));
    m_settingText = false;
}
