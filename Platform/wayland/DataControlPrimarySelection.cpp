/*
 * Reads the primary selection's text with its owner and secret mark. The device's change callback
 * bumps a counter and has the focus tracker look up the focused window, so the owner belongs to
 * the change and not to the moment of reading. A read fetches text and mark in two suspending
 * steps, compares the counter, then waits for the owner.
 */
#include "Platform/wayland/DataControlPrimarySelection.h"

#include "Platform/PasswordManagerHint.h"
#include "Platform/wayland/DataControlPasteboard.h"

DataControlPrimarySelection::DataControlPrimarySelection(WaylandConnection& connection,
                                                         FocusedAtChange::FocusedWindow focusedWindow)
    : m_device(std::make_unique<DataControlPasteboard>(connection)),
      m_owner(std::move(focusedWindow))
{
    m_device->onPrimaryChanged = [this] {
        ++m_changes;
        m_owner.changed(false);
    };
}

DataControlPrimarySelection::~DataControlPrimarySelection() = default;

bool DataControlPrimarySelection::isAvailable() const
{
    return m_device->isAvailable();
}

QCoro::Task<std::optional<PrimaryText>> DataControlPrimarySelection::read()
{
    const int changesBefore = m_changes;
    const QString text = co_await m_device->primaryText();
    // Only a null string ends the read here; an empty but non-null text goes on.
    if (text.isNull())
        co_return std::nullopt;
    bool markedSecret = false;
    const QString& hintFormat = PasswordManagerHint::format();
    if (m_device->primaryOffers(hintFormat)) {
        // An owner that offers the mark but does not send it counts as marked.
        const std::optional<QByteArray> hint = co_await m_device->primaryFormatData(hintFormat);
        markedSecret = !hint || PasswordManagerHint::marksSecret(*hint);
    }
    // The text and the mark must come from the same selection.
    if (m_changes != changesBefore)
        co_return std::nullopt;
    const std::optional<RunningApplication> owner = co_await m_owner.settledWindow();
    // Process id 0 stands for an owner that could not be found.
    co_return PrimaryText{text, owner ? owner->processId : 0, markedSecret};
}
