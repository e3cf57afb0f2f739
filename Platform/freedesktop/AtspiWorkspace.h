#pragma once
// The frontmost application as the accessibility bus (AT-SPI2) knows it: the application
// whose window is active, by process id and that window's accessible. For Wayland desktops
// that tell applications nothing about other windows (GNOME, KDE Plasma). Main thread only.

#include "Platform/Workspace.h"

class AtspiWorkspace : public Workspace {
public:
    // Each call to another application gives up after this long, and the whole search after
    // searchBudgetMs: a hung program costs the caller a bounded moment.
    static constexpr int callTimeoutMs = 200;
    static constexpr int searchBudgetMs = 400;

    // The application with the active window; its `window` identifies that window's
    // accessible (stable while the window lives, never 0), its `windowClass` is the
    // application's accessible name. None when no application reports an active window, so a
    // result is never pasted into a window that could not be confirmed.
    QCoro::Task<std::optional<RunningApplication>> frontmostApplication() const override;
    // The same, read directly (each call bounded as above).
    std::optional<RunningApplication> activeApplication() const;
    // Wayland lets no application raise another: nothing happens.
    void activate(const RunningApplication& application) override;
    QPoint cursorPosition() const override;
    bool openURL(const QUrl& url) override;

    // The window id for an accessible of the bus name and object path: a hash that is never 0.
    static quint32 windowId(const QString& busName, const QString& objectPath);
};
