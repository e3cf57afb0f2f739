#pragma once
// The desktop around Velloby: which application is frontmost, bringing one back to the front,
// the pointer position and opening links. Main thread only.

#include <QPoint>
#include <QUrl>
#include <optional>

// A handle on a running application: its process and the top-level window that was active.
struct RunningApplication {
    qint64 processId = 0;
    quint32 window = 0;
    friend bool operator==(const RunningApplication&, const RunningApplication&) = default;
};

class Workspace {
public:
    virtual ~Workspace() = default;

    // The application owning the active window, or none (no window manager, desktop focused).
    virtual std::optional<RunningApplication> frontmostApplication() const = 0;
    // Asks the window manager to activate the application's window.
    virtual void activate(const RunningApplication& application) = 0;
    // The pointer position in global coordinates (y grows downwards).
    virtual QPoint cursorPosition() const = 0;
    // Opens a link in the user's browser (or the handler of its scheme).
    virtual bool openURL(const QUrl& url) = 0;
};
