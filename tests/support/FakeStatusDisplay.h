/*
 * Every show, progress and hide lands in one list, so a test can check their order as well as
 * their content. Nothing is drawn and no timer runs: a message with a duration stays in the list
 * as it was, and no hide follows by itself.
 */
#pragma once
// A heads-up display that records every message shown and every hide.

#include "Velloby/common/StatusDisplay.h"

#include <QList>

class FakeStatusDisplay : public StatusDisplay {
public:
    struct Event {
        bool isHide = false;
        QString message;
        QString symbol;
        bool spinner = false;
        std::optional<double> seconds;
        std::optional<QPoint> anchor;
    };

    QList<Event> events;

    void showMessage(const QString& message, const QString& symbol, std::optional<Seconds> lasting,
                     Anchor anchor) override
    {
        // A message without a duration keeps an empty value instead of 0, so the two stay
        // distinguishable.
        const std::optional<double> seconds =
            lasting ? std::optional<double>(lasting->count()) : std::nullopt;
        events.append({false, message, symbol, false, seconds, anchor});
    }
    void showProgress(const QString& message, Anchor anchor) override
    {
        events.append({false, message, QString(), true, std::nullopt, anchor});
    }
    void hide() override { events.append({true, {}, {}, false, std::nullopt, std::nullopt}); }

    // The last message shown (not a hide), or an empty event.
    Event lastShown() const
    {
        // Searches from the newest event back: after "a" and then a hide, this still gives "a".
        for (auto it = events.crbegin(); it != events.crend(); ++it)
            if (!it->isHide)
                return *it;
        return {};
    }
    QStringList messages() const
    {
        QStringList list;
        // Showing "a" and then hiding gives "a", "<hide>".
        for (const Event& e : events)
            list.append(e.isHide ? QStringLiteral("<hide>") : e.message);
        return list;
    }
};
