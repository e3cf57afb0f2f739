#include "Platform/PipeTransfer.h"

#include "Platform/ReadableWait.h"

#include <QScopeGuard>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

PipeWriter::PipeWriter(int fd, QByteArray bytes, QObject* parent, std::function<void(bool)> finished)
    : QObject(parent), m_fd(fd), m_bytes(std::move(bytes)), m_notifier(fd, QSocketNotifier::Write),
      m_finished(std::move(finished))
{
    fcntl(m_fd, F_SETFL, fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    connect(&m_notifier, &QSocketNotifier::activated, this, [this] { writeSome(); });
    writeSome();
}

PipeWriter::~PipeWriter()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void PipeWriter::writeSome()
{
    while (m_written < m_bytes.size()) {
        const ssize_t n = ::write(m_fd, m_bytes.constData() + m_written, size_t(m_bytes.size() - m_written));
        if (n > 0) {
            m_written += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return; // the notifier calls again once the reader has taken some
        finish(false); // the reader closed its end
        return;
    }
    finish(true);
}

void PipeWriter::finish(bool complete)
{
    m_notifier.setEnabled(false);
    // Closed before anyone is told: the reader sees the end of the data first.
    ::close(m_fd);
    m_fd = -1;
    if (m_finished)
        m_finished(complete);
    deleteLater();
}

QCoro::Task<std::optional<QByteArray>> readPipeToEnd(int fd, std::chrono::milliseconds silence)
{
    auto closePipe = qScopeGuard([fd] { ::close(fd); });
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    QByteArray bytes;
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(fd, chunk.data(), size_t(chunk.size()));
        if (n > 0) {
            bytes.append(chunk.constData(), n);
            continue;
        }
        if (n == 0)
            co_return bytes;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            co_return std::nullopt;
        if (!co_await waitUntilReadable(fd, silence))
            co_return std::nullopt;
    }
}
