#pragma once
// The lines a child process writes on one of its channels, collected as they arrive, for tests
// that follow what a program says (readiness, events, answers to questions on its stdin).
// Main thread only; the event loop must run (the waits below run it).

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <functional>
#include <optional>

class ProcessLines {
public:
    ProcessLines(QProcess& process, QProcess::ProcessChannel channel);
    ~ProcessLines()
    {
        QObject::disconnect(m_connection);
        QObject::disconnect(m_finishedConnection);
    }
    ProcessLines(const ProcessLines&) = delete;
    ProcessLines& operator=(const ProcessLines&) = delete;

    // Complete lines so far, without their line ends.
    const QList<QByteArray>& lines() const { return m_lines; }
    // Every byte read so far, line ends and an unfinished last line included.
    const QByteArray& bytes() const { return m_bytes; }
    // Runs for each complete line as it arrives, after it was added to lines().
    std::function<void(const QByteArray&)> onLine;

    // The first line from index `from` on that `matches`, waiting up to `timeoutMs` for it.
    std::optional<QByteArray> waitFor(const std::function<bool(const QByteArray&)>& matches,
                                      int timeoutMs, qsizetype from = 0) const;
    // Whether a line beginning with `prefix` has arrived, waiting up to `timeoutMs` for it.
    bool waitForPrefix(const QByteArray& prefix, int timeoutMs, qsizetype from = 0) const;

private:
    void read();

    QProcess& m_process;
    QProcess::ProcessChannel m_channel;
    QMetaObject::Connection m_connection;
    QMetaObject::Connection m_finishedConnection;
    QByteArray m_bytes;
    QByteArray m_partial;
    QList<QByteArray> m_lines;
};
