/*
 * Passes the clipboard changes seen by its own data-control device to a FocusedAtChange, and
 * answers ownership by comparing the window settled there with the one asked about.
 */
#include "Platform/wayland/DataControlClipboardOwner.h"

#include "Platform/wayland/DataControlPasteboard.h"

DataControlClipboardOwner::DataControlClipboardOwner(WaylandConnection& connection,
                                                     FocusedAtChange::FocusedWindow focusedWindow)
    : m_device(std::make_unique<DataControlPasteboard>(connection)),
      m_holder(std::move(focusedWindow))
{
    // Set after the device's constructor has made its roundtrip, so a selection delivered during
    // start-up is not passed on as a change.
    m_device->onClipboardChanged = [this](bool cleared) { m_holder.changed(cleared); };
}

DataControlClipboardOwner::~DataControlClipboardOwner() = default;

bool DataControlClipboardOwner::isAvailable() const
{
    return m_device->isAvailable();
}

QCoro::Task<bool> DataControlClipboardOwner::isHeldBy(RunningApplication application) const
{
    const std::optional<RunningApplication> holder = co_await m_holder.settledWindow();
    co_return holder && holder->isSameWindow(application);
}
