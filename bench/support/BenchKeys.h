#pragma once
// What the benchmarks that drive the real program share: the fix shortcut pressed through
// XTest (the way the X server delivers a person's keys), and the median of a series.

#include <QList>

// Xlib's own declaration, without the macros of its header (Status, Bool), which break Qt's.
typedef struct _XDisplay Display;

namespace BenchKeys {

// Presses and releases Ctrl+; in one burst.
void pressShortcut(Display* display);

// The median of the values that are not -1 (a run that measured nothing); -1 when none is left.
double median(QList<double> values);

} // namespace BenchKeys
