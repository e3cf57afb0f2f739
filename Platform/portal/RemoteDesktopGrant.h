#pragma once
// What the RemoteDesktop portal granted, from the results of its Start request: whether the
// session has the keyboard, whether the clipboard may be used on it, and the token that
// restores it next time without asking (empty: none).

#include <QString>
#include <QVariantMap>

struct RemoteDesktopGrant {
    bool keyboard = false;
    bool clipboardEnabled = false;
    QString restoreToken;

    static RemoteDesktopGrant fromResults(const QVariantMap& results);
};
