#include "Velloby/preferences/AIPane.h"

#include "Velloby/preferences/FormLayout.h"
#include "Platform/Workspace.h"
#include "Velloby/ai/AIClient.h"
#include "Velloby/ai/AIConfig.h"
#include "Velloby/ai/providers/Provider.h"
#include "Velloby/common/TextTrimming.h"

#include <QComboBox>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

using namespace FormLayout;

namespace {
const QStringList& effortTitles()
{
    static const QStringList titles{QStringLiteral("Model default"),
                                    QStringLiteral("Low (fastest)"), QStringLiteral("Medium"),
                                    QStringLiteral("High")};
    return titles;
}

// The request outlives the pane when the user switches panes; its result is then dropped.
QCoro::Task<> listModelsFor(QPointer<AIPane> pane, AITarget target,
                            std::function<void(AIPane*, const AIResult<QStringList>&)> done)
{
    const AIResult<QStringList> result = co_await AIClient::listModels(target);
    if (pane)
        done(pane.data(), result);
}

QCoro::Task<> testWith(QPointer<AIPane> pane, AITarget target, const AIConfig* config,
                       std::function<void(AIPane*, const AIResult<QString>&)> done)
{
    const AIResult<QString> result = co_await AIClient::correct(AIClient::connectionTestSentence,
                                                                VellMode::Fix, target, *config);
    if (pane)
        done(pane.data(), result);
}
} // namespace

AIPane::AIPane(PaneServices services, QWidget* parent)
    : BasePane(parent), m_services(services), m_kind(services.ai.provider())
{
    m_providerPop = new QComboBox;
    for (ProviderKind kind : ProviderKinds::all)
        m_providerPop->addItem(ProviderKinds::title(kind));
    connect(m_providerPop, &QComboBox::activated, this, &AIPane::providerChanged);

    m_keyField = new QLineEdit;
    m_keyField->setEchoMode(QLineEdit::Password);
    m_keyField->setPlaceholderText(QStringLiteral("Paste your API key"));
    m_keyField->setFixedWidth(260);
    // Keys are secrets: no completion history, no input method guessing at them.
    m_keyField->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData |
                                    Qt::ImhNoPredictiveText);
    connect(m_keyField, &QLineEdit::textEdited, this, [this] { saveField(m_keyField); });
    connect(m_keyField, &QLineEdit::editingFinished, this, [this] { saveField(m_keyField); });

    m_getKeyBtn = new QPushButton(QStringLiteral("Get an API key ↗"));
    m_getKeyBtn->setFlat(true);
    m_getKeyBtn->setCursor(Qt::PointingHandCursor);
    m_getKeyBtn->setStyleSheet(
        QStringLiteral("QPushButton { color: palette(link); border: none; padding: 2px 4px; }"));
    m_getKeyBtn->setMinimumWidth(m_getKeyBtn->sizeHint().width());
    connect(m_getKeyBtn, &QPushButton::clicked, this, &AIPane::openKeyPage);

    m_baseURLField = new QLineEdit;
    m_baseURLField->setPlaceholderText(QStringLiteral("https://openrouter.ai/api/v1"));
    m_baseURLField->setFixedWidth(260);
    connect(m_baseURLField, &QLineEdit::textEdited, this, [this] { saveField(m_baseURLField); });
    connect(m_baseURLField, &QLineEdit::editingFinished, this,
            [this] { saveField(m_baseURLField); });
    // The label column fits the longest label in this font, so "API key (opt.):" is never cut.
    const int labelWidth =
        qMax(80, fontMetrics().horizontalAdvance(QStringLiteral("API key (opt.):")) + 6);
    m_baseURLRow =
        formRow({fieldLabel(QStringLiteral("Base URL:"), labelWidth), m_baseURLField}, 8);

    m_modelBox = new QComboBox;
    m_modelBox->setEditable(true);
    m_modelBox->setInsertPolicy(QComboBox::NoInsert);
    m_modelBox->setFixedWidth(240);
    m_modelBox->setMaxVisibleItems(14);
    m_modelBox->completer()->setCompletionMode(QCompleter::InlineCompletion);
    m_modelBox->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    connect(m_modelBox->lineEdit(), &QLineEdit::textEdited, this,
            [this] { saveField(m_modelBox); });
    connect(m_modelBox->lineEdit(), &QLineEdit::editingFinished, this,
            [this] { saveField(m_modelBox); });
    connect(m_modelBox, &QComboBox::activated, this, [this] {
        // Saved once the pick has reached the field.
        QPointer<AIPane> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->saveField(self->m_modelBox);
        });
    });
    m_refreshBtn = new QPushButton(QStringLiteral("Refresh List"));
    connect(m_refreshBtn, &QPushButton::clicked, this, &AIPane::refreshModels);

    m_effortPop = new QComboBox;
    m_effortPop->addItems(effortTitles());
    connect(m_effortPop, &QComboBox::activated, this, &AIPane::effortChanged);
    m_effortRow = formRow({fieldLabel(QStringLiteral("Effort:"), labelWidth), m_effortPop}, 8);

    m_testBtn = new QPushButton(QStringLiteral("Test"));
    connect(m_testBtn, &QPushButton::clicked, this, &AIPane::test);
    m_status = noteLabel(QString());
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_keyLabel = fieldLabel(QStringLiteral("API key:"), labelWidth);

    installForm(
        {sectionTitle(QStringLiteral("AI Provider")), separatorLine(),
         noteLabel(QStringLiteral("Velloby works with your own API key. Requests go straight from "
                                  "this computer to the provider, and usage is billed to your "
                                  "account there.")),
         formRow({fieldLabel(QStringLiteral("Provider:"), labelWidth), m_providerPop}, 8),
         formRow({m_keyLabel, m_keyField, m_getKeyBtn}, 8), m_baseURLRow,
         formRow({fieldLabel(QStringLiteral("Model:"), labelWidth), m_modelBox, m_refreshBtn}, 8),
         m_effortRow, separatorLine(), m_testBtn, m_status,
         noteLabel(QStringLiteral("The key is stored in your desktop keyring and is only sent to "
                                  "the provider you selected."))},
        12);
    refreshFields();
}

