#include "Platform/wayland/HyprlandWorkspace.h"

#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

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
    return request("j/version").has_value();
}

std::optional<QByteArray> HyprlandWorkspace::request(const QByteArray& command,
                                                     int timeoutMs) const
{
    const QByteArray path = QFile::encodeName(m_socketPath);
    sockaddr_un address{};
    if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path)
        return std::nullopt;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    auto closeSocket = qScopeGuard([fd] { ::close(fd); });
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return std::nullopt;
    if (::send(fd, command.constData(), size_t(command.size()), MSG_NOSIGNAL) != command.size())
        return std::nullopt;

    // The answer ends where the compositor closes the connection.
    QElapsedTimer clock;
    clock.start();
    QByteArray reply;
    char buffer[65536];
    for (;;) {
        const qint64 left = timeoutMs - clock.elapsed();
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, int(left)) <= 0)
            return std::nullopt;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return reply;
        reply.append(buffer, n);
        if (reply.size() > maxReplySize)
            return std::nullopt;
    }
}

QJsonObject HyprlandWorkspace::activeWindow() const
{
    const std::optional<QByteArray> answer = request("j/activewindow");
    return answer ? QJsonDocument::fromJson(*answer).object() : QJsonObject();
}

std::optional<RunningApplication> HyprlandWorkspace::frontmostApplication() const
{
    const QJsonObject window = activeWindow();
    const qint64 pid = window.value(QStringLiteral("pid")).toInteger();
    const QString address = window.value(QStringLiteral("address")).toString();
    bool ok = false;
    const quint64 value =
        address.startsWith(QLatin1String("0x")) ? address.mid(2).toULongLong(&ok, 16) : 0;
    const quint32 handle = quint32(value);
    if (pid <= 0 || !ok || handle == 0)
        return std::nullopt;
    m_addresses.insert(handle, address);
    QStringList names;
    for (const char* key : {"class", "initialClass"}) {
        const QString name = window.value(QLatin1String(key)).toString();
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    }
    return RunningApplication{pid, handle, names};
}

void HyprlandWorkspace::activate(const RunningApplication& application)
{
    const QString address = m_addresses.value(application.window);
    if (address.isEmpty())
        return;
    request("dispatch focuswindow address:" + address.toLatin1());
}

QPoint HyprlandWorkspace::cursorPosition() const
{
    // Overlays open where the user is looking: the middle of the focused window.
    const QJsonObject window = activeWindow();
    const QJsonArray at = window.value(QStringLiteral("at")).toArray();
    const QJsonArray size = window.value(QStringLiteral("size")).toArray();
    if (at.size() != 2 || size.size() != 2)
        return {};
    return QPoint(at[0].toInt() + size[0].toInt() / 2, at[1].toInt() + size[1].toInt() / 2);
}

bool HyprlandWorkspace::openURL(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}
