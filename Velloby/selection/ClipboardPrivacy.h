#pragma once
// Whether the clipboard holds something its owner marked as secret: password managers set the
// hint that the desktop's clipboard managers honour. Such contents are never sent anywhere.

#include "Platform/Pasteboard.h"

namespace ClipboardPrivacy {

// The format password managers set, with the value "secret".
inline const QString& secretHintFormat()
{
    static const QString format = QStringLiteral("x-kde-passwordManagerHint");
    return format;
}

inline QCoro::Task<bool> isMarkedSecret(const Pasteboard& pasteboard)
{
    const std::optional<QByteArray> hint = co_await pasteboard.formatData(secretHintFormat());
    co_return hint && hint->trimmed() == "secret";
}

} // namespace ClipboardPrivacy
