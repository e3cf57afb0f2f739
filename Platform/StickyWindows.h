#pragma once
// Keeps a window on every workspace (virtual desktop), as floating utility panels are.
// Main thread only; without a window manager that knows workspaces it does nothing.

class QWindow;

class StickyWindows {
public:
    virtual ~StickyWindows() = default;

    // Asks for the window to appear on all workspaces; call it before or after showing.
    virtual void showOnAllWorkspaces(QWindow* window) = 0;
};
