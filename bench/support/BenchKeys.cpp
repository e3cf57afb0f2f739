/*
 * Sends synthetic key presses to the X server, waits for their effect and sums up the timings. The
 * wait sleeps in the event loop between looks at its condition, and the median leaves out runs
 * marked as failed.
 */
#include "bench/support/BenchKeys.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

// Last: Xlib's macros (Status, Bool) clash with Qt's headers.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <algorithm>

namespace BenchKeys {

void pressShortcut(Display* display)
{
    const KeyCode ctrl = XKeysymToKeycode(display, XK_Control_L);
    const KeyCode semicolon = XKeysymToKeycode(display, XK_semicolon);
    XTestFakeKeyEvent(display, ctrl, True, 0);
    XTestFakeKeyEvent(display, semicolon, True, 0);
    XTestFakeKeyEvent(display, semicolon, False, 0);
    XTestFakeKeyEvent(display, ctrl, False, 0);
    // Xlib buffers requests; without the flush the keys could stay in this process while the
    // caller waits.
    XFlush(display);
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // Wakes the last sleep when nothing else comes.
    QTimer end;
    end.setSingleShot(true);
    end.start(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

double median(QList<double> values)
{
    values.removeAll(-1);
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    // With an even count this is the upper middle value: 10, 20, 30, 40 gives 30.
    return values[values.size() / 2];
}

} // namespace BenchKeys
