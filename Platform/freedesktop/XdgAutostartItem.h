#pragma once
// The login item as an XDG autostart desktop entry in $XDG_CONFIG_HOME/autostart, which every
// freedesktop session (GNOME, KDE, Xfce, …) reads at login.

#include "Platform/LoginItem.h"

#include <QString>

class XdgAutostartItem : public LoginItem {
public:
    // desktopFileName: "com.quorvane.velloby.desktop"; executable: the absolute path of the
    // program to start; name: the entry's display name.
    XdgAutostartItem(QString desktopFileName, QString executable, QString name);

    // $XDG_CONFIG_HOME/autostart (~/.config/autostart when unset).
    static QString autostartDirectory();
    QString filePath() const;

    // The file exists and neither says Hidden=true nor X-GNOME-Autostart-enabled=false.
    bool isEnabled() const override;
    // On: (re)writes the entry, also over one the user disabled. Off: removes it.
    bool setEnabled(bool on, QString* error) override;

    // The program path as one Exec argument: quoted and escaped as desktop entries require
    // when it holds anything but plain characters, with "%" doubled.
    static QString execArgument(const QString& program);
    // The entry written when enabling.
    QByteArray desktopEntry() const;

private:
    QString m_desktopFileName;
    QString m_executable;
    QString m_name;
};
