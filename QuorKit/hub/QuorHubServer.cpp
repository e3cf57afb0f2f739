/*
 * Keeps a registry of applications fed by bus messages and posts commands back to them. A register
 * message goes from handleRegister, which checks its fields, through onMainThread to registerApp,
 * which updates the registry, sorts it and calls onRegistryChanged; unregister messages take a
 * parallel path. m_apps holds identity and order, m_statusInfos the looks under the same ids. The
 * observers are installed by start(), and the hide, show and activate calls only post, changing
 * nothing here.
 */
#include "QuorKit/hub/QuorHubServer.h"

#include "Platform/NotificationBus.h"
#include "QuorKit/LogCategories.h"
#include "QuorKit/hub/QuorHubProtocol.h"

#include <QBuffer>
#include <QCollator>
#include <QFile>
#include <QImageReader>
#include <QThread>

using namespace QuorHubProtocol;

QuorHubServer::QuorHubServer(NotificationBus& bus, QObject* parent) : QObject(parent), m_bus(bus)
{
    // cachedSymbol keeps what this returns, so a replacement set later does not affect names
    // already in the cache.
    symbolImage = [](const QString& name) {
        const QString resource = QStringLiteral(":/icons/") + name + QStringLiteral(".svg");
        if (QFile::exists(resource))
            return QIcon(resource);
        return QIcon::hasThemeIcon(name) ? QIcon::fromTheme(name) : QIcon();
    };
}

void QuorHubServer::start()
{
    // Clearing this object's observers first keeps a second start() from handling each message
    // twice.
    m_bus.removeObserver(this);
    m_bus.addObserver(this, registerName,
                      [this](const QVariantMap& info) { handleRegister(info); });
    m_bus.addObserver(this, unregisterName,
                      [this](const QVariantMap& info) { handleUnregister(info); });
    qCInfo(lcQuorKitHub, "[QuorHub] server started — discovering Quor apps");
    // Posted after the observers are in place, so that the answers find a handler.
    m_bus.post(discoverName, {});
}

void QuorHubServer::rediscover()
{
    m_bus.post(discoverName, {});
}

void QuorHubServer::stop()
{
    // Only the observers go. The registered applications and their looks stay, and work already
    // queued for the main thread still runs.
    m_bus.removeObserver(this);
}

void QuorHubServer::hideAll(std::optional<QPointF> anchor)
{
    QVariantMap info;
    insertAnchor(info, anchor);
    m_bus.post(hideIconName, info);
}

void QuorHubServer::showAll()
{
    m_bus.post(showIconName, {});
}

void QuorHubServer::hide(const QuorHubApp& app, std::optional<QPointF> anchor)
{
    // The target id singles out one application; hideAll and showAll send none.
    QVariantMap info{{targetIDKey, app.id}};
    insertAnchor(info, anchor);
    m_bus.post(hideIconName, info);
}

void QuorHubServer::show(const QuorHubApp& app)
{
    m_bus.post(showIconName, {{targetIDKey, app.id}});
}

void QuorHubServer::activate(const QuorHubApp& app, std::optional<QPointF> anchor)
{
    QVariantMap info{{targetIDKey, app.id}};
    insertAnchor(info, anchor);
    m_bus.post(activateName, info);
}

std::optional<QuorHubStatusInfo> QuorHubServer::statusInfo(const QuorHubApp& app) const
{
    // A stored entry wins even when its image is null, so an application that registered without
    // an icon does not get the desktop's one here.
    const auto it = m_statusInfos.constFind(app.id);
    if (it != m_statusInfos.constEnd())
        return *it;
    if (app.bundleID.isEmpty() || !m_bus.hasOwner(app.bundleID))
        return std::nullopt;
    // The running application's icon: the desktop names it after its desktop file.
    return QuorHubStatusInfo{QIcon::fromTheme(app.bundleID), std::nullopt};
}

void QuorHubServer::pruneDeadApps()
{
    const qsizetype before = m_apps.size();
    m_apps.removeIf([this](const QuorHubApp& app) {
        return !app.bundleID.isEmpty() && !m_bus.hasOwner(app.bundleID);
    });
    // Comparing sizes tells whether anything was dropped, so a prune that finds nothing does not
    // notify.
    if (m_apps.size() != before && onRegistryChanged)
        onRegistryChanged();
}

void QuorHubServer::handleRegister(const QVariantMap& userInfo)
{
    // Any process on the session can send this: each field is checked on its own, and a bad
    // one is dropped or replaced, never trusted.
    const std::optional<QString> appID = stringValue(userInfo, appIDKey, 255);
    // The id is the one field without a substitute, because it is the key for both containers and
    // for targeted commands.
    if (!appID || appID->isEmpty())
        return;
    QuorHubApp app;
    app.id = *appID;
    app.name = stringValue(userInfo, appNameKey).value_or(*appID);
    app.bundleID = stringValue(userInfo, bundleIDKey, 255).value_or(QString());
    const std::optional<QString> symbol = stringValue(userInfo, statusSymbolNameKey, 255);
    const std::optional<QByteArray> png = dataValue(userInfo, statusImageDataKey);
    const std::optional<QString> title = stringValue(userInfo, statusTitleKey);
    // Everything is captured by value because the work may run after the message is gone. Icons
    // are made inside it since QPixmap belongs on the GUI thread. A symbol that resolves wins; the
    // sent image is decoded only when there is none.
    onMainThread([this, app, symbol, png, title] {
        QIcon image = symbol ? cachedSymbol(*symbol) : QIcon();
        if (image.isNull() && png)
            image = imageFromPNG(*png);
        registerApp(app, image, title);
    });
}

