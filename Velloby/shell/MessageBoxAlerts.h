#pragma once
// Alerts as Qt message boxes with the application icon. The window title is the message, so
// the alert can be told apart by its title (window lists, tests on the desktop).

#include "Velloby/shell/Alerts.h"

class MessageBoxAlerts : public Alerts {
public:
    int run(const QString& message, const QString& informativeText,
            const QStringList& buttons) override;
};
