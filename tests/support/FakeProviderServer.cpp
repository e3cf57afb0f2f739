/*
 * Collects the bytes of each connection until a whole request is there, records it and writes the
 * next scripted reply. onConnection gives a socket its buffer in m_buffers, onReadyRead cuts
 * requests off that buffer, and answer carries out the reply's mode. The entry in m_buffers also
 * marks a connection as still served: once it is gone, no more input is parsed. Held sockets wait
 * in m_held until releaseHeld sends them through answer again. Socket signals drive it all, so the
 * event loop must run, and a reply must be queued before its request is parsed.
 */
#include "tests/support/FakeProviderServer.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QTcpSocket>

QByteArray FakeProviderServer::Request::header(const QByteArray& name) const
{
    // The first match wins when a header was sent twice.
    for (const Header& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

QJsonObject FakeProviderServer::Request::json() const
{
    return QJsonDocument::fromJson(body).object();
}

FakeProviderServer::Reply FakeProviderServer::Reply::json(const QJsonObject& object, int status)
{
    return raw(status, QJsonDocument(object).toJson(QJsonDocument::Compact), "application/json");
}

FakeProviderServer::Reply FakeProviderServer::Reply::raw(int status, const QByteArray& body,
                                                         const QByteArray& contentType)
{
    Reply reply;
    reply.status = status;
    reply.body = body;
    // Content-Length is left out because answer() adds it from the body's size.
    reply.headers.append({"Content-Type", contentType});
    return reply;
}

FakeProviderServer::Reply FakeProviderServer::Reply::neverAnswer()
{
    Reply reply;
    reply.mode = Mode::NeverAnswer;
    return reply;
}

FakeProviderServer::Reply FakeProviderServer::Reply::closeMidBody(const QByteArray& body)
{
    Reply reply = raw(200, body, "application/json");
    reply.mode = Mode::CloseMidBody;
    return reply;
}

FakeProviderServer::Reply FakeProviderServer::Reply::held()
{
    Reply reply;
    reply.mode = Mode::Held;
    return reply;
}

bool FakeProviderServer::releaseHeld(const Reply& reply)
{
    // Clients that gave up while waiting are skipped: with a closed and an open socket in the
    // list, the first is dropped and the second answered. The state check covers sockets that are
    // closed but not yet deleted.
    while (!m_held.isEmpty()) {
        QPointer<QTcpSocket> socket = m_held.takeFirst();
        if (socket && socket->state() == QAbstractSocket::ConnectedState) {
            answer(socket, reply);
            return true;
        }
    }
    return false;
}

FakeProviderServer::FakeProviderServer(QObject* parent) : QObject(parent)
{
    m_fallback = Reply::json({}, 404);
    connect(&m_server, &QTcpServer::newConnection, this, &FakeProviderServer::onConnection);
    // No port is named, so the system picks a free one, which port() reports.
    if (!m_server.listen(QHostAddress::LocalHost))
        qFatal("FakeProviderServer: cannot listen on 127.0.0.1: %s",
               qPrintable(m_server.errorString()));
}

QString FakeProviderServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

void FakeProviderServer::enqueue(const Reply& reply)
{
    m_queue.enqueue(reply);
}

void FakeProviderServer::reset()
{
    // The fallback, the connection counts and open connections stay. Requests waiting on a held
    // reply are forgotten and can no longer be released.
    m_queue.clear();
    m_requests.clear();
    m_held.clear();
}

void FakeProviderServer::closeConnections()
{
    // Works on a copy of the keys, since a socket may disconnect at once and its handler then
    // removes it from m_buffers.
    const QList<QTcpSocket*> open = m_buffers.keys();
    for (QTcpSocket* socket : open)
        socket->disconnectFromHost();
}

void FakeProviderServer::onConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        ++m_connections;
        m_buffers.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            ++m_closedConnections;
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void FakeProviderServer::onReadyRead(QTcpSocket* socket)
{
    // Input after a half-sent answer ends here; the lookup below would otherwise create a new
    // buffer for the socket.
    if (!m_buffers.contains(socket))
        return;
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    // A connection may carry several requests one after the other (keep-alive).
    for (;;) {
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        Request request;
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        qsizetype contentLength = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const Header h{line.left(colon).trimmed(), line.mid(colon + 1).trimmed()};
            request.headers.append(h);
            if (h.first.compare("content-length", Qt::CaseInsensitive) == 0)
                contentLength = h.second.toLongLong();
        }
        const qsizetype bodyStart = headerEnd + 4;
        // Nothing has been removed yet, so the request is parsed afresh when more arrives. With
        // headers ending at 100 and a length of 10, a buffer of 108 bytes holds 4 body bytes and
        // waits. Without a Content-Length the body counts as empty.
        if (buffer.size() - bodyStart < contentLength)
            return;
        request.body = buffer.mid(bodyStart, contentLength);
        buffer.remove(0, bodyStart + contentLength);
        // Recorded before answering, so requests that never get an answer are listed too.
        m_requests.append(request);
        answer(socket, m_queue.isEmpty() ? m_fallback : m_queue.dequeue());
        Q_EMIT requestReceived();
        // The answer or a slot on the signal may have dropped this connection, and the buffer
        // reference would then be dangling.
        if (!m_buffers.contains(socket))
            return;
    }
}

void FakeProviderServer::answer(QTcpSocket* socket, const Reply& reply)
{
    if (reply.mode == Reply::Mode::NeverAnswer)
        return;
    if (reply.mode == Reply::Mode::Held) {
        m_held.append(socket);
        return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Scripted\r\n";
    for (const Header& h : reply.headers)
        head += h.first + ": " + h.second + "\r\n";
    // Announces the full size even when only half is sent: a 100-byte body closed midway delivers
    // 50, so the client can tell it was cut short.
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n";
    socket->write(head);
    if (reply.mode == Reply::Mode::CloseMidBody) {
        socket->write(reply.body.left(reply.body.size() / 2));
        m_buffers.remove(socket);
        socket->disconnectFromHost(); // after the pending bytes are written
        return;
    }
    socket->write(reply.body);
}
