#include "Platform/wayland/SwayWorkspace.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QFile>
#include <QScopeGuard>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
const QByteArray magic("i3-ipc");
constexpr int headerSize = 6 + 4 + 4;
// A layout tree is a few kilobytes per window; anything far larger is not an answer.
constexpr quint32 maxReplySize = 64 * 1024 * 1024;
} // namespace

SwayWorkspace::SwayWorkspace(QString socketPath) : m_socketPath(std::move(socketPath)) {}

bool SwayWorkspace::isAvailable() const
{
    return !m_socketPath.isEmpty() && request(Message::GetTree, {}).has_value();
}

std::optional<QByteArray> SwayWorkspace::request(Message type, const QByteArray& payload,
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
    // The IPC uses the host's byte order.
    QByteArray message = magic;
    const quint32 header[2] = {quint32(payload.size()), quint32(type)};
    message.append(reinterpret_cast<const char*>(header), sizeof header);
    message.append(payload);
    if (::send(fd, message.constData(), size_t(message.size()), MSG_NOSIGNAL) != message.size())
        return std::nullopt;

    QElapsedTimer clock;
    clock.start();
    QByteArray reply;
    quint32 length = 0;
    char buffer[65536];
    for (;;) {
        if (reply.size() >= headerSize) {
            if (!reply.startsWith(magic))
                return std::nullopt;
            std::memcpy(&length, reply.constData() + 6, sizeof length);
            if (length > maxReplySize)
                return std::nullopt;
            if (quint32(reply.size()) >= headerSize + length)
                return reply.mid(headerSize, length);
        }
        const qint64 left = timeoutMs - clock.elapsed();
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, int(left)) <= 0)
            return std::nullopt;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return std::nullopt;
        reply.append(buffer, n);
    }
}

QJsonObject SwayWorkspace::focusedNode(const QJsonObject& tree)
{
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

QJsonObject SwayWorkspace::focused() const
{
    const std::optional<QByteArray> tree = request(Message::GetTree, {});
    if (!tree)
        return {};
    return focusedNode(QJsonDocument::fromJson(*tree).object());
}

std::optional<RunningApplication> SwayWorkspace::frontmostApplication() const
{
    const QJsonObject node = focused();
    const qint64 pid = node.value(QStringLiteral("pid")).toInteger();
    const qint64 id = node.value(QStringLiteral("id")).toInteger();
    if (pid <= 0 || id <= 0 || id > 0xffffffffLL)
        return std::nullopt;
    return RunningApplication{pid, quint32(id), appIdsOf(node)};
}

void SwayWorkspace::activate(const RunningApplication& application)
{
    if (application.window == 0)
        return;
    request(Message::RunCommand,
            QStringLiteral("[con_id=%1] focus").arg(application.window).toUtf8());
}

QPoint SwayWorkspace::cursorPosition() const
{
    // Overlays open where the user is looking: the middle of the focused window.
    const QJsonObject rect = focused().value(QStringLiteral("rect")).toObject();
    if (rect.isEmpty())
        return {};
    return QPoint(rect.value(QStringLiteral("x")).toInt() +
                      rect.value(QStringLiteral("width")).toInt() / 2,
                  rect.value(QStringLiteral("y")).toInt() +
                      rect.value(QStringLiteral("height")).toInt() / 2);
}

bool SwayWorkspace::openURL(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

QStringList SwayWorkspace::focusedAppIds() const
{
    return appIdsOf(focused());
}

QStringList SwayWorkspace::appIdsOf(const QJsonObject& node)
{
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
