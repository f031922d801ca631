// What a script's assignment statement does with the values it is given: it
// copies them, the source stays as it was. Numbers printed as the C library
// prints them, and the help and error texts a user reads.
#include "script/interpreter/ScriptBuiltins.h"
#include "script/interpreter/ScriptHarness.h"

#include <gtest/gtest.h>

namespace interp_assignment_rules_test {

struct AssignmentCase {
    const char* script;
    const char* log;
};

// Each assignment form (a value computed by the statement, a variable) gives
// the text the copy rules give; a declaration converts its initial value
// into the declared type instead ("%f" for a string).
TEST(InterpAssignmentRules, StatementsFollowTheCopyRules)
{
    const AssignmentCase cases[] = {
        {"string s\ns = 2.5\nprint(s)", "2.5000\n"},
        {"string s\ns = 4\nprint(s)", "4\n"},
        {"string s\ns = 1 / 8\nprint(s)", "0.125000\n"},
        {"number x = 2.5\nstring s\ns = x\nprint(s)", "2.5000\n"},
        {"string s = 2.5\nprint(s)", "2.500000\n"},
        {"string s\ns = \"word\"\nprint(s)", "word\n"},
        // A complex variable given a number becomes that number ...
        {"complexnumber z\nz = 3\nprint(z)", "3\n"},
        {"complexnumber z\nz = 1.5\nz = z * 2\nprint(z)", "3\n"},
        // ... while a declared complex starts complex, and complex values stay so.
        {"complexnumber z = 3\nprint(z)", "3, 0\n"},
        {"cmplx z\nz = complex(1, 2)\nprint(z)", "1, 2\n"},
        {"int i\ni = 2.9\nprint(i)\ni = -2.9\nprint(i)", "2\n-2\n"},
        // Images of one size take each other's values.
        {"image p(4, 4)\nimage q(4, 4)\nq = 7\np = q\nprint(p[1, 1])", "7\n"},
        {"image p(4, 4)\np = 2 * p + 3\nprint(p[0, 0])", "3\n"},
    };
    for (const AssignmentCase& c : cases) {
        const TScriptRunCapture run = RunScriptCapturing(QString::fromLatin1(c.script));
        EXPECT_TRUE(run.completed) << c.script << ": " << run.alerts.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(run.log.toStdString(), c.log) << c.script;
    }
}

// An image keeps its size whichever way the new values come: another size
// ends the run (it used to resize the target silently).
TEST(InterpAssignmentRules, ImagesOfAnotherSizeStopTheRun)
{
    const char* scripts[] = {
        "image p(4, 4)\nimage q(5, 5)\np = q\nprint(1)",
        "image p(4, 4)\nimage q(5, 5)\np = q * 2\nprint(1)",
        "image p(4, 4)\nimage q(4, 5)\np = q\nprint(1)",
    };
    for (const char* script : scripts) {
        const TScriptRunCapture run = RunScriptCapturing(QString::fromLatin1(script));
        EXPECT_FALSE(run.completed) << script;
        ASSERT_EQ(run.alerts.size(), 1) << script;
        const QStringList lines = run.alerts[0].split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), 2);
        EXPECT_EQ(lines[0], QStringLiteral("Error: Assigning Image to another Image of different size in line 3 "));
        EXPECT_EQ(lines[1], QString::fromLatin1(script).split(QLatin1Char('\n'))[2]); // the whole line
        EXPECT_TRUE(run.log.isEmpty()) << script;
    }
}

// An image variable given a volume becomes a copy of the volume, given a
// stack a copy of the stack (a volume keeps the image's name); a vector takes
// a real image's values, while given a complex image or a matrix it is left as
// it was, as is a stack given a number.
TEST(InterpAssignmentRules, StatementsCopyVolumesAndStacksAndLeaveOtherPairs)
{
    const AssignmentCase cases[] = {
        {"image3d v(3, 2, 2) = icol + 10 * irow + 100 * iplane\nimage p(2, 3) = -1\nsetname(p, \"pic\")\np = v\n"
         "v = 0\nprint(p.depth() + \" \" + p[2, 1, 1] + \" \" + getname(p))",
         "2 112 pic\n"},
        {"image3d v(3, 2, 4) = iplane\nimagestack s\ns = v\nimage p(2, 3) = 7\nsetname(p, \"pic\")\np = s\n"
         "s = 0\nimage3d w = p\nprint(w.depth() + \" \" + w[2, 1, 3])",
         "4 3\n"},
        {"vector x(3)\nx = 4\nmatrix m(2, 2)\nm = 9\nx = m\nprint(x.size() + \" \" + x.at(1))", "3 4\n"},
        {"vector x(3)\nx = 4\ncompleximage c(3, 1) = complex(1, 2)\nx = c * 1\nprint(x.size() + \" \" + x.at(1))\n"
         "image r(3, 1) = icol + 5\nx = r\nprint(x.at(1))",
         "3 4\n6\n"},
        {"image3d v(3, 2, 4) = iplane + 1\nimagestack s\ns = v\ns = 5\ns = complex(1, 2)\nimage p = s\n"
         "print(p[1, 1])\nimage3d w = s\nprint(w[2, 1, 3])",
         "1\n4\n"},
    };
    for (const AssignmentCase& c : cases) {
        const TScriptRunCapture run = RunScriptCapturing(QString::fromLatin1(c.script));
        EXPECT_TRUE(run.completed) << c.script << ": " << run.alerts.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(run.alerts.isEmpty()) << c.script << ": " << run.alerts.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(run.log.toStdString(), c.log) << c.script;
    }
}

