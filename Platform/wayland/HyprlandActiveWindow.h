#pragma once
// The active window as Hyprland's `j/activewindow` answer describes it: its process, its
// address (64 bits, the window's handle) and class, and the centre of its rectangle, where
// overlays open.

#include "Platform/Workspace.h"

#include <QByteArray>
#include <QPoint>
#include <QString>
#include <optional>

struct HyprlandActiveWindow {
    // None when no window is active, or its process or address is not usable.
    std::optional<RunningApplication> application;
    // The address as the compositor wrote it ("0x55d0c0a1b2c0"), to focus the window again.
    QString address;
    // The origin when the answer gives no position and size.
    QPoint centre;

    // Reads an answer; anything that is not a window gives no application.
    static HyprlandActiveWindow fromJson(const QByteArray& json);
};
