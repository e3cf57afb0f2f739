#pragma once
// The correction mode: "fix" corrects clear errors only, "polish" also smooths clarity and flow.

#include <QList>
#include <QString>
#include <optional>

enum class VellMode { Fix, Polish };

namespace VellModes {
// Both modes, in menu order.
inline const QList<VellMode> all{VellMode::Fix, VellMode::Polish};

// "fix" / "polish": how a mode is stored and how it names settings keys.
QString rawValue(VellMode mode);
// The mode of a raw value; any other text gives none.
std::optional<VellMode> fromRawValue(const QString& raw);
// "Fixing…" / "Polishing…"
QString progressMessage(VellMode mode);
// "Fixed" / "Polished"
QString doneMessage(VellMode mode);
} // namespace VellModes
