/*
 * Builds the AI settings form and keeps its widgets, the stored configuration and the keyring in
 * step. Choosing a provider refills the form and starts an asynchronous key read; edits travel the
 * other way, through pause timers and end-of-editing signals, into the configuration or the
 * keyring. Each coroutine holds a QPointer to the pane and checks it after its co_await before
 * touching the pane. The count of running keyring calls, the load generation and the last known
 * stored key keep overlapping reads and writes apart.
 */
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
// The order must match AIPane::effortValues(), because the pop-up index picks the value that is
// stored: index 2 shows Medium and stores "medium".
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

// config is a plain pointer that is dereferenced when the request starts and passed on by
// reference, so unlike the pane it has no guard here and must stay alive while the request uses
// it.
QCoro::Task<> testWith(QPointer<AIPane> pane, AITarget target, const AIConfig* config,
                       std::function<void(AIPane*, const AIResult<QString>&)> done)
{
    const AIResult<QString> result = co_await AIClient::correct(AIClient::connectionTestSentence,
                                                                VellMode::Fix, target, *config);
    if (pane)
        done(pane.data(), result);
}
} // namespace

// Creates the widgets without parents, connects them, and lets installForm adopt them through the
// layout. The stored values are filled in only at the end, by refreshFields().
AIPane::AIPane(PaneServices services, QWidget* parent)
    : BasePane(parent), m_services(services), m_kind(services.ai.provider())
{
    m_providerPop = new QComboBox;
    for (ProviderKind kind : ProviderKinds::all)
        m_providerPop->addItem(ProviderKinds::title(kind));
    // activated is emitted for a user's pick only, so the setCurrentIndex() call in
    // refreshFields() does not come back into providerChanged().
    connect(m_providerPop, &QComboBox::activated, this, &AIPane::providerChanged);

    m_keyField = new QLineEdit;
    m_keyField->setEchoMode(QLineEdit::Password);
    m_keyField->setPlaceholderText(QStringLiteral("Paste your API key"));
    m_keyField->setFixedWidth(260);
    // Keys are secrets: no completion history, no input method guessing at them.
    m_keyField->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData |
                                    Qt::ImhNoPredictiveText);
    // Stored once when editing ends, never per keystroke: every prefix of a key would
    // otherwise pass through the keyring.
    m_keyPause = new QTimer(this);
    m_keyPause->setSingleShot(true);
    m_keyPause->setInterval(savePauseMs);
    connect(m_keyPause, &QTimer::timeout, this, &AIPane::saveKey);
    // Each edit restarts the pause, so the key is saved 800 ms after the last keystroke.
    // textEdited is not emitted by setText(), so a key filled in by loadKey() does not start a
    // save.
    connect(m_keyField, &QLineEdit::textEdited, m_keyPause, qOverload<>(&QTimer::start));
    connect(m_keyField, &QLineEdit::editingFinished, this, &AIPane::saveKey);
    m_fieldPause = new QTimer(this);
    m_fieldPause->setSingleShot(true);
    m_fieldPause->setInterval(savePauseMs);
    // Saves whichever field was edited last. saveField() resets m_pendingField itself, which is
    // harmless here because the pointer is passed by value.
    connect(m_fieldPause, &QTimer::timeout, this, [this] {
        if (m_pendingField)
            saveField(m_pendingField);
    });
    // The base URL and the model share one timer and one pending slot. Moving from one to the
    // other within the pause therefore stores the first at once; otherwise its pending save would
    // be replaced and forgotten.
    const auto saveAfterPause = [this](QObject* field) {
        if (m_pendingField && m_pendingField != field)
            saveField(m_pendingField);
        m_pendingField = field;
        m_fieldPause->start();
    };

    m_getKeyBtn = new QPushButton(QStringLiteral("Get an API key ↗"));
    m_getKeyBtn->setFlat(true);
    m_getKeyBtn->setCursor(Qt::PointingHandCursor);
    m_getKeyBtn->setStyleSheet(
        QStringLiteral("QPushButton { color: palette(link); border: none; padding: 2px 4px; }"));
    // Measured after the text and the style sheet are set, since both affect the size hint.
    m_getKeyBtn->setMinimumWidth(m_getKeyBtn->sizeHint().width());
    connect(m_getKeyBtn, &QPushButton::clicked, this, &AIPane::openKeyPage);

    m_baseURLField = new QLineEdit;
    m_baseURLField->setPlaceholderText(QStringLiteral("https://openrouter.ai/api/v1"));
    m_baseURLField->setFixedWidth(260);
    connect(m_baseURLField, &QLineEdit::textEdited, this,
            [this, saveAfterPause] { saveAfterPause(m_baseURLField); });
    connect(m_baseURLField, &QLineEdit::editingFinished, this,
            [this] { saveField(m_baseURLField); });
    // The label column fits the longest label in this font, so "API key (opt.):" is never cut.
    const int labelWidth =
        qMax(80, fontMetrics().horizontalAdvance(QStringLiteral("API key (opt.):")) + 6);
    m_baseURLRow =
        formRow({fieldLabel(QStringLiteral("Base URL:"), labelWidth), m_baseURLField}, 8);

    m_modelBox = new QComboBox;
    // Must come before the uses of completer() and lineEdit() below: a combo box has neither until
    // it is editable. NoInsert keeps typed model names from being added to the list when Return is
    // pressed.
    m_modelBox->setEditable(true);
    m_modelBox->setInsertPolicy(QComboBox::NoInsert);
    m_modelBox->setFixedWidth(240);
    m_modelBox->setMaxVisibleItems(14);
    m_modelBox->completer()->setCompletionMode(QCompleter::InlineCompletion);
    m_modelBox->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    connect(m_modelBox->lineEdit(), &QLineEdit::textEdited, this,
            [this, saveAfterPause] { saveAfterPause(m_modelBox); });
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
    m_unlockBtn = new QPushButton(QStringLiteral("Unlock…"));
    m_unlockBtn->setVisible(false);
    connect(m_unlockBtn, &QPushButton::clicked, this, &AIPane::unlock);

    m_keyLabel = fieldLabel(QStringLiteral("API key:"), labelWidth);

    installForm(
        {sectionTitle(QStringLiteral("AI Provider")), separatorLine(),
         noteLabel(QStringLiteral("Velloby works with your own API key. Requests go straight from "
                                  "this computer to the provider, and usage is billed to your "
                                  "account there.")),
         formRow({fieldLabel(QStringLiteral("Provider:"), labelWidth), m_providerPop}, 8),
         formRow({m_keyLabel, m_keyField, m_getKeyBtn}, 8), m_baseURLRow,
         formRow({fieldLabel(QStringLiteral("Model:"), labelWidth), m_modelBox, m_refreshBtn}, 8),
         m_effortRow, separatorLine(), m_testBtn, m_status, m_unlockBtn,
         noteLabel(QStringLiteral("The key is stored in your desktop keyring and is only sent to "
                                  "the provider you selected."))},
        12);
    // Runs last because it touches nearly every widget above. The rows also need their parent by
    // now: setVisible(true) on a widget without one would open it as a separate window.
    refreshFields();
}

