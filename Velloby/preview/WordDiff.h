#pragma once
// Marks the words a correction changed: a longest-common-subsequence match over word tokens
// of the original and the improved text, shown as tinted backgrounds in the improved text.

#include <QList>
#include <QString>
#include <QStringList>

class QFont;
class QPalette;
class QTextDocument;

namespace WordDiff {

// Above this many token pairs (n × m) no match table is built and nothing is highlighted.
// With it the shorter token list has at most 1,414 tokens, so 16-bit cells never overflow.
inline constexpr qint64 maxDiffCells = 2'000'000;

// One highlighted token of the improved text, in UTF-16 code units.
struct HighlightRange {
    int start = 0;
    int length = 0;
    friend bool operator==(const HighlightRange&, const HighlightRange&) = default;
};

// Splits a text into runs of user-perceived characters that are all white space or all not.
QStringList tokenizeRuns(const QString& text);

// The inserted or changed tokens of the improved text, in increasing order of start.
QList<HighlightRange> highlightRanges(const QString& original, const QString& improved);

// Fills the document with the improved text in one font and one colour and lays the accent
// colour at alpha 0.22 under every changed token.
void highlightChanges(QTextDocument& document, const QString& original, const QString& improved,
                      const QFont& font, const QPalette& palette);

} // namespace WordDiff
