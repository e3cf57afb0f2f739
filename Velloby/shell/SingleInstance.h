#pragma once
// One Velloby per user session: the first instance owns a name on the session bus, a later
// start asks it over D-Bus to open Preferences (or to fix the clipboard text) and then exits.

#include <QObject>
#include <functional>

class SingleInstance : public QObject {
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

public Q_SLOTS:
    // The D-Bus methods. They take no arguments, so no caller can make them do anything else.
    Q_SCRIPTABLE void ShowPreferences();
    Q_SCRIPTABLE void FixClipboardText();

private:
    bool m_registered = false;
};
