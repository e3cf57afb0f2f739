#include "Platform/PipeTransfer.h"

#include "Platform/LogCategories.h"
#include "Platform/ReadableWait.h"

#include <QScopeGuard>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

PipeWriter::PipeWriter(int fd, QByteArray bytes, std::chrono::milliseconds deadline,
                       QObject* parent, std::function<void(bool)> finished)
    : QObject(parent), m_fd(fd), m_bytes(std::move(bytes)), m_notifier(fd, QSocketNotifier::Write),
      m_finished(std::move(finished))
{
    fcntl(m_fd, F_SETFL, fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    connect(&m_notifier, &QSocketNotifier::activated, this, [this] { writeSome(); });
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        qCWarning(lcPlatformClipboard,
                  "A program took only %lld of %lld bytes of the clipboard in %lld ms; the "
                  "transfer is ended",
                  qlonglong(m_written), qlonglong(m_bytes.size()),
                  qlonglong(m_deadline.interval()));
        finish(false);
    });
    m_deadline.start(deadline);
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
        const int error = n < 0 ? errno : 0;
        if (error == EINTR)
            continue;
        if (error == EAGAIN || error == EWOULDBLOCK)
            return; // the notifier calls again once the reader has taken some
        // SIGPIPE is ignored (ignoreBrokenPipeSignal), so a reader that went away shows as EPIPE.
        if (error == EPIPE)
            qCInfo(lcPlatformClipboard,
                   "A program closed the clipboard transfer after %lld of %lld bytes",
                   qlonglong(m_written), qlonglong(m_bytes.size()));
        else
            qCWarning(lcPlatformClipboard, "Writing clipboard data failed: %s",
                      error != 0 ? std::strerror(error) : "nothing written");
        finish(false);
        return;
    }
    finish(true);
}

void PipeWriter::finish(bool complete)
{
    m_notifier.setEnabled(false);
    m_deadline.stop();
    // Closed before anyone is told: the reader sees the end of the data first.
    ::close(m_fd);
    m_fd = -1;
    if (m_finished)
        m_finished(complete);
    deleteLater();
}

const char* PipeRead::shortfall() const
{
    switch (end) {
    case End::Complete:
        return "";
    case End::TooLarge:
        return "more data than the limit";
    case End::Silent:
        return "the sender stopped answering";
    case End::PastDeadline:
        return "the time limit passed";
    case End::Failed:
        break;
    }
    return "the pipe could not be read";
}

QCoro::Task<PipeRead> readPipeToEnd(int fd, PipeRead::Bounds bounds)
{
    auto closePipe = qScopeGuard([fd] { ::close(fd); });
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    QByteArray bytes;
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(fd, chunk.data(), size_t(chunk.size()));
        if (n > 0) {
            // Never more than the limit in memory, and no endless stream past the deadline.
            if (bytes.size() + n > bounds.maxBytes)
                co_return PipeRead{PipeRead::End::TooLarge, {}};
            if (bounds.deadline.hasExpired())
                co_return PipeRead{PipeRead::End::PastDeadline, {}};
            bytes.append(chunk.constData(), n);
            continue;
        }
        if (n == 0)
            co_return PipeRead{PipeRead::End::Complete, bytes};
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            co_return PipeRead{PipeRead::End::Failed, {}};
        // Waits for the silence bound or what is left of the deadline, whichever ends first.
        const qint64 leftMs = bounds.deadline.remainingTime(); // -1: no deadline
        if (leftMs == 0)
            co_return PipeRead{PipeRead::End::PastDeadline, {}};
        const bool deadlineFirst = leftMs > 0 && leftMs < bounds.silence.count();
        const std::chrono::milliseconds wait =
            deadlineFirst ? std::chrono::milliseconds(leftMs) : bounds.silence;
        if (!co_await waitUntilReadable(fd, wait))
            co_return PipeRead{deadlineFirst ? PipeRead::End::PastDeadline : PipeRead::End::Silent,
                               {}};
    }
}

void ignoreBrokenPipeSignal()
{
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
}
