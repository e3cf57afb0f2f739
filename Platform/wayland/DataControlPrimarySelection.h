#pragma once
// The primary selection on Wayland through the compositor's data-control protocol, read without
// focus or keystrokes. The protocol names no owner, so the owner is the process whose window had
// the focus when the selection last changed: selecting text with the mouse or keyboard happens
// in the focused window. The offered formats tell whether a password manager marked the text.

#include "Platform/PrimarySelection.h"
#include "Platform/wayland/FocusedAtChange.h"

#include <memory>

class DataControlPasteboard;
class WaylandConnection;

class DataControlPrimarySelection : public PrimarySelection {
public:
    DataControlPrimarySelection(WaylandConnection& connection,
                                FocusedAtChange::FocusedWindow focusedWindow);
    ~DataControlPrimarySelection() override;

    // Whether the compositor offers data control with a primary selection.
    bool isAvailable() const;

    QCoro::Task<std::optional<PrimaryText>> read() override;

private:
    std::unique_ptr<DataControlPasteboard> m_device;
    FocusedAtChange m_owner;
    // Grows with every change of the selection: a read that spans one is not taken.
    int m_changes = 0;
};
