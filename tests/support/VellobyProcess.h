#pragma once
// The real velloby program started by a test, in a home of its own: private XDG configuration,
// data and cache folders in a temporary directory (so the user's settings, autostart entry and
// caches are never touched), its settings written before the start, its stderr kept as lines
// (heads-up messages among them), and stopped at the end. The test defines VELLOBY_BINARY.
//
//   VellobyProcess app;                       // a long-running instance
//   app.useProvider(provider.baseUrl());
//   QVERIFY(app.start());
//   QVERIFY(app.waitForHud("Fixed"));
//
//   VellobyProcess cli;                       // a command that runs to its end
//   const VellobyProcess::Outcome out = cli.runToEnd({"fix"}, "Ths is wrng.");

#include "tests/support/ProcessLines.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

class VellobyProcess {
public:
    VellobyProcess() : m_home(std::make_shared<QTemporaryDir>())
    {
        for (const QString& dir : {configHome() + QStringLiteral("/velloby"), dataHome(),
                                   cacheHome()})
            QDir().mkpath(dir);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_errors.onLine = [this](const QByteArray& line) {
            if (line.startsWith(hudLinePrefix))
                m_hud.append(QString::fromUtf8(line.mid(qsizetype(sizeof hudLinePrefix) - 1)));
        };
    }
    ~VellobyProcess() { stop(); }

    // A second program in the same home, as when the user starts velloby again.
    std::unique_ptr<VellobyProcess> anotherInSameHome() const
    {
        auto other = std::unique_ptr<VellobyProcess>(new VellobyProcess(m_home));
        other->environment = environment;
        return other;
    }

    // Settings the way the application stores them; when not empty, written before the start
    // (replacing what is stored).
    QJsonObject settings;
    // The environment of the next start; the private folders are set over it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();

    // A provider that needs no key: the OpenAI-compatible kind at a local address. No first-run
    // alert stands in the way.
    void useProvider(const QString& baseUrl, const QString& model = QStringLiteral("test-model"))
    {
        settings.insert(QStringLiteral("ai.provider"), QStringLiteral("custom"));
        settings.insert(QStringLiteral("ai.customBaseURL"), baseUrl + QStringLiteral("/v1"));
        settings.insert(QStringLiteral("ai.model.custom"), model);
        settings.insert(QStringLiteral("hasShownPrivacyNotice"), true);
        settings.insert(QStringLiteral("hasShownUpdatePrompt"), true);
        settings.insert(QStringLiteral("autoCheckUpdates"), false);
    }
    // Stored data values (shortcuts) are kept as base64 in a one-key object.
    static QJsonObject data(const QByteArray& bytes)
    {
        return QJsonObject{{QStringLiteral("$data"), QString::fromLatin1(bytes.toBase64())}};
    }

    QString configHome() const { return m_home->filePath(QStringLiteral("config")); }
    QString dataHome() const { return m_home->filePath(QStringLiteral("data")); }
    QString cacheHome() const { return m_home->filePath(QStringLiteral("cache")); }
    QString settingsPath() const { return configHome() + QStringLiteral("/velloby/settings.json"); }
    QString autostartPath() const
    {
        return configHome() + QStringLiteral("/autostart/com.quorvane.velloby.desktop");
    }
    QJsonObject storedSettings() const
    {
        QFile file(settingsPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    // The program started: this build's velloby, or another build that a benchmark compares.
    QString program = QStringLiteral(VELLOBY_BINARY);

    bool start(const QStringList& arguments = {})
    {
        if (!settings.isEmpty()) {
            QFile file(settingsPath());
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return false;
            file.write(QJsonDocument(settings).toJson());
        }
        QProcessEnvironment env = environment;
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome());
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome());
        env.insert(QStringLiteral("XDG_CACHE_HOME"), cacheHome());
        env.insert(QStringLiteral("VELLOBY_LOG_HUD"), QStringLiteral("1"));
        // Heads-up lines are read by their category, whatever the caller's logging settings.
        env.insert(QStringLiteral("QT_MESSAGE_PATTERN"),
                   QStringLiteral("%{if-category}%{category}: %{endif}%{message}"));
        // The accessibility walk's size and time are logged for the measurements.
        env.insert(QStringLiteral("QT_LOGGING_RULES"),
                   QStringLiteral("velloby.hud.info=true;platform.accessibility.debug=true"));
        if (!environment.contains(QStringLiteral("VELLOBY_SETTINGS_FILE")))
            env.remove(QStringLiteral("VELLOBY_SETTINGS_FILE"));
        m_process.setProcessEnvironment(env);
        m_process.start(program, arguments);
        return m_process.waitForStarted(10000);
    }
    // Asks the program to quit the way the session does, and waits for it; false when it had
    // to be killed.
    bool stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return true;
        m_process.terminate();
        if (m_process.waitForFinished(10000))
            return true;
        m_process.kill();
        m_process.waitForFinished(5000);
        return false;
    }
    // Waits for the program to end by itself, the test's event loop running meanwhile.
    bool waitForExit(int timeoutMs = 10000)
    {
        return QTest::qWaitFor([this] { return m_process.state() == QProcess::NotRunning; },
                               timeoutMs);
    }
    // The exit code of a program that ended normally; -1 after a crash or a kill.
    int exitCode() const
    {
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    qint64 processId() const { return m_process.processId(); }

    struct Outcome {
        int exitCode = -2; // -2: did not start or did not end in time; -1: crashed
        QByteArray out;
        QByteArray err;
    };
    // Runs a command to its end with `input` on its stdin, while the test's event loop keeps
    // serving (a fake provider in this process answers meanwhile).
    Outcome runToEnd(const QStringList& arguments, const QByteArray& input = {},
                     int timeoutMs = 60000)
    {
        if (!start(arguments))
            return {};
        m_process.write(input);
        m_process.closeWriteChannel();
        if (!waitForExit(timeoutMs)) {
            stop();
            return {};
        }
        return {exitCode(), m_process.readAllStandardOutput(), m_errors.bytes()};
    }

    // Heads-up messages in the order they were shown.
    const QStringList& hudMessages() const { return m_hud; }
    // Waits until `message` has been shown at least `count` times.
    bool waitForHud(const QString& message, int count = 1, int timeoutMs = 10000)
    {
        return QTest::qWaitFor([&] { return m_hud.count(message) >= count; }, timeoutMs);
    }
    // Everything the program wrote to stderr, for a failing test's message.
    QString log() const { return QString::fromUtf8(m_errors.lines().join('\n')); }

private:
    // How a heads-up message reaches stderr: its logging category, then the text.
    static constexpr char hudLinePrefix[] = "velloby.hud: ";

    explicit VellobyProcess(std::shared_ptr<QTemporaryDir> home) : VellobyProcess()
    {
        m_home = std::move(home);
    }

    std::shared_ptr<QTemporaryDir> m_home;
    QProcess m_process;
    ProcessLines m_errors{m_process, QProcess::StandardError};
    QStringList m_hud;
};
