#pragma once
// D-Bus messages sent by this process to itself over a private connection between two peers
// (no bus needed) and given back as they arrive: values of container types then come as the
// QDBusArgument that another program's message brings, not as the QVariant they were sent as.
// Made once; where no connection can be set up, nothing is sent and the targets use the
// values as they built them.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServer>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QDir>
#include <QTimer>
#include <optional>

class DBusLoopback : public QDBusVirtualObject {
public:
    DBusLoopback() : m_server(QStringLiteral("unix:tmpdir=") + QDir::tempPath())
    {
        QObject::connect(&m_server, &QDBusServer::newConnection, this,
                         [this](const QDBusConnection& connection) {
                             m_receiver.emplace(connection);
                             m_receiver->registerVirtualObject(QString::fromLatin1(objectPath),
                                                               this, QDBusConnection::SubPath);
                         });
        if (!m_server.isConnected())
            return;
        m_sender.emplace(
            QDBusConnection::connectToPeer(m_server.address(), QStringLiteral("fuzz-loopback")));
        if (!m_sender->isConnected() || !waitFor([this] { return m_receiver.has_value(); })) {
            m_sender.reset();
            m_receiver.reset();
        }
    }

    // A message with `arguments` as the other end receives it; none when D-Bus cannot carry
    // them or there is no connection.
    std::optional<QDBusMessage> roundTrip(const QVariantList& arguments)
    {
        if (!m_sender || !m_receiver)
            return std::nullopt;
        // Each message has a path of its own, so a late one is never taken for the next.
        m_expected = QStringLiteral("%1/m%2").arg(QString::fromLatin1(objectPath)).arg(++m_sent);
        QDBusMessage message = QDBusMessage::createMethodCall(
            QString(), m_expected, QStringLiteral("org.example.Fuzz"), QStringLiteral("Deliver"));
        message.setArguments(arguments);
        m_received.reset();
        if (!m_sender->send(message))
            return std::nullopt;
        waitFor([this] { return m_received.has_value(); });
        return m_received;
    }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override
    {
        if (message.path() == m_expected)
            m_received = message;
        return true;
    }

private:
    static constexpr char objectPath[] = "/fuzz";

    // Runs the event loop until `done` or for at most five seconds; whether it is done.
    template <typename Done> static bool waitFor(Done done)
    {
        const QDeadlineTimer deadline(5000);
        // Wakes the wait now and then, so the deadline is seen even when nothing arrives.
        QTimer tick;
        tick.start(10);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return done();
    }

    QDBusServer m_server;
    std::optional<QDBusConnection> m_sender;
    std::optional<QDBusConnection> m_receiver;
    QString m_expected;
    quint64 m_sent = 0;
    std::optional<QDBusMessage> m_received;
};
