#pragma once
// The hosting side of the hub: keeps the registry of the maker's applications that announced
// themselves, with the look of each one's icon, and asks them to hide or show their own icons
// or to act. The registry and handler are used on the main thread only.

#include <QIcon>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointF>
#include <functional>
#include <optional>

class NotificationBus;

// One registered application.
struct QuorHubApp {
    QString id;
    QString name;     // the appID when none was sent
    QString bundleID; // possibly empty
    friend bool operator==(const QuorHubApp&, const QuorHubApp&) = default;
};

// The look of a registered application's icon.
struct QuorHubStatusInfo {
    QIcon image; // null: none
    std::optional<QString> title;
};

class QuorHubServer : public QObject {
    Q_OBJECT
public:
    explicit QuorHubServer(NotificationBus& bus, QObject* parent = nullptr);

    // Sorted by name: locale-aware, case-insensitive, stable.
    const QList<QuorHubApp>& apps() const { return m_apps; }
    // Bounds on what other processes can make this server keep.
    static constexpr qsizetype maxApps = 64;
    static constexpr qsizetype maxCachedSymbols = 64;
    // Called after the registry changed.
    std::function<void()> onRegistryChanged;
    // The image for a symbol name, null when there is no such symbol. By default an icon of
    // that name from the application's resources (":/icons/<name>.svg") or the icon theme.
    std::function<QIcon(const QString& name)> symbolImage;

    // Observes registers and unregisters and asks every client to register.
    void start();
    void rediscover();
    void stop();

    void hideAll(std::optional<QPointF> anchor = std::nullopt);
    void showAll();
    void hide(const QuorHubApp& app, std::optional<QPointF> anchor = std::nullopt);
    void show(const QuorHubApp& app);
    void activate(const QuorHubApp& app, std::optional<QPointF> anchor = std::nullopt);

    // The icon and title the application registered with; otherwise, while an application
    // with its bundle identifier runs, the desktop's icon of that name without a title.
    std::optional<QuorHubStatusInfo> statusInfo(const QuorHubApp& app) const;
    // Drops entries whose bundle identifier names no running application (as a bus name
    // without owner). Entries without a bundle identifier stay.
    void pruneDeadApps();

    // Observers of the clients' messages.
    void handleRegister(const QVariantMap& userInfo);
    void handleUnregister(const QVariantMap& userInfo);

private:
    void registerApp(const QuorHubApp& app, const QIcon& image,
                     const std::optional<QString>& title);
    void unregisterApp(const QString& appID);
    void sortApps();
    QIcon cachedSymbol(const QString& name);
    static QIcon imageFromPNG(const QByteArray& data);
    void onMainThread(std::function<void()> work);

    NotificationBus& m_bus;
    QList<QuorHubApp> m_apps;
    QMap<QString, QuorHubStatusInfo> m_statusInfos;
    QMap<QString, QIcon> m_symbols;
};
