// Declarations, the interpreter's limits, the built-in table's calling rules
// and the help listing.
#include "image/TImage.h"
#include "refinement/RefinementSettings.h"
#include "refinement/StructureRefinement.h"
#include "script/interpreter/ScriptBuiltins.h"
#include "script/interpreter/ScriptHarness.h"
#include "script/interpreter/ScriptInterpreterState.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace interp_declarations_test {

// Runs small scripts through the harness and judges them by three results: whether the run
// completed, the alerts it raised and the text it logged. The first test also hooks the end of
// main to look at the interpreter's variables directly, and the last one queries the built-in
// table itself. Each script gets a run of its own, so no case depends on variables left by
// another. Scripts that must fail are matched by how their alert begins or by a part of it, those
// that must pass by their log.
TEST(InterpDeclarations, ImageTitlesArraysAndInitialValues)
{
    QString titles[3];
    int arrayType = 0, arrayCount = 0, elementType = 0;
    // Starts at -1 so that the expected sum of 0 can only come from the hook having found the
    // array.
    float elementSum = -1;
    TScriptRunOptions options;
    // The hook runs inside RunScriptCapturing and fills the locals above by reference, so they
    // must be declared before the run. The script has no main of its own, yet the hook is still
    // expected to be called.
    options.onMainEnd = [&](TScriptInterpreterState& state) {
        const char* names[3] = {"a", "b", "c"};
        // A variable that is missing or has no image leaves its title empty, so the comparison
        // after the run fails instead of the hook crashing.
        for (int i = 0; i < 3; ++i)
            if (TScriptVariable* v = state.FindVariable(QByteArray(names[i])); v && v->Image())
                titles[i] = v->Image()->GetName();
        if (TScriptVariable* v = state.FindVariable(QByteArray("list"))) {
            arrayType = v->Type();
            // Without an array behind the variable the counts stay 0 and the sum stays -1, which
            // the checks below report.
            if (TScriptArray* list = v->ScriptArray()) {
                arrayCount = list->Count();
                elementType = list->Element(0).Type();
                elementSum = 0;
                for (int i = 0; i < list->Count(); ++i)
                    elementSum += GetNumberArgument(list->Element(i));
            }
        }
    };
    const TScriptRunCapture run = RunScriptCapturing(
        QStringLiteral("image a(512, 256)\nimage b(\"Test\", 512, 256, 0)\nimage c(\"Test\", 512, 256)\nnumber list[10]"), options);
    EXPECT_TRUE(run.completed) << run.alerts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(titles[0], QStringLiteral("a"));
    EXPECT_EQ(titles[1], QStringLiteral("Test"));
    // The title counts only in the form that also gives an initial value: b has four arguments and
    // becomes "Test", while c has three and is named after its variable.
    EXPECT_EQ(titles[2], QStringLiteral("c"));
    // The type code is compared as a plain number, so renumbering the script types fails here.
    EXPECT_EQ(arrayType, 15);
    EXPECT_EQ(arrayCount, 10);
    EXPECT_EQ(elementType, kScriptNumber);
    EXPECT_EQ(elementSum, 0.0f);
}

// A declaration's initial value is converted into the declared type (a
// number into a string as "%f"); an assignment later keeps its own form.
TEST(InterpDeclarations, InitialValuesConvertIntoTheDeclaredType)
{
    // The cases pair the two number forms: 2.5 gives "2.500000" when declared but "2.5000" when
    // assigned afterwards. For the complex z = 3 the sum is 0 + 10*3 = 30; had the 3 gone into the
    // imaginary part, it would print 3.
    struct Case {
        const char* script;
        const char* printed; // one whole line of the log
    } const cases[] = {
        {"string t = 2.5\nprint(\"[\" + t + \"]\")", "[2.500000]"},
        {"string t = -0.125\nprint(t)", "-0.125000"},
        {"string c = complex(1, -2)\nprint(c)", "1.000000,-2.000000"},
        {"string s = \"abc\"\nprint(s)", "abc"},
        {"string t = 2.5\nt = 2.5\nprint(t)", "2.5000"},
        {"complexnumber z = 3\nprint(imaginary(z) + 10 * real(z))", "30"},
        {"string g = 0.75\nmain() {\nprint(g)\n}", "0.750000"},
        {"main() {\nstring u = 1.5\nprint(u)\n}", "1.500000"},
    };
    for (const Case& c : cases) {
        const TScriptRunCapture run = RunScriptCapturing(QString::fromLatin1(c.script));
        EXPECT_TRUE(run.completed) << c.script << " -> " << run.alerts.join(QLatin1Char('|')).toStdString();
        // Comparing whole lines keeps a short text such as "30" from being found inside a longer
        // number.
        EXPECT_TRUE(run.log.split(QLatin1Char('\n')).contains(QLatin1String(c.printed)))
            << c.script << " -> " << run.log.toStdString();
    }
}

