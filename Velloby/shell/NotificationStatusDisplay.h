#pragma once
// The heads-up messages as desktop notifications, for desktops where an overlay cannot be
// shown without taking the keyboard focus (GNOME offers no layer-shell). Each message replaces
// the one before it, so there is only ever one. Main thread only; nothing waits for the bus.

#include "Velloby/common/StatusDisplay.h"

#include <QDBusConnection>
#include <QObject>
#include <optional>

class NotificationStatusDisplay : public QObject, public StatusDisplay {
    Q_OBJECT
public:
    // `service` is the notification server's bus name (tests put their own server there).
    explicit NotificationStatusDisplay(QDBusConnection bus,
                                       QString service = QStringLiteral("org.freedesktop.Notifications"),
                                       QObject* parent = nullptr);

    void showMessage(const QString& message, const QString& symbol, std::optional<Seconds> lasting,
                     Anchor anchor) override;
    void showProgress(const QString& message, Anchor anchor) override;
    void hide() override;

    // The icon name sent with a symbol, from the desktop's icon theme.
    static QString iconName(const QString& symbol);

private:
    struct Note {
        QString summary;
        QString icon;
        int expireMs = 0; // 0: stays until replaced or closed
        bool close = false;
    };
    void send(const Note& note);
    void deliver(const Note& note);

    QDBusConnection m_bus;
    QString m_service;
    uint m_shownId = 0;
    bool m_waitingForId = false;
    std::optional<Note> m_next;
};
