#pragma once
// Names the application to the desktop portal on a D-Bus connection before the connection's
// first portal call. An unsandboxed application has no app id at the portal otherwise (GNOME
// then drops its shortcut requests), and the portal takes the name only before any other call.
// Once per connection; a portal without the registry is used as before. Main thread only;
// nothing here blocks.

#include <QDBusConnection>
#include <QString>
#include <QCoro/QCoroTask>
#include <chrono>

namespace PortalRegistry {

inline constexpr char registryInterface[] = "org.freedesktop.host.portal.Registry";

// The app id that `bus` registers; `<app id>.desktop` must be installed. Set before the
// connection's first portal call. A connection without one registers nothing.
void setApplicationId(const QDBusConnection& bus, const QString& appId);
QString applicationId(const QDBusConnection& bus);

// Registers the connection's app id with the portal at `service` unless that was done before;
// while it is under way, waits for it. Ends once the portal has answered, whatever the answer
// (a portal without the registry refuses the call), or after `timeout`.
QCoro::Task<> ensureRegistered(QDBusConnection bus, QString service,
                               std::chrono::milliseconds timeout = std::chrono::seconds(5));

} // namespace PortalRegistry
