#pragma once
// The names and keys of the hub conversation between the maker's tray applications, and the
// reading and writing of its values. Every notification is a broadcast without reply.

#include <QPointF>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace QuorHubProtocol {

inline const QString prefix = QStringLiteral("com.quorvane.hub");

// Notification names: the prefix followed by the suffix.
inline const QString discoverName = QStringLiteral("com.quorvane.hub.discover");
inline const QString registerName = QStringLiteral("com.quorvane.hub.register");
inline const QString unregisterName = QStringLiteral("com.quorvane.hub.unregister");
inline const QString hideIconName = QStringLiteral("com.quorvane.hub.hideIcon");
inline const QString showIconName = QStringLiteral("com.quorvane.hub.showIcon");
inline const QString activateName = QStringLiteral("com.quorvane.hub.activate");

// User-info keys.
inline const QString appIDKey = QStringLiteral("appID");
inline const QString appNameKey = QStringLiteral("appName");
inline const QString bundleIDKey = QStringLiteral("bundleID");
inline const QString statusSymbolNameKey = QStringLiteral("statusSymbolName");
inline const QString statusImageDataKey = QStringLiteral("statusImageData");
inline const QString statusTitleKey = QStringLiteral("statusTitle");
inline const QString targetIDKey = QStringLiteral("targetID");
inline const QString anchorXKey = QStringLiteral("anchorX");
inline const QString anchorYKey = QStringLiteral("anchorY");

// Any process on the session can send anything: values beyond these limits are not used.
inline constexpr qsizetype maxTextLength = 1024;
inline constexpr qsizetype maxImageDataSize = 1024 * 1024;
inline constexpr int maxImageSide = 1024;
inline constexpr double maxCoordinate = 1.0e7;

// The value under `key` when it is a string no longer than `maxLength`; nullopt otherwise
// (absent, another type, too long).
std::optional<QString> stringValue(const QVariantMap& userInfo, const QString& key,
                                   qsizetype maxLength = maxTextLength);
// The value under `key` when it is a byte array no larger than maxImageDataSize.
std::optional<QByteArray> dataValue(const QVariantMap& userInfo, const QString& key);

// A coordinate as text: the shortest decimal form that reads back exactly, always with a
// fractional part and never with an exponent ("512.0", "-3.5"); C locale.
QString formatCoordinate(double value);
// A coordinate read from text in C-locale decimal syntax; nullopt when it does not parse, is
// not finite or lies beyond ±maxCoordinate.
std::optional<double> parseCoordinate(const QString& text);

// The anchor of a message: both "anchorX" and "anchorY" present, strings and numbers.
std::optional<QPointF> anchor(const QVariantMap& userInfo);
// Adds "anchorX" and "anchorY" for a given anchor.
void insertAnchor(QVariantMap& userInfo, const std::optional<QPointF>& point);

} // namespace QuorHubProtocol
