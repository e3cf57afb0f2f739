// Word tokens and the changed-word marks of the improved text.
#include "Velloby/preview/WordDiff.h"

#include <QPalette>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

using WordDiff::HighlightRange;
using Ranges = QList<HighlightRange>;

namespace QTest {
// Lets a failed QCOMPARE print a range, for example as (6, 5). QTest frees the returned string
// with delete[], so it has to come from qstrdup().
template <> char* toString(const HighlightRange& range)
{
    return qstrdup(QByteArray("(" + QByteArray::number(range.start) + ", " +
                              QByteArray::number(range.length) + ")"));
}
} // namespace QTest

// Ranges throughout are a start and a length in UTF-16 units of the improved text, not in tokens
// or visible characters. The texts with emoji and CR LF are there to keep these counts apart.
class TestWordDiff : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tokenizeRuns_data();
    void tokenizeRuns();
    void highlightRanges_data();
    void highlightRanges();
    void sizeLimit_data();
    void sizeLimit();
    void styledText_data();
    void styledText();
};

// The rows pin down the split into alternating runs of white space and other characters. A run may
// only end between whole user-perceived characters, so a combining mark or an emoji sequence is
// never cut.
void TestWordDiff::tokenizeRuns_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("tokens");

    // Empty text gives no tokens at all, not a single empty one.
    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("words and a space") << "Hello world" << QStringList{"Hello", " ", "world"};
    QTest::newRow("leading and trailing runs") << "  two  " << QStringList{"  ", "two", "  "};
    QTest::newRow("punctuation stays with its word")
        << "Hi, you." << QStringList{"Hi,", " ", "you."};
    QTest::newRow("tab and line feed are one run") << "a\t\nb" << QStringList{"a", "\t\n", "b"};
    QTest::newRow("CR LF is one white-space character")
        << "a\r\nb" << QStringList{"a", "\r\n", "b"};
    QTest::newRow("no-break space is white space")
        << QString::fromUtf8("a\u00A0b") << QStringList{"a", QString::fromUtf8("\u00A0"), "b"};
    QTest::newRow("ideographic space and line separator")
        << QString::fromUtf8("a\u3000\u2028b")
        << QStringList{"a", QString::fromUtf8("\u3000\u2028"), "b"};
    // Despite its name, U+200B lacks the Unicode white-space property, so the text remains a
    // single token.
    QTest::newRow("zero-width space is not white space")
        << QString::fromUtf8("a\u200Bb") << QStringList{QString::fromUtf8("a\u200Bb")};
    QTest::newRow("combining mark stays with its letter")
        << QString::fromUtf8("cafe\u0301 x")
        << QStringList{QString::fromUtf8("cafe\u0301"), " ", "x"};
    // The space and its mark form one character and count as white space. Splitting by code unit
    // would instead push the mark into the next word.
    QTest::newRow("a mark on a space makes a white-space character")
        << QString::fromUtf8("a \u0301b") << QStringList{"a", QString::fromUtf8(" \u0301"), "b"};
    // The family is three emoji held together by two joiners, 8 UTF-16 units in all; the flag is
    // two regional indicators, 4 units. Each has to come out as one token.
    QTest::newRow("emoji sequences are single characters")
        << QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467 ok \U0001F1E9\U0001F1EA")
        << QStringList{QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467"), " ", "ok",
                       " ", QString::fromUtf8("\U0001F1E9\U0001F1EA")};
}

void TestWordDiff::tokenizeRuns()
{
    QFETCH(QString, text);
    QFETCH(QStringList, tokens);
    const QStringList result = WordDiff::tokenizeRuns(text);
    QCOMPARE(result, tokens);
    // The tokens must give back the text unit for unit. Offsets found by adding up token lengths
    // would be wrong if a token were trimmed or normalised.
    QCOMPARE(result.join(QString()), text);
}

