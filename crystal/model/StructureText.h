#pragma once
// Reading helpers shared by the structure-file readers: a line reader over 8-bit
// text that knows the physical line number, and a scanf-like field scanner that is
// bounded and independent of the process locale.
#include <QByteArray>

#include <string>
#include <vector>

namespace structuretext {

class LineReader {
public:
    // skipBlankLines: the ".at"/".xyz" rule (runs of CR, LF and blanks are skipped
    // before a line); otherwise every line is returned as it stands.
    LineReader(const QByteArray& text, bool skipBlankLines);
    // The next line, at most maxChars characters (the rest of a longer line is read
    // as the following line). False at the end of the text.
    bool Next(QByteArray& line, int maxChars = 255);
    // Physical line number (1-based) of the line returned last.
    int LineNumber() const { return fLineNumber; }
    int Position() const { return fPos; }
    void Seek(int pos, int lineNumber);
    // Bytes not yet read.
    qsizetype Remaining() const { return fText.size() - fPos; }

private:
    QByteArray fText;
    bool fSkipBlank;
    int fPos = 0;
    int fLine = 1;          // physical line at fPos
    int fLineNumber = 0;
    void Advance(char c, int& pos);
};

struct Field {
    long long i = 0;
    double d = 0.0;
    std::string s;
};

// Scans like sscanf with a format of conversions: 'd' integer, 'f' real, 's' word
// (a word starting with a double quote runs to the closing quote, quotes removed),
// any other character a literal that must match (a blank skips white space).
// Returns the number of conversions made before the first mismatch.
int Scan(const char* line, const char* format, std::vector<Field>& out);

// Leading integer in the manner of atoi, saturated to the int range.
long long LeadingInteger(const char* text);

// A 16-bit field from a whole number: saturated, never wrapped.
inline short Clamp16(long long v) { return short(v < -32768 ? -32768 : (v > 32767 ? 32767 : v)); }
inline int Clamp32(long long v) { return int(v < -2147483647LL ? -2147483647LL : (v > 2147483647LL ? 2147483647LL : v)); }

} // namespace structuretext
