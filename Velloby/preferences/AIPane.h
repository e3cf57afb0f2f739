#pragma once
// The AI pane: provider, API key (kept in the desktop keyring), base URL of a compatible
// service, model and effort, with the provider's model list and a test correction. Every field
// is stored as it changes; the list and test results are dropped once the pane is gone.

#include "Velloby/preferences/BasePane.h"
#include "Velloby/preferences/PaneServices.h"
#include "Velloby/ai/AIFailure.h"
#include "Velloby/ai/AITarget.h"
#include "Velloby/ai/ProviderKind.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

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

    void refreshModels();
    void test();

private:
    void providerChanged(int index);
    void effortChanged(int index);
    void openKeyPage();
    void refreshFields();
    void saveField(QObject* field);
    void showFailure(const AIFailure& failure);
    void showKeyringProblem();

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
};
