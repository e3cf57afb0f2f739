#pragma once
// Finds out whether a newer version of the application is published on the maker's web site
// and offers to open its download page. Keeps nothing between checks; main thread only.

#include "QuorKit/QuorApp.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QCoroTask>

class QMessageBox;
class QNetworkAccessManager;
class QNetworkReply;

// What a valid version manifest says.
struct QuorUpdateManifest {
    QString version;
    QUrl url;
    QString notes; // empty when absent or not a string
};

// An alert the updater wants to show: its texts and buttons in order (the first is the
// default button).
struct QuorUpdateAlert {
    enum class Kind { UpdateAvailable, UpToDate };
    Kind kind = Kind::UpToDate;
    QString text;
    QString informativeText;
    QStringList buttons;
};

class QuorUpdater : public QObject {
    Q_OBJECT
public:
    explicit QuorUpdater(QuorAppConfig config, QObject* parent = nullptr);
    // A check still waiting for the server ends here, silently, as a failed one would.
    ~QuorUpdater() override;

    const QuorAppConfig& config() const { return m_config; }
    // base URL + "/" + id + "/version.json".
    QUrl manifestURL() const;

    // Starts one check and returns at once. A silent check speaks only when an update exists;
    // an interactive one also says that the application is up to date. Every failure (no
    // connection, time-out, server error, invalid manifest) ends the check without a word.
    void check(bool silent);

    // How long the transfer may stall before the check gives up (5 s).
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    // The network access manager to use; the kit's own one when never set (null).
    void setNetworkAccessManager(QNetworkAccessManager* manager) { m_network = manager; }
    QNetworkAccessManager* networkAccessManager() const { return m_network; }

    // Shows an alert and returns at once; `onChoice` gets the index of the chosen button once
    // the alert is answered (-1 when it is closed without one). The default opens a QMessageBox,
    // raised and activated, without an event loop of its own; tests put their own here to see
    // what would be shown.
    std::function<void(const QuorUpdateAlert&, std::function<void(int)> onChoice)> presentAlert;
    // Opens the download address; QDesktopServices::openUrl by default.
    std::function<bool(const QUrl&)> openURL;

    // Reads a manifest: a JSON object with the strings "version" and "url" (a web address),
    // "notes" optional. Anything else is no manifest.
    static std::optional<QuorUpdateManifest> parseManifest(const QByteArray& data);
    // The running version: the application version, "1.0" when it has none.
    static QString runningVersion();
    // The alerts for a found manifest.
    static QuorUpdateAlert updateAlert(const QuorAppConfig& config,
                                       const QuorUpdateManifest& manifest);
    static QuorUpdateAlert upToDateAlert(const QuorAppConfig& config);

    // The message box that presents an alert (not yet shown): texts, the application's icon,
    // the buttons in order with the first as default.
    static std::unique_ptr<QMessageBox> createMessageBox(const QuorUpdateAlert& alert);

Q_SIGNALS:
    // Emitted when a check has ended, whatever its outcome (after any alert was answered).
    void checkFinished();

private:
    QCoro::Task<> run(bool silent);
    // Shows what the manifest means, if anything, and says checkFinished once that is answered.
    void showResult(const QuorUpdateManifest& manifest, bool silent);
    static void presentWithMessageBox(const QuorUpdateAlert& alert,
                                      std::function<void(int)> onChoice);

    QuorAppConfig m_config;
    std::chrono::milliseconds m_timeout{5000};
    QNetworkAccessManager* m_network = nullptr;
    // Replies of the checks under way, and whether this updater is being destroyed.
    QList<QPointer<QNetworkReply>> m_pending;
    bool m_closing = false;
};
