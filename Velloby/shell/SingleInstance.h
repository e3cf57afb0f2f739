#pragma once
// One Velloby per user session: the first instance owns a name on the session bus, a later
// start asks it over D-Bus to open Preferences (or to fix the clipboard text) and then exits.
// `velloby trigger fix|polish` asks it the same way to run on the selection, for desktops whose
// own shortcut settings run it.

#include "Velloby/common/VellMode.h"

#include <QDBusContext>
#include <QObject>
#include <functional>

class SingleInstance : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.quorvane.velloby")
public:
    static constexpr const char* serviceName = "com.quorvane.velloby";
    static constexpr const char* objectPath = "/com/quorvane/velloby";

    enum class Claim {
        Primary,   // this process owns the name and answers later starts
        Forwarded, // another instance runs and has been asked to open Preferences
        NoBus,     // no session bus: run without the guard
    };

    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // What a later start asks of the running instance.
    enum class Request { ShowPreferences, FixClipboardText };

    // Takes the name, or hands the request to the instance that has it.
    Claim claim(Request request = Request::ShowPreferences);

    // Called when a later start asks this instance to open Preferences.
    std::function<void()> onShowPreferences;
    // Called when a later start asks this instance to fix the text on the clipboard.
    std::function<void()> onFixClipboardText;
    // Called when `velloby trigger MODE` asks this instance to run on the selection.
    std::function<void(VellMode)> onTrigger;

    // The outcome of asking the running instance to start a run.
    enum class TriggerResult {
        Started,    // the instance took the request
        NotRunning, // no instance owns the name (or there is no session bus)
        Failed,     // the instance answered with an error or not at all
    };
    // Asks the running instance over the session bus to run `mode` on the selection, exactly
    // as its global shortcut does. Waits for the instance's answer, at most a few seconds.
    static TriggerResult trigger(VellMode mode, QString* error = nullptr);

public Q_SLOTS:
    // The D-Bus methods. Only Trigger takes an argument, and it accepts two words.
    Q_SCRIPTABLE void ShowPreferences();
    Q_SCRIPTABLE void FixClipboardText();
    // Starts a run in the mode named "fix" or "polish"; any other text is refused with an
    // InvalidArgs error. It returns at once: the run goes on in this instance.
    Q_SCRIPTABLE void Trigger(const QString& mode);

private:
    bool m_registered = false;
};
