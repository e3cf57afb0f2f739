#include "Velloby/shell/Spinner.h"

#include <QPainter>
#include <QPainterPath>

Spinner::Spinner(int size, QWidget* parent) : QWidget(parent), m_size(size)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(360.0);
    m_animation.setDuration(900);
    m_animation.setLoopCount(-1);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_angle = value.toReal();
        update();
    });
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal pen = qMax(1.5, m_size / 8.0);
    const QRectF box =
        QRectF(rect()).adjusted(pen / 2 + 0.5, pen / 2 + 0.5, -pen / 2 - 0.5, -pen / 2 - 0.5);
    QColor color = palette().color(QPalette::WindowText);

    // A faint full ring as the track, and a bright arc that travels round it.
    QColor track = color;
    track.setAlphaF(0.18f);
    painter.setPen(QPen(track, pen, Qt::SolidLine, Qt::RoundCap));
    painter.drawEllipse(box);

    QConicalGradient sweep(box.center(), -m_angle);
    QColor tail = color;
    tail.setAlphaF(0.0f);
    sweep.setColorAt(0.0, color);
    sweep.setColorAt(0.72, tail);
    sweep.setColorAt(1.0, tail);
    painter.setPen(QPen(QBrush(sweep), pen, Qt::SolidLine, Qt::RoundCap));
    // Qt angles run counter-clockwise in sixteenths of a degree; the arc leads at -m_angle
    // and trails behind it, so the indicator turns clockwise.
    painter.drawArc(box, int(-m_angle * 16), int(250 * 16));
}

void Spinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_animation.start();
}

void Spinner::hideEvent(QHideEvent* event)
{
    m_animation.stop();
    QWidget::hideEvent(event);
}