void TestWordDiff::highlightRanges_data()
{
    QTest::addColumn<QString>("original");
    QTest::addColumn<QString>("improved");
    QTest::addColumn<Ranges>("ranges");

    QTest::newRow("identical") << "The cat sat."
                               << "The cat sat." << Ranges{};
    // Each word gets a range of its own and the white space between stays unmarked. "big" starts
    // at 6, and the double space moves "world" to 11.
    QTest::newRow("empty original marks every word")
        << QString() << "Hello big  world" << Ranges{{0, 5}, {6, 3}, {11, 5}};
    QTest::newRow("empty improved") << "Hello" << QString() << Ranges{};
    QTest::newRow("both empty") << QString() << QString() << Ranges{};
    QTest::newRow("replaced first word") << "teh cat"
                                         << "the cat" << Ranges{{0, 3}};
    QTest::newRow("replaced last word") << "a b"
                                        << "a c" << Ranges{{2, 1}};
    QTest::newRow("white space only change") << "a  b"
                                             << "a b" << Ranges{};
    QTest::newRow("words appended") << "Hello"
                                    << "Hello there" << Ranges{{6, 5}};
    QTest::newRow("word inserted in the middle") << "I go home"
                                                 << "I will go home" << Ranges{{2, 4}};
    // At equal match lengths the original token is dropped first, so the earlier "b" of the
    // improved text is matched and the trailing "a" is marked.
    QTest::newRow("swapped words") << "a b"
                                   << "b a" << Ranges{{2, 1}};
    // Marks exist only in the improved text, so a deletion leaves nothing to mark.
    QTest::newRow("word deleted") << "a b c"
                                  << "a c" << Ranges{};
    // The comparison stops at whole tokens: "color" is marked in full although only one letter was
    // dropped.
    QTest::newRow("whole token even when mostly equal") << "the colour red"
                                                        << "the color red" << Ranges{{4, 5}};
    QTest::newRow("punctuation changes the token") << "Hello world"
                                                   << "Hello world." << Ranges{{6, 6}};
    QTest::newRow("no case folding") << "hello"
                                     << "Hello" << Ranges{{0, 5}};
    // The precomposed é and the e with a combining accent differ in code units but count as the
    // same word.
    QTest::newRow("canonically equivalent tokens are equal")
        << QString::fromUtf8("caf\u00E9 au lait") << QString::fromUtf8("cafe\u0301 au lait")
        << Ranges{};
    // The ligature equals "fi" only under compatibility normalisation. Using that form for the
    // comparison would lose this mark.
    QTest::newRow("compatibility forms are not equal")
        << QString::fromUtf8("\uFB01ne") << "fine" << Ranges{{0, 4}};
    // The emoji is a surrogate pair at 0 and 1 and the space is at 2, so the changed word starts
    // at 3.
    QTest::newRow("emoji before a change shifts by two units")
        << QString::fromUtf8("\U0001F600 teh") << QString::fromUtf8("\U0001F600 the")
        << Ranges{{3, 3}};
    QTest::newRow("two emoji before a change")
        << QString::fromUtf8("\U0001F600\U0001F600 teh cat")
        << QString::fromUtf8("\U0001F600\U0001F600 the cat") << Ranges{{5, 3}};
    QTest::newRow("changed word after a line break") << "one\ntwo"
                                                     << "one\nthree" << Ranges{{4, 5}};
    // CR and LF count as two units here: "one" takes 0 to 2, the pair 3 and 4, and "three" starts
    // at 5, one later than after a lone line feed.
    QTest::newRow("changed word after CR LF") << "one\r\ntwo"
                                              << "one\r\nthree" << Ranges{{5, 5}};
    QTest::newRow("line break replaced by a space") << "one\ntwo"
                                                    << "one two" << Ranges{};
    // In "There is an error here." the changed words start at 0, 9 and 18. The last has length 5
    // because the full stop belongs to its token.
    QTest::newRow("several changes in order")
        << "Their is a error hear."
        << "There is an error here." << Ranges{{0, 5}, {9, 2}, {18, 5}};
}

void TestWordDiff::highlightRanges()
{
    QFETCH(QString, original);
    QFETCH(QString, improved);
    QFETCH(Ranges, ranges);
    QCOMPARE(WordDiff::highlightRanges(original, improved), ranges);
}

void TestWordDiff::sizeLimit_data()
{
    QTest::addColumn<int>("originalTokens");
    QTest::addColumn<int>("improvedTokens");
    QTest::addColumn<bool>("compared");

    // 4 × 500,000 is exactly the limit; 3 × 666,667 is one pair more.
    QTest::newRow("at the limit") << 4 << 500'000 << true;
    // Swapping the sides shows that the product of the token counts matters, not the length of one
    // text.
    QTest::newRow("at the limit the other way round") << 500'000 << 4 << true;
    QTest::newRow("one pair over the limit") << 3 << 666'667 << false;
    QTest::newRow("over the limit the other way round") << 666'667 << 3 << false;
}

// A text of exactly `count` tokens: words "w" separated by single spaces.
static QString textOfTokens(int count, QChar word)
{
    QString text;
    // Every unit becomes a token of its own, words at even places and spaces at odd ones: a count
    // of 3 gives "a a", a count of 4 gives "a a " with a trailing space.
    text.reserve(count);
    for (int k = 0; k < count; ++k)
        text.append(k % 2 == 0 ? word : QChar(u' '));
    return text;
}

