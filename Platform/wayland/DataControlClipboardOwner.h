#pragma once
// Who holds the clipboard on Wayland, where the data-control protocol names no owner: the
// window that had the focus when the clipboard last changed. A copy happens in the focused
// window, so an application's own copy is told from a write by a program in the background
// (a clipboard manager) as long as that program does not write while the application has the
// focus.

#include "Platform/ClipboardOwner.h"

#include <functional>
#include <memory>
#include <optional>

class DataControlPasteboard;
class WaylandConnection;

class DataControlClipboardOwner : public ClipboardOwner {
public:
    // `focusedWindow` tells the focused window (none when unknown).
    DataControlClipboardOwner(WaylandConnection& connection,
                              std::function<std::optional<RunningApplication>()> focusedWindow);
    ~DataControlClipboardOwner() override;

    // Whether the compositor offers data control.
    bool isAvailable() const;

    bool isHeldBy(const RunningApplication& application) const override;

private:
    std::unique_ptr<DataControlPasteboard> m_device;
    std::function<std::optional<RunningApplication>()> m_focusedWindow;
    std::optional<RunningApplication> m_holder;
};
