#pragma once
// The CIF library's text type: tokens, item names, values, messages and paths.
// Held in a std::string (value semantics; moved, never byte-relocated), with the
// library's own comparisons: Compare is byte-wise unsigned, CompareNoCase folds
// ASCII small letters to capitals and compares signed (the order of the sorted
// dictionary and category tables). Write/Read are the length-prefixed form of the
// cache files; Read checks the length against a limit and the bytes left.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

class CifString {
public:
    CifString() = default;
    CifString(const char* text) : fText(text ? text : "") {}
    CifString(const char* text, std::size_t n) : fText(text, n) {}
    CifString(std::string text) : fText(std::move(text)) {}
    CifString(std::string_view text) : fText(text) {}

    const char* c_str() const { return fText.c_str(); }
    const std::string& Str() const { return fText; }
    std::string_view View() const { return fText; }
    std::uint32_t Length() const { return static_cast<std::uint32_t>(fText.size()); }
    std::uint32_t Capacity() const { return static_cast<std::uint32_t>(fText.capacity()); }
    bool IsEmpty() const { return fText.empty(); }
    // Checked access: an index beyond the length is a range failure ("CifString").
    char operator[](std::uint32_t i) const;

    // Inserts n characters at pos (clamped to the length); returns n. With
    // overwrite set, writes over the text from pos instead, cut to the room left
    // in the buffer (it never grows); the length becomes the end of the written
    // run when that is larger; returns the number written.
    std::uint32_t Insert(std::uint32_t pos, const char* source, std::uint32_t n, bool overwrite = false);
    // Removes up to n characters from pos; returns the number removed.
    std::uint32_t Erase(std::uint32_t pos, std::uint32_t n);
    void Clear() { fText.clear(); }
    void Assign(const char* text) { fText.assign(text ? text : ""); }
    void Assign(const CifString& other) { fText = other.fText; }
    void Append(const char* text) { fText.append(text ? text : ""); }
    void Append(std::string_view text) { fText.append(text); }
    void Append(const CifString& text) { fText.append(text.fText); }
    void Append(char c) { fText.push_back(c); }
    void AppendInteger(std::int32_t n);
    void AppendReal(double x);   // "%lf"
    void ToLower();
    void Strip();                // removes every blank, tab and newline

    int Compare(const CifString& other) const;
    int CompareN(const CifString& other, std::uint32_t n) const;
    int CompareNoCase(const CifString& other) const;
    int CompareNoCaseN(const CifString& other, std::uint32_t n) const;
    bool EqualsNoCase(std::string_view other) const;
    std::uint32_t CountLines() const;
    bool MatchesPattern(const char* pattern, char wildcard = '%') const;

    // " %d %s\n": blank, length, blank, the characters, newline.
    void Write(std::FILE* file) const;
    // Reads the form Write writes; false (string unchanged) when the length is
    // missing, negative, above maxLength or longer than the bytes left.
    bool Read(std::FILE* file, std::uint32_t maxLength);

    bool operator==(const CifString& other) const { return fText == other.fText; }
    bool operator!=(const CifString& other) const { return fText != other.fText; }

private:
    std::string fText;
};

// The no-case rule on plain texts (signed, capitals).
int CifCompareNoCase(std::string_view a, std::string_view b);
int CifCompareNoCaseN(std::string_view a, std::string_view b, std::size_t n);
// Index of the entry whose name equals `name` without regard to case in a list
// sorted by that order, or the index where such an entry belongs.
template <class List, class NameOf>
int CifSortedPlace(const List& list, std::string_view name, NameOf nameOf)
{
    int lo = 0, hi = int(list.Count());
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        const int c = CifCompareNoCase(nameOf(list[std::uint32_t(mid)]), name);
        if (c == 0)
            return mid;
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// ASCII capitals to small letters.
std::string CifLower(std::string_view text);
inline bool CifEqualNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && CifCompareNoCase(a, b) == 0;
}
