/*
 * Turns the raw output of a child process into complete lines that tests can wait for. The
 * ready-read signal of the chosen channel and the finished signal both lead to read(), which
 * appends the new bytes to two buffers and cuts complete lines off one of them. The waiting
 * methods only search the collected lines, while the event loop delivers more.
 */
#include "tests/support/ProcessLines.h"

#include <QTest>

ProcessLines::ProcessLines(QProcess& process, QProcess::ProcessChannel channel)
    : m_process(process), m_channel(channel)
{
    const auto signal = channel == QProcess::StandardOutput
                            ? &QProcess::readyReadStandardOutput
                            : &QProcess::readyReadStandardError;
    // The lambda holds `this`, so the destructor disconnects it; with the process as context, the
    // connection also ends when the process goes first.
    m_connection = QObject::connect(&process, signal, &process, [this] { read(); });
    // What is still buffered when the program ends is read then.
    m_finishedConnection =
        QObject::connect(&process, &QProcess::finished, &process, [this] { read(); });
}

void ProcessLines::read()
{
    const QByteArray arrived = m_channel == QProcess::StandardOutput
                                   ? m_process.readAllStandardOutput()
                                   : m_process.readAllStandardError();
    m_bytes += arrived;
    m_partial += arrived;
    qsizetype end;
    // One read may bring several lines or half of one: "a\nb\r\nc" yields "a" and "b" and keeps
    // "c" in m_partial until its newline comes.
    while ((end = m_partial.indexOf('\n')) >= 0) {
        QByteArray line = m_partial.left(end);
        // Removed before onLine runs, so a callback that spins the event loop and re-enters read()
        // does not meet this line again.
        m_partial.remove(0, end + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        m_lines.append(line);
        if (onLine)
            onLine(line);
    }
}

std::optional<QByteArray>
ProcessLines::waitFor(const std::function<bool(const QByteArray&)>& matches, int timeoutMs,
                      qsizetype from) const
{
    std::optional<QByteArray> found;
    // Not finding it in time leaves `found` empty, which is what the caller checks.
    (void)QTest::qWaitFor(
        [&] {
            // Each check starts at `from` again, so `matches` may be called several times for the
            // same line.
            for (qsizetype i = from; i < m_lines.size(); ++i)
                if (matches(m_lines[i])) {
                    found = m_lines[i];
                    return true;
                }
            return false;
        },
        timeoutMs);
    return found;
}

bool ProcessLines::waitForPrefix(const QByteArray& prefix, int timeoutMs, qsizetype from) const
{
    return waitFor([&](const QByteArray& line) { return line.startsWith(prefix); }, timeoutMs,
                   from)
        .has_value();
}
