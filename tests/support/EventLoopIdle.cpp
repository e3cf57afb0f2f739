/*
 * Each round posts a marker event to a watcher object and runs the event loop until it arrives,
 * while the same object, installed as a filter on the application, counts what else was delivered.
 */
#include "tests/support/EventLoopIdle.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

namespace {
const QEvent::Type markerType = static_cast<QEvent::Type>(QEvent::registerEventType());

// Receives the round's marker and counts every other event delivered in the thread meanwhile.
class RoundWatcher : public QObject {
public:
    bool markerArrived = false;
    int otherEvents = 0;

    bool event(QEvent* e) override
    {
        if (e->type() == markerType) {
            markerArrived = true;
            return true;
        }
        return QObject::event(e);
    }
    bool eventFilter(QObject* target, QEvent* e) override
    {
        // The filter sees the marker too, before event() does; counting it would leave no round
        // quiet.
        if (target != this)
            ++otherEvents;
        return false;
    }
};
} // namespace

bool EventLoopIdle::processUntilIdle(int maxRounds)
{
    RoundWatcher watcher;
    QCoreApplication::instance()->installEventFilter(&watcher);
    int quietRounds = 0;
    for (int round = 0; round < maxRounds && quietRounds < 2; ++round) {
        watcher.markerArrived = false;
        watcher.otherEvents = 0;
        QCoreApplication::postEvent(&watcher, new QEvent(markerType), Qt::LowEventPriority);
        while (!watcher.markerArrived)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        // Any other event starts the count again: rounds with 3, 0, 5, 0, 0 others end after the
        // fifth.
        quietRounds = watcher.otherEvents == 0 ? quietRounds + 1 : 0;
    }
    QCoreApplication::instance()->removeEventFilter(&watcher);
    return quietRounds >= 2;
}
