#pragma once
// Runs velloby-test-editor (tests/editor) as a separate client on the test desktop and follows
// what it reports on stdout: readiness, key presses, its text.

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>
#include <optional>

class TestEditorProcess {
public:
    explicit TestEditorProcess(QString program) : m_program(std::move(program))
    {
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            m_buffer += m_process.readAllStandardOutput();
            qsizetype end;
            while ((end = m_buffer.indexOf('\n')) >= 0) {
                m_lines.append(m_buffer.left(end));
                m_buffer.remove(0, end + 1);
            }
        });
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    ~TestEditorProcess() { stop(); }

    // Starts the editor and waits for a line beginning with `readyLine` ("ready" for a window,
    // "clipboard-owned" for --clipboard-only).
    bool start(const QStringList& arguments, const QByteArray& readyLine = "ready",
               int timeoutMs = 10000)
    {
        m_process.start(m_program, arguments);
        if (!m_process.waitForStarted(timeoutMs))
            return false;
        return waitForLine(readyLine, timeoutMs);
    }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    QList<QByteArray> lines() const { return m_lines; }
    bool hasLine(const QByteArray& line) const { return m_lines.contains(line); }
    // Whether a line beginning with `prefix` has arrived, waiting up to `timeoutMs` for it.
    bool waitForLine(const QByteArray& prefix, int timeoutMs = 5000)
    {
        return QTest::qWaitFor(
            [&] {
                return std::any_of(m_lines.cbegin(), m_lines.cend(),
                                   [&](const QByteArray& l) { return l.startsWith(prefix); });
            },
            timeoutMs);
    }
    // The editor's current text, asked for on stdin.
    std::optional<QString> text(int timeoutMs = 5000)
    {
        const qsizetype before = m_lines.size();
        m_process.write("text\n");
        std::optional<QString> answer;
        // No answer in time leaves `answer` empty, which is what the caller checks.
        (void)QTest::qWaitFor(
            [&] {
                for (qsizetype i = before; i < m_lines.size(); ++i)
                    if (m_lines[i].startsWith("text ")) {
                        const QJsonArray array =
                            QJsonDocument::fromJson("[" + m_lines[i].mid(5) + "]").array();
                        answer = array.at(0).toString();
                        return true;
                    }
                return false;
            },
            timeoutMs);
        return answer;
    }
    qint64 processId() const { return m_process.processId(); }
    // The window id from the "ready" line, or 0.
    quint32 windowId() const
    {
        for (const QByteArray& line : m_lines)
            if (line.startsWith("ready "))
                return line.mid(6).toUInt();
        return 0;
    }
    QProcess& process() { return m_process; }

private:
    QString m_program;
    QProcess m_process;
    QByteArray m_buffer;
    QList<QByteArray> m_lines;
};
