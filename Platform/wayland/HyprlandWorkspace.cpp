#include "Platform/wayland/HyprlandWorkspace.h"

#include "Platform/wayland/CompositorIpcSocket.h"

#include <QDesktopServices>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace {
// An active-window answer is a few hundred bytes; anything far larger is not one.
constexpr qsizetype maxReplySize = 1024 * 1024;
} // namespace

HyprlandWorkspace::HyprlandWorkspace(QString socketPath) : m_socketPath(std::move(socketPath)) {}

QString HyprlandWorkspace::socketPathFrom(const QString& instanceSignature,
                                          const QString& runtimeDir)
{
    // The signature names a folder: nothing that could climb out of it.
    if (instanceSignature.isEmpty() || instanceSignature.contains(u'/') ||
        instanceSignature.startsWith(u'.'))
        return {};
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
    co_return co_await CompositorIpcSocket::exchange(
        m_socketPath, command, timeoutMs, [](const QByteArray& received, bool closed) {
            using Answer = CompositorIpcSocket::Answer;
            if (received.size() > maxReplySize)
                return Answer::Invalid;
            return closed ? Answer::Complete : Answer::Incomplete;
        });
}

QCoro::Task<std::optional<RunningApplication>> HyprlandWorkspace::frontmostApplication() const
{
    const std::optional<QByteArray> answer = co_await request("j/activewindow");
    const QJsonObject window = answer ? QJsonDocument::fromJson(*answer).object() : QJsonObject();
    // Overlays open where the user is looking: the middle of the focused window.
    const QJsonArray at = window.value(QStringLiteral("at")).toArray();
    const QJsonArray size = window.value(QStringLiteral("size")).toArray();
    m_activeCentre = at.size() == 2 && size.size() == 2
                         ? QPoint(at[0].toInt() + size[0].toInt() / 2,
                                  at[1].toInt() + size[1].toInt() / 2)
                         : QPoint();
    const qint64 pid = window.value(QStringLiteral("pid")).toInteger();
    const QString address = window.value(QStringLiteral("address")).toString();
    // The handle is the whole 64-bit address: two windows apart only in its upper half are
    // two windows.
    bool ok = false;
    const quint64 handle =
        address.startsWith(QLatin1String("0x")) ? address.mid(2).toULongLong(&ok, 16) : 0;
    if (pid <= 0 || !ok || handle == 0)
        co_return std::nullopt;
    m_addresses.insert(handle, address);
    QStringList names;
    for (const char* key : {"class", "initialClass"}) {
        const QString name = window.value(QLatin1String(key)).toString();
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    }
    co_return RunningApplication{pid, handle, names};
}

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
