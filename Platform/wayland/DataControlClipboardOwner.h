#pragma once
// Who holds the clipboard on Wayland, where the data-control protocol names no owner: the
// window that had the focus when the clipboard last changed. A copy happens in the focused
// window, so an application's own copy is told from a write by a program in the background
// (a clipboard manager) as long as that program does not write while the application has the
// focus.

#include "Platform/ClipboardOwner.h"
#include "Platform/wayland/FocusedAtChange.h"

#include <memory>

class DataControlPasteboard;
class WaylandConnection;

class DataControlClipboardOwner : public ClipboardOwner {
public:
    DataControlClipboardOwner(WaylandConnection& connection,
                              FocusedAtChange::FocusedWindow focusedWindow);
    ~DataControlClipboardOwner() override;

    // Whether the compositor offers data control.
    bool isAvailable() const;

    // Waits for the compositor's answer which window had the focus at the last change (it
    // answers within a few milliseconds; the question is bounded).
    QCoro::Task<bool> isHeldBy(RunningApplication application) const override;

private:
    std::unique_ptr<DataControlPasteboard> m_device;
    FocusedAtChange m_holder;
};
