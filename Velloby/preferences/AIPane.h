#pragma once
// The AI pane: provider, API key (kept in the desktop keyring), base URL of a compatible
// service, model and effort, with the provider's model list and a test correction. Fields are
// stored when editing ends (Return, focus leaving, or a short pause); the key is read from and
// written to the keyring asynchronously. The list and test results are dropped once the pane is
// gone.

#include "Velloby/preferences/BasePane.h"
#include "Velloby/preferences/PaneServices.h"
#include "Platform/SecretStore.h"
#include "Velloby/ai/AIFailure.h"
#include "Velloby/ai/AITarget.h"
#include "Velloby/ai/ProviderKind.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

class AIPane : public BasePane {
    Q_OBJECT
public:
    explicit AIPane(PaneServices services, QWidget* parent = nullptr);

    // The effort values in pop-up order, and their titles.
    static const QStringList& effortValues();

    // The target the fields describe now.
    AITarget targetFromFields() const;

    ProviderKind kind() const { return m_kind; }
    QComboBox* providerPopUp() const { return m_providerPop; }
    QLineEdit* keyField() const { return m_keyField; }
    QLabel* keyLabel() const { return m_keyLabel; }
    QPushButton* getKeyButton() const { return m_getKeyBtn; }
    QLineEdit* baseURLField() const { return m_baseURLField; }
    QWidget* baseURLRow() const { return m_baseURLRow; }
    QComboBox* modelBox() const { return m_modelBox; }
    QPushButton* refreshButton() const { return m_refreshBtn; }
    QComboBox* effortPopUp() const { return m_effortPop; }
    QWidget* effortRow() const { return m_effortRow; }
    QPushButton* testButton() const { return m_testBtn; }
    QLabel* status() const { return m_status; }
    QPushButton* unlockButton() const { return m_unlockBtn; }
    // True while the key is being read from or written to the keyring.
    bool isKeyringBusy() const { return m_keyringCalls > 0; }

    // How long typing may pause before the field is stored.
    static constexpr int savePauseMs = 800;

    void refreshModels();
    void test();

private:
    void providerChanged(int index);
    void effortChanged(int index);
    void openKeyPage();
    void refreshFields();
    void saveField(QObject* field);
    void saveKey();
    void showFailure(const AIFailure& failure);
    void showKeyringReply(const SecretStore::Reply& reply);
    void unlock();
    QCoro::Task<> loadKey();
    QCoro::Task<> storeKey(QString key, ProviderKind kind);
    QCoro::Task<> unlockAndReload();

    PaneServices m_services;
    ProviderKind m_kind;
    QComboBox* m_providerPop = nullptr;
    QLineEdit* m_keyField = nullptr;
    QLabel* m_keyLabel = nullptr;
    QPushButton* m_getKeyBtn = nullptr;
    QLineEdit* m_baseURLField = nullptr;
    QWidget* m_baseURLRow = nullptr;
    QComboBox* m_modelBox = nullptr;
    QPushButton* m_refreshBtn = nullptr;
    QComboBox* m_effortPop = nullptr;
    QWidget* m_effortRow = nullptr;
    QPushButton* m_testBtn = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_unlockBtn = nullptr;
    QTimer* m_keyPause = nullptr;
    QTimer* m_fieldPause = nullptr;
    // The key as the keyring holds it for m_kind, so that an unchanged field is not stored again.
    std::optional<QString> m_storedKey;
    int m_keyringCalls = 0;
    // A key edit that arrived while an earlier one was being stored; stored right after it.
    bool m_keyPending = false;
    // The text field whose pause timer is running.
    QObject* m_pendingField = nullptr;
    // Bumped when the kind changes, so that an answer for an earlier kind is dropped.
    int m_keyGeneration = 0;
};
