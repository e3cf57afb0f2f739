/*
 * Answers desktop questions over Hyprland's command socket, one exchange per command.
 * frontmostApplication() feeds the other calls: it keeps the window's centre for cursorPosition()
 * and its address for activate(), so it has to run before either gives a useful result.
 */
#include "Platform/wayland/HyprlandWorkspace.h"

#include "Platform/wayland/CompositorIpcSocket.h"
#include "Platform/wayland/HyprlandActiveWindow.h"
#include "Platform/wayland/HyprlandIpc.h"

#include <QDesktopServices>
#include <QFile>

HyprlandWorkspace::HyprlandWorkspace(QString socketPath) : m_socketPath(std::move(socketPath)) {}

QString HyprlandWorkspace::socketPathFrom(const QString& instanceSignature,
                                          const QString& runtimeDir)
{
    // The signature names a folder: nothing that could climb out of it.
    if (instanceSignature.isEmpty() || instanceSignature.contains(u'/') ||
        instanceSignature.startsWith(u'.'))
        return {};
    // With runtime folder "/run/user/1000" and signature "abc" this tries
    // "/run/user/1000/hypr/abc/.socket.sock" first. The /tmp path is returned without checking
    // that it exists; isAvailable() finds out whether anything listens.
    const QString relative = QStringLiteral("/hypr/") + instanceSignature +
                             QStringLiteral("/.socket.sock");
    if (!runtimeDir.isEmpty() && QFile::exists(runtimeDir + relative))
        return runtimeDir + relative;
    return QStringLiteral("/tmp") + relative;
}

bool HyprlandWorkspace::isAvailable() const
{
    return CompositorIpcSocket::accepts(m_socketPath);
}

QCoro::Task<std::optional<QByteArray>> HyprlandWorkspace::request(QByteArray command,
                                                                  int timeoutMs) const
{
    // The answer ends where the compositor closes the connection.
    co_return co_await CompositorIpcSocket::exchange(m_socketPath, command, timeoutMs,
                                                     HyprlandIpc::judge);
}

QCoro::Task<std::optional<RunningApplication>> HyprlandWorkspace::frontmostApplication() const
{
    const std::optional<QByteArray> answer = co_await request("j/activewindow");
    // A failed request is parsed as empty bytes, which gives no application and a centre at the
    // origin, so the centre kept from an earlier call is replaced too.
    const HyprlandActiveWindow active =
        HyprlandActiveWindow::fromJson(answer.value_or(QByteArray()));
    m_activeCentre = active.centre;
    if (active.application)
        m_addresses.insert(active.application->window, active.address);
    co_return active.application;
}

// Works only for handles that frontmostApplication() gave out earlier, as the command needs the
// address text stored then; an unknown handle is ignored.
void HyprlandWorkspace::activate(const RunningApplication& application)
{
    const QString address = m_addresses.value(application.window);
    if (address.isEmpty())
        return;
    // Nobody waits for the answer: the step runs on by itself and ends within its bound.
    request("dispatch focuswindow address:" + address.toLatin1());
}

QPoint HyprlandWorkspace::cursorPosition() const
{
    return m_activeCentre;
}

bool HyprlandWorkspace::openURL(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}
