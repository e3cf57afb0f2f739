#pragma once
// A surface for heads-up messages drawn by Velloby that never takes the keyboard focus, where
// an ordinary window would (Wayland compositors place and focus top-level windows themselves).
// Main thread only.

#include <QImage>

class OverlaySurface {
public:
    virtual ~OverlaySurface() = default;

    // Shows `image` (its device pixel ratio gives the scale) centred horizontally on the
    // focused output, `topMargin` logical pixels from its top, above every window.
    virtual void show(const QImage& image, int topMargin) = 0;
    // Takes the surface away; nothing happens when none is shown.
    virtual void hide() = 0;
    // Whether a surface is on screen now.
    virtual bool isShown() const = 0;
};
