/*
 * Neither check keeps state between calls: one runs wl-paste twice, first for the offered types
 * and then for the bytes, the other asks the session bus which process owns each registered tray
 * item.
 */
#include "tests/e2e/WaylandDesktopTools.h"

#include "tests/support/Desktop.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>

namespace WaylandDesktopTools {

QByteArray paste(const QString& type, bool primary)
{
    QStringList common;
    if (primary)
        common << QStringLiteral("--primary");
    const Desktop::Result listed = Desktop::run(QStringLiteral("wl-paste"), common + QStringList{QStringLiteral("--list-types")});
    // Whole lines are compared, so asking for text/plain does not match an offer of
    // text/plain;charset=utf-8.
    if (!listed.out.split('\n').contains(type.toUtf8()))
        return "<not offered>";
    const Desktop::Result ran = Desktop::run(QStringLiteral("wl-paste"),
                        common + QStringList{QStringLiteral("--no-newline"), QStringLiteral("--type"), type});
    if (ran.exitCode != 0)
        return "<not answered>";
    return ran.out;
}

bool trayItemRegistered(qint64 pid)
{
    // The watcher lists items as "<bus name>/<object path>".
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusInterface watcher(QStringLiteral("org.kde.StatusNotifierWatcher"),
                           QStringLiteral("/StatusNotifierWatcher"),
                           QStringLiteral("org.kde.StatusNotifierWatcher"), bus);
    const QStringList items = watcher.property("RegisteredStatusNotifierItems").toStringList();
    for (const QString& item : items) {
        // An entry ":1.42/StatusNotifierItem" gives ":1.42", which the bus maps to a process id; a
        // name that has already gone gives an invalid reply and is passed over.
        const QString service = item.section(u'/', 0, 0);
        const QDBusReply<uint> owner = bus.interface()->servicePid(service);
        if (owner.isValid() && qint64(owner.value()) == pid)
            return true;
    }
    return false;
}

} // namespace WaylandDesktopTools
