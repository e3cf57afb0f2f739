#pragma once
// The one fake HTTP server of the tests, standing in for a language-model provider or the
// maker's update server: a small HTTP/1.1 server on 127.0.0.1 that records every request
// (method, target, headers, body) and answers from a script.
//
//   FakeProviderServer server;                       // listens at once on a free port
//   qputenv("VELLOBY_OPENAI_BASE_URL", server.baseUrl().toUtf8());
//   server.enqueue(FakeProviderServer::Reply::json({{"output", ...}}));
//   ... run the request, then QTRY_COMPARE(server.requests().size(), 1) ...
//   server.requests()[0].json()["model"], server.requests()[0].header("authorization")
//
// Replies are used in the order they were queued; once the queue is empty every request gets
// the fallback reply (404 with an empty JSON object unless setFallback changed it). Besides
// complete answers a reply can never answer, close the connection half-way through its body,
// or carry any bytes at all (huge, not JSON, not UTF-8). Main thread only.

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QQueue>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

class FakeProviderServer : public QObject {
    Q_OBJECT
public:
    using Header = QPair<QByteArray, QByteArray>;

    struct Request {
        QByteArray method;     // "POST", "GET"
        QByteArray target;     // path and query exactly as sent: "/v1/models?limit=100"
        QList<Header> headers; // in the order sent, names as sent
        QByteArray body;

        // The value of a header, names compared without case; null when it was not sent.
        QByteArray header(const QByteArray& name) const;
        bool hasHeader(const QByteArray& name) const { return !header(name).isNull(); }
        // The path without the query.
        QByteArray path() const
        {
            const qsizetype query = target.indexOf('?');
            return query < 0 ? target : target.left(query);
        }
        // The body as a JSON object (empty when it is none).
        QJsonObject json() const;
    };

    struct Reply {
        enum class Mode {
            Complete,     // status line, headers and the whole body
            NeverAnswer,  // reads the request and sends nothing, keeping the connection open
            CloseMidBody, // announces the whole body, sends half of it and closes
            Held,         // waits, connection open, until releaseHeld() gives the answer
        };
        int status = 200;
        QList<Header> headers;
        QByteArray body;
        Mode mode = Mode::Complete;

        static Reply json(const QJsonObject& object, int status = 200);
        static Reply raw(int status, const QByteArray& body,
                         const QByteArray& contentType = "text/plain");
        static Reply neverAnswer();
        static Reply closeMidBody(const QByteArray& body);
        static Reply held();
    };

    explicit FakeProviderServer(QObject* parent = nullptr);

    quint16 port() const { return m_server.serverPort(); }
    // "http://127.0.0.1:<port>": what the base-URL settings and variables take.
    QString baseUrl() const;

    void enqueue(const Reply& reply);
    void setFallback(const Reply& reply) { m_fallback = reply; }
    // Answers the oldest request that is waiting on a held reply; false when none is waiting.
    bool releaseHeld(const Reply& reply);
    qsizetype heldCount() const { return m_held.size(); }
    const QList<Request>& requests() const { return m_requests; }
    // How many connections clients have opened so far (reuse keeps this at one).
    int connectionCount() const { return m_connections; }
    // How many of those connections have been closed since, by either side.
    int closedConnectionCount() const { return m_closedConnections; }
    // Forgets the recorded requests and the queued replies.
    void reset();
    // Closes every open connection, as a provider does with idle ones after a while.
    void closeConnections();

Q_SIGNALS:
    void requestReceived();

private:
    void onConnection();
    void onReadyRead(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const Reply& reply);

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QQueue<Reply> m_queue;
    QList<QPointer<QTcpSocket>> m_held;
    Reply m_fallback;
    QList<Request> m_requests;
    int m_connections = 0;
    int m_closedConnections = 0;
};

// Replies can be columns of Qt Test data tables.
Q_DECLARE_METATYPE(FakeProviderServer::Reply)
