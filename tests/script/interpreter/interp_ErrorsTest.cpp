// Bad scripts: the message, the line (and column for syntax errors) and the
// line text shown, and that nothing ran when the script could not be read.
#include "script/interpreter/ScriptHarness.h"

#include <gtest/gtest.h>

namespace interp_errors_test {

struct BadScript {
    const char* script;
    const char* alert; // the whole first line of the alert
    const char* lineText; // the offending line up to the error
};

TEST(InterpErrors, MessagesWithLineAndLineText)
{
    const BadScript cases[] = {
        // Read before running: the print on line 1 never runs.
        {"print(1)\nx = (1 + 2", "parentheses expected in line 2 ", "x = (1 + 2"},
        {"print(1)\nnumber x\nx = 1 < 2 < 3", "semicolon expected in line 3 ", "x = 1 < 2 < 3"},
        {"print(1)\nif (1) { x = 1 }", "semicolon expected in line 2 ", "if (1) { x = 1 }"},
        {"print(1)\nprint(\"abc)", "end of file encountered in line 2 ", "print(\"abc)"},
        {"print(1)\nnumber x = \"a\nb\"", "syntax error in line 2 ", "number x = \"a"},
        {"print(1)\n{ x = 1;", "unbalanced braces in line 2 ", "{ x = 1;"},
        {"print(1)\n}", "unbalanced braces in line 2 ", "}"},
        {"main() { }\n{ x = 1;", "End of script encountered before expected in line 2 ", "{ x = 1;"},
        {"print(1)\nstring s(3)", "semicolon expected in line 2 ", "string s(3)"},
        {"print(1)\nnumber x = 'ab'", "closing quote expected in line 2 ", "number x = 'ab'"},
        {"main() {\nprint(1);\nnumber x = (2;\n}", "parentheses expected in line 3 ", "number x = (2;"},
        {"f(x) { }\nmain() { }", "type specifier expected in line 1 ", "f(x) { }"},
        {"print(1)\nx = tert(1, 2)", "parentheses expected in line 2 ", "x = tert(1, 2)"},
        {"print(1)\nnumber x = 1 ? 2", ": Expected in line 2 ", "number x = 1 ? 2"},
        // Run time: what ran before the error stays done.
        {"number x\nnumber y\nx = foo + 1", "Error:  'foo' is not defined in line 3 ", "x = foo + 1"},
        {"main() {\n  y = 2;\n}", "Error:  'y' is not defined in line 2 ", "  y = 2;"},
        {"int x = 1\r\nint y = 0\r\nx /= y", "Error: Division by zero in line 3 ", "x /= y"},
        {"number x = 5\nnumber y = x % 0", "Error: Division by zero in line 2 ", "number y = x % 0"},
        {"number a[3]\nprint(a[3])", "Error: Outside of Array bounds in line 2 ", "print(a[3])"},
        {"number a[3]\na[5] = 1", "Error: Outside of Array bounds in line 2 ", "a[5] = 1"},
        // An array takes one index: a second one is a missing "]".
        {"number a[3]\nprint(a[1, 2])", "parentheses expected in line 2 ", "print(a[1, 2])"},
        {"number a[3]\nnumber i = 1\nprint(a[i ))", "parentheses expected in line 3 ", "print(a[i ))"},
        {"number a[3]\na[1 ) = 2", "parentheses expected in line 2 ", "a[1 ) = 2"},
        // "++" before a name that is no variable steps nothing and leaves the
        // name where the statement should end.
        {"number x\nnumber y = ++foo", "semicolon expected in line 2 ", "number y = ++foo"},
        {"number x\nx = --foo", "semicolon expected in line 2 ", "x = --foo"},
        {"foo(1)", "Error:  'foo' is not a defined function in line 1 ", "foo(1)"},
        // An empty place between commas is no argument; a trailing comma past
        // the most a built-in takes is one argument too many.
        {"print(1)\nprint(max(1,,2))", "syntax error in line 2 ", "print(max(1,,2))"},
        {"print(1)\nprint(max(,2))", "syntax error in line 2 ", "print(max(,2))"},
        {"image a := createimage(4, 4, icol)\nnumber g = getpixel(a, 1, 1,)", "parentheses expected in line 2 ", "number g = getpixel(a, 1, 1,)"},
        {"f(int a, int b) { return a; }\nmain() {\nprint(f(1));\n}", "Error: Too few arguments in the call to f in line 3 ", "print(f(1));"},
        {"number a[-1]", "Error: The size of an array must not be negative in line 1 ", "number a[-1]"},
        {"image a(0, 5)", "Error: The width must be above 0 in line 1 ", "image a(0, 5)"},
        {"image a(100000, 100000)", "Error: The image is too large in line 1 ", "image a(100000, 100000)"},
        {"number x\nx = iwidth", "Error: unknown image dimensions in line 2 ", "x = iwidth"},
        {"image a(4, 4)\na = iplane", "Error: unknown image dimensions in line 2 ", "a = iplane"},
        {"image a(4, 4)\na[-5:3, 0:2] = 1", "Error: Outside Image bounds in line 2 ", "a[-5:3, 0:2] = 1"},
        {"image a(4, 4)\nimage b(3, 3)\na[0:2, 0:2] = b", "Error: Image sub-expressions are of different sizes in line 3 ", "a[0:2, 0:2] = b"},
        // The coordinate image takes the whole target's size, not the rectangle's.
        {"image a(20, 20)\na[0:10, 0:10] = irow", "Error: Image sub-expressions are of different sizes in line 2 ", "a[0:10, 0:10] = irow"},
        {"image a(4, 4) = 1\nimage m(2, 2) = 1\ncompleximage f := fft(m)\na[0:2, 0:2] = f",
         "Error: Images are of different types in line 4 ", "a[0:2, 0:2] = f"},
        {"image3d v(4, 4, 4) = 1\nimage3d w(2, 2, 2) = 1\nv[0:1, 0:1, 0:1] = w",
         "Error: Image sub-expressions are of different sizes in line 3 ", "v[0:1, 0:1, 0:1] = w"},
        {"image3d v(4, 4, 4) = 1\nimage3d w(2, 2, 2) = 1\nw.fft()\nv[0:2, 0:2, 0:2] = w",
         "Error: Images are of different types: Left side = Real; Right side = Complex in line 4 ", "v[0:2, 0:2, 0:2] = w"},
        {"imagestack s\nimage a(4, 4) = 1\ns.addimage(a)\ns[0:2, 0:2, 0:1] = 0",
         "Error: Cannot assign a sub-volume of an imagestack in line 4 ", "s[0:2, 0:2, 0:1] = 0"},
        {"image a(4, 4)\nprint(a[4, 0])", "Error: Pixel [4,0] is not within image in line 2 ", "print(a[4, 0])"},
        {"image a(4, 4)\nimage b(3, 3)\na = a > 0 ? b : 0", "Error: The images of a conditional selection differ in size in line 3 ", "a = a > 0 ? b : 0"},
        {"number x = 1\nx := 2", "Error: x is not an image variable in line 2 ", "x := 2"},
        // The branch that shapes the result must hold its object, also when the other is chosen.
        {"image e\nimage r := 1 ? 5 : e", "Error: Trying to assign a nullptr image in line 2 ", "image r := 1 ? 5 : e"},
        {"image3d v\nimage3d r := 0 ? v : 5", "Error: Trying to assign a nullptr image in line 2 ", "image3d r := 0 ? v : 5"},
        {"image m(4, 4) = 1\nimage e\ncompleximage f := fft(m)\nf = f ? e : 0",
         "Error: Condition True yields a nullptr image in line 4 ", "f = f ? e : 0"},
        {"image3d v(4, 4, 4) = 1\nimage3d e\nv.fft()\nv = v ? 0 : e",
         "Error: Condition False yields a nullptr image in line 4 ", "v = v ? 0 : e"},
        // A missing branch fails at the first element that takes it.
        {"image m(4, 4) = icol > 2\nimage e\nimage r = m ? e : 1", "Error: Condition TRUE is trying to assign a nullptr image in line 3 ",
         "image r = m ? e : 1"},
        {"image3d m(2, 2, 2) = iplane\nimage3d e\nimage3d r = m ? 1 : e",
         "Error: Condition FALSE is trying to assign a nullptr image in line 3 ", "image3d r = m ? 1 : e"},
        // A transform branch makes the result a transform under a real condition.
        {"image g(4, 4) = 1\ncompleximage f := fft(g)\nimage z(4, 4) = icol > 1\nimage e\ncompleximage w = z ? f : e",
         "Error: Condition False yields a nullptr image in line 5 ", "compleximage w = z ? f : e"},
    };
    for (const BadScript& c : cases) {
        const TScriptRunCapture run = RunScriptCapturing(QString::fromLatin1(c.script));
        EXPECT_FALSE(run.completed) << c.script;
        ASSERT_EQ(run.alerts.size(), 1) << c.script;
        const QStringList lines = run.alerts[0].split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), 2) << run.alerts[0].toStdString();
        EXPECT_EQ(lines[0].toStdString(), c.alert) << c.script;
        EXPECT_EQ(lines[1].toStdString(), c.lineText) << c.script;
        if (!lines[0].startsWith(QStringLiteral("Error:")))
            EXPECT_TRUE(run.log.isEmpty()) << c.script << ": a script that cannot be read must not run";
    }
}

