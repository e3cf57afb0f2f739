/*
 * Turns the options of a clipboard signal into a plain struct, where a missing key gives false or
 * an empty list.
 */
#include "Platform/portal/PortalClipboardChange.h"

#include "Platform/portal/PortalRequest.h"

#include <QDBusArgument>

namespace {
QStringList stringsOf(const QVariant& value)
{
    // A list nested in a vardict can arrive still packed, and toStringList() would not unpack it.
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QStringList>(value.value<QDBusArgument>());
    return value.toStringList();
}
} // namespace

PortalClipboardChange PortalClipboardChange::fromOptions(const QVariant& options)
{
    const QVariantMap map = PortalRequest::vardictOf(options);
    PortalClipboardChange change;
    change.sessionIsOwner = map.value(QStringLiteral("session_is_owner")).toBool();
    change.mimeTypes = stringsOf(map.value(QStringLiteral("mime_types")));
    return change;
}
