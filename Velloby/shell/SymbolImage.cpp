#include "Velloby/shell/SymbolImage.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

namespace SymbolImage {

namespace {
QString resourcePath(const QString& name)
{
    return QStringLiteral(":/icons/%1.svg").arg(name);
}
} // namespace

bool exists(const QString& name)
{
    // A name is only a file name, never a path: "../x" must not reach other resources.
    if (name.isEmpty() || name.contains(u'/'))
        return false;
    return QFile::exists(resourcePath(name));
}

QPixmap pixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio)
{
    if (size <= 0 || !exists(name))
        return {};
    QSvgRenderer renderer(resourcePath(name));
    if (!renderer.isValid())
        return {};
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    const int pixels = qCeil(size * ratio);
    QPixmap image(pixels, pixels);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, pixels, pixels));
        // The drawing is black on transparent: keep its coverage, replace its colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
    }
    image.setDevicePixelRatio(ratio);
    return image;
}

QIcon icon(const QString& name, const QColor& color, int size)
{
    if (!exists(name))
        return {};
    QIcon result;
    result.addPixmap(pixmap(name, color, size, 1.0));
    result.addPixmap(pixmap(name, color, size, 2.0));
    return result;
}

} // namespace SymbolImage
