// Times the changed-word marks at the largest size that is still compared (n × m at the
// limit) against a bare loop that only fills a 16-bit table of the same size, and reports
// the table's memory. Goal: within 1.5 × the bare loop and under 10 ms.
#include "Velloby/preview/WordDiff.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTextStream>
#include <algorithm>
#include <ctime>
#include <sys/resource.h>
#include <vector>

namespace {

const QStringList vocabulary{
    "the",       "report",     "figures",    "were",  "not",     "updated", "please", "have",
    "a",         "look",       "before",     "March", "Friday,", "and",     "error",  "in",
    "team",      "draft",      "send",       "to",    "charts",  "quarter", "sales",  "grew.",
    "caf\u00e9", "na\u00efve", "\U0001F600", "is",    "an",      "our",     "new",    "plan"};

// A text of `words` words and a final space (2 × words tokens) from a fixed seed.
QString makeText(int words, quint32 seed)
{
    QRandomGenerator random(seed);
    QStringList list;
    for (int k = 0; k < words; ++k)
        list.append(vocabulary.at(random.bounded(int(vocabulary.size()))));
    return list.join(u' ') + u' ';
}

// The same text with about one word in twenty replaced.
QString edit(const QString& text, quint32 seed)
{
    QRandomGenerator random(seed);
    QStringList words = text.split(u' ');
    for (QString& word : words)
        if (random.bounded(20) == 0)
            word = vocabulary.at(random.bounded(int(vocabulary.size()))) + u'!';
    return words.join(u' ');
}

// Only the table: integer tokens compared, cells filled from the end, nothing else.
quint16 bareFill(const std::vector<int>& a, const std::vector<int>& b)
{
    const size_t n = a.size(), m = b.size(), width = m + 1;
    std::vector<quint16> table((n + 1) * width, 0);
    for (size_t i = n; i-- > 0;) {
        quint16* row = &table[i * width];
        const quint16* below = &table[(i + 1) * width];
        quint16 right = 0;
        for (size_t j = m; j-- > 0;) {
            right = a[i] == b[j] ? quint16(below[j + 1] + 1) : std::max(below[j], right);
            row[j] = right;
        }
    }
    return table[0];
}

// The shortest of several runs in CPU time of this thread, so that other processes on a
// busy machine do not count.
template <typename F> double bestMs(F&& work, int runs = 41)
{
    double best = 1e9;
    for (int r = 0; r < runs; ++r) {
        timespec start{}, end{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
        work();
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
        best =
            std::min(best, (end.tv_sec - start.tv_sec) * 1e3 + (end.tv_nsec - start.tv_nsec) / 1e6);
    }
    return best;
}

long maxRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);

    struct Case {
        const char* name;
        int originalWords;
        int improvedWords;
    };
    // w words give 2w tokens: exactly the limit, and the largest square below it.
    const Case cases[] = {{"1,250 × 1,600 tokens", 625, 800}, {"1,414 × 1,414 tokens", 707, 707}};

    for (const Case& c : cases) {
        const QString original = makeText(c.originalWords, 7);
        const QString improved = edit(makeText(c.improvedWords, 7), 11);
        const qsizetype n = WordDiff::tokenizeRuns(original).size();
        const qsizetype m = WordDiff::tokenizeRuns(improved).size();

        std::vector<int> a(n), b(m);
        QRandomGenerator random(3);
        for (auto& v : a)
            v = random.bounded(40);
        for (auto& v : b)
            v = random.bounded(40);

        volatile int sink = 0;
        const long rssBefore = maxRssKb();
        const double full = bestMs(
            [&] { sink = sink + int(WordDiff::highlightRanges(original, improved).size()); });
        const long rssAfter = maxRssKb();
        const double bare = bestMs([&] { sink = sink + bareFill(a, b); });
        const double tokens = bestMs([&] {
            sink = sink + int(WordDiff::tokenizeRuns(original).size() +
                              WordDiff::tokenizeRuns(improved).size());
        });

        // n × m stored cells of two bytes (the zero row and column are implied).
        const double tableMb = double(n) * double(m) * 2 / (1024.0 * 1024.0);
        out << c.name << ": n × m = " << qint64(n) * m << " (limit " << WordDiff::maxDiffCells
            << ")\n"
            << "  marks (tokens, table, walk): " << QString::number(full, 'f', 2) << " ms\n"
            << "  bare table fill:             " << QString::number(bare, 'f', 2) << " ms\n"
            << "  tokenizing both texts:       " << QString::number(tokens, 'f', 2) << " ms\n"
            << "  ratio to the bare fill:      " << QString::number(full / bare, 'f', 2)
            << " (goal ≤ 1.5), under 10 ms: " << (full < 10 ? "yes" : "no") << "\n"
            << "  table: " << QString::number(tableMb, 'f', 2) << " MiB ("
            << QString::number(double(n) * double(m) * 2 / 1e6, 'f', 2) << " MB); peak RSS growth "
            << (rssAfter - rssBefore) << " KiB\n";
    }
    out << "Above the limit: n × m = 2,000,001 builds no table.\n";
    return 0;
}
