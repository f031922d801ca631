#pragma once
// The token scanner of the script language and its keyword table. The parser
// reads the whole script through it once; line breaks are tokens (they end
// statements like ";"). Line ends are made plain line feeds before scanning, so
// CR LF counts as one line.
#include <QByteArray>
#include <string>
#include <string_view>

enum TScriptTokenKind {
    kTokenDelimiter = 0, // operator, delimiter, line break, end of text, empty token
    kTokenIdentifier = 1,
    kTokenNumber = 2,
    kTokenKeyword = 3,
    kTokenString = 5,
    kTokenBrace = 6
};

// Operator codes of the two-character operators; one-character operators and
// "->", ":=" are told by their text.
enum TScriptOperatorCode {
    kOpNone = 0,
    kOpLess = 1,
    kOpLessEqual = 2,
    kOpGreater = 3,
    kOpGreaterEqual = 4,
    kOpEqual = 5,
    kOpNotEqual = 6,
    kOpAnd = 7,
    kOpOr = 8,
    kOpPower = 9,
    kOpAddAssign = 10,
    kOpSubtractAssign = 11,
    kOpMultiplyAssign = 12,
    kOpDivideAssign = 13,
    kOpIncrement = 14,
    kOpDecrement = 15,
    kOpEndOfLine = 16
};

// Token codes beside the keyword codes.
constexpr int kTokenCodeEndOfLine = 36;
constexpr int kTokenCodeEndOfText = 37;

// Keyword codes (statement words); the type words carry the script type code.
enum TScriptKeywordCode {
    kKeywordVoid = 1,
    kKeywordIf = 22,
    kKeywordElse = 23,
    kKeywordFor = 24,
    kKeywordDo = 25,
    kKeywordWhile = 26,
    kKeywordTert = 28,
    kKeywordTry = 29,
    kKeywordCatch = 30,
    kKeywordReturn = 33,
    kKeywordBreak = 34,
    kKeywordContinue = 35,
    kKeywordEnd = 38,
    kKeywordHelp = 39,
    kKeywordMask = 21
};

struct TScriptKeyword {
    const char* name;
    int code;
};
// In scanning order, ended by a row with an empty name.
extern const TScriptKeyword ScriptKeywordTable[];
// The code of a lower-case word, or -1.
int FindScriptKeyword(std::string_view lowerWord);
// Type words that start a declaration: 2 to 14 and 17 to 20.
bool IsDeclarationTypeCode(int code);

// Longest identifier, number or string a script may write.
constexpr int kMaxScriptTokenLength = 255;

struct TScriptToken {
    int kind = kTokenDelimiter;
    int code = 0;          // keyword code, kTokenCodeEndOfLine, kTokenCodeEndOfText or 0
    int op = kOpNone;      // operator code of a two-character operator
    std::string text;      // as written (a string without its quotes; operators spelled out)
    int start = 0;         // byte offset of the first character
    int end = 0;           // byte offset after the last character
    bool Is(const char* s) const { return kind == kTokenDelimiter && op == kOpNone && text == s; }
    bool IsOp(int code_) const { return kind == kTokenDelimiter && op == code_; }
    bool IsEndOfLine() const { return code == kTokenCodeEndOfLine; }
    bool IsEndOfText() const { return code == kTokenCodeEndOfText; }
    bool IsKeyword(int code_) const { return kind == kTokenKeyword && code == code_; }
};

class TScriptScanner {
public:
    // The text is copied with its line ends made line feeds.
    explicit TScriptScanner(const QByteArray& text);

    // Reads the next token at the cursor; returns its kind. Throws
    // TScriptSyntaxError for a line break inside a string, a token running past
    // the end, or a token longer than kMaxScriptTokenLength.
    int ScanToken();
    // The cursor goes back to where the current token began.
    void PutBackToken() { fCursor = fToken.start; }
    const TScriptToken& Token() const { return fToken; }

    int Position() const { return fCursor; }
    void SetPosition(int position) { fCursor = position; }
    // Reads a character literal after "'": the character and the closing quote.
    int ReadCharacterLiteral();

    const QByteArray& Text() const { return fText; }
    // 1-based line and column of a byte offset.
    int LineOf(int offset) const;
    int ColumnOf(int offset) const;

private:
    int Finish(int kind, int start);
    void ScanNumber(int start);
    void ScanIdentifier(int start);
    void ScanString(int start);

    QByteArray fText;
    int fCursor = 0;
    TScriptToken fToken;
};

// The text with CR LF and lone CR made line feeds.
QByteArray NormalizeScriptLineEnds(const QByteArray& text);
