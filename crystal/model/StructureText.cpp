/*
 * Cuts 8-bit text into lines and turns the fields of a line into numbers and words. LineReader
 * moves fPos and fLine forward together through Advance, so a caller can say at which physical
 * line it stopped. Scan handles one zero-terminated line: the small scanners take the text pointer
 * by reference and move it past what they accept, so the format consumes the line from left to
 * right.
 */
#include "crystal/model/StructureText.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace structuretext {

LineReader::LineReader(const QByteArray& text, bool skipBlankLines) : fText(text), fSkipBlank(skipBlankLines)
{
    // A NUL ends the text as it would a C string.
    const qsizetype nul = fText.indexOf('\0');
    if (nul >= 0)
        fText.truncate(nul);
}

// Both values are taken as given and must describe the same place: fLine is not recomputed from
// the text, so a mismatched pair shifts the later line numbers.
void LineReader::Seek(int pos, int lineNumber)
{
    fPos = pos;
    fLine = lineNumber;
}

// Counts CR, LF and CR LF each as one line end.
void LineReader::Advance(char c, int& pos)
{
    if (c == '\n')
        ++fLine;
    else if (c == '\r' && !(pos + 1 < fText.size() && fText[pos + 1] == '\n'))
        ++fLine;
    ++pos;
}

bool LineReader::Next(QByteArray& line, int maxChars)
{
    line.clear();
    const int n = int(fText.size());
    if (fSkipBlank) {
        while (fPos < n && (fText[fPos] == '\r' || fText[fPos] == '\n' || fText[fPos] == ' '))
            Advance(fText[fPos], fPos);
        if (fPos >= n)
            return false;
    } else if (fPos >= n) {
        return false;
    }
    // Taken after blank lines are skipped and before a line end is consumed, so it names the line
    // being returned; each piece of an over-long line gets the same number.
    fLineNumber = fLine;
    int end = fPos;
    while (end < n && fText[end] != '\r' && fText[end] != '\n' && end - fPos < maxChars)
        ++end;
    line = fText.mid(fPos, end - fPos);
    if (end < n && fText[end] != '\r' && fText[end] != '\n') {
        // Over-long line: the rest follows as the next line, nothing lost.
        fPos = end;
        return true;
    }
    fPos = end;
    if (!fSkipBlank && fPos < n)
        Advance(fText[fPos], fPos);   // consume exactly one line end
    return true;
}

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

void SkipSpace(const char*& p)
{
    while (*p && IsSpace(*p))
        ++p;
}

bool ScanInteger(const char*& p, long long& value)
{
    SkipSpace(p);
    const char* q = p;
    bool negative = false;
    if (*q == '+' || *q == '-') {
        negative = *q == '-';
        ++q;
    }
    if (*q < '0' || *q > '9')
        return false;
    long long v = 0;
    while (*q >= '0' && *q <= '9') {
        // Digits past this limit are consumed but no longer added, so v stays below 10^16 and
        // cannot overflow, and the next field still starts after the whole number.
        if (v < 1000000000000000LL)
            v = v * 10 + (*q - '0');
        ++q;
    }
    value = negative ? -v : v;
    p = q;
    return true;
}

bool ScanReal(const char*& p, double& value)
{
    SkipSpace(p);
    const char* q = p;
    // std::from_chars does not accept a leading '+', so it is stepped over here; a '-' is left for
    // from_chars.
    if (*q == '+')
        ++q;
    const char* end = q + std::strlen(q);
    double v = 0;
    auto r = std::from_chars(q, end, v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Keep the sign and magnitude class as strtod would.
        v = (*q == '-') ? -HUGE_VAL : HUGE_VAL;
    } else if (r.ec != std::errc()) {
        return false;
    }
    value = v;
    p = r.ptr;
    return true;
}

bool ScanWord(const char*& p, std::string& word)
{
    SkipSpace(p);
    if (!*p)
        return false;
    word.clear();
    if (*p == '"') {
        // Without a closing quote the opening one counts as an ordinary character and the word
        // ends at white space. A pair of quotes with nothing between gives an empty word and still
        // succeeds.
        const char* close = std::strchr(p + 1, '"');
        if (close) {
            word.assign(p + 1, size_t(close - p - 1));
            p = close + 1;
            return true;
        }
    }
    while (*p && !IsSpace(*p))
        word.push_back(*p++);
    return true;
}

} // namespace

int Scan(const char* line, const char* format, std::vector<Field>& out)
{
    out.clear();
    const char* p = line;
    int count = 0;
    for (const char* f = format; *f; ++f) {
        Field field;
        switch (*f) {
        case 'd':
            if (!ScanInteger(p, field.i))
                return count;
            field.d = double(field.i);
            break;
        case 'f':
            if (!ScanReal(p, field.d))
                return count;
            break;
        case 's':
            if (!ScanWord(p, field.s))
                return count;
            break;
        case ' ':
            SkipSpace(p);
            continue;
        default:
            // A literal is compared where p stands, without skipping white space: "d,f" on "3,
            // 0.5" reads 3, matches the comma, and the real then skips the blank itself, so 2 is
            // returned.
            if (*p != *f)
                return count;
            ++p;
            continue;
        }
        out.push_back(std::move(field));
        ++count;
    }
    return count;
}

long long LeadingInteger(const char* text)
{
    const char* p = text;
    long long v = 0;
    if (!ScanInteger(p, v))
        return 0;
    return v;
}

} // namespace structuretext
