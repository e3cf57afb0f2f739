/*
 * Lets the user edit the three prompt texts and stores them through AIConfig after a pause in
 * typing. An edit goes from an editor's textChanged to textDidChange, which notes the editor in
 * m_changed and restarts the timer; saveChanged then writes the noted editors and empties the
 * list. Editors that were not touched are not written. The destructor flushes what is still
 * waiting, while resetDefaults drops it.
 */
#include "Velloby/preferences/PromptsPane.h"

#include "Velloby/preferences/FormLayout.h"
#include "Velloby/ai/AIConfig.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

using namespace FormLayout;

PromptsPane::PromptsPane(PaneServices services, QWidget* parent)
    : BasePane(parent), m_services(services)
{
    AIConfig& cfg = m_services.ai;
    // Made before the editors, whose change handler starts it.
    m_savePause = new QTimer(this);
    m_savePause->setSingleShot(true);
    m_savePause->setInterval(savePauseMs);
    connect(m_savePause, &QTimer::timeout, this, &PromptsPane::saveChanged);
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
    // One point below the application font but at least 8: 10 pt gives 9, 8.5 pt gives 8.
    font.setPointSizeF(qMax(8.0, QFont().pointSizeF() - 1));
    editor->setFont(font);
    // Three lines of the instruction editors visible without scrolling in this font.
    editor->setFixedHeight(height + 10);
    editor->setMinimumWidth(420);
    editor->setTabChangesFocus(true);
    // Filled before the connection, so the initial text does not count as an edit.
    editor->setPlainText(text);
    connect(editor, &QPlainTextEdit::textChanged, this, [this, editor] { textDidChange(editor); });
    return editor;
}

// Child widgets are deleted by the base class's destructor, after this body, so the editors can
// still be read here. The AIConfig has to be alive as well.
PromptsPane::~PromptsPane()
{
    // Closing Preferences right after typing keeps what was typed.
    saveChanged();
}

void PromptsPane::textDidChange(QPlainTextEdit* editor)
{
    if (m_settingText)
        return;
    if (!m_changed.contains(editor))
        m_changed.append(editor);
    // start() on a running timer begins the wait again: keys at 0 and 500 ms lead to one save at
    // 1300 ms.
    m_savePause->start();
}

void PromptsPane::saveChanged()
{
    m_savePause->stop();
    AIConfig& cfg = m_services.ai;
    for (QPlainTextEdit* editor : std::as_const(m_changed)) {
        const QString text = editor->toPlainText();
        if (editor == m_systemView)
            cfg.setPrompt(AIConfig::systemPromptKey(), text);
        else if (editor == m_fixView)
            cfg.setPrompt(AIConfig::promptKey(VellMode::Fix), text);
        else if (editor == m_polishView)
            cfg.setPrompt(AIConfig::promptKey(VellMode::Polish), text);
    }
    m_changed.clear();
}

void PromptsPane::resetDefaults()
{
    AIConfig& cfg = m_services.ai;
    // Pending edits are dropped before the reset; otherwise the timer would store the old typing
    // again afterwards.
    m_savePause->stop();
    m_changed.clear();
    cfg.resetPrompts();
    // Text set from here is not an edit: the keys stay absent.
    m_settingText = true;
    // setPlainText emits textChanged during the call, so the flag has to cover all three.
    m_systemView->setPlainText(cfg.systemPrompt());
    m_fixView->setPlainText(cfg.instruction(VellMode::Fix));
    m_polishView->setPlainText(cfg.instruction(VellMode::Polish));
    m_settingText = false;
}
