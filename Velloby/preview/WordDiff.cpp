#include "Velloby/preview/WordDiff.h"

#include <QFont>
#include <QHash>
#include <QPalette>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

namespace WordDiff {

namespace {

// A character counts as white space when its first scalar has the White_Space property; Qt's
// isSpace covers exactly that set (tab to CR, space, NEL, the Zs, Zl and Zp characters).
bool startsWithWhiteSpace(QStringView cluster)
{
    if (cluster.isEmpty())
        return false;
    const QChar first = cluster.front();
    if (first.isHighSurrogate() && cluster.size() > 1 && cluster.at(1).isLowSurrogate())
        return QChar::isSpace(QChar::surrogateToUcs4(first, cluster.at(1)));
    return first.isSpace();
}

struct Token {
    int start = 0;
    int length = 0;
    bool whiteSpace = false;
};

QList<Token> tokenSpans(const QString& text)
{
    QList<Token> tokens;
    if (text.isEmpty())
        return tokens;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int clusterStart = 0;
    for (qsizetype next = finder.toNextBoundary(); next != -1; next = finder.toNextBoundary()) {
        const QStringView cluster = QStringView(text).mid(clusterStart, next - clusterStart);
        const bool space = startsWithWhiteSpace(cluster);
        if (tokens.isEmpty() || tokens.last().whiteSpace != space)
            tokens.append({clusterStart, 0, space});
        tokens.last().length += int(cluster.size());
        clusterStart = int(next);
    }
    return tokens;
}

// Gives canonically equivalent tokens the same number, so that the table is filled with
// integer comparisons only. Keys are views into the texts; only tokens that normalisation can
// change (those with a unit at or above U+0300, where combining marks begin) are normalised
// into strings of their own.
class TokenIds {
public:
    int idOf(QStringView token)
    {
        QStringView key = token;
        if (!isNormalizationInert(token)) {
            m_normalized.push_back(token.toString().normalized(QString::NormalizationForm_C));
            key = m_normalized.back();
        }
        const auto it = m_ids.constFind(key);
        if (it != m_ids.constEnd())
            return *it;
        const int id = int(m_ids.size());
        m_ids.insert(key, id);
        return id;
    }

private:
    static bool isNormalizationInert(QStringView token)
    {
        return std::all_of(token.begin(), token.end(), [](QChar c) { return c.unicode() < 0x300; });
    }

    QHash<QStringView, int> m_ids;
    std::deque<QString> m_normalized; // stable addresses for the keys above
};

} // namespace

QStringList tokenizeRuns(const QString& text)
{
    QStringList result;
    for (const Token& token : tokenSpans(text))
        result.append(text.mid(token.start, token.length));
    return result;
}

QList<HighlightRange> highlightRanges(const QString& original, const QString& improved)
{
    const QList<Token> aSpans = tokenSpans(original);
    const QList<Token> bSpans = tokenSpans(improved);
    const qsizetype n = aSpans.size();
    const qsizetype m = bSpans.size();
    if (qint64(n) * qint64(m) > maxDiffCells)
        return {};

    TokenIds ids;
    std::vector<int> a(n), b(m);
    for (qsizetype i = 0; i < n; ++i)
        a[i] = ids.idOf(QStringView(original).mid(aSpans[i].start, aSpans[i].length));
    for (qsizetype j = 0; j < m; ++j)
        b[j] = ids.idOf(QStringView(improved).mid(bSpans[j].start, bSpans[j].length));

    // cell(i, j): longest common subsequence of a[i..] and b[j..]. Row n and column m are zero
    // by definition and are not stored, so the table holds n × m cells (4 MB at the limit,
    // whatever the shape). Every stored cell is written by the fill, so none is cleared first.
    const size_t width = size_t(m);
    const auto table = std::make_unique_for_overwrite<quint16[]>(size_t(n) * width);
    auto cell = [&](qsizetype i, qsizetype j) -> quint16 {
        return (i >= n || j >= m) ? quint16(0) : table[size_t(i) * width + size_t(j)];
    };
    if (n > 0 && m > 0) {
        // The last row: below it everything is zero.
        {
            quint16* row = &table[size_t(n - 1) * width];
            const int ai = a[n - 1];
            quint16 right = 0;
            for (qsizetype j = m - 1; j >= 0; --j) {
                right = ai == b[j] ? quint16(1) : right;
                row[j] = right;
            }
        }
        for (qsizetype i = n - 2; i >= 0; --i) {
            quint16* row = &table[size_t(i) * width];
            const quint16* below = row + width;
            const int ai = a[i];
            // The last column: right of it everything is zero.
            quint16 right = ai == b[m - 1] ? quint16(1) : below[m - 1];
            row[m - 1] = right;
            // The cell to the right is carried in a register: each cell depends on it, and
            // reading it back from memory would put a store-to-load delay on every step.
            for (qsizetype j = m - 2; j >= 0; --j) {
                const quint16 kept = quint16(below[j + 1] + 1);
                const quint16 skipped = std::max(below[j], right);
                right = ai == b[j] ? kept : skipped;
                row[j] = right;
            }
        }
    }

    QList<HighlightRange> ranges;
    qsizetype i = 0, j = 0;
    while (j < m) {
        const Token& token = bSpans[j];
        if (i < n && a[i] == b[j]) {
            ++i;
            ++j;
        } else if (i < n && cell(i + 1, j) >= cell(i, j + 1)) {
            // At equal values the original token is dropped first, so a replaced word shows
            // as one new token rather than as an insertion before a deletion.
            ++i;
        } else {
            if (!token.whiteSpace)
                ranges.append({token.start, token.length});
            ++j;
        }
    }
    return ranges;
}

void highlightChanges(QTextDocument& document, const QString& original, const QString& improved,
                      const QFont& font, const QPalette& palette)
{
    document.clear();
    document.setDefaultFont(font);
    QTextCursor cursor(&document);
    QTextCharFormat base;
    base.setFont(font);
    base.setForeground(palette.color(QPalette::Text));
    cursor.insertText(improved, base);

    QColor tint = palette.color(QPalette::Highlight);
    tint.setAlphaF(0.22f);
    QTextCharFormat marked;
    marked.setBackground(tint);
    // The document keeps one position per UTF-16 unit except for CR LF, which becomes a single
    // paragraph break; ranges after it move back by one per pair.
    QList<int> pairsBefore(improved.size() + 1, 0);
    for (qsizetype k = 0, pairs = 0; k < improved.size(); ++k) {
        pairsBefore[k] = int(pairs);
        if (improved.at(k) == u'\r' && k + 1 < improved.size() && improved.at(k + 1) == u'\n')
            ++pairs;
        pairsBefore[k + 1] = int(pairs);
    }
    for (const HighlightRange& range : highlightRanges(original, improved)) {
        const int end = range.start + range.length;
        cursor.setPosition(range.start - pairsBefore[range.start]);
        cursor.setPosition(end - pairsBefore[end], QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(marked);
    }
}

} // namespace WordDiff
