#pragma once
// The heads-up messages of a run: one short message at a time next to a point.

#include <QPoint>
#include <QString>
#include <optional>

class StatusDisplay {
public:
    virtual ~StatusDisplay() = default;

    // Shows a message with a symbol (or a spinner in its place). With a duration in seconds it
    // hides itself afterwards; without an anchor it appears at the pointer.
    virtual void show(const QString& message, const QString& symbol, bool spinner,
                      std::optional<double> seconds, std::optional<QPoint> anchor) = 0;
    // Fades the current message out.
    virtual void hide() = 0;
};