const QStringList& AIPane::effortValues()
{
    static const QStringList values{QStringLiteral("default"), QStringLiteral("low"),
                                    QStringLiteral("medium"), QStringLiteral("high")};
    return values;
}

// Reloads the form from the configuration for m_kind, which must be set beforehand. The fields are
// filled by setters that do not emit textEdited, so nothing shown here is scheduled for saving.
void AIPane::refreshFields()
{
    AIConfig& cfg = m_services.ai;
    m_providerPop->setCurrentIndex(int(ProviderKinds::all.indexOf(m_kind)));
    const Provider& provider = Provider::forKind(m_kind);
    m_keyLabel->setText(provider.needsAPIKey() ? QStringLiteral("API key:")
                                               : QStringLiteral("API key (opt.):"));
    m_getKeyBtn->setVisible(provider.keyPage().has_value());
    m_baseURLRow->setVisible(provider.takesBaseURL());
    m_baseURLField->setText(cfg.customBaseURL());
    m_effortRow->setVisible(provider.takesEffort());
    const qsizetype effort = effortValues().indexOf(cfg.effort());
    m_effortPop->setCurrentIndex(effort >= 0 ? int(effort) : 1);
    // The edit text is set after the items, because adding items to an empty combo box selects the
    // first one and puts its name in the field.
    m_modelBox->clear();
    m_modelBox->addItems(AIClient::builtInModels(m_kind));
    m_modelBox->setEditText(cfg.model(m_kind));
    m_status->clear();
    setTint(m_status, Tint::Secondary);
    m_unlockBtn->setVisible(false);
    loadKey();
}

