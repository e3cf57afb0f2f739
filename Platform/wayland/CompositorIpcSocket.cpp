/*
 * Carries one request and its answer over a Unix stream socket without blocking the thread. An
 * exchange connects first, trying again while the listener's queue is full, then sends the request
 * in one call and feeds the received chunks to a CompositorReply until the judge settles the
 * answer, the peer hangs up or the time runs out. A single clock covers both the connecting and
 * the reading.
 */
#include "Platform/wayland/CompositorIpcSocket.h"

#include "Platform/ReadableWait.h"
#include "Platform/wayland/CompositorReply.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// How long to wait before trying again to connect to a listener whose queue is full.
constexpr std::chrono::milliseconds busyRetry{5};
} // namespace

CompositorIpcSocket::Connection CompositorIpcSocket::connectTo(const QString& path, int& fd)
{
    fd = -1;
    const QByteArray encoded = QFile::encodeName(path);
    sockaddr_un address{};
    // One byte stays free for the terminating zero, which the zero-initialised address supplies:
    // with Linux's 108-byte sun_path, 107 bytes fit and 108 are refused.
    if (encoded.isEmpty() || size_t(encoded.size()) >= sizeof address.sun_path)
        return Connection::Refused;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (socket < 0)
        return Connection::Refused;
    // A local connection is made or refused at once, or (EAGAIN) the listener has not yet
    // taken the ones before it.
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // Taken before close(), which may overwrite errno.
        const bool busy = errno == EAGAIN;
        ::close(socket);
        return busy ? Connection::Busy : Connection::Refused;
    }
    fd = socket;
    return Connection::Made;
}

bool CompositorIpcSocket::accepts(const QString& path)
{
    int fd = -1;
    const Connection connection = connectTo(path, fd);
    if (fd >= 0)
        ::close(fd);
    // Busy counts as accepting although fd is still -1: a full queue means that something listens.
    return connection != Connection::Refused;
}

QCoro::Task<std::optional<QByteArray>> CompositorIpcSocket::exchange(QString path,
                                                                      QByteArray request,
                                                                      int timeoutMs, Judge judge)
{
    QElapsedTimer clock;
    clock.start();
    int fd = -1;
    for (;;) {
        const Connection connection = connectTo(path, fd);
        if (connection == Connection::Made)
            break;
        // Gives up when the next pause would reach the bound: with 100 ms allowed, Busy at 94 ms
        // waits once more, Busy at 95 ms ends the exchange.
        if (connection == Connection::Refused || clock.elapsed() + busyRetry.count() >= timeoutMs)
            co_return std::nullopt;
        co_await QCoro::sleepFor(busyRetry);
    }
    // Covers every co_return below, and also a coroutine destroyed while it is suspended.
    auto closeSocket = qScopeGuard([fd] { ::close(fd); });
    // Requests are a few bytes: they fit the socket's buffer whole, or the compositor is stuck.
    if (::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) != request.size())
        co_return std::nullopt;

    CompositorReply reply(std::move(judge));
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::recv(fd, chunk.data(), size_t(chunk.size()), 0);
        if (n > 0) {
            const Answer answer = reply.add(chunk.constData(), qsizetype(n));
            if (answer == Answer::Complete)
                co_return reply.bytes();
            if (answer == Answer::Invalid)
                co_return std::nullopt;
            continue;
        }
        if (n == 0) {
            if (reply.close() == Answer::Complete)
                co_return reply.bytes();
            co_return std::nullopt;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            co_return std::nullopt;
        // Only what remains of the bound is waited for, so an answer arriving in small pieces does
        // not renew it: 180 ms into a 500 ms exchange, the wait is at most 320 ms.
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0)
            co_return std::nullopt;
        // (Awaited on its own: g++ 12 mishandles co_await inside || and ?: expressions.)
        const bool readable = co_await waitUntilReadable(fd, std::chrono::milliseconds(left));
        if (!readable)
            co_return std::nullopt;
    }
}
