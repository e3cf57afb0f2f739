#pragma once
// The few alerts of the application (first-run notices, questions): shown in front of
// everything, raised and activated first. Tests replace them with a recorder.

#include <QString>
#include <QStringList>
#include <functional>

class Alerts {
public:
    virtual ~Alerts() = default;

    // Shows a message with an informative text and buttons and returns at once, without an
    // event loop of its own. `onChoice` gets the index of the chosen button once the user has
    // answered (the last one when the alert is closed without a choice); it is not called for an
    // alert that goes away unanswered because the application ends.
    virtual void show(const QString& message, const QString& informativeText,
                      const QStringList& buttons, std::function<void(int)> onChoice) = 0;
};
