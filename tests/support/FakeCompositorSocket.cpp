/*
 * Gathers each client's bytes in a buffer of its own until a request is whole, then records it
 * and, unless silent, writes the reply. The framing decides when a request is whole and whether
 * the connection closes afterwards.
 */
#include "tests/support/FakeCompositorSocket.h"

#include <QLocalSocket>
#include <cstring>

namespace {
constexpr int swayHeaderSize = 6 + 4 + 4;
} // namespace

FakeCompositorSocket::FakeCompositorSocket(Framing framing, const QString& path, int backlog)
    : m_framing(framing)
{
    // A socket file left at this path would make listen() fail.
    QLocalServer::removeServer(path);
    m_server.setListenBacklogSize(backlog);
    m_server.listen(path);
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* client = m_server.nextPendingConnection()) {
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            auto received = std::make_shared<QByteArray>();
            connect(client, &QLocalSocket::readyRead, client, [this, client, received] {
                received->append(client->readAll());
                if (answerWhenWhole(client, *received))
                    received->clear();
            });
        }
    });
}

bool FakeCompositorSocket::answerWhenWhole(QLocalSocket* client, const QByteArray& received)
{
    if (m_framing == Framing::Sway) {
        if (received.size() < swayHeaderSize)
            return false;
        quint32 header[2];
        std::memcpy(header, received.constData() + 6, sizeof header);
        // header[0] is the payload length: with 5, the request is whole at 14 + 5 = 19 bytes, and
        // fewer wait for the next readyRead.
        if (quint32(received.size()) < swayHeaderSize + header[0])
            return false;
        types.append(header[1]);
        payloads.append(received.mid(swayHeaderSize, header[0]));
    }
    requests.append(received);
    // The request is already recorded, and true lets the caller empty the buffer for the next one.
    if (silent)
        return true;
    client->write(reply);
    client->flush();
    // Hyprland ends its answer by hanging up; sway keeps the connection for the next request.
    if (m_framing == Framing::Hyprland)
        client->disconnectFromServer();
    return true;
}
