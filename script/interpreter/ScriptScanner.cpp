/*
 * Turns script text into tokens one call at a time, over a private copy whose line ends are
 * already plain line feeds. ScanToken skips blanks, comments and continued lines, then hands
 * numbers, names and strings to a helper that advances the shared cursor and fills the token text;
 * Finish then records kind and span. Because the token and the cursor are shared state, a later
 * scan overwrites the token, and PutBackToken can step back by one token. All offsets, including
 * those for LineOf and ColumnOf, count bytes in the normalized copy.
 */
#include "script/interpreter/ScriptScanner.h"
#include "script/interpreter/ScriptErrors.h"
#include <cctype>
#include <cstring>

const TScriptKeyword ScriptKeywordTable[] = {
    {"if", 22}, {"else", 23}, {"for", 24}, {"do", 25}, {"while", 26}, {"tert", 28},
    {"try", 29}, {"catch", 30}, {"help", 39}, {"void", 1}, {"number", 4}, {"bool", 4},
    {"int", 2}, {"long", 2}, {"short", 2}, {"float", 4}, {"realnumber", 4}, {"cmplx", 3},
    {"complexnumber", 3}, {"string", 5}, {"image", 6}, {"realimage", 6}, {"image3d", 8},
    {"compleximage3", 9}, {"compleximage3d", 9}, {"compleximage", 7}, {"vector", 11},
    {"complexvector", 12}, {"matrix", 13}, {"complexmatrix", 14}, {"array", 11},
    {"file", 10}, {"imagestack", 17}, {"simulation", 18}, {"structurerefinement", 19},
    {"microscope", 20}, {"mask", 21}, {"return", 33}, {"break", 34}, {"continue", 35},
    {"end", 38}, {"", 0}};

// Linear search that stops before the empty-named row, so an empty word gives -1. Codes in the
// table are above 0, which leaves 0 in a token to mean "no keyword". The match is exact; the
// caller must lower the case first.
int FindScriptKeyword(std::string_view lowerWord)
{
    for (const TScriptKeyword* k = ScriptKeywordTable; k->name[0]; ++k)
        if (lowerWord == k->name)
            return k->code;
    return -1;
}

// The gaps matter: void (1) and mask (21) are keywords but start no declaration, and no table row
// carries 15 or 16.
bool IsDeclarationTypeCode(int code) { return (code >= 2 && code <= 14) || (code >= 17 && code <= 20); }

// CR LF gives one line feed and a lone CR gives one too, so CR CR LF becomes two. The result is
// never longer than the input, so the reserve suffices.
QByteArray NormalizeScriptLineEnds(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out.append('\n');
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out.append(c);
        }
    }
    return out;
}

namespace {
// Characters that end a number or an identifier (the text end and NUL too).
bool ScannerEndsWord(char c)
{
    return c == 0 || c == '\t' || c == '\n' || c == '\r' || std::strchr(" !;,+-<>'/*%^=():[]|&?", c) != nullptr;
}
} // namespace

TScriptScanner::TScriptScanner(const QByteArray& text) : fText(NormalizeScriptLineEnds(text)) {}

// The cursor must already stand past the token, since it becomes the token's end.
int TScriptScanner::Finish(int kind, int start)
{
    fToken.kind = kind;
    fToken.start = start;
    fToken.end = fCursor;
    return kind;
}

