// The script timer, throw and vector creation.
#include "BuiltinTestSupport.h"
#include "core/numerics/Matrix.h"
#include <gtest/gtest.h>

namespace output_timer_test {

using builtin_test_support::RunBuiltinScript;

// The measured times depend on the machine, so the test checks their sign and a loose relation
// between them. What it pins down exactly is that a stopped timer cannot be stopped again.
TEST(TimerAndThrowBuiltins, TimerCountsAndIsGoneAfterStopping)
{
    const auto run = RunBuiltinScript(
        QStringLiteral("starttimer()\nnumber s = 0\nnumber i\nfor (i = 0; i < 20000; i++) s += i\n"
                       "number first = stoptimer()\nstarttimer(7)\nnumber second = stoptimer()\n"),
        {"first", "second"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    EXPECT_GE(run.Number("first"), 0.0f);
    EXPECT_GE(run.Number("second"), 0.0f);
    // The second timer spans no loop, so it should not exceed the first by much; the slack of 1000
    // keeps a busy machine from failing the test.
    EXPECT_LE(run.Number("second"), run.Number("first") + 1000.0f);
    // The first stoptimer ends the timer, so the second call has nothing to read and must stop the
    // script.
    const builtin_test_support::TStopCase cases[] = {
        {"starttimer()\nnumber t = stoptimer()\nt = stoptimer()", "stopTimer: no timer is running"},
    };
    builtin_test_support::ExpectScriptsStop(cases);
}

// What print and result write to the log: numbers in the script's number forms,
// one line per print, result without a line end, long texts cut at 255 characters.
TEST(PrintBuiltins, NumbersAndTextsAsTheLogShowsThem)
{
    struct Case {
        const char* script;
        const char* log;
    } const cases[] = {
        {"print(3)", "3\n"},
        {"print(0.5)", "0.500000\n"},
        {"print(123.456)", "123.46\n"},
        {"print(0.001)", "1.0000e-03\n"},
        {"print(-2.5)", "-2.5000\n"},
        {"result(\"a\")\nresult(\"b\")", "ab"},
    };
    for (const Case& c : cases) {
        const auto run = RunBuiltinScript(QLatin1String(c.script) + QLatin1Char('\n'));
        ASSERT_TRUE(run.completed) << c.script << ": " << run.FirstAlert().toStdString();
        // The whole log is compared, so a missing or extra line end fails as well as a wrong
        // number form.
        EXPECT_EQ(run.log, QLatin1String(c.log)) << c.script;
    }
    // The string of 150 characters is doubled to 300 and then cut to 255. The expected log has no
    // line end, because the cut takes that away too.
    const auto longText = RunBuiltinScript(
        QStringLiteral("string s = \"%1\"\ns = s + s\nprint(s)\n").arg(QString(150, QLatin1Char('x'))));
    ASSERT_TRUE(longText.completed) << longText.FirstAlert().toStdString();
    EXPECT_EQ(longText.log, QString(255, QLatin1Char('x')));
    builtin_test_support::ExpectScriptsStop({{"print(1, 2)", "parentheses expected"}});
}

TEST(TimerAndThrowBuiltins, ThrowStopsTheScriptWithItsTextOrCode)
{
    struct Case {
        const char* script;
        const char* alert; // null: no alert at all
    } const cases[] = {
        {"number x = 1\nthrow(\"tilt out of range\")", "Error: tilt out of range in line 2"},
        {"throw(2.5)", "Error: Code: 3 in line 1"},
        {"throwstring(-2.5)", "Error: Code: -3 in line 1"},
        {"throw()", "Error: Error in line 1"},
        {"throw(\"\")", nullptr},
        // Not caught by a try block.
        {"try {\nthrow(\"inner\")\n} catch {\nprint(\"caught\")\n}", "Error: inner in line 2"},
    };
    // The run must count as not completed in each case, even for the empty text, which stops the
    // script without showing an alert.
    for (const Case& c : cases) {
        const auto run = RunBuiltinScript(QString::fromLatin1(c.script));
        EXPECT_FALSE(run.completed) << c.script;
        EXPECT_FALSE(run.log.contains(QLatin1String("caught"))) << c.script;
        if (c.alert)
            EXPECT_TRUE(run.FirstAlert().contains(QLatin1String(c.alert))) << c.script << " -> "
                                                                           << run.FirstAlert().toStdString();
        else
            EXPECT_TRUE(run.alerts.isEmpty()) << c.script << " -> " << run.FirstAlert().toStdString();
    }
    // A value that is neither text nor number: nothing happens, no value.
    const auto image = RunBuiltinScript(QStringLiteral("image a(2, 2) = 0\nthrow(a)\nnumber n = 1\nprint(\"after\")\n"),
                                        {"n"});
    EXPECT_TRUE(image.completed) << image.FirstAlert().toStdString();
    EXPECT_TRUE(image.alerts.isEmpty());
    EXPECT_TRUE(image.log.contains(QLatin1String("after")));
}

TEST(VectorBuiltins, CreateVectorMakesZeros)
{
    // The length is cut to a whole number, not rounded: 5.9 gives 5 entries.
    const auto run = RunBuiltinScript(QStringLiteral("vector v = createvector(5.9)\n"), {"v"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    const TDataVector* v = run["v"]->Vector();
    ASSERT_TRUE(v);
    ASSERT_EQ(v->Length(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(v->At(i), std::complex<double>(0.0, 0.0));
    // A numeric text such as "3" is not converted to a length, and a negative length is refused
    // instead of giving an empty vector.
    const builtin_test_support::TStopCase cases[] = {
        {"vector v = createvector()", "Wrong number of arguments to Vector(int length)"},
        {"string s = \"3\"\nvector v = createvector(s)", "The dimensions must be a number"},
        {"vector v = createvector(-2)", "createVector: the number of entries must not be negative"},
    };
    builtin_test_support::ExpectScriptsStop(cases);
}

} // namespace output_timer_test