// A number check inside try is caught; a run-time error is not.
TEST(InterpErrors, TryCatchesThrownTextsOnly)
{
    const TScriptRunCapture caught = RunScriptCapturing(QStringLiteral("try { if (\"a\") print(1); } catch { print(2); }\nprint(3)"));
    EXPECT_TRUE(caught.completed);
    EXPECT_TRUE(caught.alerts.isEmpty());
    EXPECT_EQ(caught.log, QStringLiteral("2\n3\n"));

    const TScriptRunCapture uncaught = RunScriptCapturing(QStringLiteral("try { int x = 1; x /= 0; } catch { print(2); }\nprint(3)"));
    EXPECT_FALSE(uncaught.completed);
    ASSERT_EQ(uncaught.alerts.size(), 1);
    EXPECT_TRUE(uncaught.alerts[0].startsWith(QStringLiteral("Error: Division by zero in line 1 ")));
    EXPECT_TRUE(uncaught.log.isEmpty());

    // A volume too large for memory is refused with a text the catch part takes.
    TScriptRunOptions roomy;
    roomy.maxObjectElements = std::int64_t(1) << 62;
    const QString huge = QStringLiteral("image3d v(20000, 20000, 20000)");
    const TScriptRunCapture memory =
        RunScriptCapturing(QStringLiteral("try { %1; } catch { print(2); }\nprint(3)").arg(huge), roomy);
    EXPECT_TRUE(memory.completed) << memory.alerts.join('|').toStdString();
    EXPECT_TRUE(memory.alerts.isEmpty()) << memory.alerts.join('|').toStdString();
    EXPECT_EQ(memory.log, QStringLiteral("2\n3\n"));
    const TScriptRunCapture memoryUncaught = RunScriptCapturing(huge, roomy);
    EXPECT_FALSE(memoryUncaught.completed);
    ASSERT_EQ(memoryUncaught.alerts.size(), 1);
    EXPECT_TRUE(memoryUncaught.alerts[0].startsWith(QStringLiteral("Error: Out of Memory in line 1 ")))
        << memoryUncaught.alerts[0].toStdString();

    // Uncaught, a number check's text is shown as it is and ends the run.
    const TScriptRunCapture shown = RunScriptCapturing(QStringLiteral("print(1)\nif (\"a\") print(2)\nprint(3)"));
    EXPECT_TRUE(shown.completed);
    ASSERT_EQ(shown.alerts.size(), 1);
    EXPECT_TRUE(shown.alerts[0].contains(QStringLiteral("Expected a Number. Encountered the string: 'a'")))
        << shown.alerts[0].toStdString();
    EXPECT_EQ(shown.log, QStringLiteral("1\n"));
}

