#include "Platform/wayland/HyprlandActiveWindow.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <limits>

namespace {
// The middle of a span, kept within int however large the compositor's numbers are.
int middle(const QJsonValue& start, const QJsonValue& length)
{
    const qint64 at = qint64(start.toInt()) + length.toInt() / 2;
    return int(
        std::clamp<qint64>(at, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
} // namespace

HyprlandActiveWindow HyprlandActiveWindow::fromJson(const QByteArray& json)
{
    const QJsonObject window = QJsonDocument::fromJson(json).object();
    HyprlandActiveWindow active;
    // Overlays open where the user is looking: the middle of the focused window.
    const QJsonArray at = window.value(QStringLiteral("at")).toArray();
    const QJsonArray size = window.value(QStringLiteral("size")).toArray();
    if (at.size() == 2 && size.size() == 2)
        active.centre = QPoint(middle(at[0], size[0]), middle(at[1], size[1]));
    const qint64 pid = window.value(QStringLiteral("pid")).toInteger();
    const QString address = window.value(QStringLiteral("address")).toString();
    // The handle is the whole 64-bit address: two windows apart only in its upper half are
    // two windows.
    bool ok = false;
    const quint64 handle =
        address.startsWith(QLatin1String("0x")) ? address.mid(2).toULongLong(&ok, 16) : 0;
    if (pid <= 0 || !ok || handle == 0)
        return active;
    QStringList names;
    for (const char* key : {"class", "initialClass"}) {
        const QString name = window.value(QLatin1String(key)).toString();
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    }
    active.application = RunningApplication{pid, handle, names};
    active.address = address;
    return active;
}
