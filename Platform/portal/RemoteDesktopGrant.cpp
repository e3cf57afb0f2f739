/*
 * Reads the grant from a result map; missing entries become false or empty.
 */
#include "Platform/portal/RemoteDesktopGrant.h"

namespace {
// The keyboard's bit in the portal's device types.
constexpr uint keyboardDevice = 1;
} // namespace

RemoteDesktopGrant RemoteDesktopGrant::fromResults(const QVariantMap& results)
{
    RemoteDesktopGrant grant;
    grant.restoreToken = results.value(QStringLiteral("restore_token")).toString();
    grant.clipboardEnabled = results.value(QStringLiteral("clipboard_enabled")).toBool();
    // A bit test: devices 3 includes the keyboard, devices 2 does not.
    grant.keyboard = results.value(QStringLiteral("devices")).toUInt() & keyboardDevice;
    return grant;
}
