// The highlighter's colours as a reader sees them: the format at each
// character of a line, for the word classes, calls, strings and comments.
#include "script/ui/Highlighter.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <gtest/gtest.h>
#include <memory>

namespace highlighter_test {

TScriptNameTables SmallTables()
{
    TScriptNameTables t;
    t.builtins = {"abs", "sqrt", "ThresholdFilter"};
    t.imageMembers = {"mean", "fft"};
    t.stackMembers = {"stackonly"}; // stacks are not coloured as calls
    return t;
}

// The format applied at a character of a block (the plain format when none).
QTextCharFormat FormatAt(const QTextBlock& block, int pos)
{
    QTextCharFormat result;
    for (const QTextLayout::FormatRange& r : block.layout()->formats())
        if (pos >= r.start && pos < r.start + r.length)
            result = r.format;
    return result;
}

struct THighlightDoc {
    QTextDocument doc;
    std::unique_ptr<Highlighter> h;
    explicit THighlightDoc(const QString& text)
    {
        doc.setPlainText(text);
        h = std::make_unique<Highlighter>(&doc, SmallTables());
        h->SetLightColors();
        h->rehighlight();
    }
    QTextCharFormat At(int line, int pos) const { return FormatAt(doc.findBlockByNumber(line), pos); }
    QColor ColourAt(int line, int pos) const { return At(line, pos).foreground().color(); }
    QColor Role(Highlighter::Role r) const { return h->Format(r).foreground().color(); }
};

struct TWordCase {
    const char* line;
    int pos;
    Highlighter::Role role;
};

TEST(Highlighter, ColoursEachWordByItsClass)
{
    const TWordCase cases[] = {
        {"IF (a) x = 1;", 0, Highlighter::kControlWord}, // lists ignore letter case
        {"For", 1, Highlighter::kControlWord},
        {"Image a;", 2, Highlighter::kTypeWord},
        {"QString s;", 0, Highlighter::kToolkitClass},
        {"qstring s;", 0, Highlighter::kPlain},
        {"x = abs(y)", 4, Highlighter::kBuiltinCall},
        {"x = ABS(y)", 4, Highlighter::kBuiltinCall},
        {"x = abss(y)", 6, Highlighter::kBuiltinCall}, // last letter repeated
        {"x = abs (y)", 4, Highlighter::kPlain},        // a space: not a call
        {"x = myfun(y)", 5, Highlighter::kFunctionCall},
        {"x = thresholdfilter(y)", 5, Highlighter::kBuiltinCall},
        {"m = a.mean(1)", 5, Highlighter::kMemberCall}, // the dot is coloured too
        {"m = a.mean(1)", 7, Highlighter::kMemberCall},
        {"m = b->mean(1)", 5, Highlighter::kMemberCall},
        {"m = b->mean(1)", 8, Highlighter::kMemberCall},
        {"m = s.stackonly(1)", 7, Highlighter::kFunctionCall},
        {"m = mean(1)", 4, Highlighter::kFunctionCall}, // a member name alone is no built-in
        {"img = iradius * pi", 7, Highlighter::kPixelLoop},
        {"img = iradius * pi", 16, Highlighter::kConstant},
        {"while(1)", 0, Highlighter::kControlWord}, // a control word beats a plain call
        {"b = ifx", 4, Highlighter::kPlain},
        {"a = image3d", 6, Highlighter::kTypeWord},
    };
    for (const TWordCase& c : cases) {
        THighlightDoc d(QString::fromLatin1(c.line));
        EXPECT_EQ(d.ColourAt(0, c.pos), d.Role(c.role)) << c.line << " at " << c.pos;
        EXPECT_EQ(d.At(0, c.pos).fontWeight(), d.h->Format(c.role).fontWeight()) << c.line;
        EXPECT_EQ(d.At(0, c.pos).fontItalic(), d.h->Format(c.role).fontItalic()) << c.line;
    }
}

TEST(Highlighter, LightAndDarkColoursAndWeights)
{
    THighlightDoc d(QStringLiteral("x = abs(y)"));
    EXPECT_EQ(d.Role(Highlighter::kTypeWord), QColor(130, 27, 128));
    EXPECT_EQ(d.Role(Highlighter::kControlWord), QColor(0, 0, 128));
    EXPECT_EQ(d.Role(Highlighter::kBuiltinCall), QColor(0, 0, 255));
    EXPECT_EQ(d.Role(Highlighter::kMemberCall), QColor(108, 62, 3));
    EXPECT_EQ(d.h->Format(Highlighter::kBuiltinCall).fontWeight(), 800);
    EXPECT_TRUE(d.h->Format(Highlighter::kBuiltinCall).fontItalic());
    EXPECT_EQ(d.h->Format(Highlighter::kTypeWord).fontWeight(), 700);
    EXPECT_EQ(d.ColourAt(0, 0), QColor(0, 0, 0));
    d.h->SetDarkColors();
    d.h->rehighlight();
    EXPECT_EQ(d.ColourAt(0, 0), QColor(255, 255, 255)); // plain text turns white
    EXPECT_EQ(d.ColourAt(0, 4), QColor(224, 197, 142));
    EXPECT_EQ(d.h->Format(Highlighter::kBuiltinCall).fontWeight(), 800); // weights stay
}

TEST(Highlighter, StringsAndLineComments)
{
    // The string stops at a "//" inside it; the rest is a line comment.
    THighlightDoc d(QStringLiteral("s = \"a//b\"; if"));
    const QColor str = d.Role(Highlighter::kString), comment = d.Role(Highlighter::kLineComment);
    EXPECT_EQ(d.ColourAt(0, 4), str);
    EXPECT_EQ(d.ColourAt(0, 5), str);
    EXPECT_EQ(d.ColourAt(0, 6), comment);
    EXPECT_EQ(d.ColourAt(0, 13), comment); // "if" after the comment start stays comment

    THighlightDoc s(QStringLiteral("print(\"for x\") for"));
    EXPECT_EQ(s.ColourAt(0, 7), s.Role(Highlighter::kString)); // words inside strings are string
    EXPECT_EQ(s.ColourAt(0, 12), s.Role(Highlighter::kString)); // closing quote too
    EXPECT_EQ(s.ColourAt(0, 16), s.Role(Highlighter::kControlWord));

    THighlightDoc open(QStringLiteral("s = \"unclosed for"));
    EXPECT_EQ(open.ColourAt(0, 15), open.Role(Highlighter::kString));
}

TEST(Highlighter, BlockCommentsCarryOverLines)
{
    THighlightDoc d(QStringLiteral("/*\nfor x\nend */ if\nif"));
    const QColor block = d.Role(Highlighter::kBlockComment);
    EXPECT_EQ(d.doc.findBlockByNumber(0).userState(), 1);
    EXPECT_EQ(d.ColourAt(1, 0), block);
    EXPECT_EQ(d.ColourAt(2, 0), block);
    EXPECT_EQ(d.ColourAt(2, 8), d.Role(Highlighter::kControlWord)); // after the "*/"
    EXPECT_EQ(d.doc.findBlockByNumber(2).userState(), 0);
    EXPECT_EQ(d.ColourAt(3, 0), d.Role(Highlighter::kControlWord));

    // A line comment before "/*" opens no block comment.
    THighlightDoc c(QStringLiteral("x = 1; // note /* here\nif"));
    EXPECT_EQ(c.doc.findBlockByNumber(0).userState(), 0);
    EXPECT_EQ(c.ColourAt(1, 0), c.Role(Highlighter::kControlWord));

    // An empty line inside a comment keeps state -1 and ends the colouring there.
    THighlightDoc e(QStringLiteral("/*\n\nif"));
    EXPECT_EQ(e.doc.findBlockByNumber(1).userState(), -1);
    EXPECT_EQ(e.ColourAt(2, 0), e.Role(Highlighter::kControlWord));
}

} // namespace highlighter_test
