#pragma once
// A D-Bus message bus of a test's own: a dbus-daemon started for the test and stopped with it,
// with no services to activate, so only what the test puts on it answers. Connections to it
// are separate peers with their own unique names, as separate programs would be.

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class PrivateBus {
public:
    PrivateBus() = default;
    ~PrivateBus();

    // Starts the daemon; false (with `error()` saying why) when dbus-daemon is missing or fails.
    bool start();
    QString address() const { return m_address; }
    QString error() const { return m_error; }
    // A new connection to the bus under its own connection name (one per simulated program).
    QDBusConnection connect(const QString& connectionName);

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QString m_error;
    QStringList m_connectionNames;
};
