#include "Platform/wayland/DataControlClipboardOwner.h"

#include "Platform/wayland/DataControlPasteboard.h"

DataControlClipboardOwner::DataControlClipboardOwner(
    WaylandConnection& connection, std::function<std::optional<RunningApplication>()> focusedWindow)
    : m_device(std::make_unique<DataControlPasteboard>(connection)),
      m_focusedWindow(std::move(focusedWindow))
{
    m_device->onClipboardChanged = [this](bool cleared) {
        m_holder = cleared || !m_focusedWindow ? std::nullopt : m_focusedWindow();
    };
}

DataControlClipboardOwner::~DataControlClipboardOwner() = default;

bool DataControlClipboardOwner::isAvailable() const
{
    return m_device->isAvailable();
}

bool DataControlClipboardOwner::isHeldBy(const RunningApplication& application) const
{
    return m_holder && m_holder->isSameWindow(application);
}
