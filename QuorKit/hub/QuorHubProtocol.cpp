/*
 * Converts hub message values to typed ones and back without keeping any state. The readers return
 * nullopt for a missing, mistyped or oversized value, so the caller decides whether to substitute
 * something or give up. An anchor travels as two texts: insertAnchor writes them through
 * formatCoordinate, and anchor reads them back through stringValue and parseCoordinate.
 */
#include "QuorKit/hub/QuorHubProtocol.h"

#include <QLocale>
#include <charconv>
#include <cmath>

std::optional<QString> QuorHubProtocol::stringValue(const QVariantMap& userInfo, const QString& key,
                                                    qsizetype maxLength)
{
    const auto it = userInfo.constFind(key);
    // The exact type is compared because QVariant would otherwise convert: a number 5 under the
    // key would come back as the text "5".
    if (it == userInfo.constEnd() || it->metaType() != QMetaType::fromType<QString>())
        return std::nullopt;
    QString value = it->toString();
    if (value.size() > maxLength)
        return std::nullopt;
    return value;
}

std::optional<QByteArray> QuorHubProtocol::dataValue(const QVariantMap& userInfo,
                                                     const QString& key)
{
    const auto it = userInfo.constFind(key);
    if (it == userInfo.constEnd() || it->metaType() != QMetaType::fromType<QByteArray>())
        return std::nullopt;
    QByteArray value = it->toByteArray();
    if (value.size() > maxImageDataSize)
        return std::nullopt;
    return value;
}

QString QuorHubProtocol::formatCoordinate(double value)
{
    // Fixed notation of the tiniest doubles runs to a little over 300 characters, which still
    // fits.
    char buffer[512];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (result.ec != std::errc())
        return QStringLiteral("0.0");
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    // 512 comes out as "512" and becomes "512.0", while "-3.5" stays as it is.
    if (!text.contains(u'.') && std::isfinite(value))
        text += QStringLiteral(".0");
    return text;
}

std::optional<double> QuorHubProtocol::parseCoordinate(const QString& text)
{
    if (text.size() > 64)
        return std::nullopt;
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    // The parser accepts "inf" and "nan" as numbers. NaN also passes the range comparison, so the
    // finiteness test has to stay.
    if (!ok || !std::isfinite(value) || std::abs(value) > maxCoordinate)
        return std::nullopt;
    return value;
}

std::optional<QPointF> QuorHubProtocol::anchor(const QVariantMap& userInfo)
{
    const std::optional<QString> x = stringValue(userInfo, anchorXKey);
    const std::optional<QString> y = stringValue(userInfo, anchorYKey);
    if (!x || !y)
        return std::nullopt;
    const std::optional<double> px = parseCoordinate(*x);
    const std::optional<double> py = parseCoordinate(*y);
    if (!px || !py)
        return std::nullopt;
    return QPointF(*px, *py);
}

void QuorHubProtocol::insertAnchor(QVariantMap& userInfo, const std::optional<QPointF>& point)
{
    // Both keys are written or neither, since anchor() rejects a lone coordinate.
    if (!point || !std::isfinite(point->x()) || !std::isfinite(point->y()))
        return;
    userInfo.insert(anchorXKey, formatCoordinate(point->x()));
    userInfo.insert(anchorYKey, formatCoordinate(point->y()));
}