// Deep nesting is refused as an error, never by running out of native stack.
TEST(InterpErrors, NestingIsBounded)
{
    const QString deepParens = QStringLiteral("number x = ") + QString(5000, QLatin1Char('(')) + QStringLiteral("1")
                               + QString(5000, QLatin1Char(')'));
    const TScriptRunCapture parens = RunScriptCapturing(deepParens);
    EXPECT_FALSE(parens.completed);
    ASSERT_EQ(parens.alerts.size(), 1);
    EXPECT_TRUE(parens.alerts[0].startsWith(QStringLiteral("expression or statements nested too deeply in line 1")));

    QString deepBlocks;
    for (int i = 0; i < 3000; ++i)
        deepBlocks += QStringLiteral("if (1) {\n");
    const TScriptRunCapture blocks = RunScriptCapturing(deepBlocks);
    EXPECT_FALSE(blocks.completed);
    EXPECT_EQ(blocks.alerts.size(), 1);
}

// A message is cut to 255 characters; the line is shown up to the error.
TEST(InterpErrors, LongLinesAreCut)
{
    const QString script = QStringLiteral("number x = ") + QString(400, QLatin1Char('1')).replace(QLatin1Char('1'), QStringLiteral("1+")).left(400)
                           + QStringLiteral("foo");
    const TScriptRunCapture run = RunScriptCapturing(script);
    EXPECT_FALSE(run.completed);
    ASSERT_EQ(run.alerts.size(), 1);
    EXPECT_LE(run.alerts[0].size(), 255);
    EXPECT_TRUE(run.alerts[0].startsWith(QStringLiteral("Error:  'foo' is not defined in line 1 \n")));
    EXPECT_TRUE(run.alerts[0].endsWith(QStringLiteral("foo")));
}

} // namespace interp_errors_test
