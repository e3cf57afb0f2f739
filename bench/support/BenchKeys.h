#pragma once
// What the benchmarks that drive the real program share: the fix shortcut pressed through
// XTest (the way the X server delivers a person's keys), a wait that wakes at the event, and
// the median of a series.

#include <QList>
#include <functional>

// Xlib's own declaration, without the macros of its header (Status, Bool), which break Qt's.
typedef struct _XDisplay Display;

namespace BenchKeys {

// Presses and releases Ctrl+; in one burst.
void pressShortcut(Display* display);

// Runs the event loop until `done` holds or `timeoutMs` passed. Unlike QTest::qWaitFor, which
// sleeps 10 ms between looks, it sleeps in the event loop itself: an event (a request reaching
// the benchmark's server) is handled, and stamped, the moment it arrives.
bool waitUntil(const std::function<bool()>& done, int timeoutMs);

// The median of the values that are not -1 (a run that measured nothing); -1 when none is left.
double median(QList<double> values);

} // namespace BenchKeys
