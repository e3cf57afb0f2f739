#include "Velloby/selection/ReadDecision.h"

namespace {

constexpr QChar objectReplacement(0xFFFC);

// Accessibility and the primary selection may spell line ends differently.
QString comparable(const QString& text)
{
    QString result = text;
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return result;
}

} // namespace

bool ReadDecision::isUsable(const std::optional<QString>& read)
{
    return read && !read->isEmpty() && !read->contains(objectReplacement);
}

bool ReadDecision::asksAccessibility(KeyConvention convention)
{
    return convention != KeyConvention::Terminal;
}

ReadDecision ReadDecision::decide(const Reads& reads)
{
    if (reads.passwordField || reads.primaryMarkedSecret)
        return {Source::None, QString()};
    const bool copyAllowed = KeyConventions::allowsClipboardChords(reads.convention);
    const ReadDecision copyOrNothing{copyAllowed ? Source::Copy : Source::None, QString()};
    const std::optional<QString> accessibility =
        asksAccessibility(reads.convention) ? reads.accessibility : std::nullopt;
    // The focused text control says nothing is selected: a copy would take what the application
    // copies without a selection (editors copy the whole current line), and a primary selection
    // is left over from an earlier one.
    if (accessibility && accessibility->isEmpty())
        return {Source::None, QString()};

    if (isUsable(reads.primary)) {
        if (!accessibility)
            return {Source::Primary, *reads.primary};
        if (isUsable(accessibility) && comparable(*accessibility) == comparable(*reads.primary))
            return {Source::Primary, *reads.primary};
        // The control shows another selection, or one with an embedded object: the primary
        // selection is left over from an earlier one, or one of the two reads is wrong. Neither
        // is trusted.
        return copyOrNothing;
    }
    if (isUsable(accessibility))
        return {Source::Accessibility, *accessibility};
    return copyOrNothing;
}
