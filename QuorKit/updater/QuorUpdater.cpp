#include "QuorKit/updater/QuorUpdater.h"

#include "QuorKit/LogCategories.h"
#include "QuorKit/updater/QuorVersion.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QPushButton>
#include <memory>

#include <QCoroNetworkReply>

namespace {
// A manifest is a few hundred bytes; anything far larger is not one and is not read whole.
constexpr qint64 maxManifestSize = 1024 * 1024;

QNetworkAccessManager* kitNetwork()
{
    static QNetworkAccessManager* manager = new QNetworkAccessManager(qApp);
    return manager;
}

bool isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}
} // namespace

QuorUpdater::QuorUpdater(QuorAppConfig config, QObject* parent)
    : QObject(parent), m_config(std::move(config))
{
    presentAlert = &QuorUpdater::presentWithMessageBox;
    openURL = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

QuorUpdater::~QuorUpdater()
{
    // Aborting finishes each reply at once; its check resumes, sees m_closing and ends. Without
    // this the check would wait for a reply nobody reads and keep its state until exit.
    m_closing = true;
    const QList<QPointer<QNetworkReply>> pending = m_pending;
    for (const QPointer<QNetworkReply>& reply : pending) {
        if (reply)
            reply->abort();
    }
}

QUrl QuorUpdater::manifestURL() const
{
    return QUrl(m_config.baseURL + u'/' + m_config.id + QStringLiteral("/version.json"));
}

void QuorUpdater::check(bool silent)
{
    // The task runs on by itself and frees itself when done.
    run(silent);
}

QCoro::Task<> QuorUpdater::run(bool silent)
{
    QPointer<QuorUpdater> self(this);
    QNetworkRequest request(manifestURL());
    request.setTransferTimeout(static_cast<int>(m_timeout.count()));
    // The manifest may move to another https address; the shared manager's own policy (never
    // follow, for the provider requests) does not apply to it.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkAccessManager* network = m_network ? m_network : kitNetwork();
    // Deleted later: the reply may still be inside its own abort() when the check ends.
    const auto deleteLater = [](QNetworkReply* r) { r->deleteLater(); };
    std::unique_ptr<QNetworkReply, decltype(deleteLater)> reply(network->get(request),
                                                                deleteLater);
    QNetworkReply* rawReply = reply.get();
    m_pending.append(rawReply);
    QObject::connect(rawReply, &QNetworkReply::downloadProgress, rawReply,
                     [rawReply](qint64 received, qint64) {
                         if (received > maxManifestSize)
                             rawReply->abort();
                     });
    co_await reply.get();
    if (!self || self->m_closing)
        co_return;
    m_pending.removeAll(rawReply);

    std::optional<QuorUpdateManifest> manifest;
    // HTTP status codes are not looked at: whatever the server answered is read, and an error
    // page is simply not a manifest. Transport failures (no connection, time-out) end here.
    const bool serverAnswered =
        reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    if (reply->error() == QNetworkReply::NoError || serverAnswered) {
        if (reply->bytesAvailable() <= maxManifestSize)
            manifest = parseManifest(reply->readAll());
    }
    if (manifest) {
        showResult(*manifest, silent);
        co_return;
    }
    Q_EMIT checkFinished();
}

std::optional<QuorUpdateManifest> QuorUpdater::parseManifest(const QByteArray& data)
{
    if (data.isEmpty())
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue version = object.value(QStringLiteral("version"));
    const QJsonValue url = object.value(QStringLiteral("url"));
    if (!version.isString() || !url.isString())
        return std::nullopt;
    const QUrl downloadURL(url.toString(), QUrl::StrictMode);
    // The address comes from a downloaded file and is handed to the desktop to open; only a
    // web address is accepted, so a manifest cannot make the desktop open a local program,
    // file or other scheme handler.
    if (!isWebAddress(downloadURL)) {
        qCInfo(lcQuorKitUpdater,
               "[QuorKit] Update manifest ignored: its url is not an http or https address");
        return std::nullopt;
    }
    const QJsonValue notes = object.value(QStringLiteral("notes"));
    return QuorUpdateManifest{version.toString(), downloadURL,
                              notes.isString() ? notes.toString() : QString()};
}

QString QuorUpdater::runningVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("1.0") : version;
}

