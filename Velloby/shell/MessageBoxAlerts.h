#pragma once
// Alerts as Qt message boxes with the application icon. The window title is the message, so
// the alert can be told apart by its title (window lists, tests on the desktop). Each box is
// opened without a nested event loop and deleted after it has reported the choice.

#include "Velloby/shell/Alerts.h"

#include <QList>
#include <QPointer>

class QMessageBox;

class MessageBoxAlerts : public Alerts {
public:
    MessageBoxAlerts() = default;
    // Boxes still open go with it, unanswered.
    ~MessageBoxAlerts() override;
    MessageBoxAlerts(const MessageBoxAlerts&) = delete;
    MessageBoxAlerts& operator=(const MessageBoxAlerts&) = delete;

    void show(const QString& message, const QString& informativeText, const QStringList& buttons,
              std::function<void(int)> onChoice) override;

private:
    QList<QPointer<QMessageBox>> m_open;
};
