#pragma once
// The desktop on X11: the frontmost application from the window manager's active window (or the
// input focus without one), activation through the window manager, pointer and links.

#include "Platform/Workspace.h"

class X11Workspace : public Workspace {
public:
    // The X server answers at once: the step is done when it returns.
    QCoro::Task<std::optional<RunningApplication>> frontmostApplication() const override;
    // The same, read directly.
    std::optional<RunningApplication> activeApplication() const;
    void activate(const RunningApplication& application) override;
    QPoint cursorPosition() const override;
    bool openURL(const QUrl& url) override;
};