const QStringList& AIPane::effortValues()
{
    static const QStringList values{QStringLiteral("default"), QStringLiteral("low"),
                                    QStringLiteral("medium"), QStringLiteral("high")};
    return values;
}

void AIPane::refreshFields()
{
    AIConfig& cfg = m_services.ai;
    m_providerPop->setCurrentIndex(int(ProviderKinds::all.indexOf(m_kind)));
    m_keyField->setText(cfg.apiKey(m_kind));
    const QString keyringProblem = cfg.keyringError();
    const Provider& provider = Provider::forKind(m_kind);
    m_keyLabel->setText(provider.needsAPIKey() ? QStringLiteral("API key:")
                                               : QStringLiteral("API key (opt.):"));
    m_getKeyBtn->setVisible(provider.keyPage().has_value());
    m_baseURLRow->setVisible(provider.takesBaseURL());
    m_baseURLField->setText(cfg.customBaseURL());
    m_effortRow->setVisible(provider.takesEffort());
    const qsizetype effort = effortValues().indexOf(cfg.effort());
    m_effortPop->setCurrentIndex(effort >= 0 ? int(effort) : 1);
    m_modelBox->clear();
    m_modelBox->addItems(AIClient::builtInModels(m_kind));
    m_modelBox->setEditText(cfg.model(m_kind));
    m_status->clear();
    setTint(m_status, Tint::Secondary);
    if (!keyringProblem.isEmpty())
        showKeyringProblem();
}

void AIPane::showKeyringProblem()
{
    // Said plainly rather than letting a key seem to vanish.
    m_status->setText(QStringLiteral("The desktop keyring could not be used, so the API key "
                                     "cannot be read or saved: ") +
                      m_services.ai.keyringError());
    setTint(m_status, Tint::Red);
}

void AIPane::saveField(QObject* field)
{
    AIConfig& cfg = m_services.ai;
    if (field == m_keyField) {
        cfg.setAPIKey(m_keyField->text(), m_kind);
        if (!cfg.keyringError().isEmpty())
            showKeyringProblem();
    } else if (field == m_baseURLField) {
        cfg.setCustomBaseURL(m_baseURLField->text());
    } else if (field == m_modelBox) {
        cfg.setModel(m_modelBox->currentText(), m_kind);
    }
}

void AIPane::providerChanged(int index)
{
    if (index < 0 || index >= ProviderKinds::all.size())
        return;
    m_kind = ProviderKinds::all[index];
    m_services.ai.setProvider(m_kind);
    refreshFields();
}

void AIPane::effortChanged(int index)
{
    if (index >= 0 && index < effortValues().size())
        m_services.ai.setEffort(effortValues()[index]);
}

void AIPane::openKeyPage()
{
    if (const auto page = Provider::forKind(m_kind).keyPage())
        m_services.workspace.openURL(*page);
}

AITarget AIPane::targetFromFields() const
{
    AITarget target;
    target.kind = m_kind;
    target.model = TextTrimming::trimmedSpaces(m_modelBox->currentText());
    target.apiKey = TextTrimming::trimmedWhiteSpace(m_keyField->text());
    target.baseURL = m_baseURLField->text();
    target.effort = m_services.ai.effort();
    return target;
}

void AIPane::showFailure(const AIFailure& failure)
{
    m_status->setText(failure.message());
    setTint(m_status, Tint::Red);
}

void AIPane::refreshModels()
{
    setTint(m_status, Tint::Secondary);
    m_status->setText(QStringLiteral("Loading models…"));
    m_refreshBtn->setEnabled(false);
    const AITarget target = targetFromFields();
    listModelsFor(this, target, [target](AIPane* pane, const AIResult<QStringList>& result) {
        if (result.ok()) {
            const QStringList& models = result.value();
            const QString text = pane->m_modelBox->currentText();
            pane->m_modelBox->clear();
            pane->m_modelBox->addItems(models.isEmpty() ? AIClient::builtInModels(target.kind)
                                                        : models);
            pane->m_modelBox->setEditText(text);
            pane->m_status->setText(QString::number(models.size()) +
                                    QStringLiteral(" models available. Pick one from the list."));
        } else {
            pane->showFailure(result.failure());
        }
        pane->m_refreshBtn->setEnabled(true);
    });
}

void AIPane::test()
{
    saveField(m_keyField);
    saveField(m_baseURLField);
    saveField(m_modelBox);
    setTint(m_status, Tint::Secondary);
    m_status->setText(QStringLiteral("Testing…"));
    m_testBtn->setEnabled(false);
    testWith(this, targetFromFields(), &m_services.ai,
             [](AIPane* pane, const AIResult<QString>& result) {
                 if (result.ok()) {
                     pane->m_status->setText(QStringLiteral("✓ Works. Result: ") +
                                             TextTrimming::trimmedWhiteSpace(result.value()));
                     setTint(pane->m_status, Tint::Green);
                 } else {
                     pane->showFailure(result.failure());
                 }
                 pane->m_testBtn->setEnabled(true);
             });
}
