// The changed-word marks between two arbitrary UTF-16 texts; the first byte says where the
// original ends and the improved text begins.
#include "fuzz/FuzzInput.h"
#include "Velloby/preview/WordDiff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray rest = FuzzInput::bytes(data + 1, size - 1);
    const qsizetype split = rest.isEmpty() ? 0 : (data[0] * rest.size() / 255) & ~qsizetype(1);
    const QString original = FuzzInput::utf16(rest.left(split));
    const QString improved = FuzzInput::utf16(rest.mid(split));

    FuzzInput::require(WordDiff::tokenizeRuns(improved).join(QString()) == improved,
                       "the runs of a text make up the text");
    int end = 0;
    for (const WordDiff::HighlightRange& range : WordDiff::highlightRanges(original, improved)) {
        FuzzInput::require(range.start >= end && range.length > 0 &&
                               range.start + range.length <= improved.size(),
                           "marks are in order, inside the text and do not overlap");
        end = range.start + range.length;
    }
    return 0;
}