// An initial value the declared type takes nothing from leaves the variable
// as it was made (no error); a complex matrix still makes an image. Global
// and local declarations alike.
TEST(InterpDeclarations, InitialValuesOfAnotherKindLeaveTheVariable)
{
    // The sources hold values that would show if they were taken: cv * 2 would print 6 and list[1]
    // would print 5, yet both images print 0. The transposed 3 by 2 complex matrix is the opposite
    // case: it makes an image 3 wide and 2 high, with the 4 at [1, 1] and 0 at [2, 1].
    struct Case {
        const char* script;
        const char* log;
    } const cases[] = {
        {"number x = \"abc\"\nmain() {\nprint(x)\n}", "0\n"},
        {"main() {\nnumber x = \"abc\"\nprint(x)\n}", "0\n"},
        {"number x = complex(1, 2)\nprint(x)", "0\n"},
        {"image a(2, 2) = 3\nnumber x = a\nprint(x)", "0\n"},
        {"vector v(3)\nv = 2\nnumber x = v\nprint(x)", "0\n"},
        {"complexvector cv(4)\ncv = 3\nimage p(4, 1) = cv * 2\nprint(p[1, 0])", "0\n"},
        {"number list[4]\nlist[1] = 5\nimage p(4, 1) = list\nprint(p[1, 0])", "0\n"},
        {"image a(4, 1) = 1\nvector x(4) = a * complex(0, 2)\nmatrix m(1, 4) = a * complex(0, 2)\nprint(x.at(1) + \" \" + m.at(0, 1))",
         "0 0\n"},
        {"image a(2, 2) = 3\nimage3d w = a\nprint(1)", "1\n"},
        {"image a = 5\nimage3d w = 5\nprint(1)", "1\n"},
        {"complexmatrix cm(3, 2)\ncm = 4\nimage p = transpose(cm)\nprint(p.width() + \" \" + p.height() + \" \" + p[1, 1] + \" \" + p[2, 1])",
         "3 2 4 0\n"},
        // A local variable's value comes as a temporary: taken over ("%f").
        {"main() {\nnumber y = 2.5\nstring t = y\nprint(t)\n}", "2.500000\n"},
        // A function's value passed on by return keeps its kind.
        {"mk() {\nimage q(2, 2) = 7\nreturn q\n}\nrelay() {\nreturn mk()\n}\nword() {\nreturn \"w\"\n}\n"
         "echo() {\nreturn word()\n}\nmain() {\nimage p = relay()\nprint(p[1, 1])\nprint(echo())\n}",
         "7\nw\n"},
    };
    for (const Case& c : cases) {
        const TScriptRunCapture run = RunScriptCapturing(QString::fromLatin1(c.script));
        EXPECT_TRUE(run.completed) << c.script << " -> " << run.alerts.join(QLatin1Char('|')).toStdString();
        // Tested apart from completion, so that an alert which did not stop the run fails the case
        // too.
        EXPECT_TRUE(run.alerts.isEmpty()) << c.script << " -> " << run.alerts.join(QLatin1Char('|')).toStdString();
        // The whole log must match, final newline included, so extra output is also a failure.
        EXPECT_EQ(run.log.toStdString(), c.log) << c.script;
    }
}

// The script is a QString because the long ones are put together by loops at run time.
struct LimitCase {
    QString script;
    const char* start; // how the alert begins
};

