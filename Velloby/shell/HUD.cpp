#include "Velloby/shell/HUD.h"

#include "Velloby/common/LogCategories.h"
#include "Platform/OverlaySurface.h"
#include "Velloby/shell/HUDOverlay.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QScreen>
#include <cmath>

namespace {
constexpr int offset = 14;
constexpr int margin = 8;
const QRect fallbackArea(0, 0, 1440, 900);
} // namespace

HUD::HUD(QObject* parent) : QObject(parent)
{
    m_hideWork.setSingleShot(true);
    connect(&m_hideWork, &QTimer::timeout, this, &HUD::hide);
}

HUD::~HUD()
{
    if (m_panel)
        m_panel->close();
}

HUD& HUD::shared()
{
    static HUD* instance = new HUD(qApp);
    return *instance;
}

void HUD::showMessage(const QString& message, const QString& symbol, std::optional<Seconds> lasting,
                      Anchor anchor)
{
    present(message, symbol, false, lasting, anchor);
}

void HUD::showProgress(const QString& message, Anchor anchor)
{
    present(message, QString(), true, std::nullopt, anchor);
}

void HUD::prepare(const QString& progressMessage)
{
    HUDOverlay overlay(progressMessage, QString(), true);
    const qreal ratio = overlay.devicePixelRatioF();
    QImage image(overlay.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    overlay.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
}

void HUD::present(const QString& message, const QString& symbol, bool spinner,
                  std::optional<Seconds> lasting, Anchor anchor)
{
    // Lets scripts and end-to-end checks follow what the user is told; messages carry no secrets.
    static const bool logMessages = qEnvironmentVariableIsSet("VELLOBY_LOG_HUD");
    if (logMessages)
        qCInfo(lcVellobyHud, "%s", qUtf8Printable(message));
    m_hideWork.stop();
    // The previous message goes at once; an overlay that is already fading out (no longer
    // m_panel) finishes its fade on its own.
    if (m_panel && (m_surface || !m_windowsAllowed))
        m_panel->deleteLater();
    else if (m_panel)
        m_panel->close();

    auto* overlay = new HUDOverlay(message, symbol, spinner);
    if (m_surface || !m_windowsAllowed) {
        // The widget stays hidden: it only draws the message, into an image for the surface.
        m_panel = overlay;
        if (m_surface) {
            const qreal ratio = overlay->devicePixelRatioF();
            QImage image(overlay->size() * ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::transparent);
            overlay->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            m_surface->show(image, surfaceTopMargin);
        }
        if (lasting) {
            const double seconds = lasting->count();
            const double wanted = std::isnan(seconds) ? 0.0 : seconds * 1000.0;
            m_hideWork.start(int(std::clamp(wanted, 0.0, 24.0 * 3600 * 1000)));
        }
        return;
    }
    const QPoint at = anchor.value_or(QCursor::pos());
    overlay->move(placementOrigin(overlay->size(), at));
    overlay->setWindowOpacity(0.0);
    overlay->show();

    auto* fadeIn = new QPropertyAnimation(overlay, "windowOpacity", overlay);
    fadeIn->setDuration(fadeInMs);
    fadeIn->setStartValue(0.0);
    fadeIn->setEndValue(1.0);
    fadeIn->start(QAbstractAnimation::DeleteWhenStopped);

    m_panel = overlay;
    if (lasting) {
        // Negative, absurd or undefined durations are clamped rather than overflowing the
        // timer: such a message goes at once instead of staying for ever.
        const double seconds = lasting->count();
        const double wanted = std::isnan(seconds) ? 0.0 : seconds * 1000.0;
        const double ms = std::clamp(wanted, 0.0, 24.0 * 3600 * 1000);
        m_hideWork.start(int(ms));
    }
}

void HUD::hide()
{
    m_hideWork.stop();
    if (m_surface)
        m_surface->hide();
    if (!m_panel)
        return;
    if (m_surface || !m_windowsAllowed) {
        m_panel->deleteLater();
        m_panel = nullptr;
        return;
    }
    HUDOverlay* overlay = m_panel;
    m_panel = nullptr;

    auto* fadeOut = new QPropertyAnimation(overlay, "windowOpacity", overlay);
    fadeOut->setDuration(fadeOutMs);
    fadeOut->setStartValue(overlay->windowOpacity());
    fadeOut->setEndValue(0.0);
    connect(fadeOut, &QPropertyAnimation::finished, overlay, &QWidget::close);
    fadeOut->start(QAbstractAnimation::DeleteWhenStopped);
}

QPoint HUD::placementOrigin(QSize size, QPoint p, const QList<ScreenArea>& screens)
{
    QRect area = fallbackArea;
    if (!screens.isEmpty()) {
        area = screens.first().available;
        for (const ScreenArea& screen : screens) {
            if (screen.geometry.contains(p)) {
                area = screen.available;
                break;
            }
        }
    }
    const int w = size.width();
    const int h = size.height();
    int x = p.x() + offset;
    int y = p.y() + offset;
    // Keep the bottom-right margin first, then the top-left one, so that a window larger than
    // the area keeps its top edge (and title bar) on screen. The right edge wins across.
    y = std::min(y, area.y() + area.height() - h - margin);
    y = std::max(y, area.y() + margin);
    x = std::max(x, area.x() + margin);
    x = std::min(x, area.x() + area.width() - w - margin);
    return {x, y};
}

QPoint HUD::placementOrigin(QSize size, QPoint p)
{
    return placementOrigin(size, p, currentScreens());
}

QList<HUD::ScreenArea> HUD::currentScreens()
{
    QList<ScreenArea> screens;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary)
        screens.append({primary->geometry(), primary->availableGeometry()});
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != primary)
            screens.append({screen->geometry(), screen->availableGeometry()});
    return screens;
}
