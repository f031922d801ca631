// The token scanner: token boundaries, operator codes, keywords, comments and
// line counting, each written out as the expected token sequence.
#include "script/interpreter/ScriptErrors.h"
#include "script/interpreter/ScriptScanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace interp_scanner_test {

// Tokens as "kind:text" (operators by their spelling, line breaks as "EOL").
std::vector<std::string> Tokens(const char* text)
{
    TScriptScanner scanner{QByteArray(text)};
    std::vector<std::string> out;
    // The token that ends the text leaves the loop without being recorded, so the expected lists
    // hold none. A scanner exception passes straight through to the caller, which the bad token
    // cases below rely on.
    for (;;) {
        scanner.ScanToken();
        const TScriptToken& t = scanner.Token();
        if (t.IsEndOfText())
            break;
        // The special forms come before the general one: a delimiter without text would otherwise
        // be written as its kind number and a bare colon.
        if (t.IsEndOfLine())
            out.push_back("EOL");
        else if (t.kind == kTokenDelimiter && t.text.empty())
            out.push_back("empty");
        else
            out.push_back(std::to_string(t.kind) + ":" + t.text);
    }
    return out;
}

struct ScanCase {
    const char* text;
    std::vector<std::string> tokens;
};

TEST(InterpScanner, TokenSequences)
{
    // The first colon separates kind from text, so "0::=" is kind 0 with the text ":=". A space
    // splits an operator: "a<=b" gives three tokens, "a< =b" four. The line feed that ends a //
    // comment gives no EOL, nor does one inside a block comment.
    const ScanCase cases[] = {
        {"a<=b", {"1:a", "0:<=", "1:b"}},
        {"a< =b", {"1:a", "0:<", "0:=", "1:b"}},
        {"x->y", {"1:x", "0:->", "1:y"}},
        {"x.y", {"1:x", "0:.", "1:y"}},
        {".5", {"2:.5"}},
        {"a:=b", {"1:a", "0::=", "1:b"}},
        {"2**3", {"2:2", "0:**", "2:3"}},
        {"i++ j-- k+=1", {"1:i", "0:++", "1:j", "0:--", "1:k", "0:+=", "2:1"}},
        {"a&&b||c", {"1:a", "0:&&", "1:b", "0:||", "1:c"}},
        // An exponent's sign belongs to the number.
        {"1e-5", {"2:1e-5"}},
        {"2.5E+3*x", {"2:2.5E+3", "0:*", "1:x"}},
        // Letters after digits stay in the number; so does a brace.
        {"2x", {"2:2x"}},
        {"2}", {"2:2}"}},
        {"1.2.3", {"2:1.2.3"}},
        {"Foo FOO", {"1:Foo", "1:FOO"}},
        {"IF If if", {"3:IF", "3:If", "3:if"}},
        {"\"a // b\"", {"5:a // b"}},
        {"a // b c\nd", {"1:a", "1:d"}},
        {"a /* b\n c */ d", {"1:a", "1:d"}},
        {"a /* never closed", {"1:a"}},
        {"#", {"empty"}},
        {"a | b", {"1:a", "empty", "1:b"}},
        {"a \\ ignored\nb", {"1:a", "1:b"}},
        {"a\r\nb\rc\n", {"1:a", "EOL", "1:b", "EOL", "1:c", "EOL"}},
        {"{a}", {"6:{", "1:a}"}},
        {"''", {"0:'", "0:'"}},
    };
    // Whole sequences are compared, so a missing or surplus token fails as well as a wrong one.
    for (const ScanCase& c : cases)
        EXPECT_EQ(Tokens(c.text), c.tokens) << c.text;
}

TEST(InterpScanner, KeywordCodesAndTypeWords)
{
    // Several words can share one code: "int" and "short" both give 2.
    struct {
        const char* word;
        int code;
    } const cases[] = {{"while", kKeywordWhile}, {"tert", kKeywordTert}, {"int", 2},      {"short", 2},
                       {"cmplx", 3},             {"bool", 4},           {"realimage", 6}, {"compleximage3", 9},
                       {"array", 11},            {"imagestack", 17},    {"mask", 21},     {"end", kKeywordEnd}};
    for (const auto& c : cases)
        EXPECT_EQ(FindScriptKeyword(c.word), c.code) << c.word;
    // -1 is the answer for a word that is not a keyword.
    EXPECT_EQ(FindScriptKeyword("print"), -1);
    EXPECT_TRUE(IsDeclarationTypeCode(2));
    EXPECT_FALSE(IsDeclarationTypeCode(15));
    // Being a keyword is not enough to declare a variable: 21 is the code of "mask" in the table
    // above.
    EXPECT_FALSE(IsDeclarationTypeCode(21));
}

TEST(InterpScanner, BadTokensAreSyntaxErrors)
{
    struct {
        const char* text;
        const char* message;
    } const cases[] = {
        {"\"no end", "end of file encountered"},
        {"\"broken\nstring\"", "syntax error"},
    };
    for (const auto& c : cases) {
        // The failure line is reached only if scanning came to the end without throwing.
        try {
            Tokens(c.text);
            ADD_FAILURE() << c.text;
        } catch (const TScriptSyntaxError& e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(c.message)) << c.text;
        }
    }
    // Names, numbers and strings are bounded.
    const std::string longName(300, 'n');
    EXPECT_THROW(Tokens(longName.c_str()), TScriptSyntaxError);
    const std::string longString = "\"" + std::string(300, 's') + "\"";
    EXPECT_THROW(Tokens(longString.c_str()), TScriptSyntaxError);
    // 255 characters still make one token while 300 are refused above, so these two cases bracket
    // the limit for names.
    const std::string fits(255, 'n');
    EXPECT_EQ(Tokens(fits.c_str()).size(), 1u);
}

TEST(InterpScanner, LinesAndColumnsCountLineFeedsOnce)
{
    TScriptScanner scanner{QByteArray("ab\r\ncd\r\n\r\nef")};
    const int e = int(scanner.Text().indexOf('e'));
    EXPECT_EQ(scanner.LineOf(e), 4);
    EXPECT_EQ(scanner.ColumnOf(e), 1);
    EXPECT_EQ(scanner.LineOf(1), 1);
    EXPECT_EQ(scanner.ColumnOf(1), 2);
}

} // namespace interp_scanner_test
