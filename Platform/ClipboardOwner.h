#pragma once
// Who holds the general clipboard now (on X11 the owner of the CLIPBOARD selection): tells an
// application's own copy from a clipboard manager's or another program's write. Main thread
// only.

#include "Platform/Workspace.h"

class ClipboardOwner {
public:
    virtual ~ClipboardOwner() = default;

    // Whether the program behind this application's window holds the clipboard now. False when
    // nobody holds it or the window is unknown (0). A step where the holder is learned from
    // another process a moment after the change (the compositor, on Wayland).
    virtual QCoro::Task<bool> isHeldBy(RunningApplication application) const = 0;
};
