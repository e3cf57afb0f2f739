#pragma once
// A compositor's IPC socket, played on the test's own thread: the workspaces wait for answers
// as coroutine steps, so the thread that serves the answer is free. It records each request and
// answers with `reply` as it stands, framed as sway (header with the payload's length; the
// connection stays open) or Hyprland (a plain command; the answer ends where the connection
// does). `silent` plays a compositor that takes requests and never answers.

#include <QByteArray>
#include <QList>
#include <QLocalServer>
#include <QObject>

class QLocalSocket;

class FakeCompositorSocket : public QObject {
    Q_OBJECT
public:
    enum class Framing { Sway, Hyprland };

    // `backlog`: how many new connections the system queues before the socket takes them
    // (sway asks for three).
    FakeCompositorSocket(Framing framing, const QString& path, int backlog = 50);

    bool isListening() const { return m_server.isListening(); }

    QByteArray reply;
    bool silent = false;
    // Each request whole (Hyprland: the command), and for sway its message type and payload.
    QList<QByteArray> requests;
    QList<quint32> types;
    QList<QByteArray> payloads;

private:
    // Answers once the request in `received` is whole; false while more is to come.
    bool answerWhenWhole(QLocalSocket* client, const QByteArray& received);

    Framing m_framing;
    QLocalServer m_server;
};
