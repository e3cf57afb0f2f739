#include "Platform/wayland/DataControlPrimarySelection.h"

#include "Platform/wayland/DataControlPasteboard.h"

DataControlPrimarySelection::DataControlPrimarySelection(WaylandConnection& connection,
                                                         std::function<qint64()> focusedProcess)
    : m_device(std::make_unique<DataControlPasteboard>(connection)),
      m_focusedProcess(std::move(focusedProcess))
{
    m_device->onPrimaryChanged = [this] { m_owner = m_focusedProcess ? m_focusedProcess() : 0; };
}

DataControlPrimarySelection::~DataControlPrimarySelection() = default;

bool DataControlPrimarySelection::isAvailable() const
{
    return m_device->isAvailable();
}

QCoro::Task<std::optional<PrimaryText>> DataControlPrimarySelection::read()
{
    const QString text = m_device->primaryText();
    if (text.isNull())
        co_return std::nullopt;
    co_return PrimaryText{text, m_owner};
}
