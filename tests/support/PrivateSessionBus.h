/*
 * Runs dbus-daemon on a configuration written to a temporary directory and takes the bus address
 * from the first line it prints. Qt connects to the session bus once and keeps that connection, so
 * a later change of the variable would not move it.
 */
#pragma once
// A session bus of the test's own (no service activation, so nothing starts behind its back);
// start() points DBUS_SESSION_BUS_ADDRESS at it and must run before the first bus use.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

class PrivateSessionBus {
public:
    ~PrivateSessionBus()
    {
        m_daemon.terminate();
        m_daemon.waitForFinished(5000);
    }

    bool start()
    {
        if (!m_dir.isValid())
            return false;
        QFile config(m_dir.filePath(QStringLiteral("bus.conf")));
        if (!config.open(QIODevice::WriteOnly))
            return false;
        config.write(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/>
<allow eavesdrop="true"/><allow own="*"/></policy></busconfig>
)");
        config.close();
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                        QStringLiteral("--config-file=") + config.fileName()});
        if (!m_daemon.waitForStarted())
            return false;
        const QDeadlineTimer deadline(10000);
        // Waits in steps of at most 100 ms, so the ten-second deadline is checked again even while
        // the daemon stays silent.
        while (!m_daemon.canReadLine() && !deadline.hasExpired())
            m_daemon.waitForReadyRead(100);
        m_address = m_daemon.readLine().trimmed();
        if (m_address.isEmpty())
            return false;
        // Set only once an address is known, so a failed start() leaves the environment as it was.
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_address);
        return true;
    }

    QByteArray address() const { return m_address; }

private:
    // Declared before the process, hence destroyed after it: the configuration file outlives the
    // daemon.
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QByteArray m_address;
};