void QuorHubServer::handleUnregister(const QVariantMap& userInfo)
{
    const std::optional<QString> appID = stringValue(userInfo, appIDKey, 255);
    if (!appID)
        return;
    onMainThread([this, id = *appID] { unregisterApp(id); });
}

void QuorHubServer::registerApp(const QuorHubApp& app, const QIcon& image,
                                const std::optional<QString>& title)
{
    const auto existing = std::find_if(m_apps.begin(), m_apps.end(),
                                       [&app](const QuorHubApp& a) { return a.id == app.id; });
    // A repeated register with the same fields, image and title returns without sorting or
    // notifying, so the answers to a rediscover do not disturb listeners.
    if (existing != m_apps.end() && *existing == app) {
        const QuorHubStatusInfo stored = m_statusInfos.value(app.id);
        // Images compare by identity: one decoded afresh from a message is always new.
        const bool sameImage = stored.image.isNull() == image.isNull() &&
                               (image.isNull() || stored.image.cacheKey() == image.cacheKey());
        if (sameImage && stored.title == title)
            return;
    }
    // The limit applies to new ids only: with 64 applications held, a 65th id is refused, but a
    // known one can still change its name or look.
    if (existing != m_apps.end()) {
        *existing = app;
    } else if (m_apps.size() >= maxApps) {
        // Anyone on the bus can register: a flood of made-up ids must not grow the menu and
        // memory without end. Real kits re-register on discover, so nothing real is lost.
        qInfo("[QuorHub] ignored %s: %lld apps registered already", qPrintable(app.id),
              static_cast<long long>(m_apps.size()));
        return;
    } else {
        m_apps.append(app);
    }
    m_statusInfos.insert(app.id, QuorHubStatusInfo{image, title});
    // Needed after an update too, since a changed name can move the entry.
    sortApps();
    qCInfo(lcQuorKitHub, "[QuorHub] registered %s (%s) — %lld app(s) now", qPrintable(app.name),
           qPrintable(app.id), static_cast<long long>(m_apps.size()));
    if (onRegistryChanged)
        onRegistryChanged();
}

void QuorHubServer::unregisterApp(const QString& appID)
{
    const qsizetype before = m_apps.size();
    m_apps.removeIf([&appID](const QuorHubApp& app) { return app.id == appID; });
    // Removed whether or not m_apps had the id; the callback depends on the list alone.
    m_statusInfos.remove(appID);
    if (m_apps.size() != before && onRegistryChanged)
        onRegistryChanged();
}

void QuorHubServer::sortApps()
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(m_apps.begin(), m_apps.end(),
                     [&collator](const QuorHubApp& a, const QuorHubApp& b) {
                         // "alpha" and "Alpha" compare equal here, and the stable sort then leaves
                         // them in their present order.
                         return collator.compare(a.name, b.name) < 0;
                     });
}

QIcon QuorHubServer::cachedSymbol(const QString& name)
{
    // The same symbol gives the same image object, so an unchanged register is no change.
    auto it = m_symbols.find(name);
    // Null results are cached as well, so an unknown name is looked up once and not on every
    // register. When 64 names are held, the next new one empties the cache and starts it again at
    // one entry. Icons already in m_statusInfos survive that, because QIcon shares its data by
    // reference count.
    if (it == m_symbols.end()) {
        // A sender cycling through names cannot grow the cache without end.
        if (m_symbols.size() >= maxCachedSymbols)
            m_symbols.clear();
        QIcon icon = symbolImage ? symbolImage(name) : QIcon();
        // As a mask, the icon is treated as a monochrome shape that the system may tint.
        if (!icon.isNull())
            icon.setIsMask(true);
        it = m_symbols.insert(name, icon);
    }
    return *it;
}

QIcon QuorHubServer::imageFromPNG(const QByteArray& data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Checked before decoding: a small file can claim an enormous picture.
    const QSize size = reader.size();
    // An image of 1024 by 1024 passes and one of 1025 by 10 does not. A size the reader cannot
    // determine is invalid and refused too.
    if (!size.isValid() || size.width() > maxImageSide || size.height() > maxImageSide)
        return QIcon();
    const QImage image = reader.read();
    if (image.isNull())
        return QIcon();
    QIcon icon(QPixmap::fromImage(image));
    icon.setIsMask(true);
    return icon;
}

void QuorHubServer::onMainThread(std::function<void()> work)
{
    // Runs at once on the thread this object lives in, so a caller there sees the registry updated
    // on return. From another thread the work is queued, and Qt drops it if the object is
    // destroyed first.
    if (QThread::currentThread() == thread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}
