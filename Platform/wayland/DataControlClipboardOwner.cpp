#include "Platform/wayland/DataControlClipboardOwner.h"

#include "Platform/wayland/DataControlPasteboard.h"

DataControlClipboardOwner::DataControlClipboardOwner(WaylandConnection& connection,
                                                     FocusedAtChange::FocusedWindow focusedWindow)
    : m_device(std::make_unique<DataControlPasteboard>(connection)),
      m_holder(std::move(focusedWindow))
{
    m_device->onClipboardChanged = [this](bool cleared) { m_holder.changed(cleared); };
}

DataControlClipboardOwner::~DataControlClipboardOwner() = default;

bool DataControlClipboardOwner::isAvailable() const
{
    return m_device->isAvailable();
}

bool DataControlClipboardOwner::isHeldBy(const RunningApplication& application) const
{
    const std::optional<RunningApplication> holder = m_holder.window();
    return holder && holder->isSameWindow(application);
}
