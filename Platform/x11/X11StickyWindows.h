#pragma once
// Workspaces through the window manager's _NET_WM_DESKTOP: the value 0xFFFFFFFF means all
// desktops. Set as a property before the window is mapped and as a request to the root after.

#include "Platform/StickyWindows.h"

class X11StickyWindows : public StickyWindows {
public:
    void showOnAllWorkspaces(QWindow* window) override;
};
