#pragma once
// The real velloby program started for one test: its own configuration folder and settings
// file, the fake provider's address, its heads-up messages read from stderr, stopped at the end.

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

class VellobyProcess {
public:
    VellobyProcess()
    {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        QObject::connect(&m_process, &QProcess::readyReadStandardError, [this] {
            m_buffer += m_process.readAllStandardError();
            qsizetype end;
            while ((end = m_buffer.indexOf('\n')) >= 0) {
                const QString line = QString::fromUtf8(m_buffer.left(end));
                m_buffer.remove(0, end + 1);
                m_log.append(line);
                if (line.startsWith(hudLinePrefix))
                    m_hud.append(line.mid(hudLinePrefix.size()));
            }
        });
    }
    ~VellobyProcess() { stop(); }

    // Settings the way the application stores them; written before the start.
    QJsonObject settings;
    // Extra environment for this run (QUORKIT_BASE_URL, VELLOBY_REQUEST_TIMEOUT_MS, …).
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

    QString configHome() const { return m_dir.filePath(QStringLiteral("config")); }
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

    bool start()
    {
        QDir().mkpath(configHome() + QStringLiteral("/velloby"));
        QFile file(settingsPath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        file.write(QJsonDocument(settings).toJson());
        file.close();

        QProcessEnvironment env = environment;
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome());
        env.insert(QStringLiteral("VELLOBY_LOG_HUD"), QStringLiteral("1"));
        // Heads-up lines are read by their category, whatever the caller's logging settings.
        env.insert(QStringLiteral("QT_MESSAGE_PATTERN"),
                   QStringLiteral("%{if-category}%{category}: %{endif}%{message}"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("velloby.hud.info=true"));
        env.remove(QStringLiteral("VELLOBY_SETTINGS_FILE"));
        m_process.setProcessEnvironment(env);
        m_process.start(QStringLiteral(VELLOBY_BINARY), {});
        return m_process.waitForStarted(10000);
    }
    // Asks the program to quit the way the session does, and waits for it.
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
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    qint64 processId() const { return m_process.processId(); }

    // Heads-up messages in the order they were shown.
    const QStringList& hudMessages() const { return m_hud; }
    // Waits until `message` has been shown at least `count` times.
    bool waitForHud(const QString& message, int count = 1, int timeoutMs = 10000)
    {
        return QTest::qWaitFor([&] { return m_hud.count(message) >= count; }, timeoutMs);
    }
    QString log() const { return m_log.join(u'\n'); }

private:
    // How a heads-up message reaches stderr: its logging category, then the text.
    static inline const QString hudLinePrefix = QStringLiteral("velloby.hud: ");

    QTemporaryDir m_dir;
    QProcess m_process;
    QByteArray m_buffer;
    QStringList m_log;
    QStringList m_hud;
};