int TScriptScanner::ScanToken()
{
    const int n = int(fText.size());
    const char* s = fText.constData();
    for (;;) {
        fToken.kind = kTokenDelimiter;
        fToken.code = 0;
        fToken.op = kOpNone;
        fToken.text.clear();
        // Line feeds are not skipped here because they are tokens. Skipping blanks before start is
        // taken keeps them out of the token's span.
        while (fCursor < n && (s[fCursor] == ' ' || s[fCursor] == '\t'))
            ++fCursor;
        const int start = fCursor;
        // The cursor stays put, so further calls keep returning end of text. A NUL byte inside the
        // text ends it as well.
        if (fCursor >= n || s[fCursor] == 0) {
            fToken.code = kTokenCodeEndOfText;
            return Finish(kTokenDelimiter, start);
        }
        const char c = s[fCursor];
        const char next = fCursor + 1 < n ? s[fCursor + 1] : 0;
        if (c == '\n') {
            ++fCursor;
            fToken.code = kTokenCodeEndOfLine;
            fToken.op = kOpEndOfLine;
            fToken.text = "\n";
            return Finish(kTokenDelimiter, start);
        }
        if (c == '{' || c == '}') {
            ++fCursor;
            fToken.text.assign(1, c);
            return Finish(kTokenBrace, start);
        }
        if (c == '/' && next == '*') {
            const int close = int(fText.indexOf("*/", fCursor + 2));
            fCursor = close < 0 ? n : close + 2;
            continue;
        }
        if (c == '/' && next == '/') {
            // The line break that ends the comment is consumed with it.
            while (fCursor < n && s[fCursor] != '\n')
                ++fCursor;
            if (fCursor < n)
                ++fCursor;
            continue;
        }
        if (c == '\\') {
            // Continues the line: the rest of the line and its break are passed over.
            while (fCursor < n && s[fCursor] != '\n')
                ++fCursor;
            if (fCursor < n)
                ++fCursor;
            continue;
        }
        // ":=" and "->" pass kOpNone, which is what lets Token().Is(":=") match; with an operator
        // code, Is() would be false and IsOp() must be used.
        auto two = [&](const char* text, int op) {
            fCursor += 2;
            fToken.text = text;
            fToken.op = op;
            return Finish(kTokenDelimiter, start);
        };
        auto one = [&]() {
            fCursor += 1;
            fToken.text.assign(1, c);
            return Finish(kTokenDelimiter, start);
        };
        switch (c) {
        case '!':
            if (next == '=')
                return two("!=", kOpNotEqual);
            return one();
        case '<':
            if (next == '=')
                return two("<=", kOpLessEqual);
            // Not done through one(), because "<" and ">" carry operator codes although they are
            // single characters.
            fCursor += 1;
            fToken.text = "<";
            fToken.op = kOpLess;
            return Finish(kTokenDelimiter, start);
        case '>':
            if (next == '=')
                return two(">=", kOpGreaterEqual);
            fCursor += 1;
            fToken.text = ">";
            fToken.op = kOpGreater;
            return Finish(kTokenDelimiter, start);
        case '=':
            if (next == '=')
                return two("==", kOpEqual);
            return one();
        case '.':
            // ".5" is a number, but a dot before anything else is a token of its own, so "a.b"
            // gives three tokens.
            if (std::isdigit(static_cast<unsigned char>(next))) {
                ScanNumber(start);
                return Finish(kTokenNumber, start);
            }
            return one();
        case ':':
            if (next == '=')
                return two(":=", kOpNone);
            return one();
        case '|':
            if (next == '|')
                return two("||", kOpOr);
            ++fCursor; // a lone bar starts no token
            return Finish(kTokenDelimiter, start);
        case '&':
            if (next == '&')
                return two("&&", kOpAnd);
            return one();
        case '*':
            if (next == '=')
                return two("*=", kOpMultiplyAssign);
            if (next == '*')
                return two("**", kOpPower);
            return one();
        case '+':
            if (next == '=')
                return two("+=", kOpAddAssign);
            if (next == '+')
                return two("++", kOpIncrement);
            return one();
        case '-':
            if (next == '=')
                return two("-=", kOpSubtractAssign);
            if (next == '-')
                return two("--", kOpDecrement);
            if (next == '>')
                return two("->", kOpNone);
            return one();
        case '/':
            if (next == '=')
                return two("/=", kOpDivideAssign);
            return one();
        case '^': case '%': case ';': case '(': case ')': case ',': case '\'': case '[':
        case ']': case '?':
            return one();
        case '"':
            ScanString(start);
            return Finish(kTokenString, start);
        default:
            break;
        }
        if (std::isdigit(static_cast<unsigned char>(c))) {
            ScanNumber(start);
            return Finish(kTokenNumber, start);
        }
        if (std::isalpha(static_cast<unsigned char>(c))) {
            ScanIdentifier(start);
            // Keywords match in any case, yet the token keeps its spelling: "If" gets code 22 and
            // text "If".
            std::string lower = fToken.text;
            for (char& ch : lower)
                ch = char(std::tolower(static_cast<unsigned char>(ch)));
            const int code = FindScriptKeyword(lower);
            if (code >= 0) {
                fToken.code = code;
                return Finish(kTokenKeyword, start);
            }
            return Finish(kTokenIdentifier, start);
        }
        // Any other character starts no token: the empty token, once.
        ++fCursor;
        return Finish(kTokenDelimiter, start);
    }
}