QuorUpdateAlert QuorUpdater::updateAlert(const QuorAppConfig& config,
                                         const QuorUpdateManifest& manifest)
{
    QuorUpdateAlert alert;
    alert.kind = QuorUpdateAlert::Kind::UpdateAvailable;
    alert.text = config.name + QStringLiteral(" update available");
    alert.informativeText =
        QStringLiteral("Version ") + manifest.version + QStringLiteral(" is available.");
    if (!manifest.notes.isEmpty())
        alert.informativeText += QStringLiteral("\n\nRelease notes: ") + manifest.notes;
    alert.buttons = {QStringLiteral("Download Update"), QStringLiteral("Later")};
    return alert;
}

QuorUpdateAlert QuorUpdater::upToDateAlert(const QuorAppConfig& config)
{
    QuorUpdateAlert alert;
    alert.kind = QuorUpdateAlert::Kind::UpToDate;
    alert.text = config.name + QStringLiteral(" is up to date");
    alert.informativeText = QStringLiteral("You're running the latest version.");
    alert.buttons = {QStringLiteral("OK")};
    return alert;
}

void QuorUpdater::showResult(const QuorUpdateManifest& manifest, bool silent)
{
    // The alert stays up while everything else goes on; the updater may be gone by its answer.
    QPointer<QuorUpdater> self(this);
    const bool newer = QuorVersion::compare(manifest.version, runningVersion()) > 0;
    if (newer && presentAlert) {
        presentAlert(updateAlert(m_config, manifest), [self, url = manifest.url](int choice) {
            if (!self)
                return;
            if (choice == 0 && isWebAddress(url) && self->openURL)
                self->openURL(url);
            Q_EMIT self->checkFinished();
        });
        return;
    }
    if (!newer && !silent && presentAlert) {
        presentAlert(upToDateAlert(m_config), [self](int) {
            if (self)
                Q_EMIT self->checkFinished();
        });
        return;
    }
    Q_EMIT checkFinished();
}

std::unique_ptr<QMessageBox> QuorUpdater::createMessageBox(const QuorUpdateAlert& alert)
{
    auto box = std::make_unique<QMessageBox>();
    box->setWindowTitle(alert.text);
    box->setText(alert.text);
    box->setInformativeText(alert.informativeText);
    box->setTextFormat(Qt::PlainText);
    // The notes come from a downloaded file: shown as plain text, never as markup. The message
    // is the alert's headline, in bold, and the notes get room to read as a paragraph.
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
    }
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        label->setTextFormat(Qt::PlainText);
        label->setMinimumWidth(320);
    }
    // The application's own icon: its window icon, else the desktop's icon of its name.
    QIcon appIcon = QApplication::windowIcon();
    if (appIcon.isNull() && !QGuiApplication::desktopFileName().isEmpty())
        appIcon = QIcon::fromTheme(QGuiApplication::desktopFileName());
    if (!appIcon.isNull())
        box->setIconPixmap(appIcon.pixmap(64, 64));
    else
        box->setIcon(QMessageBox::Information);
    for (int i = 0; i < alert.buttons.size(); ++i) {
        QPushButton* button = box->addButton(alert.buttons[i], i == 0 ? QMessageBox::AcceptRole
                                                                      : QMessageBox::RejectRole);
        if (i == 0)
            box->setDefaultButton(button);
    }
    return box;
}

void QuorUpdater::presentWithMessageBox(const QuorUpdateAlert& alert,
                                        std::function<void(int)> onChoice)
{
    QMessageBox* box = createMessageBox(alert).release();
    // buttons() lists them in the order they were added.
    const QList<QAbstractButton*> buttons = box->buttons();
    // finished comes once, however the box is closed; the box is still inside its own signal
    // there, so it is deleted later.
    QObject::connect(box, &QDialog::finished, box, [box, buttons, onChoice = std::move(onChoice)] {
        const int choice = static_cast<int>(buttons.indexOf(box->clickedButton()));
        box->deleteLater();
        if (onChoice)
            onChoice(choice);
    });
    // The application sits in the tray without windows: bring the alert to the front.
    box->open();
    box->raise();
    box->activateWindow();
}