TEST(InterpDeclarations, LimitsAreReported)
{
    QString functions;
    for (int i = 0; i <= 1000; ++i)
        functions += QStringLiteral("f%1() { }\n").arg(i);
    functions += QStringLiteral("main() { }");
    QString globals;
    for (int i = 0; i < 1000; ++i)
        globals += QStringLiteral("number g%1\n").arg(i);
    globals += QStringLiteral("main() { }");
    QString arguments = QStringLiteral("print(1");
    // With the leading 1 this makes 71 arguments, well past the limit of 64.
    for (int i = 0; i < 70; ++i)
        arguments += QStringLiteral(", 1");
    arguments += QLatin1Char(')');
    // The loop's single declaration counts again on each pass, so 2001 passes use up the local
    // variables. One surplus argument to print is reported as a missing parenthesis, while a call
    // with none gets the message of Print itself.
    const LimitCase cases[] = {
        {functions, "too many functions (at most 1000) in line 1001"},
        {globals, "Error: Too many global variables (at most 1000) in line 992 "},
        {arguments, "too many arguments (at most 64) in line 1"},
        {QStringLiteral("int i\nfor (i = 0; i < 2001; i++) { number x = 1; }"), "too many local variables in line 2 "},
        {QStringLiteral("print(1, 2)"), "parentheses expected in line 1 "},
        {QStringLiteral("print()"), "Error: Wrong number of arguments to Print(string) in line 1 "},
    };
    for (const LimitCase& c : cases) {
        const TScriptRunCapture run = RunScriptCapturing(c.script);
        // Failures are labelled with the expected alert, since some of these scripts run to a
        // thousand lines.
        EXPECT_FALSE(run.completed) << c.start;
        // Stops the test before alerts[0] is read from an empty list.
        ASSERT_EQ(run.alerts.size(), 1) << c.start;
        EXPECT_TRUE(run.alerts[0].startsWith(QString::fromLatin1(c.start))) << run.alerts[0].toStdString();
    }
}

// An image stack declared from a value of another kind stops the run (global
// declarations word it as for images).
TEST(InterpDeclarations, StacksAreDeclaredOnlyFromStacks)
{
    const struct {
        const char* script;
        const char* alert;
    } cases[] = {
        {"imagestack s = 3", "Error: Cannot assign a variable of type ImageStack to s which is not an ImageStack variable"},
        {"image a(4, 4)\nimagestack s = a", "Error: Cannot assign a variable of type ImageStack to s which is not an ImageStack variable"},
        {"imagestack g = 3\nmain() { }", "Error: Cannot assign a variable of type ImageStack to g which is not an image variable"},
    };
    for (const auto& c : cases) {
        const TScriptRunCapture run = RunScriptCapturing(QString::fromLatin1(c.script));
        EXPECT_FALSE(run.completed) << c.script;
        ASSERT_EQ(run.alerts.size(), 1) << c.script;
        EXPECT_TRUE(run.alerts[0].startsWith(QString::fromLatin1(c.alert))) << run.alerts[0].toStdString();
    }
    // A volume declared from a named volume takes its name.
    const TScriptRunCapture named = RunScriptCapturing(QStringLiteral(
        "image3d a(4, 4, 2) = 1\na.setname(\"cube\")\nimage3d b = a\nstring t\nb.getname(t)\nprint(\"name \" + t)\n"));
    EXPECT_TRUE(named.completed) << named.alerts.join('|').toStdString();
    // getname writes into its argument t; the printed prefix "name " ties the match to that
    // output.
    EXPECT_TRUE(named.log.contains(QStringLiteral("name cube"))) << named.log.toStdString();
}

// structurerefinement r("file") reads its set-up from the settings file.
TEST(InterpDeclarations, StructureRefinementReadsItsSettingsFile)
{
    // The directory is deleted with this object, so it has to live until both scripts have run.
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("set-up.txt"));
    {
        StructureRefinement engine;
        engine.SetDeltaTemperature(0.5f);
        // The file is closed when this inner block ends, which puts the buffered text on disk
        // before the script opens it.
        QFile file(good);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The engine's own formatter writes the settings, so the test does not repeat the file
        // format by hand.
        file.write(FormatRefinementSettings(engine));
    }
    const TScriptRunCapture read = RunScriptCapturing(QStringLiteral("structurerefinement r(\"%1\")\nprint(\"read\")\n").arg(good));
    EXPECT_TRUE(read.completed) << read.alerts.join('|').toStdString();
    // The print follows the declaration, so its text shows that the script got past reading the
    // file.
    EXPECT_TRUE(read.log.contains(QStringLiteral("read")));
    const TScriptRunCapture missing =
        RunScriptCapturing(QStringLiteral("structurerefinement r(\"%1\")\n").arg(dir.filePath(QStringLiteral("none.txt"))));
    EXPECT_FALSE(missing.completed);
    ASSERT_EQ(missing.alerts.size(), 1);
    EXPECT_TRUE(missing.alerts[0].startsWith(QStringLiteral("Error: Settings file does not exist"))) << missing.alerts[0].toStdString();
}

