#include "Platform/wayland/SwayWorkspace.h"

#include "Platform/wayland/CompositorIpcSocket.h"

#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonDocument>
#include <cstring>

namespace {
const QByteArray magic("i3-ipc");
constexpr int headerSize = 6 + 4 + 4;
// A layout tree is a few kilobytes per window; anything far larger is not an answer.
constexpr quint32 maxReplySize = 64 * 1024 * 1024;

// An answer is whole once its header and the payload length it announces have arrived.
CompositorIpcSocket::Answer judgeAnswer(const QByteArray& received, bool closed)
{
    using Answer = CompositorIpcSocket::Answer;
    if (received.size() >= headerSize) {
        if (!received.startsWith(magic))
            return Answer::Invalid;
        quint32 length = 0;
        std::memcpy(&length, received.constData() + 6, sizeof length);
        if (length > maxReplySize)
            return Answer::Invalid;
        if (quint32(received.size()) >= headerSize + length)
            return Answer::Complete;
    }
    return closed ? Answer::Invalid : Answer::Incomplete;
}
} // namespace

SwayWorkspace::SwayWorkspace(QString socketPath) : m_socketPath(std::move(socketPath)) {}

bool SwayWorkspace::isAvailable() const
{
    return CompositorIpcSocket::accepts(m_socketPath);
}

QCoro::Task<std::optional<QByteArray>> SwayWorkspace::request(Message type, QByteArray payload,
                                                              int timeoutMs) const
{
    // The IPC uses the host's byte order.
    QByteArray message = magic;
    const quint32 header[2] = {quint32(payload.size()), quint32(type)};
    message.append(reinterpret_cast<const char*>(header), sizeof header);
    message.append(payload);
    const std::optional<QByteArray> reply =
        co_await CompositorIpcSocket::exchange(m_socketPath, message, timeoutMs, judgeAnswer);
    if (!reply)
        co_return std::nullopt;
    quint32 length = 0;
    std::memcpy(&length, reply->constData() + 6, sizeof length);
    co_return reply->mid(headerSize, length);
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

QCoro::Task<std::optional<RunningApplication>> SwayWorkspace::frontmostApplication() const
{
    const std::optional<QByteArray> tree = co_await request(Message::GetTree, QByteArray());
    const QJsonObject node =
        tree ? focusedNode(QJsonDocument::fromJson(*tree).object()) : QJsonObject();
    // Overlays open where the user is looking: the middle of the focused window.
    const QJsonObject rect = node.value(QStringLiteral("rect")).toObject();
    m_focusedCentre = rect.isEmpty()
                          ? QPoint()
                          : QPoint(rect.value(QStringLiteral("x")).toInt() +
                                       rect.value(QStringLiteral("width")).toInt() / 2,
                                   rect.value(QStringLiteral("y")).toInt() +
                                       rect.value(QStringLiteral("height")).toInt() / 2);
    const qint64 pid = node.value(QStringLiteral("pid")).toInteger();
    const qint64 id = node.value(QStringLiteral("id")).toInteger();
    if (pid <= 0 || id <= 0 || id > 0xffffffffLL)
        co_return std::nullopt;
    co_return RunningApplication{pid, quint32(id), appIdsOf(node)};
}

void SwayWorkspace::activate(const RunningApplication& application)
{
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
