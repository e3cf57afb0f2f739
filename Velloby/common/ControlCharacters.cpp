#include "Velloby/common/ControlCharacters.h"

namespace {

constexpr char16_t escape = 0x1B;
constexpr char16_t bell = 0x07;
constexpr char16_t c1Csi = 0x9B;
constexpr char16_t c1StringTerminator = 0x9C;

bool isControl(char16_t c)
{
    if (c == u'\t' || c == u'\n' || c == u'\r')
        return false;
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// Introducers of the control strings that run until a string terminator: DCS, SOS, OSC, PM,
// APC, as the byte after ESC and as their C1 forms.
bool isStringIntroducerAfterEscape(char16_t c)
{
    return c == u'P' || c == u'X' || c == u']' || c == u'^' || c == u'_';
}
bool isC1StringIntroducer(char16_t c)
{
    return c == 0x90 || c == 0x98 || c == 0x9D || c == 0x9E || c == 0x9F;
}

// The end (one past) of a CSI sequence whose parameters start at `i`.
qsizetype endOfCsi(const QString& text, qsizetype i)
{
    while (i < text.size()) {
        const char16_t c = text[i].unicode();
        ++i;
        if (c >= 0x40 && c <= 0x7E)
            return i; // the final byte
        if (c < 0x20 || c > 0x3F)
            return i - 1; // not a parameter or intermediate byte: the sequence was cut short
    }
    return i;
}

// The end (one past the terminator) of a control string whose body starts at `i`, or -1 when
// it is never terminated.
qsizetype endOfControlString(const QString& text, qsizetype i)
{
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == bell || c == c1StringTerminator)
            return i + 1;
        if (c == escape && i + 1 < text.size() && text[i + 1] == u'\\')
            return i + 2;
    }
    return -1;
}

} // namespace

namespace ControlCharacters {

QString stripped(const QString& text)
{
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const char16_t c = text[i].unicode();
        if (c == escape && i + 1 < text.size()) {
            const char16_t next = text[i + 1].unicode();
            if (next == u'[') {
                i = endOfCsi(text, i + 2);
                continue;
            }
            if (isStringIntroducerAfterEscape(next)) {
                const qsizetype end = endOfControlString(text, i + 2);
                // An unterminated string loses only its introducer: the rest stays as text.
                i = end < 0 ? i + 2 : end;
                continue;
            }
            // ESC, any intermediate bytes, then one final byte.
            qsizetype j = i + 1;
            while (j < text.size() && text[j].unicode() >= 0x20 && text[j].unicode() <= 0x2F)
                ++j;
            if (j < text.size() && text[j].unicode() >= 0x30 && text[j].unicode() <= 0x7E)
                ++j;
            i = j;
            continue;
        }
        if (c == c1Csi) {
            i = endOfCsi(text, i + 1);
            continue;
        }
        if (isC1StringIntroducer(c)) {
            const qsizetype end = endOfControlString(text, i + 1);
            i = end < 0 ? i + 1 : end;
            continue;
        }
        if (!isControl(c))
            out.append(text[i]);
        ++i;
    }
    return out;
}

} // namespace ControlCharacters
