#include "Platform/wayland/SwayFocusedWindow.h"

#include "Platform/wayland/SwayWorkspace.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <limits>

namespace {
// The middle of a span, kept within int however large the compositor's numbers are.
int middle(const QJsonObject& rect, const char* start, const char* length)
{
    const qint64 at = qint64(rect.value(QLatin1String(start)).toInt()) +
                      rect.value(QLatin1String(length)).toInt() / 2;
    return int(
        std::clamp<qint64>(at, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
} // namespace

SwayFocusedWindow SwayFocusedWindow::fromTree(const QByteArray& json)
{
    const QJsonObject node = SwayWorkspace::focusedNode(QJsonDocument::fromJson(json).object());
    SwayFocusedWindow focused;
    // Overlays open where the user is looking: the middle of the focused window.
    const QJsonObject rect = node.value(QStringLiteral("rect")).toObject();
    if (!rect.isEmpty())
        focused.centre = QPoint(middle(rect, "x", "width"), middle(rect, "y", "height"));
    const qint64 pid = node.value(QStringLiteral("pid")).toInteger();
    const qint64 id = node.value(QStringLiteral("id")).toInteger();
    if (pid > 0 && id > 0 && id <= 0xffffffffLL)
        focused.application = RunningApplication{pid, quint64(id), SwayWorkspace::appIdsOf(node)};
    return focused;
}
