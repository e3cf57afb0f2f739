#pragma once
// A small spinning progress indicator drawn in the palette's text colour. It animates only
// while it is visible, so an idle application never wakes up for it.

#include <QVariantAnimation>
#include <QWidget>

class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(int size, QWidget* parent = nullptr);

    bool isSpinning() const { return m_animation.state() == QAbstractAnimation::Running; }
    QSize sizeHint() const override { return QSize(m_size, m_size); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_size;
    qreal m_angle = 0;
    QVariantAnimation m_animation;
};
