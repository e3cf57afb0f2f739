#pragma once
// A tiny HTTP server on 127.0.0.1 for update checks: records the paths asked for and answers
// every request with the status and body the test set, or not at all (to provoke a time-out).

#include <QByteArray>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

class ManifestServer : public QObject {
    Q_OBJECT
public:
    int status = 200;
    QByteArray body;
    bool answer = true;
    QStringList requestedPaths;
    int disconnections = 0; // connections the client closed or dropped

    ManifestServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, &ManifestServer::accept);
    }
    QString baseURL() const
    {
        return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
    }

private:
    void accept()
    {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this] { ++disconnections; });
        }
    }
    void read(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n"))
            return;
        const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
        requestedPaths.append(QString::fromLatin1(requestLine.value(1)));
        buffer.clear();
        if (!answer)
            return;
        QByteArray response =
            "HTTP/1.1 " + QByteArray::number(status) + " X\r\n" +
            "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
            "\r\nConnection: close\r\n\r\n" + body;
        socket->write(response);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};
