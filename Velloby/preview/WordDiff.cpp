#include "preview/WordDiff.h"

#include <QFont>
#include <QHash>
#include <QPalette>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <vector>

namespace WordDiff {

namespace {

// A character counts as white space when its first scalar has the White_Space property; Qt's
// isSpace covers exactly that set (tab to CR, space, NEL, the Zs, Zl and Zp characters).
bool startsWithWhiteSpace(QStringView cluster)
{
    const char32_t first = cluster.isEmpty() ? 0 : cluster.toUcs4().value(0);
    return QChar::isSpace(first);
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
// integer comparisons only.
class TokenIds {
public:
    int idOf(QStringView token)
    {
        const QString key = token.toString().normalized(QString::NormalizationForm_C);
        const auto it = m_ids.constFind(key);
        if (it != m_ids.constEnd())
            return *it;
        const int id = int(m_ids.size());
        m_ids.insert(key, id);
        return id;
    }

private:
    QHash<QString, int> m_ids;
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

    // cell(i, j): longest common subsequence of a[i..] and b[j..]; row n and column m stay 0.
    const qsizetype width = m + 1;
    std::vector<quint16> table(size_t((n + 1) * width), 0);
    auto cell = [&](qsizetype i, qsizetype j) -> quint16& { return table[size_t(i * width + j)]; };
    for (qsizetype i = n - 1; i >= 0; --i) {
        quint16* row = &cell(i, 0);
        const quint16* below = &cell(i + 1, 0);
        const int ai = a[i];
        for (qsizetype j = m - 1; j >= 0; --j) {
            if (ai == b[j])
                row[j] = quint16(below[j + 1] + 1);
            else
                row[j] = std::max(below[j], row[j + 1]);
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
    for (const HighlightRange& range : highlightRanges(original, improved)) {
        cursor.setPosition(range.start);
        cursor.setPosition(range.start + range.length, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(marked);
    }
}

} // namespace WordDiff