// Up to its first suspension this runs inside the caller, so the old key has left the field and
// the field is disabled before control returns. The disabled state also tells saveKey() that the
// empty text is not the user's input.
QCoro::Task<> AIPane::loadKey()
{
    QPointer<AIPane> self(this);
    const int generation = ++m_keyGeneration;
    const ProviderKind kind = m_kind;
    m_storedKey.reset();
    m_keyPause->stop();
    m_keyField->clear();
    m_keyField->setEnabled(false);
    m_keyField->setPlaceholderText(QStringLiteral("Reading the desktop keyring…"));
    ++m_keyringCalls;
    const SecretStore::Reply reply = co_await m_services.ai.apiKey(kind);
    if (!self)
        co_return;
    // The count goes down even for an outdated answer, or the pane would stay busy forever and
    // saveKey() would keep postponing.
    --m_keyringCalls;
    // If the provider changes twice quickly, loads 1 and 2 overlap; answer 1 finds generation 2
    // and leaves the field disabled for load 2 to finish.
    if (generation != m_keyGeneration)
        co_return;
    m_keyField->setEnabled(true);
    m_keyField->setPlaceholderText(QStringLiteral("Paste your API key"));
    showKeyringReply(reply);
    // m_storedKey stays unset after a failed read, which lets saveKey() tell an unreadable key
    // from a stored empty one.
    if (!reply.ok())
        co_return;
    if (kind == ProviderKind::Custom && !reply.secret.isEmpty() &&
        !m_services.ai.customKeyFitsBaseURL()) {
        // The key stays with the address it was given for; this address needs its own.
        m_status->setText(QStringLiteral("The saved API key belongs to another address. Enter "
                                         "the key for this address, or leave it empty."));
        setTint(m_status, Tint::Secondary);
        co_return;
    }
    m_storedKey = reply.secret;
    m_keyField->setText(reply.secret);
}

// Offers the unlock button only for a locked keyring. The keyringProblem property marks the status
// text as coming from here, so that a later success removes that message but leaves, say, a test
// result standing.
void AIPane::showKeyringReply(const SecretStore::Reply& reply)
{
    m_unlockBtn->setVisible(reply.status == SecretStore::Status::Locked);
    switch (reply.status) {
    case SecretStore::Status::Ok:
        if (m_status->property("keyringProblem").toBool())
            m_status->clear();
        m_status->setProperty("keyringProblem", false);
        return;
    case SecretStore::Status::Locked:
        m_status->setText(reply.error);
        break;
    case SecretStore::Status::Unavailable:
        // Said plainly rather than letting a key seem to vanish.
        m_status->setText(QStringLiteral("The desktop keyring could not be used, so the API key "
                                         "cannot be read or saved: ") +
                          reply.error);
        break;
    }
    m_status->setProperty("keyringProblem", true);
    setTint(m_status, Tint::Red);
}

// With "k1" stored, a field holding "k1" does nothing and an emptied field stores the empty
// string. With no known stored key, an empty field does nothing and any other text is stored.
void AIPane::saveKey()
{
    m_keyPause->stop();
    if (!m_keyField->isEnabled())
        return; // still reading: the field does not hold the user's key yet
    const QString key = TextTrimming::trimmedWhiteSpace(m_keyField->text());
    // Unchanged, or empty because the stored key could not be shown: nothing to store.
    if (m_storedKey ? *m_storedKey == key : key.isEmpty())
        return;
    // Only one write runs at a time. The text is not queued, just the fact that it changed;
    // storeKey() calls back here and the field is read again, so several edits during one write
    // become a single further write.
    if (m_keyringCalls > 0) {
        m_keyPending = true;
        return;
    }
    storeKey(key, m_kind);
}

