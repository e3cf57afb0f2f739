#include "Platform/wayland/DataControlPrimarySelection.h"

#include "Platform/wayland/DataControlPasteboard.h"

DataControlPrimarySelection::DataControlPrimarySelection(WaylandConnection& connection,
                                                         FocusedAtChange::FocusedWindow focusedWindow)
    : m_device(std::make_unique<DataControlPasteboard>(connection)),
      m_owner(std::move(focusedWindow))
{
    m_device->onPrimaryChanged = [this] { m_owner.changed(false); };
}

DataControlPrimarySelection::~DataControlPrimarySelection() = default;

bool DataControlPrimarySelection::isAvailable() const
{
    return m_device->isAvailable();
}

QCoro::Task<std::optional<PrimaryText>> DataControlPrimarySelection::read()
{
    const QString text = co_await m_device->primaryText();
    if (text.isNull())
        co_return std::nullopt;
    const std::optional<RunningApplication> owner = co_await m_owner.settledWindow();
    co_return PrimaryText{text, owner ? owner->processId : 0};
}
