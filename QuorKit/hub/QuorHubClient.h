#pragma once
// The application side of the hub: announces the application and the look of its tray icon to
// a hub server, answers its roll calls and turns its requests into hide, show and activate
// handlers. One per process; handlers and fields are used on the main thread.

#include "QuorKit/QuorApp.h"

#include <QImage>
#include <QObject>
#include <QPointF>
#include <functional>
#include <optional>

class NotificationBus;

class QuorHubClient : public QObject {
    Q_OBJECT
public:
    explicit QuorHubClient(NotificationBus& bus, QObject* parent = nullptr);

    // Called when the hub asks this application to hide / show its own tray icon.
    std::function<void()> onHideIcon;
    std::function<void()> onShowIcon;
    // Called when the hub activates this application; the point is the anchor, if any.
    std::function<void(std::optional<QPointF>)> onActivate;

    // The last anchor received with a hide or activate request; never cleared.
    std::optional<QPointF> hubAnchor;
    // The icon image sent when there is no symbol name (its device pixel ratio gives its size
    // in points), the symbol name sent in preference to it, and the title sent with either.
    std::optional<QImage> statusBarImage;
    std::optional<QString> statusBarSymbolName;
    std::optional<QString> statusBarTitle;
    // Sent as "bundleID": the desktop file name of the application (empty when it has none).
    // start() claims it as a bus name, so the hub can tell whether the application still runs.
    QString bundleID;

    const std::optional<QuorAppConfig>& config() const { return m_config; }

    // Stores the configuration, starts observing and announces the application.
    void start(const QuorAppConfig& config);
    // Replaces each value given (nullopt leaves the old one) and announces the new look.
    void updateStatus(std::optional<QImage> image, std::optional<QString> symbolName,
                      std::optional<QString> title);
    // Signs off and stops observing.
    void stop();

    // Whether a message is meant for this application: no usable targetID (absent, not a
    // string, empty) addresses every client; otherwise it must equal the configured id.
    bool isForMe(const QVariantMap& userInfo) const;
    static std::optional<QPointF> parseAnchor(const QVariantMap& userInfo);
    // The image as PNG bytes at `scale` pixels per point; nullopt when it cannot be rendered.
    static std::optional<QByteArray> statusImagePNG(const QImage& image, qreal scale);
    // The primary screen's device pixel ratio; 2 without a screen.
    static qreal screenScale();
    // The user info of a register or unregister.
    QVariantMap registration() const;

    // Observers of the hub's messages.
    void handleDiscover(const QVariantMap& userInfo);
    void handleHide(const QVariantMap& userInfo);
    void handleShow(const QVariantMap& userInfo);
    void handleActivate(const QVariantMap& userInfo);

private:
    void post(const QString& name);
    void onMainThread(std::function<void()> work);

    NotificationBus& m_bus;
    std::optional<QuorAppConfig> m_config;
};
