#pragma once
// The in-process notification centre: named notifications without payload, delivered at once
// to every connected receiver on the posting thread (the main thread).

#include <QObject>

class NotificationCenter : public QObject {
    Q_OBJECT
public:
    static NotificationCenter& defaultCenter();

    void post(const QString& name) { Q_EMIT posted(name); }

Q_SIGNALS:
    void posted(const QString& name);
};
