#pragma once
// Whether the clipboard holds something its owner marked as secret: password managers set the
// hint that the desktop's clipboard managers honour. Such contents are never sent anywhere.

#include "Platform/PasswordManagerHint.h"
#include "Platform/Pasteboard.h"

namespace ClipboardPrivacy {

inline QCoro::Task<bool> isMarkedSecret(const Pasteboard& pasteboard)
{
    const std::optional<QByteArray> hint =
        co_await pasteboard.formatData(PasswordManagerHint::format());
    co_return hint && PasswordManagerHint::marksSecret(*hint);
}

} // namespace ClipboardPrivacy
