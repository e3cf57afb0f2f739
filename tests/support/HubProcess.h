#pragma once
// A quorhub process (hub server or client) driven through its stdin, with the lines it printed.
// The test defines QUORHUB_TOOL, the program's path.

#include "tests/support/ProcessLines.h"

#include <QProcess>
#include <QTest>

class HubProcess {
public:
    explicit HubProcess(const QStringList& arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(QUORHUB_TOOL), arguments);
    }
    ~HubProcess()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel(); // end of input: the process signs off and quits
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }

    void send(const QString& line) { m_process.write((line + u'\n').toUtf8()); }
    QStringList lines() const
    {
        QStringList all;
        for (const QByteArray& line : m_output.lines())
            all.append(QString::fromUtf8(line).trimmed());
        return all;
    }
    int count(const QString& line) const { return static_cast<int>(lines().count(line)); }
    bool running() const { return m_process.state() == QProcess::Running; }
    // Waits until `line` has been printed `times` times.
    bool waitFor(const QString& line, int times = 1)
    {
        return QTest::qWaitFor([&] { return count(line) >= times; }, 15000);
    }
    bool waitForLast(const QString& line)
    {
        return QTest::qWaitFor(
            [&] {
                const QStringList all = lines();
                return !all.isEmpty() && all.last() == line;
            },
            15000);
    }
    void kill()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

private:
    QProcess m_process;
    ProcessLines m_output{m_process, QProcess::StandardOutput};
};
