// Small scripts run headless; every expected value is computed here in C++
// (float arithmetic where the script's numbers are floats), not copied from
// the interpreter's output.
#include "core/Alerts.h"
#include "core/StopFlag.h"
#include "script/interpreter/ScriptHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace interp_language_test {

// The numbers the script printed, one per log line.
std::vector<double> PrintedNumbers(const QString& log)
{
    std::vector<double> out;
    for (const QString& line : log.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        bool ok = false;
        const double v = line.trimmed().toDouble(&ok);
        out.push_back(ok ? v : std::nan(""));
    }
    return out;
}

struct ValueCase {
    const char* script;
    std::vector<double> expected;
};

void ExpectValues(const ValueCase& c)
{
    const TScriptRunCapture run = RunScriptCapturing(QString::fromLatin1(c.script));
    EXPECT_TRUE(run.completed) << c.script;
    EXPECT_TRUE(run.alerts.isEmpty()) << c.script << "\n" << run.alerts.join(QLatin1Char('|')).toStdString();
    const std::vector<double> got = PrintedNumbers(run.log);
    ASSERT_EQ(got.size(), c.expected.size()) << c.script << "\nlog: " << run.log.toStdString();
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], c.expected[i], 1e-4 * std::max(1.0, std::fabs(c.expected[i]))) << c.script << " #" << i;
}

float SumOfIntsAsFloat(int n)
{
    float s = 0.0f;
    for (int i = 0; i < n; ++i)
        s = s + float(i);
    return s;
}

double Factorial(int n) { return n <= 1 ? 1.0 : n * Factorial(n - 1); }
int Fibonacci(int n) { return n < 2 ? n : Fibonacci(n - 1) + Fibonacci(n - 2); }

TEST(InterpLanguage, ArithmeticAndPrecedence)
{
    const ValueCase cases[] = {
        {"print(1 + 2 * 3)", {1 + 2 * 3}},
        {"print((1 + 2) * 3)", {(1 + 2) * 3}},
        {"print(2 ** 3 ** 2)", {std::pow(2.0, std::pow(3.0, 2.0))}},
        {"print(-2 ** 2)", {-std::pow(2.0, 2.0)}},
        {"print(!0)\nprint(!1)\nprint(!2)", {1, 0, -1}},
        {"print(7 / 2)\nprint(7 % 3)\nprint(-7 % 3)", {3.5, 7 % 3, -7 % 3}},
        {"print(10 - 4 - 3)", {10 - 4 - 3}},
        {"print(2.5 ** 2)", {6.25}},
        {"print(3 == 3.7)\nint k = 3\nprint(k == 3.7)\nprint(k == 3)", {0, 0, 1}},
        {"print(1 < 2)\nprint(2 <= 1)\nprint(3 != 3)\nprint(0 || 2)\nprint(1 && 0)", {1, 0, 0, 1, 0}},
        {"print(1e-5 * 100000)\nprint(1e3)\nprint(.5 + 1.2.3)", {1e-5f * 100000.0f, 1000, 0.5 + 1.2}},
        {"print('A')\nprint(' ')", {'A', ' '}},
        {"print(pi)\nprint(true + yes + on + vertical)", {float(2.0 * std::asin(1.0)), 4}},
        // Reading an int variable gives a number, so the branch is not truncated.
        {"print(1 ? 5 : 6)\nprint(0 ? 5 : 6)\nint c = 1\nprint(c ? 2.7 : 3)", {5, 6, 2.7f}},
        {"print(tert(1, 2, 3))\nprint(tert(0.4, 2, 3))", {2, 3}},
        {"int i = 2.7\nprint(i)\nint j(5.9)\nprint(j)\nnumber x(0.25)\nprint(x)", {2, 5, 0.25}},
        {"number a = 1\nnumber b = 0\na = b = 3\nprint(a)\nprint(b)", {1, 3}},
        // A number quotient by zero is infinite; an int read is a number, so i / j is 3.5.
        {"int i = 7\nint j = 2\nprint(i / j)\nnumber z = 0\nprint(1 / z > 1e30)\nprint(-1 / z < -1e30)", {3.5f, 1, 1}},
        {"number a = 1\na += 4\na -= 1\na *= 3\na /= 2\nprint(a)", {((1 + 4 - 1) * 3) / 2.0}},
        {"int i = 5\ni++\ni++\ni--\nprint(i)\nprint(++i)\nprint(i)", {6, 7, 7}},
    };
    for (const ValueCase& c : cases)
        ExpectValues(c);
}

