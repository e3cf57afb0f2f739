#pragma once
// Runs velloby-test-editor (tests/editor) as a separate client on the test desktop and follows
// what it reports on stdout: readiness, key presses, its text.

#include "tests/support/ProcessLines.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>
#include <optional>

class TestEditorProcess {
public:
    explicit TestEditorProcess(QString program) : m_program(std::move(program))
    {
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

    QList<QByteArray> lines() const { return m_output.lines(); }
    bool hasLine(const QByteArray& line) const { return m_output.lines().contains(line); }
    // Whether a line beginning with `prefix` has arrived, waiting up to `timeoutMs` for it.
    bool waitForLine(const QByteArray& prefix, int timeoutMs = 5000)
    {
        return m_output.waitForPrefix(prefix, timeoutMs);
    }
    // The editor's current text, asked for on stdin.
    std::optional<QString> text(int timeoutMs = 5000)
    {
        const qsizetype before = m_output.lines().size();
        m_process.write("text\n");
        const std::optional<QByteArray> line = m_output.waitFor(
            [](const QByteArray& l) { return l.startsWith("text "); }, timeoutMs, before);
        if (!line)
            return std::nullopt;
        return QJsonDocument::fromJson("[" + line->mid(5) + "]").array().at(0).toString();
    }
    qint64 processId() const { return m_process.processId(); }
    // The window id from the "ready" line, or 0.
    quint32 windowId() const
    {
        for (const QByteArray& line : m_output.lines())
            if (line.startsWith("ready "))
                return line.mid(6).toUInt();
        return 0;
    }
    QProcess& process() { return m_process; }

private:
    QString m_program;
    QProcess m_process;
    ProcessLines m_output{m_process, QProcess::StandardOutput};
};
