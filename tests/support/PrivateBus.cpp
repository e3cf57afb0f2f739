/*
 * Writes a bus configuration into a temporary directory, runs dbus-daemon on it and reads back the
 * address it prints, which connect() uses for each connection. The address is empty until start()
 * has succeeded, so start() comes first. The names given to connect() are kept for the destructor,
 * which closes those connections before it stops the daemon.
 */
#include "tests/support/PrivateBus.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>

PrivateBus::~PrivateBus()
{
    // Qt holds named connections in a process-wide table; one left there would be handed out again
    // to a later test that uses the same name.
    for (const QString& name : std::as_const(m_connectionNames))
        QDBusConnection::disconnectFromBus(name);
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(3000))
            m_daemon.kill();
        m_daemon.waitForFinished(1000);
    }
}

bool PrivateBus::start()
{
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
        m_error = QStringLiteral("dbus-daemon is needed (scripts/install-deps.sh)");
        return false;
    }
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary directory for the bus");
        return false;
    }
    QFile config(m_dir.filePath(QStringLiteral("bus.conf")));
    if (!config.open(QIODevice::WriteOnly)) {
        m_error = config.errorString();
        return false;
    }
    config.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/>
<allow eavesdrop="true"/><allow own="*"/></policy></busconfig>
)").arg(m_dir.path()).toUtf8());
    config.close();
    // Without forking, the daemon stays the direct child that the destructor can terminate; the
    // address goes to descriptor 1, the output read below.
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                    QStringLiteral("--config-file=") + config.fileName()});
    if (!m_daemon.waitForStarted(5000)) {
        m_error = QStringLiteral("dbus-daemon did not start: ") + m_daemon.errorString();
        return false;
    }
    // The address is the first thing the daemon prints, once it listens.
    QDeadlineTimer deadline(10000);
    // A wake-up may bring only part of a line, so this waits for a complete one, within ten
    // seconds overall.
    while (!m_daemon.canReadLine() && !deadline.hasExpired())
        m_daemon.waitForReadyRead(int(deadline.remainingTime()));
    m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
    if (m_address.isEmpty()) {
        m_error = QStringLiteral("dbus-daemon printed no address: ")
                  + QString::fromUtf8(m_daemon.readAllStandardError());
        return false;
    }
    return true;
}

QDBusConnection PrivateBus::connect(const QString& connectionName)
{
    // The name must be new: for a name already in use, Qt returns the existing connection, not a
    // second peer.
    m_connectionNames.append(connectionName);
    return QDBusConnection::connectToBus(m_address, connectionName);
}
