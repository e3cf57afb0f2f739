#pragma once
// Comparison of version strings as people read them: runs of digits by their value, every
// other character by its code, case-sensitive, independent of the locale.

#include <QString>

namespace QuorVersion {
// Negative when a < b, zero when they compare equal, positive when a > b.
// "1.10" > "1.9", "2.0" > "1.9.9", "1.2.0" > "1.2", "1.02" == "1.2".
int compare(const QString& a, const QString& b);
} // namespace QuorVersion
