#pragma once
// Moving clipboard data through pipes another program (or the compositor, or a portal) hands
// over, without blocking the main thread: a writer that feeds the pipe as fast as the reader
// takes it, and a read to the pipe's end as coroutine steps, each bounded by how long the other
// side may stay silent.

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QSocketNotifier>
#include <chrono>
#include <functional>
#include <optional>

// Writes the bytes into `fd` (which it owns and closes) and deletes itself when all is written
// or the reader has gone away; `finished` then learns whether everything was written.
class PipeWriter : public QObject {
public:
    PipeWriter(int fd, QByteArray bytes, QObject* parent, std::function<void(bool complete)> finished = {});
    ~PipeWriter() override;

private:
    void writeSome();
    void finish(bool complete);

    int m_fd;
    QByteArray m_bytes;
    qsizetype m_written = 0;
    QSocketNotifier m_notifier;
    std::function<void(bool)> m_finished;
};

// Reads `fd` (which it owns and closes) to its end; none when the writer stays silent for
// `silence` or the read fails.
QCoro::Task<std::optional<QByteArray>> readPipeToEnd(int fd, std::chrono::milliseconds silence);