// A built-in is found whatever the letter case and before a user function of
// the same name; member calls on types without members call nothing.
TEST(InterpDeclarations, CallsAndMembers)
{
    const TScriptRunCapture run = RunScriptCapturing(
        QStringLiteral("main() { PRINT(1); Print(2); result(3); result(4); number x = 5; x.foo(1); x.bar; print(x); }\n"
                       "print(number x) { return 0; }"));
    EXPECT_TRUE(run.completed) << run.alerts.join(QLatin1Char('|')).toStdString();
    // PRINT and Print both reach the built-in and end their line, result adds 3 and 4 without a
    // newline, the member calls on a number add nothing, and print(x) closes with 5. Had the
    // user's print been called, it would have logged nothing.
    EXPECT_EQ(run.log, QStringLiteral("1\n2\n345\n"));

    // An image declared without a size or value holds no image yet, so a member call on it must
    // stop the run.
    const TScriptRunCapture missing = RunScriptCapturing(QStringLiteral("image img\nimg.fft()"));
    EXPECT_FALSE(missing.completed);
    ASSERT_EQ(missing.alerts.size(), 1);
    EXPECT_TRUE(missing.alerts[0].startsWith(QStringLiteral("Error: The Image img does not exist in line 2 ")))
        << missing.alerts[0].toStdString();

    // A message with "%" in it is shown as it is: the file's own "Unable to
    // open file" message, then the stop naming the file.
    const TScriptRunCapture percent = RunScriptCapturing(QStringLiteral("file f(\"no%1such%2.txt\")\nf.open()"));
    EXPECT_FALSE(percent.completed);
    ASSERT_EQ(percent.alerts.size(), 2);
    EXPECT_TRUE(percent.alerts[0].startsWith(QStringLiteral("Unable to open file"))) << percent.alerts[0].toStdString();
    // If the name were filled in as a format, %1 and %2 would be replaced. The stop also names the
    // file without its extension.
    EXPECT_TRUE(percent.alerts[1].contains(QStringLiteral("The file 'no%1such%2' cannot be opened"))) << percent.alerts[1].toStdString();
    EXPECT_TRUE(percent.alerts[1].contains(QStringLiteral(" in line 2 "))) << percent.alerts[1].toStdString();

    const TScriptRunCapture member = RunScriptCapturing(QStringLiteral("complexnumber z(0, 1)\nprint(z.angle())\nprint(z.Phase())"));
    EXPECT_TRUE(member.completed) << member.alerts.join(QLatin1Char('|')).toStdString();
    // The log ends in a newline, which would otherwise give an empty third part and break the
    // count.
    const QStringList lines = member.log.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << member.log.toStdString();
    // The number is (0, 1), on the positive imaginary axis: angle answers in degrees, 90, and
    // Phase in radians, about 1.5708.
    EXPECT_NEAR(lines[0].toDouble(), 90.0, 1e-4);
    EXPECT_NEAR(lines[1].toDouble(), std::atan2(1.0, 0.0), 1e-4);
}

TEST(InterpDeclarations, HelpListsTheTable)
{
    // The text that must be lacking shows the choice made: "pr*" lists print but not result, and
    // an unknown name does not fall back to listing the table.
    struct {
        const char* script;
        const char* contains;
        const char* lacks;
    } const cases[] = {
        {"help print", "void Print(string...)", "No matching"},
        {"help *", "------  Available function Names ---------\n\tabs\n\tac\n", "No matching"},
        {"help pr*", "print\n", "result"},
        {"help nosuchname", "No matching Function Names\n", "print"},
        {"help", "Syntax: help function\n", "No matching"},
    };
    for (const auto& c : cases) {
        const TScriptRunCapture run = RunScriptCapturing(QString::fromLatin1(c.script));
        EXPECT_TRUE(run.completed) << c.script;
        EXPECT_TRUE(run.log.contains(QString::fromLatin1(c.contains))) << c.script << ": " << run.log.toStdString();
        EXPECT_FALSE(run.log.contains(QString::fromLatin1(c.lacks))) << c.script << ": " << run.log.toStdString();
    }
    EXPECT_STREQ(ScriptBuiltinTable[FindScriptBuiltin("print")].name, "print");
    // The result is an index into the table, with -1 for an unknown name, so callers must test it
    // before indexing.
    EXPECT_EQ(FindScriptBuiltin("nosuchname"), -1);
}

} // namespace interp_declarations_test
