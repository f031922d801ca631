/*
 * Implements the text type's comparisons, edits, pattern test and cache-file form. The ordering
 * comparisons all go through CompareBytes, which takes a length limit and a case rule, so members
 * and free functions order texts alike. Case folding touches ASCII letters only and does not
 * depend on the locale.
 */
#include "cif/CifString.h"

#include "cif/CifRangeFailure.h"

#include <algorithm>

namespace {

// Folding to capitals puts '_' (95) after 'Z' (90), and the signed result puts bytes from 0x80 up
// before all ASCII. CifSortedPlace searches by this order, so a change here would break lookups in
// tables already sorted by it.
int UpperSigned(char c)
{
    if (c >= 'a' && c <= 'z')
        c = char(c - 'a' + 'A');
    return static_cast<signed char>(c);
}

int CompareBytes(std::string_view a, std::string_view b, std::size_t n, bool noCase)
{
    const std::size_t la = std::min(a.size(), n), lb = std::min(b.size(), n);
    const std::size_t m = std::min(la, lb);
    for (std::size_t i = 0; i < m; ++i) {
        const int x = noCase ? UpperSigned(a[i]) : static_cast<unsigned char>(a[i]);
        const int y = noCase ? UpperSigned(b[i]) : static_cast<unsigned char>(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    // With equal common parts the shorter text comes first: "ab" is before "abc", yet equal to it
    // under a limit of 2.
    if (la == lb)
        return 0;
    return la < lb ? -1 : 1;
}

} // namespace

int CifCompareNoCase(std::string_view a, std::string_view b)
{
    return CompareBytes(a, b, std::string_view::npos, true);
}

int CifCompareNoCaseN(std::string_view a, std::string_view b, std::size_t n)
{
    return CompareBytes(a, b, n, true);
}

std::string CifLower(std::string_view text)
{
    std::string s(text);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

char CifString::operator[](std::uint32_t i) const
{
    // An index equal to the length is allowed and yields the closing NUL.
    if (i > fText.size())
        CifRangeFailure("CifString", i, Length() + 1u);
    return fText.c_str()[i];
}

std::uint32_t CifString::Insert(std::uint32_t pos, const char* source, std::uint32_t n, bool overwrite)
{
    if (!source || n == 0)
        return 0;
    // Clamped in both modes: a run written past the end would leave NULs in the text.
    pos = std::min<std::uint32_t>(pos, Length());
    if (overwrite) {
        // With length 3, capacity 15, pos 2 and n 20, n becomes 13 and the text then ends at 15.
        n = std::min<std::uint32_t>(n, Capacity() - pos);
        if (pos + n > Length())
            fText.resize(pos + n);   // within the capacity: no new buffer
        fText.replace(pos, n, source, n);
        return n;
    }
    fText.insert(pos, source, n);
    return n;
}

std::uint32_t CifString::Erase(std::uint32_t pos, std::uint32_t n)
{
    if (pos >= Length())
        return 0;
    n = std::min<std::uint32_t>(n, Length() - pos);
    fText.erase(pos, n);
    return n;
}

void CifString::AppendInteger(std::int32_t n)
{
    fText += std::to_string(n);
}

void CifString::AppendReal(double x)
{
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, "%lf", x);
    // A value such as 1e300 has 301 digits before the point and does not fit; it takes the
    // fallback instead of being cut.
    if (n > 0 && n < int(sizeof buffer))
        fText.append(buffer, std::size_t(n));
    else
        fText += std::to_string(x);
}

void CifString::ToLower()
{
    for (char& c : fText)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
}

void CifString::Strip()
{
    fText.erase(std::remove_if(fText.begin(), fText.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n'; }),
                fText.end());
}

int CifString::Compare(const CifString& other) const
{
    return CompareBytes(fText, other.fText, std::string_view::npos, false);
}

int CifString::CompareN(const CifString& other, std::uint32_t n) const
{
    return CompareBytes(fText, other.fText, n, false);
}

int CifString::CompareNoCase(const CifString& other) const
{
    return CompareBytes(fText, other.fText, std::string_view::npos, true);
}

int CifString::CompareNoCaseN(const CifString& other, std::uint32_t n) const
{
    return CompareBytes(fText, other.fText, n, true);
}

bool CifString::EqualsNoCase(std::string_view other) const
{
    return CifEqualNoCase(fText, other);
}

std::uint32_t CifString::CountLines() const
{
    return static_cast<std::uint32_t>(std::count(fText.begin(), fText.end(), '\n'));
}

bool CifString::MatchesPattern(const char* pattern, char wildcard) const
{
    std::string_view p(pattern ? pattern : "");
    const bool lead = !p.empty() && p.front() == wildcard;
    // A lone wildcard counts as leading only; otherwise the same character would be removed twice.
    const bool trail = p.size() > 1 && p.back() == wildcard;
    if (lead)
        p.remove_prefix(1);
    if (trail)
        p.remove_suffix(1);
    // After a leading wildcard the rest may stand anywhere in the text; without one the text must
    // begin with it, whether or not a wildcard follows. "%" alone leaves an empty pattern, which
    // matches every text.
    if (lead)
        return std::string_view(fText).find(p) != std::string_view::npos;
    return std::string_view(fText).substr(0, p.size()) == p;
}

void CifString::Write(std::FILE* file) const
{
    std::fprintf(file, " %u ", Length());
    std::fwrite(fText.data(), 1, fText.size(), file);
    std::fputc('\n', file);
}

bool CifString::Read(std::FILE* file, std::uint32_t maxLength)
{
    long long n = 0;
    if (std::fscanf(file, "%lld", &n) != 1 || n < 0 || n > static_cast<long long>(maxLength))
        return false;
    if (n == 0) {
        fText.clear();
        std::fgetc(file); // the separating blank
        return true;
    }
    // fscanf stops right after the digits, so exactly one blank is skipped here; the text may
    // itself begin with blanks or hold newlines.
    if (std::fgetc(file) == EOF)
        return false;
    std::string text(static_cast<std::size_t>(n), '\0');
    if (std::fread(text.data(), 1, text.size(), file) != text.size())
        return false;
    fText = std::move(text);
    return true;
}