QCoro::Task<> AIPane::storeKey(QString key, ProviderKind kind)
{
    QPointer<AIPane> self(this);
    ++m_keyringCalls;
    const SecretStore::Reply reply = co_await m_services.ai.setAPIKey(key, kind);
    if (!self)
        co_return;
    --m_keyringCalls;
    // The user has switched provider meanwhile: m_storedKey, the field and the status line now
    // belong to the other kind and must not take this result.
    if (kind != m_kind)
        co_return;
    // Recorded only on success, so after a failure the same text still counts as changed and the
    // next saveKey() tries again.
    if (reply.ok())
        m_storedKey = key;
    showKeyringReply(reply);
    if (m_keyPending) {
        m_keyPending = false;
        saveKey();
    }
}

void AIPane::unlock()
{
    unlockAndReload();
}

// The button is disabled while the request runs, so a second click cannot start another one. On
// success the key is read afresh, and loadKey() then updates the status line and hides the button
// if the read succeeds.
QCoro::Task<> AIPane::unlockAndReload()
{
    QPointer<AIPane> self(this);
    m_unlockBtn->setEnabled(false);
    const SecretStore::Reply reply = co_await m_services.ai.unlockKeyring(m_kind);
    if (!self)
        co_return;
    m_unlockBtn->setEnabled(true);
    if (reply.ok())
        loadKey();
    else
        showKeyringReply(reply);
}

void AIPane::saveField(QObject* field)
{
    AIConfig& cfg = m_services.ai;
    // This save covers the pending edit, so its timer is stopped; it would otherwise store the
    // same field a second time.
    if (field == m_pendingField) {
        m_fieldPause->stop();
        m_pendingField = nullptr;
    }
    if (field == m_keyField) {
        saveKey();
    } else if (field == m_baseURLField) {
        // Taken before the setter runs, because afterwards the configuration no longer holds the
        // old address. Both sides of the comparison come from the stored value rather than the raw
        // field text, and an edit that keeps the same origin keeps the key in the field.
        const QString before = AIConfig::origin(cfg.customBaseURL());
        cfg.setCustomBaseURL(m_baseURLField->text());
        // Another server: the key shown belonged to the old one.
        if (m_kind == ProviderKind::Custom && AIConfig::origin(cfg.customBaseURL()) != before)
            loadKey();
    } else if (field == m_modelBox) {
        cfg.setModel(m_modelBox->currentText(), m_kind);
    }
}

void AIPane::providerChanged(int index)
{
    if (index < 0 || index >= ProviderKinds::all.size())
        return;
    // m_kind is updated first, since refreshFields() and the key load it starts both read it.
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

// Reads the fields rather than the configuration, so text still waiting for its save pause is
// included. Effort is the exception: effortChanged() stores each pick at once, so the
// configuration is already current.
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

// The button stays disabled until the answer arrives, which keeps a second click from starting a
// parallel request. The target is copied into the callback, so the fallback list matches the
// provider that was asked.
void AIPane::refreshModels()
{
    setTint(m_status, Tint::Secondary);
    m_status->setText(QStringLiteral("Loading models…"));
    m_refreshBtn->setEnabled(false);
    const AITarget target = targetFromFields();
    listModelsFor(this, target, [target](AIPane* pane, const AIResult<QStringList>& result) {
        if (result.ok()) {
            const QStringList& models = result.value();
            // Kept aside because clear() also empties the edit field; what the user has typed by
            // the time the list arrives is put back after the new items are in.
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

// Stores pending edits first, then sends one sample correction using what the fields hold.
void AIPane::test()
{
    // The address first: a new origin drops the key shown for the old one before it is sent.
    saveField(m_baseURLField);
    saveField(m_modelBox);
    saveKey();
    setTint(m_status, Tint::Secondary);
    m_status->setText(QStringLiteral("Testing…"));
    m_testBtn->setEnabled(false);
    // The target is read only after the saves. If the address change triggered loadKey(), that
    // call has already cleared the old key from the field, so the old key cannot go to the new
    // server.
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
