#pragma once
// Which read of the selection to trust, decided from what each way of reading said: the primary
// selection (only when the frontmost application's process owns it), the accessibility read,
// or a synthetic copy as the last resort where the copy chord is safe.

#include "Platform/KeyConvention.h"

#include <QString>
#include <optional>

struct ReadDecision {
    enum class Source {
        Primary,       // the primary selection's text, confirmed where accessibility answered
        Accessibility, // the focused control's selection
        Copy,          // nothing trustworthy yet: make the application copy its selection
        None,          // nothing selected that may be read ("Select some text first")
    };
    Source source = Source::None;
    QString text;

    // What was read, and from where.
    struct Reads {
        KeyConvention convention = KeyConvention::Standard;
        // The primary selection's text, present only when the frontmost application owns it.
        std::optional<QString> primary;
        // The focused control's selection (empty: it reports nothing selected, which is
        // believed); none when no focused text control answered or when it was not asked.
        std::optional<QString> accessibility;
        // The focused control is a password field: nothing is read, by any way.
        bool passwordField = false;
        // The target's primary selection is marked as a password manager's secret: nothing is
        // read, by any way.
        bool primaryMarkedSecret = false;
    };

    static ReadDecision decide(const Reads& reads);
    // Whether accessibility is worth asking at all for windows of this convention. Terminals'
    // accessible text reports offsets rows away from the real selection.
    static bool asksAccessibility(KeyConvention convention);
    // A read that shows what the user selected: not empty, and without the object replacement
    // character that stands for an image or other embedded object the text cannot carry.
    static bool isUsable(const std::optional<QString>& read);

    friend bool operator==(const ReadDecision&, const ReadDecision&) = default;
};