// Exact binary ties round as the C library rounds them (to even), in every
// range of the number format; print shows the same text.
TEST(InterpAssignmentRules, PrintedTiesAreTheCLibrarysText)
{
    const AssignmentCase cases[] = {
        {"print(1.03125)", "1.0312\n"},     {"print(2.09375)", "2.0938\n"}, {"print(-1.03125)", "-1.0312\n"},
        {"print(150.125)", "150.12\n"},     {"print(150.375)", "150.38\n"}, {"print(12345.25)", "12345.2\n"},
        {"print(123456.5)", "123456\n"},    {"print(0.5)", "0.500000\n"},   {"print(0.0078125)", "7.8125e-03\n"},
        {"string s\ns = 1.03125\nprint(s)", "1.0312\n"},
    };
    for (const AssignmentCase& c : cases) {
        const TScriptRunCapture run = RunScriptCapturing(QString::fromLatin1(c.script));
        EXPECT_TRUE(run.completed) << c.script;
        EXPECT_EQ(run.log.toStdString(), c.log) << c.script;
    }
}

// A declaration's initial value is taken over: the declared size gives way.
TEST(InterpAssignmentRules, DeclarationsTakeOverImagesOfAnotherSize)
{
    const TScriptRunCapture run = RunScriptCapturing(QStringLiteral(
        "image q(5, 3) = 2\nimage p(4, 4) = q\nimage3d u(2, 2, 2) = 1\nimage3d v(3, 3, 3) = u\n"
        "print(\"p \" + p.width() + \" \" + p.height() + \" \" + p[4, 2] + \" v \" + v.width() + \" \" + v.depth())"));
    EXPECT_TRUE(run.completed) << run.alerts.join('|').toStdString();
    EXPECT_TRUE(run.alerts.isEmpty()) << run.alerts.join('|').toStdString();
    EXPECT_EQ(run.log, QStringLiteral("p 5 3 2 v 2 2\n"));
}

// help("name"), the form the table documents, lists the help of the name;
// the help statement's forms list the same.
TEST(InterpAssignmentRules, HelpOfFindPeaksInEveryForm)
{
    for (const char* script : {"help(\"findpeaks\")", "help findpeaks", "help \"findpeaks\"", "help(\"FindPeaks\");"}) {
        const TScriptRunCapture run = RunScriptCapturing(QString::fromLatin1(script));
        EXPECT_TRUE(run.completed) << script << run.alerts.join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(run.log.contains(QStringLiteral("Syntax: help function"))) << script;
        EXPECT_TRUE(run.log.startsWith(QStringLiteral("FindPeaks(Image/Image3d theImage"))) << script;
        EXPECT_TRUE(run.log.contains(QStringLiteral("distanceFromEdge"))) << script;
        EXPECT_TRUE(run.log.contains(QStringLiteral("x, y, value"))) << script; // what it returns
    }
    const TScriptRunCapture print = RunScriptCapturing(QStringLiteral("help(\"print\")"));
    EXPECT_TRUE(print.log.contains(QStringLiteral("Numbers are converted"))) << print.log.toStdString();
    EXPECT_TRUE(print.log.contains(QStringLiteral("Example Print(\"Value of x = \"+x)")));
    const TScriptRunCapture usage = RunScriptCapturing(QStringLiteral("help(1)"));
    EXPECT_TRUE(usage.log.startsWith(QStringLiteral("Syntax: help function\n")));
}

// No help text is left unfinished or carries the misspellings users met.
TEST(InterpAssignmentRules, HelpTextsAreWhole)
{
    for (int i = 0; ScriptBuiltinTable[i].name[0]; ++i) {
        const QString help = QString::fromLatin1(ScriptBuiltinTable[i].help).trimmed();
        EXPECT_FALSE(help.endsWith(QLatin1Char('('))) << ScriptBuiltinTable[i].name;
        EXPECT_FALSE(help.contains(QStringLiteral(")n\t"))) << ScriptBuiltinTable[i].name;
        for (const char* typo : {"Nunbers", "Edgde"})
            EXPECT_FALSE(help.contains(QLatin1String(typo))) << ScriptBuiltinTable[i].name;
    }
}

// A run-time error shows its whole line, not the part before the error.
TEST(InterpAssignmentRules, ErrorsShowTheWholeLine)
{
    const TScriptRunCapture run =
        RunScriptCapturing(QStringLiteral("number a = 1\nimage p\nnumber n = getheight(p) + a\nprint(n)"));
    EXPECT_FALSE(run.completed);
    ASSERT_EQ(run.alerts.size(), 1);
    const QStringList lines = run.alerts[0].split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Error: "))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" in line 3 "))) << lines[0].toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("number n = getheight(p) + a"));

    // A line too long for the alert keeps the place of the error in view.
    QString longLine = QStringLiteral("number x = 1");
    for (int i = 0; i < 60; ++i)
        longLine += QStringLiteral(" + 1");
    longLine += QStringLiteral(" + nosuchname");
    for (int i = 0; i < 60; ++i)
        longLine += QStringLiteral(" + 1");
    const TScriptRunCapture cut = RunScriptCapturing(longLine);
    ASSERT_EQ(cut.alerts.size(), 1);
    EXPECT_LE(cut.alerts[0].size(), 255);
    EXPECT_TRUE(cut.alerts[0].contains(QStringLiteral("nosuchname"))) << cut.alerts[0].toStdString();
}

} // namespace interp_assignment_rules_test
