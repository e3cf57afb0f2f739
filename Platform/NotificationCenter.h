#pragma once
// The in-process notification centre: named notifications without payload, delivered at once
// to every connected receiver on the posting thread (the main thread). The application makes
// one and hands it to everything that posts or listens.

#include <QObject>

class NotificationCenter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void post(const QString& name) { Q_EMIT posted(name); }

Q_SIGNALS:
    void posted(const QString& name);
};
