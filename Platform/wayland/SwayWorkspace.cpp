/*
 * Turns questions about the desktop into single exchanges on sway's socket. frontmostApplication()
 * asks for the layout tree through request(), hands the JSON to SwayFocusedWindow, and keeps the
 * centre it reports in m_focusedCentre, which cursorPosition() later returns without asking again.
 * activate() goes through the same request() with a command, while openURL() leaves the compositor
 * out and uses the desktop's handler.
 */
#include "Platform/wayland/SwayWorkspace.h"

#include "Platform/wayland/CompositorIpcSocket.h"
#include "Platform/wayland/SwayFocusedWindow.h"
#include "Platform/wayland/SwayIpc.h"

#include <QDesktopServices>
#include <QJsonArray>

SwayWorkspace::SwayWorkspace(QString socketPath) : m_socketPath(std::move(socketPath)) {}

bool SwayWorkspace::isAvailable() const
{
    return CompositorIpcSocket::accepts(m_socketPath);
}

QCoro::Task<std::optional<QByteArray>> SwayWorkspace::request(Message type, QByteArray payload,
                                                              int timeoutMs) const
{
    const QByteArray message = SwayIpc::frame(quint32(type), payload);
    // judge() decides when the bytes received make a whole answer. No value means the exchange
    // failed, which stays distinct from an answer whose payload is empty.
    const std::optional<QByteArray> reply =
        co_await CompositorIpcSocket::exchange(m_socketPath, message, timeoutMs, SwayIpc::judge);
    if (!reply)
        co_return std::nullopt;
    co_return SwayIpc::payload(*reply);
}

QJsonObject SwayWorkspace::focusedNode(const QJsonObject& tree)
{
    // An explicit stack replaces recursion, so a deeply nested layout cannot exhaust the call
    // stack.
    QList<QJsonObject> stack{tree};
    while (!stack.isEmpty()) {
        const QJsonObject node = stack.takeLast();
        // Only windows have a process; a focused workspace or output means no window is.
        if (node.value(QStringLiteral("focused")).toBool())
            return node.contains(QStringLiteral("pid")) ? node : QJsonObject();
        for (const char* key : {"nodes", "floating_nodes"})
            for (const QJsonValue& child : node.value(QLatin1String(key)).toArray())
                stack.append(child.toObject());
    }
    return {};
}

QCoro::Task<std::optional<RunningApplication>> SwayWorkspace::frontmostApplication() const
{
    const std::optional<QByteArray> tree = co_await request(Message::GetTree, QByteArray());
    const SwayFocusedWindow focused = SwayFocusedWindow::fromTree(tree.value_or(QByteArray()));
    // Overwritten on every call, even when the request failed, so the centre always belongs to the
    // latest answer.
    m_focusedCentre = focused.centre;
    co_return focused.application;
}

void SwayWorkspace::activate(const RunningApplication& application)
{
    // Window 0 stands for no container, so nothing is sent; window 12 gives "[con_id=12] focus".
    if (application.window == 0)
        return;
    // Nobody waits for the answer: the step runs on by itself and ends within its bound.
    request(Message::RunCommand,
            QStringLiteral("[con_id=%1] focus").arg(application.window).toUtf8());
}

QPoint SwayWorkspace::cursorPosition() const
{
    return m_focusedCentre;
}

bool SwayWorkspace::openURL(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

QStringList SwayWorkspace::appIdsOf(const QJsonObject& node)
{
    // Empty names are skipped, so an X11 window without an app_id yields just instance, then
    // class.
    QStringList ids;
    const QString appId = node.value(QStringLiteral("app_id")).toString();
    if (!appId.isEmpty())
        ids.append(appId);
    const QJsonObject x11 = node.value(QStringLiteral("window_properties")).toObject();
    for (const char* key : {"instance", "class"}) {
        const QString value = x11.value(QLatin1String(key)).toString();
        if (!value.isEmpty())
            ids.append(value);
    }
    return ids;
}
