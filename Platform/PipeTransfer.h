#pragma once
// Moving clipboard data through pipes another program (or the compositor, or a portal) hands
// over, without blocking the main thread: a writer that feeds the pipe as fast as the reader
// takes it, and a read to the pipe's end as coroutine steps. Both are bounded: a writer by a
// deadline for the whole transfer, a read by a byte limit, by how long the other side may stay
// silent and by a deadline for the whole read, so that a program that streams without end, or
// never closes its end, or never reads, holds neither memory nor the run for ever.

#include <QByteArray>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <chrono>
#include <functional>

// Writes the bytes into `fd` (which it owns and closes) and deletes itself when all is written,
// the reader has gone away, or `deadline` has passed first (a reader that never reads);
// `finished` then learns whether everything was written.
class PipeWriter : public QObject {
public:
    PipeWriter(int fd, QByteArray bytes, std::chrono::milliseconds deadline, QObject* parent,
               std::function<void(bool complete)> finished = {});
    ~PipeWriter() override;

private:
    void writeSome();
    void finish(bool complete);

    int m_fd;
    QByteArray m_bytes;
    qsizetype m_written = 0;
    QSocketNotifier m_notifier;
    QTimer m_deadline;
    std::function<void(bool)> m_finished;
};

// What one read of a pipe gave: everything the writer sent, or why the read stopped early.
struct PipeRead {
    enum class End {
        Complete,     // the writer closed its end after sending `bytes`
        TooLarge,     // the writer sent more than the byte limit
        Silent,       // the writer sent nothing for the silence bound
        PastDeadline, // the read's deadline passed before the writer closed its end
        Failed,       // the pipe could not be read
    };
    // The limits of one read. A read of several pipes in a row shares one deadline.
    struct Bounds {
        std::chrono::milliseconds silence;
        qint64 maxBytes;
        QDeadlineTimer deadline;
    };

    End end = End::Failed;
    QByteArray bytes; // all of it when Complete; empty otherwise

    bool isComplete() const { return end == End::Complete; }
    // Why the read stopped early, for the log ("" when it is complete).
    const char* shortfall() const;
};

// Reads `fd` (which it owns and closes) to its end within `bounds`. An early end keeps none
// of the bytes read.
QCoro::Task<PipeRead> readPipeToEnd(int fd, PipeRead::Bounds bounds);

// Makes a write to a pipe or socket whose reader has gone fail with EPIPE instead of ending the
// process with SIGPIPE. For the whole process: call once at start, before any other thread.
void ignoreBrokenPipeSignal();
