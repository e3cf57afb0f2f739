#pragma once
// The few modal alerts of the application (first-run notices, questions): shown in front of
// everything, raised and activated first. Tests replace them with a recorder.

#include <QString>
#include <QStringList>

class Alerts {
public:
    virtual ~Alerts() = default;

    // Shows a message with an informative text and buttons, waits for a choice and returns the
    // index of the chosen button (the last one when the alert is closed without a choice).
    virtual int run(const QString& message, const QString& informativeText,
                    const QStringList& buttons) = 0;
};
