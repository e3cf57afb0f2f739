#pragma once
// One request over a compositor's IPC Unix socket (sway's, Hyprland's) and its answer, as a
// coroutine step: the main thread goes on while the compositor answers, and the connection,
// the request and the whole answer share one bound. Each compositor says when its answer is
// whole.

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

class CompositorIpcSocket {
public:
    enum class Answer { Incomplete, Complete, Invalid };
    // Judges the bytes received so far; `closed` once the compositor has hung up.
    using Judge = std::function<Answer(const QByteArray& received, bool closed)>;

    // Sends `request` to the socket at `path` and gives the bytes received once `judge` calls
    // them complete; none when the socket cannot be reached, the answer is invalid, or it is not
    // complete within `timeoutMs`.
    static QCoro::Task<std::optional<QByteArray>> exchange(QString path, QByteArray request,
                                                           int timeoutMs, Judge judge);
    // Whether something listens at `path` (asked without a wait).
    static bool accepts(const QString& path);

private:
    enum class Connection { Made, Busy, Refused };
    // A non-blocking connection to `path` in `fd`; Busy when the listener's queue of new
    // connections is full (sway keeps three), to be tried again shortly.
    static Connection connectTo(const QString& path, int& fd);
};
