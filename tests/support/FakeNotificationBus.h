#pragma once
// An in-process notification bus: posts are recorded and delivered, on the next turn of the
// event loop as a real bus would, to the observers of every FakeNotificationBus in the same
// network (so a client and a server in one test can talk). Owned names are a set the test
// controls.

#include "Platform/NotificationBus.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <memory>
#include <vector>

struct FakeBusNetwork {
    std::vector<class FakeNotificationBus*> buses;
};

class FakeNotificationBus : public NotificationBus {
public:
    struct Post {
        QString name;
        QVariantMap userInfo;
    };

    explicit FakeNotificationBus(
        std::shared_ptr<FakeBusNetwork> network = std::make_shared<FakeBusNetwork>())
        : m_network(std::move(network))
    {
        m_network->buses.push_back(this);
    }
    ~FakeNotificationBus() override { std::erase(m_network->buses, this); }

    QList<Post> posts;
    QSet<QString> ownedNames;
    QStringList claimedNames;

    std::shared_ptr<FakeBusNetwork> network() const { return m_network; }

    void addObserver(QObject* observer, const QString& name, Handler handler) override
    {
        m_observers.push_back({observer, name, std::move(handler)});
    }
    void removeObserver(QObject* observer) override
    {
        std::erase_if(m_observers, [observer](const Observer& o) { return o.object == observer; });
    }
    void post(const QString& name, const QVariantMap& userInfo) override
    {
        posts.append({name, userInfo});
        deliverEverywhere(name, userInfo);
    }
    // Delivers a notification as if some other process had posted it.
    void inject(const QString& name, const QVariantMap& userInfo = {})
    {
        deliverEverywhere(name, userInfo);
    }
    bool claimName(const QString& name) override
    {
        claimedNames.append(name);
        ownedNames.insert(name);
        return true;
    }
    bool hasOwner(const QString& name) const override { return ownedNames.contains(name); }

    int observerCount() const
    {
        return static_cast<int>(
            std::count_if(m_observers.begin(), m_observers.end(),
                          [](const Observer& o) { return !o.object.isNull(); }));
    }
    // How many times a notification of this name has been handed to an observer on this bus:
    // a test waits for this before checking that a delivered notification changed nothing.
    int deliveries(const QString& name) const { return m_deliveries.value(name); }
    QStringList postedNames() const
    {
        QStringList names;
        for (const Post& p : posts)
            names.append(p.name);
        return names;
    }

private:
    struct Observer {
        QPointer<QObject> object;
        QString name;
        Handler handler;
    };

    void deliverEverywhere(const QString& name, const QVariantMap& userInfo)
    {
        for (FakeNotificationBus* bus : m_network->buses) {
            std::weak_ptr<FakeBusNetwork> alive = m_network;
            QTimer::singleShot(0, [alive, bus, name, userInfo] {
                const auto network = alive.lock();
                if (!network || std::find(network->buses.begin(), network->buses.end(), bus) ==
                                    network->buses.end())
                    return;
                bus->deliverHere(name, userInfo);
            });
        }
    }
    void deliverHere(const QString& name, const QVariantMap& userInfo)
    {
        const std::vector<Observer> targets = m_observers;
        for (const Observer& o : targets) {
            if (o.name == name && o.object && isObserving(o)) {
                o.handler(userInfo);
                ++m_deliveries[name];
            }
        }
    }
    bool isObserving(const Observer& target) const
    {
        return std::any_of(m_observers.begin(), m_observers.end(), [&target](const Observer& o) {
            return o.object == target.object && o.name == target.name;
        });
    }

    std::shared_ptr<FakeBusNetwork> m_network;
    std::vector<Observer> m_observers;
    QHash<QString, int> m_deliveries;
};