TEST(InterpLanguage, StatementsAndLoops)
{
    const ValueCase cases[] = {
        {"int i\nnumber s = 0\nfor (i = 0; i < 100; i++) s = s + i\nprint(s)", {SumOfIntsAsFloat(100)}},
        {"number s = 0\nfor (int i = 0; i < 10; i++) { if (i == 3) continue; if (i == 7) { break; } s += i; }\nprint(s)",
         {0 + 1 + 2 + 4 + 5 + 6}},
        {"int n = 0\nwhile (n < 5) n++\nprint(n)", {5}},
        {"int n = 0\ndo { n += 2; } while (n < 7)\nprint(n)", {8}},
        {"if (0.5) print(1)\nelse print(2)", {2}},
        {"if (1) { print(1); } else { print(2); }\nprint(3)", {1, 3}},
        {"for (;;) { break; }\nprint(4)", {4}},
        {"int i\nfor (i = 0; i < 3; i++) { try { break; } catch { print(i); } }", {0, 1, 2}},
        {"int i = 0\nwhile (i < 3) { i++\nif (i == 2) print(i); }", {2}},
        {"number x = 1, y = x + 1, z\nz = x + y\nprint(z)", {3}},
        {"number a[4]\na[2] = 5\nprint(a[2] + a[0])", {5}},
        {"print(1)\nend\nprint(2)", {1}},
        {"// only a comment\nprint(1) // and a trailing one\n;print(2)", {1, 2}},
    };
    for (const ValueCase& c : cases)
        ExpectValues(c);
}

// A type word followed by "(" inside an expression is the built-in of that
// name (a declaration needs a name); at the head of a statement it declares.
TEST(InterpLanguage, TypeWordsCallTheirBuiltinsInExpressions)
{
    const ValueCase cases[] = {
        {"print(int(-2.7))", {std::trunc(-2.7)}},
        {"number x = Int(3.9) + 1\nprint(x)", {std::trunc(3.9) + 1}},
        {"int k = int(-2.7) * 2\nprint(k)", {std::trunc(-2.7) * 2}},
        {"int i(7), j = 2\nprint(i + j)", {9}},
    };
    for (const ValueCase& c : cases)
        ExpectValues(c);
}

// A comma before ")" adds no argument to a built-in's list: max(a,) is the
// one-image form, max(1, 2,) the two-number form.
TEST(InterpLanguage, TrailingCommaAddsNoArgument)
{
    const ValueCase cases[] = {
        {"image a := createimage(4, 4, icol)\nprint(max(a,))", {3}},
        {"print(max(1, 2,))", {2}},
        {"print(min(5, 2 ,\t))", {2}},
    };
    for (const ValueCase& c : cases)
        ExpectValues(c);
}

TEST(InterpLanguage, UserFunctionsAndScope)
{
    const ValueCase cases[] = {
        {"fact(int n) { if (n <= 1) { return 1; } return n * fact(n - 1); }\nmain() { print(fact(10)); }", {Factorial(10)}},
        {"fib(int n) { if (n < 2) { return n; } return fib(n - 1) + fib(n - 2); }\nmain() { print(fib(15)); }",
         {double(Fibonacci(15))}},
        // A braced return inside if ends the body at the brace; an unbraced one only the if.
        {"f(int x) { if (x) { return 1; } return 2; }\nmain() { print(f(1)); print(f(0)); }", {1, 2}},
        {"f(int x) { if (x) return 1; return 2; }\nmain() { print(f(1)); }", {2}},
        {"f(number &a) { a = 5; }\ng(number a) { a = 6; }\nmain() { number x = 1; f(x); print(x); g(x); print(x); }", {5, 5}},
        // A function sees its callers' variables.
        {"g() { y = 7; }\nmain() { number y = 1; g(); print(y); }", {7}},
        // Globals above main are declared before it runs, in order.
        {"number a = 1\nnumber b = a * 2\nmain() { print(b); }", {2}},
        {"number pi = 3\nmain() { print(pi > 3.1); number pi = 4; print(pi); }", {1, 4}},
        {"sqr(number x) { return x * x; }\nmain() { number r = sqr(3) + sqr(4); print(r); }", {25}},
        {"Area(number w) { return w; }\nmain() { print(Area(2)); }", {2}},
        {"inner() { return 9; }\nouter() { inner(); }\nmain() { print(outer()); }", {9}},
    };
    for (const ValueCase& c : cases)
        ExpectValues(c);
}

