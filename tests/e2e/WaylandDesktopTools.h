#pragma once
// What the Wayland end-to-end tests look at from outside the programs under test: the clipboard
// as another program reads it (wl-paste, run with Desktop::run while the test's event loop goes
// on), and a program's tray item at the StatusNotifierWatcher.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace WaylandDesktopTools {

// One format of the clipboard (or of the primary selection) as another program reads it;
// "<not offered>" or "<not answered>" when it cannot be had.
QByteArray paste(const QString& type, bool primary = false);

// Whether a tray item of the process is registered with the StatusNotifierWatcher.
bool trayItemRegistered(qint64 pid);

} // namespace WaylandDesktopTools
