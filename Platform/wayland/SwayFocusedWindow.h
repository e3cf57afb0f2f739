#pragma once
// The focused window as sway's layout tree (the answer to get_tree) describes it: its process,
// container id and names, and the centre of its rectangle, where overlays open.

#include "Platform/Workspace.h"

#include <QByteArray>
#include <QPoint>
#include <optional>

struct SwayFocusedWindow {
    // None when the focus is on no window, or the window's process or id is not usable.
    std::optional<RunningApplication> application;
    // The origin when the focused node has no rectangle.
    QPoint centre;

    // Reads a layout tree; anything that is not one gives no application.
    static SwayFocusedWindow fromTree(const QByteArray& json);
};