void TestWordDiff::sizeLimit()
{
    QFETCH(int, originalTokens);
    QFETCH(int, improvedTokens);
    QFETCH(bool, compared);

    // Different letters keep the texts from sharing a word. Only the spaces match, and those are
    // not marked anyway.
    const QString original = textOfTokens(originalTokens, u'a');
    const QString improved = textOfTokens(improvedTokens, u'b');
    // Confirms the counts first; if they were off by one, the rows would no longer sit on either
    // side of the limit.
    QCOMPARE(WordDiff::tokenizeRuns(original).size(), originalTokens);
    QCOMPARE(WordDiff::tokenizeRuns(improved).size(), improvedTokens);

    const Ranges ranges = WordDiff::highlightRanges(original, improved);
    if (compared) {
        // Every word of the improved text is new.
        QCOMPARE(ranges.size(), (improvedTokens + 1) / 2);
        QCOMPARE(ranges.first(), (HighlightRange{0, 1}));
        // An even count ends in a space, so the last word is the unit before it: for 4 tokens 4 -
        // 2 + 0 = 2. An odd count ends in a word, and the remainder of 1 moves the start to the
        // last unit.
        QCOMPARE(ranges.last(), (HighlightRange{int(improved.size()) - 2 + improvedTokens % 2, 1}));
    } else {
        // Every word differs here too, yet beyond the limit the texts are not compared and nothing
        // is marked.
        QVERIFY(ranges.isEmpty());
    }
}

void TestWordDiff::styledText_data()
{
    QTest::addColumn<QString>("original");
    QTest::addColumn<QString>("improved");
    QTest::addColumn<Ranges>("ranges");

    QTest::newRow("one changed word") << "teh cat"
                                      << "the cat" << Ranges{{0, 3}};
    QTest::newRow("after emoji") << QString::fromUtf8("\U0001F600 teh cat")
                                 << QString::fromUtf8("\U0001F600 the cat") << Ranges{{3, 3}};
    // The ranges count both CR and LF, but the document has one position for the pair. "three" is
    // at 5 in the string and at 4 in the document, "seven" at 11 and 10.
    QTest::newRow("after CR LF and a line break")
        << "one\r\ntwo\nsix"
        << "one\r\nthree\nseven" << Ranges{{5, 5}, {11, 5}};
    QTest::newRow("nothing changed") << "same"
                                     << "same" << Ranges{};
}

void TestWordDiff::styledText()
{
    QFETCH(QString, original);
    QFETCH(QString, improved);
    QFETCH(Ranges, ranges);

    QPalette palette;
    palette.setColor(QPalette::Text, QColor(20, 30, 40));
    palette.setColor(QPalette::Highlight, QColor(0, 120, 215));
    QFont font(QStringLiteral("Sans"));
    font.setPointSizeF(11.5);

    QTextDocument document;
    // Earlier content has to be replaced, not added to.
    document.setPlainText(QStringLiteral("left over from before"));
    WordDiff::highlightChanges(document, original, improved, font, palette);

    // A CR LF pair is one paragraph break in the document; every other unit is one position.
    QString shown = improved;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QCOMPARE(document.toPlainText(), shown);
    QTextCursor cursor(&document);
    // Falls one behind the string position with every CR LF pair.
    int documentPosition = 0;
    for (int position = 0; position < improved.size(); ++position) {
        // The CR of a pair is passed over without moving the cursor, and its LF then counts for
        // both. mid() gives an empty string at the end of the text, so a final CR is no special
        // case.
        if (improved.at(position) == u'\r' && improved.mid(position + 1, 1) == QStringLiteral("\n"))
            continue;
        // Moved before reading, as charFormat() describes the character before the cursor. In
        // "one\r\nthree" the "t" at string position 5 is read with the cursor at 5, just behind
        // document character 4.
        cursor.setPosition(++documentPosition);
        // A paragraph break has no character format of its own to look at.
        if (improved.at(position) == u'\n' || improved.at(position) == u'\r')
            continue;
        const QTextCharFormat format = cursor.charFormat();
        QCOMPARE(format.foreground().color(), QColor(20, 30, 40));
        QCOMPARE(format.font().pointSizeF(), 11.5);
        // The end is exclusive: the range {5, 5} covers positions 5 to 9.
        const bool inside = std::any_of(ranges.cbegin(), ranges.cend(), [&](const auto& r) {
            return position >= r.start && position < r.start + r.length;
        });
        if (inside) {
            const QColor tint = format.background().color();
            // rgb() leaves out the transparency, so the alpha is compared separately: 0.22 × 255 =
            // 56.1, rounded to 56.
            QCOMPARE(tint.rgb(), QColor(0, 120, 215).rgb());
            QCOMPARE(tint.alpha(), qRound(0.22 * 255));
        } else {
            QCOMPARE(format.background().style(), Qt::NoBrush);
        }
    }
}

// Creates only a QCoreApplication, so the tests run without a display. A test added here must not
// create widgets.
QTEST_GUILESS_MAIN(TestWordDiff)
#include "tst_worddiff.moc"
