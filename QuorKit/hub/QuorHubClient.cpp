/*
 * Connects an application to the hub over the notification bus. start() stores the identity,
 * subscribes the handlers and announces the application; updateStatus() changes the stored look
 * and announces it again. Hide, show and activate requests are filtered by isForMe(), then moved
 * to the thread this object lives in, where the callbacks run. Outgoing messages all go through
 * post(), which sends the current registration() and stays silent until a configuration is stored.
 */
#include "QuorKit/hub/QuorHubClient.h"

#include "Platform/NotificationBus.h"
#include "QuorKit/hub/QuorHubProtocol.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QThread>

using namespace QuorHubProtocol;

QuorHubClient::QuorHubClient(NotificationBus& bus, QObject* parent) : QObject(parent), m_bus(bus)
{
    // The suffix is cut so that "app.desktop" and "app" give the same id; 8 is the length of
    // ".desktop".
    bundleID = QGuiApplication::desktopFileName();
    if (bundleID.endsWith(QStringLiteral(".desktop")))
        bundleID.chop(8);
}

void QuorHubClient::start(const QuorAppConfig& config)
{
    m_config = config;
    // Dropping earlier observers first lets start() be called again without handling each message
    // twice.
    m_bus.removeObserver(this);
    m_bus.addObserver(this, discoverName,
                      [this](const QVariantMap& info) { handleDiscover(info); });
    m_bus.addObserver(this, hideIconName, [this](const QVariantMap& info) { handleHide(info); });
    m_bus.addObserver(this, showIconName, [this](const QVariantMap& info) { handleShow(info); });
    m_bus.addObserver(this, activateName,
                      [this](const QVariantMap& info) { handleActivate(info); });
    if (!bundleID.isEmpty())
        m_bus.claimName(bundleID);
    post(registerName);
}

void QuorHubClient::updateStatus(std::optional<QImage> image, std::optional<QString> symbolName,
                                 std::optional<QString> title)
{
    // Values given before start() are kept although nothing is sent yet; the announcement in
    // start() then carries them.
    if (image)
        statusBarImage = std::move(image);
    if (symbolName)
        statusBarSymbolName = std::move(symbolName);
    if (title)
        statusBarTitle = std::move(title);
    post(registerName);
}

void QuorHubClient::stop()
{
    post(unregisterName);
    m_bus.removeObserver(this);
}

QVariantMap QuorHubClient::registration() const
{
    QVariantMap info;
    if (!m_config)
        return info;
    info.insert(appIDKey, m_config->id);
    info.insert(appNameKey, m_config->name);
    info.insert(bundleIDKey, bundleID);
    // A symbol name that is set, even an empty one, keeps the image out of the message. An image
    // that cannot be rendered is left out, and the rest is still sent.
    if (statusBarSymbolName) {
        info.insert(statusSymbolNameKey, *statusBarSymbolName);
    } else if (statusBarImage) {
        if (const std::optional<QByteArray> png = statusImagePNG(*statusBarImage, screenScale()))
            info.insert(statusImageDataKey, *png);
    }
    if (statusBarTitle)
        info.insert(statusTitleKey, *statusBarTitle);
    return info;
}

void QuorHubClient::post(const QString& name)
{
    // Nothing can be announced before start() gave the identity.
    if (!m_config)
        return;
    m_bus.post(name, registration());
}

qreal QuorHubClient::screenScale()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 2.0;
}

std::optional<QByteArray> QuorHubClient::statusImagePNG(const QImage& image, qreal scale)
{
    if (image.isNull() || scale <= 0)
        return std::nullopt;
    // The size goes through points: a 44 by 44 pixel image with ratio 2 measures 22 points, and at
    // scale 1.5 becomes 33 by 33 pixels. The limit is checked before the bitmap is allocated.
    const QSizeF points = image.deviceIndependentSize();
    const int width = static_cast<int>(points.width() * scale);
    const int height = static_cast<int>(points.height() * scale);
    if (width <= 0 || height <= 0 || width > maxImageSide || height > maxImageSide)
        return std::nullopt;
    QImage bitmap(width, height, QImage::Format_ARGB32_Premultiplied);
    if (bitmap.isNull())
        return std::nullopt;
    bitmap.fill(Qt::transparent);
    {
        // The inner block ends the painter before the bitmap is saved.
        QPainter painter(&bitmap);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(0, 0, width, height), image);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!bitmap.save(&buffer, "PNG"))
        return std::nullopt;
    return png;
}

bool QuorHubClient::isForMe(const QVariantMap& userInfo) const
{
    const auto target = userInfo.constFind(targetIDKey);
    // The type is checked before toString(), which would turn a number into text and let it pass
    // as an id.
    if (target == userInfo.constEnd() || target->metaType() != QMetaType::fromType<QString>() ||
        target->toString().isEmpty())
        return true;
    return m_config && target->toString() == m_config->id;
}

std::optional<QPointF> QuorHubClient::parseAnchor(const QVariantMap& userInfo)
{
    return anchor(userInfo);
}

void QuorHubClient::onMainThread(std::function<void()> work)
{
    // On the object's own thread the work runs at once, so the handler has finished when the call
    // returns.
    if (QThread::currentThread() == thread()) {
        work();
        return;
    }
    // Queued on this object: dropped if the client is gone by then.
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void QuorHubClient::handleDiscover(const QVariantMap&)
{
    // A roll call is answered whoever it names.
    onMainThread([this] { post(registerName); });
}

void QuorHubClient::handleHide(const QVariantMap& userInfo)
{
    if (!isForMe(userInfo))
        return;
    // Parsed before the thread change, because the queued work may run after the message behind
    // this reference is gone.
    const std::optional<QPointF> point = parseAnchor(userInfo);
    onMainThread([this, point] {
        // The anchor is stored before the callback, so onHideIcon can already read it; a request
        // without one keeps the previous anchor.
        if (point)
            hubAnchor = point;
        if (onHideIcon)
            onHideIcon();
    });
}

void QuorHubClient::handleShow(const QVariantMap& userInfo)
{
    if (!isForMe(userInfo))
        return;
    onMainThread([this] {
        if (onShowIcon)
            onShowIcon();
    });
}

void QuorHubClient::handleActivate(const QVariantMap& userInfo)
{
    if (!isForMe(userInfo))
        return;
    const std::optional<QPointF> point = parseAnchor(userInfo);
    onMainThread([this, point] {
        if (point)
            hubAnchor = point;
        // The callback gets this request's own point, which may be empty while hubAnchor still
        // holds an older one.
        if (onActivate)
            onActivate(point);
    });
}
