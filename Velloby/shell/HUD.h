#pragma once
// The heads-up display: one short message at a time in a small overlay next to the pointer
// (or a given point), with a symbol or a spinner, fading in and out.

#include "Velloby/shell/HUDOverlay.h"
#include "Velloby/common/StatusDisplay.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QTimer>

class OverlaySurface;

class HUD : public QObject, public StatusDisplay {
    Q_OBJECT
public:
    // One screen for placement: its whole geometry and the part not taken by panels.
    struct ScreenArea {
        QRect geometry;
        QRect available;
    };

    static constexpr int fadeInMs = 120;
    static constexpr int fadeOutMs = 200;

    explicit HUD(QObject* parent = nullptr);
    ~HUD() override;

    static HUD& shared();

    void showMessage(const QString& message, const QString& symbol, std::optional<Seconds> lasting,
                     Anchor anchor) override;
    void showProgress(const QString& message, Anchor anchor) override;
    void hide() override;

    // Draws one progress message off screen and throws it away: the first message shown later
    // then finds its font loaded and its glyphs and symbols drawn once already.
    void prepare(const QString& progressMessage);

    // The top-left corner for a window of that size next to p: 14 px right of and below it,
    // kept 8 px inside the available area of the screen that contains p (the first of
    // `screens` is the primary one, used when none contains p; with no screens, 1440 × 900).
    // A window too large for the area keeps its top-right corner inside.
    static QPoint placementOrigin(QSize size, QPoint p, const QList<ScreenArea>& screens);
    // The same over the screens of this desktop.
    static QPoint placementOrigin(QSize size, QPoint p);
    static QList<ScreenArea> currentScreens();

    // Where the desktop would focus an ordinary window (Wayland), messages go on `surface`
    // instead, drawn there as an image; with no surface there, they are only logged.
    void useOverlaySurface(OverlaySurface* surface) { m_surface = surface; }
    void setWindowOverlaysAllowed(bool allowed) { m_windowsAllowed = allowed; }
    // Distance of a message on an overlay surface from the top of the output.
    static constexpr int surfaceTopMargin = 48;

    // The overlay on screen (not one that is fading out), or none.
    HUDOverlay* overlay() const { return m_panel; }
    bool hasPendingHide() const { return m_hideWork.isActive(); }

private:
    void present(const QString& message, const QString& symbol, bool spinner,
                 std::optional<Seconds> lasting, Anchor anchor);
    QPointer<HUDOverlay> m_panel;
    QTimer m_hideWork;
    OverlaySurface* m_surface = nullptr;
    bool m_windowsAllowed = true;
};
