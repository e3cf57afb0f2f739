#pragma once
// The desktop around Velloby: which application is frontmost, bringing one back to the front,
// the pointer position and opening links. Main thread only; asking another process (the
// compositor) which window is frontmost is a coroutine step.

#include "Platform/KeyConvention.h"

#include <QCoroTask>
#include <QPoint>
#include <QStringList>
#include <QUrl>
#include <optional>

// A handle on a running application: its process, the top-level window that was active and
// that window's class (instance and class names). Window handles are 64 bits: X11 ids and
// sway's container ids fit in 32, Hyprland's window addresses need all 64.
struct RunningApplication {
    qint64 processId = 0;
    quint64 window = 0;
    QStringList windowClass;

    // The same window of the same process: one process may have several windows, several
    // sandboxed applications report the same in-sandbox process id, and windows without a
    // process id report 0. An unknown window (0) is never the same as anything.
    bool isSameWindow(const RunningApplication& other) const
    {
        return window != 0 && window == other.window && processId == other.processId;
    }
    KeyConvention keyConvention() const { return KeyConventions::forWindowClass(windowClass); }

    friend bool operator==(const RunningApplication&, const RunningApplication&) = default;
};

class Workspace {
public:
    virtual ~Workspace() = default;

    // The application owning the active window, or none (no window manager, desktop focused).
    virtual QCoro::Task<std::optional<RunningApplication>> frontmostApplication() const = 0;
    // Asks the window manager to activate the application's window.
    virtual void activate(const RunningApplication& application) = 0;
    // The pointer position in global coordinates (y grows downwards).
    virtual QPoint cursorPosition() const = 0;
    // Opens a link in the user's browser (or the handler of its scheme).
    virtual bool openURL(const QUrl& url) = 0;
};
