/*
 * Converts modes to and from their raw text and picks their status messages; any mode other than
 * Fix takes the Polish strings.
 */
#include "Velloby/common/VellMode.h"

namespace VellModes {

QString rawValue(VellMode mode)
{
    return mode == VellMode::Fix ? QStringLiteral("fix") : QStringLiteral("polish");
}

std::optional<VellMode> fromRawValue(const QString& raw)
{
    // The match is exact and case-sensitive: "Fix" or "fix " gives nullopt.
    if (raw == QLatin1String("fix"))
        return VellMode::Fix;
    if (raw == QLatin1String("polish"))
        return VellMode::Polish;
    return std::nullopt;
}

QString progressMessage(VellMode mode)
{
    return mode == VellMode::Fix ? QStringLiteral("Fixing…") : QStringLiteral("Polishing…");
}

QString doneMessage(VellMode mode)
{
    return mode == VellMode::Fix ? QStringLiteral("Fixed") : QStringLiteral("Polished");
}

} // namespace VellModes
