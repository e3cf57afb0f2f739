/*
 * Runs a child program for a test: it starts on construction, takes text lines on its stdin, and
 * has its printed lines collected in order. The list fills from a signal handler while events are
 * processed, so the waiting methods keep the event loop turning until the list matches or 15
 * seconds pass. Destruction closes the child's stdin and kills it only if it has not ended within
 * 5 seconds.
 */
#pragma once
// A quorhub process (hub server or client) driven through its stdin, with the lines it printed.

#include <QProcess>
#include <QTest>

class HubProcess {
public:
    explicit HubProcess(const QStringList& arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Lets the child run without a display.
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            // An unfinished line stays in the buffer until its newline arrives, so the list holds
            // whole lines only.
            while (m_process.canReadLine())
                m_lines.append(QString::fromUtf8(m_process.readLine()).trimmed());
        });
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
    const QStringList& lines() const { return m_lines; }
    // Counts exact matches since the start, so waiting for a second "x" needs times = 2.
    int count(const QString& line) const { return static_cast<int>(m_lines.count(line)); }
    bool running() const { return m_process.state() == QProcess::Running; }
    // Waits until `line` has been printed `times` times.
    bool waitFor(const QString& line, int times = 1)
    {
        return QTest::qWaitFor([&] { return count(line) >= times; }, 15000);
    }
    bool waitForLast(const QString& line)
    {
        return QTest::qWaitFor([&] { return !m_lines.isEmpty() && m_lines.last() == line; }, 15000);
    }
    void kill()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

private:
    QProcess m_process;
    QStringList m_lines;
};
