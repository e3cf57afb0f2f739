#pragma once
// The heads-up messages of a run: one short message at a time next to a point.

#include <QPoint>
#include <QString>
#include <chrono>
#include <optional>

class StatusDisplay {
public:
    // How long a message stays before it fades out by itself.
    using Seconds = std::chrono::duration<double>;
    // Where a message appears: next to a point, or next to the mouse pointer (atPointer).
    using Anchor = std::optional<QPoint>;
    static constexpr std::nullopt_t atPointer = std::nullopt;

    virtual ~StatusDisplay() = default;

    // Shows a message with a symbol. After `lasting` it hides itself; without a duration it
    // stays until the next message or hide().
    virtual void showMessage(const QString& message, const QString& symbol,
                             std::optional<Seconds> lasting, Anchor anchor) = 0;
    // Shows that work is under way: the message beside a spinner, until the next message or
    // hide().
    virtual void showProgress(const QString& message, Anchor anchor) = 0;
    // Fades the current message out.
    virtual void hide() = 0;
};
