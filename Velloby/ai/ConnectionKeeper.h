#pragma once
// Keeps the provider's connection open while the user is at work: providers close idle
// connections after a minute or two, and a new one costs the TCP and TLS handshakes (two or
// three round trips) before the next request can go. For a while after each run, the connection
// is looked at now and then and opened again if it was closed; then the looks stop, so a
// Velloby the user is not using wakes nobody and talks to no one.

#include <QDeadlineTimer>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <functional>

class ConnectionKeeper : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds defaultInterval{20};
    static constexpr std::chrono::minutes defaultWindow{10};

    // `reopen` opens the connection to the address again, or does nothing when it is open.
    explicit ConnectionKeeper(std::function<void(const QUrl&)> reopen,
                              std::chrono::milliseconds interval = defaultInterval,
                              std::chrono::milliseconds window = defaultWindow,
                              QObject* parent = nullptr);

    // A run talks to this address (the provider's endpoint; no key): it is kept open for the
    // window from now on, in place of any other.
    void keepOpen(const QUrl& endpoint);
    // Whether looks are still due.
    bool isKeeping() const { return m_look.isActive(); }

private:
    void look();

    std::function<void(const QUrl&)> m_reopen;
    std::chrono::milliseconds m_window;
    QUrl m_endpoint;
    QDeadlineTimer m_until;
    QTimer m_look;
};
