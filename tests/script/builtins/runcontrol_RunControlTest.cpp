// Run control and dialogs headless: questions take their second answer,
// exit stops the run, and delays are bounded.
#include "BuiltinTestSupport.h"
#include "core/Alerts.h"
#include "image/ArrayMemory.h"
#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace runcontrol_test {

using builtin_test_support::RunBuiltinScript;

TEST(RunControlBuiltins, ExitDialogsAndQueries)
{
    const auto run = RunBuiltinScript(
        QStringLiteral("number a = arraymemory()\nimage img := createimage(100, 100, 0)\nnumber b = arraymemory()\n"
                       "number ok = okcanceldialog(\"Go on?\")\nnumber c = continuecanceldialog(\"Continue?\")\n"
                       "number cores = numbercores()\nstring d = datestamp()\nerrordialog(70000)\nerrordialog(-1)\n"
                       "exit(3)\nprint(\"after exit\")\n"),
        {"a", "b", "ok", "c", "cores", "d"});
    // exit ends the run without a message; nothing after it runs.
    EXPECT_FALSE(run.log.contains(QStringLiteral("after exit")));
    EXPECT_TRUE(run.log.contains(QStringLiteral("Script exited with exit code 3")));
    EXPECT_EQ(run.alerts, (QStringList{QStringLiteral("Error: 4464"), QStringLiteral("Error: -1")}));
    EXPECT_TRUE(run.values.empty()); // main did not end normally
    const auto values = RunBuiltinScript(
        QStringLiteral("number a = arraymemory()\nimage img := createimage(100, 100, 0)\nnumber b = arraymemory()\n"
                       "number ok = okcanceldialog(\"Go on?\")\nnumber c = continuecanceldialog(\"Continue?\")\n"
                       "number cores = numbercores()\nstring d = datestamp()\n"),
        {"a", "b", "ok", "c", "cores", "d"});
    ASSERT_TRUE(values.completed) << values.FirstAlert().toStdString();
    EXPECT_EQ(values.Number("b") - values.Number("a"), 40000);
    EXPECT_EQ(values.Number("ok"), 0);
    EXPECT_EQ(values.Number("c"), 0);
    EXPECT_GE(values.Number("cores"), 1);
    EXPECT_TRUE(values["d"]->String());
}

TEST(RunControlBuiltins, DelaysAreBoundedAndTimed)
{
    QElapsedTimer timer;
    timer.start();
    const auto run = RunBuiltinScript(QStringLiteral("delay(6)\ndelay(0.5)\n"));
    EXPECT_TRUE(run.completed) << run.FirstAlert().toStdString();
    EXPECT_GE(timer.elapsed(), 100);
    for (const char* script : {"delay(-1)", "delay(1e12)", "delay(\"x\")", "numbercores(1)", "okdialog(3)"}) {
        // Each stops with a message (a number check's message is a thrown text).
        const auto bad = RunBuiltinScript(QString::fromLatin1(script) + QStringLiteral("\nprint(\"went on\")\n"));
        EXPECT_FALSE(bad.FirstAlert().isEmpty()) << script;
        EXPECT_FALSE(bad.log.contains(QStringLiteral("went on"))) << script;
    }
}

// The log window rows show the log and say so; the exit line ends in a real
// line break.
int gRunControlLogsShown = 0;

TEST(RunControlBuiltins, LogWindowRowsShowTheLog)
{
    gRunControlLogsShown = 0;
    SetShowLogHandler([] { ++gRunControlLogsShown; });
    const auto run = RunBuiltinScript(QStringLiteral("number a = openlogwindow()\nnumber b = openresultswindow()\n"),
                                      {"a", "b"});
    const int shown = gRunControlLogsShown;
    const auto exited = RunBuiltinScript(QStringLiteral("exit(2)\n"));
    SetShowLogHandler(nullptr);
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(run.Number("a"), 1);
    EXPECT_EQ(run.Number("b"), 1);
    EXPECT_TRUE(exited.log.endsWith(QStringLiteral("exit code 2 -----\n"))) << exited.log.toStdString();
}

} // namespace runcontrol_test
