#pragma once
// The General pane: tray icon and update check boxes, what happens after a correction, the
// input-access status (refreshed while the pane is on screen) and the privacy note.

#include "Velloby/preferences/BasePane.h"
#include "Velloby/preferences/PaneServices.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTimer;

class GeneralPane : public BasePane {
    Q_OBJECT
public:
    explicit GeneralPane(PaneServices services, QWidget* parent = nullptr);

    static QString privacyText();
    // The note on what the desktop offers and lacks, named "desktopSupport"; hidden when
    // there is nothing to say (X11).
    static QLabel* desktopSupportNote(const DesktopSupport& desktop);

    QCheckBox* menuBarCheckBox() const { return m_menuBar; }
    QCheckBox* updatesCheckBox() const { return m_updates; }
    QComboBox* resultModePopUp() const { return m_resultMode; }
    QLabel* inputAccessStatus() const { return m_axStatus; }
    QPushButton* inputAccessButton() const { return m_axButton; }
    bool isRefreshingInputAccess() const;

    // Updates the status and the button from the current input access.
    void refreshInputAccessStatus();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void menuBarChanged(bool checked);
    void updatesChanged(bool checked);
    void resultModeChanged(int index);

    PaneServices m_services;
    QCheckBox* m_menuBar = nullptr;
    QCheckBox* m_updates = nullptr;
    QComboBox* m_resultMode = nullptr;
    QLabel* m_axStatus = nullptr;
    QPushButton* m_axButton = nullptr;
    QTimer* m_axTimer = nullptr;
};