TEST(InterpLanguage, StringsAndComplexNumbers)
{
    const TScriptRunCapture run = RunScriptCapturing(QStringLiteral(
        "string s = \"ab\"\nprint(s + \"c\")\nprint(\"x = \" + 3)\nprint(\"(\")\ncomplexnumber z(3, 4)\nprint(z * z)"));
    EXPECT_TRUE(run.completed);
    const QStringList lines = run.log.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << run.log.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("abc"));
    EXPECT_EQ(lines[1], QStringLiteral("x = 3"));
    EXPECT_EQ(lines[2], QStringLiteral("("));
    // (3 + 4i)^2 = -7 + 24i
    const QStringList parts = lines[3].split(QLatin1Char(','));
    ASSERT_EQ(parts.size(), 2) << lines[3].toStdString();
    EXPECT_NEAR(parts[0].trimmed().toDouble(), 3.0 * 3 - 4.0 * 4, 1e-4);
    EXPECT_NEAR(parts[1].trimmed().toDouble(), 2.0 * 3 * 4, 1e-4);
}

// Recursion to 1000 frames (main included) works; one more is refused.
TEST(InterpLanguage, CallDepthLimit)
{
    const char* deep = "r(int n) { if (n > 0) r(n - 1); }\nmain() {\nr(%1)\nprint(1); }";
    const TScriptRunCapture ok = RunScriptCapturing(QString::fromLatin1(deep).arg(998));
    EXPECT_TRUE(ok.completed);
    EXPECT_TRUE(ok.alerts.isEmpty()) << ok.alerts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(ok.log, QStringLiteral("1\n"));
    const TScriptRunCapture over = RunScriptCapturing(QString::fromLatin1(deep).arg(999));
    EXPECT_FALSE(over.completed);
    ASSERT_EQ(over.alerts.size(), 1);
    EXPECT_TRUE(over.alerts[0].startsWith(QStringLiteral("too many nested function calls in line 1 ")))
        << over.alerts[0].toStdString();
    EXPECT_TRUE(over.log.isEmpty());
}

// An uncaught break or continue is shown as it is; the run counts as ended normally.
TEST(InterpLanguage, UncaughtThrownTextIsShownAsIs)
{
    const TScriptRunCapture run = RunScriptCapturing(QStringLiteral("int n = 0\nwhile (1) { n++; if (n > 2) break; }\nprint(n)"));
    EXPECT_TRUE(run.completed);
    EXPECT_EQ(run.alerts, QStringList{QStringLiteral("break")});
    EXPECT_TRUE(run.log.isEmpty());
}

// The stop flag ends any loop before its next statement, silently; events are
// processed at most every 20 ms.
int gLanguageEventCalls = 0;
void LanguageStopOnThirdEventPass()
{
    if (++gLanguageEventCalls == 3)
        gStopCalculation = true;
}

TEST(InterpLanguage, StopEndsEndlessLoopsAndRecursion)
{
    for (const char* script : {"while (1) {}", "for (;;) ;", "int i = 0\ndo { i++; } while (1)",
                               "f() { f2(); }\nf2() { f(); }\nmain() { while (1) { number x = 1; } }"}) {
        gLanguageEventCalls = 0;
        SetProcessEventsHandler(LanguageStopOnThirdEventPass);
        const TScriptRunCapture run = RunScriptCapturing(QString::fromLatin1(script));
        SetProcessEventsHandler(nullptr);
        EXPECT_FALSE(run.completed) << script;
        EXPECT_TRUE(run.alerts.isEmpty() || run.alerts[0].contains(QStringLiteral("too many local variables")))
            << script << run.alerts.join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(gStopCalculation);
    }
    // A budget of statements ends an endless loop too.
    TScriptRunOptions budget;
    budget.statementBudget = 1000;
    const TScriptRunCapture run = RunScriptCapturing(QStringLiteral("while (1) { }"), budget);
    EXPECT_FALSE(run.completed);
}

TEST(InterpLanguage, EventsAreProcessedAtMostEvery20Ms)
{
    gLanguageEventCalls = 0;
    SetProcessEventsHandler([] { ++gLanguageEventCalls; });
    QElapsedTimer clock;
    clock.start();
    const TScriptRunCapture run = RunScriptCapturing(QStringLiteral("int i\nnumber s\nfor (i = 0; i < 3000000; i++) s = s + i"));
    const qint64 ms = clock.elapsed();
    SetProcessEventsHandler(nullptr);
    EXPECT_TRUE(run.completed);
    EXPECT_LE(gLanguageEventCalls, ms / 20 + 1);
}

// Every run starts from empty slots, also after a failed one.
TEST(InterpLanguage, RunsAreIndependent)
{
    EXPECT_FALSE(RunScriptCapturing(QStringLiteral("number x = 1\ny = 2")).completed);
    const TScriptRunCapture run = RunScriptCapturing(QStringLiteral("number y = 5\nprint(y)"));
    EXPECT_TRUE(run.completed);
    EXPECT_EQ(run.log, QStringLiteral("5\n"));
}

} // namespace interp_language_test