// Takes everything up to a word end without checking the form, so "12ab" comes back whole.
void TScriptScanner::ScanNumber(int start)
{
    const int n = int(fText.size());
    const char* s = fText.constData();
    bool plainDigits = true; // digits and dots so far: an exponent sign may follow "e"
    while (fCursor < n) {
        const char c = s[fCursor];
        // Must come before the word-end test, which would stop at the sign. "1e-5" is one token;
        // "1e-x" stops after "1e"; in "0xe-1" the x has cleared plainDigits, so the minus is an
        // operator.
        if ((c == '+' || c == '-') && plainDigits && fCursor > start && (s[fCursor - 1] == 'e' || s[fCursor - 1] == 'E')
            && fCursor + 1 < n && std::isdigit(static_cast<unsigned char>(s[fCursor + 1]))) {
            ++fCursor;
            continue;
        }
        if (ScannerEndsWord(c))
            break;
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.' && c != 'e' && c != 'E')
            plainDigits = false;
        ++fCursor;
    }
    // 255 characters pass, 256 throw. On a throw Finish is not reached, so the token still holds
    // the previous token's start and end.
    if (fCursor - start > kMaxScriptTokenLength)
        throw TScriptSyntaxError(QStringLiteral("number too long"), fCursor, start);
    fToken.text.assign(s + start, size_t(fCursor - start));
}

void TScriptScanner::ScanIdentifier(int start)
{
    const int n = int(fText.size());
    const char* s = fText.constData();
    while (fCursor < n && !ScannerEndsWord(s[fCursor]) && s[fCursor] != '.')
        ++fCursor;
    if (fCursor - start > kMaxScriptTokenLength)
        throw TScriptSyntaxError(QStringLiteral("name too long"), fCursor, start);
    fToken.text.assign(s + start, size_t(fCursor - start));
}

// A backslash has no special meaning here and stays in the text.
void TScriptScanner::ScanString(int start)
{
    const int n = int(fText.size());
    const char* s = fText.constData();
    fCursor = start + 1;
    while (fCursor < n && s[fCursor] != '"' && s[fCursor] != 0) {
        if (s[fCursor] == '\n')
            throw TScriptSyntaxError(kSyntaxError, fCursor, start);
        ++fCursor;
    }
    if (fCursor >= n || s[fCursor] == 0)
        throw TScriptSyntaxError(kEndOfFileEncountered, fCursor, start);
    // The cursor is on the closing quote, so the count leaves out both quotes: for "ab" at start 0
    // it is 3 - 0 - 1 = 2.
    if (fCursor - start - 1 > kMaxScriptTokenLength)
        throw TScriptSyntaxError(QStringLiteral("string too long"), fCursor, start);
    fToken.text.assign(s + start + 1, size_t(fCursor - start - 1));
    ++fCursor;
}

// Call it right after the quote token, since another ScanToken would skip a blank that is the
// literal itself. The cursor moves only on success.
int TScriptScanner::ReadCharacterLiteral()
{
    // The cursor stands after the opening quote.
    const int n = int(fText.size());
    if (fCursor >= n || fText[fCursor] == 0)
        throw TScriptSyntaxError(kEndOfFileEncountered, fCursor);
    // Bytes above 127 come out negative: 0xE9 gives -23.
    const int value = static_cast<signed char>(fText[fCursor]);
    if (fCursor + 1 >= n || fText[fCursor + 1] != '\'')
        throw TScriptSyntaxError(kClosingQuoteExpected, fCursor + 1);
    fCursor += 2;
    return value;
}

int TScriptScanner::LineOf(int offset) const
{
    int line = 1;
    const int stop = std::min<int>(offset, int(fText.size()));
    for (int i = 0; i < stop; ++i)
        if (fText[i] == '\n')
            ++line;
    return line;
}

// Walks back to the line's start: in "ab\ncd" offset 4 stops at 3, giving column 2. Columns are
// bytes, so a tab counts as one.
int TScriptScanner::ColumnOf(int offset) const
{
    const int stop = std::min<int>(std::max(offset, 0), int(fText.size()));
    int begin = stop;
    while (begin > 0 && fText[begin - 1] != '\n')
        --begin;
    return stop - begin + 1;
}
