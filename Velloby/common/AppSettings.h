#pragma once
// Velloby's general preferences over the settings store, and the names of the two in-process
// notifications that announce changed settings and shortcuts.

#include "Velloby/common/ResultMode.h"

#include <QString>

class Defaults;

class AppSettings {
public:
    explicit AppSettings(Defaults& store) : m_d(store) {}

    // The file of Velloby's settings store: the one VELLOBY_SETTINGS_FILE names, else
    // $XDG_CONFIG_HOME/velloby/settings.json.
    static QString storeFilePath();

    static QString settingsChangedNotification();  // "<app id>.settingsChanged"
    static QString shortcutsChangedNotification(); // "<app id>.hotkeysChanged"

    // The tray icon is shown: a stored Boolean, else true (also for any other stored kind).
    bool showMenuBarIcon() const;
    void setShowMenuBarIcon(bool show);
    // Preview first for a stored 1; every other value (none when never set) = replace at once.
    ResultMode resultMode() const;
    void setResultMode(ResultMode mode);
    bool autoCheckUpdates() const;
    void setAutoCheckUpdates(bool check);
    bool hasShownPrivacyNotice() const;
    void setHasShownPrivacyNotice(bool shown);
    bool hasShownUpdatePrompt() const;
    void setHasShownUpdatePrompt(bool shown);

private:
    Defaults& m_d;
};
