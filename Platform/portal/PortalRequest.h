#pragma once
// One call of a desktop-portal method that answers later through a Request object: subscribes
// to the Request's Response before calling, so a quick answer is never missed, and waits a
// bounded time, so a portal that never answers (or a consent dialog left open) ends in a
// clear error instead of a run that hangs. Main thread only; nothing here blocks.

#include <QDBusConnection>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QCoro/QCoroTask>
#include <chrono>
#include <optional>

class QDBusMessage;

// How a portal request ended.
struct PortalResponse {
    enum class Status {
        Success,   // the portal did what was asked; `results` holds its answer
        Cancelled, // the user declined (closed or refused the dialog)
        Ended,     // the portal ended the request for another reason
        Failed,    // the method call itself failed (no such portal, bad arguments, …)
        NoAnswer,  // nothing came back within the time allowed
    };
    Status status = Status::Failed;
    QVariantMap results;
    // For Failed: the D-Bus error text; for NoAnswer: how long was waited.
    QString error;

    bool succeeded() const { return status == Status::Success; }
};

namespace PortalRequest {

// The desktop portal's bus name and object path.
inline constexpr char desktopService[] = "org.freedesktop.portal.Desktop";
inline constexpr char desktopPath[] = "/org/freedesktop/portal/desktop";

// The Request object a call with this handle token makes for the connection `bus`.
QString requestPath(const QDBusConnection& bus, const QString& handleToken);

// A handle token that no other request of this process has used.
QString nextToken(const QString& prefix = QStringLiteral("velloby"));

// Every call below first waits until the application has been named to the portal on its
// connection (PortalRegistry::ensureRegistered): each portal call, and with it each session
// of any kind, goes through here.

// Calls `method` of `interface` on `service` at `path`. The last argument must be the options
// map; its "handle_token" is set here. Waits at most `timeout` for the Response; on NoAnswer
// the Request is closed so that a dialog the user never answered goes away with it.
QCoro::Task<PortalResponse> call(QDBusConnection bus, QString service, QString path,
                                 QString interface, QString method, QVariantList arguments,
                                 std::chrono::milliseconds timeout);

// Calls a plain method (one that answers in its reply) without blocking; a reply that does not
// come within `timeout` becomes an error message.
QCoro::Task<QDBusMessage> callMethod(QDBusConnection bus, QDBusMessage message,
                                     std::chrono::milliseconds timeout);

// What a portal sends as an object path (an object path, or a string), and as a vardict (a
// map, or a D-Bus argument still to be unpacked), as plain values.
QString objectPathOf(const QVariant& value);
QVariantMap vardictOf(const QVariant& value);

// The "version" property of a portal interface (the full name), or none when the portal does
// not offer it (or does not answer within `timeout`).
QCoro::Task<std::optional<uint>> interfaceVersion(QDBusConnection bus, QString service,
                                                  QString interface,
                                                  std::chrono::milliseconds timeout);

} // namespace PortalRequest
