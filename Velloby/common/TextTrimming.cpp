/*
 * Both trims share one template that narrows a begin/end range from each side; they differ only in
 * the predicate passed in.
 */
#include "Velloby/common/TextTrimming.h"

namespace TextTrimming {

bool isSpace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

bool isWhiteSpace(QChar c)
{
    const char16_t u = c.unicode();
    return isSpace(c) || (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

namespace {
template <typename Pred> QString trimmed(const QString& text, Pred inSet)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && inSet(text[begin]))
        ++begin;
    // Bounded by begin: three spaces leave begin and end both at 3, so mid(3, 0) yields an empty
    // string.
    while (end > begin && inSet(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}
} // namespace

QString trimmedSpaces(const QString& text)
{
    return trimmed(text, isSpace);
}

QString trimmedWhiteSpace(const QString& text)
{
    return trimmed(text, isWhiteSpace);
}

} // namespace TextTrimming
