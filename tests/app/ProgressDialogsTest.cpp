/*
 * Checks the progress displays: how remaining seconds become text, and how the time bar, the
 * dialog and the current progress window react to progress calls. Cancelling or terminating raises
 * the global gStopCalculation, which outlives the objects, so the tests that raise it lower it
 * again at their end.
 */
#include "core/ui/ProgressDialogs.h"
#include <gtest/gtest.h>

TEST(ProgressTexts, EstimatedTimeLeft)
{
    struct Case {
        double seconds;
        const char* text;
    };
    // At most the two largest units appear and the rest is cut off: 200000 s is 2 days and 27200
    // s, which holds 7 full hours. A second unit of zero is dropped, as in 7200, and zero or
    // negative time gives an empty text.
    const Case cases[] = {{86400 + 3600 + 60 + 1, "1day:1hr"}, {200000, "2days:7hrs"}, {7200, "2hrs"},
                          {3700, "1hr:1min"}, {125, "2mins:5sec"}, {59, "59sec"}, {0.5, "0sec"}, {0, ""}, {-3, ""}};
    for (const Case& c : cases)
        EXPECT_EQ(FormatEstimatedTimeLeft(c.seconds), QLatin1String(c.text)) << c.seconds;
}

TEST(ProgressTexts, TimeBarRemaining)
{
    EXPECT_EQ(FormatTimeBarRemaining(3725.0f), QStringLiteral(" 1h 2min 5sec"));
    EXPECT_EQ(FormatTimeBarRemaining(125.0f), QStringLiteral(" 2min 5sec"));
    EXPECT_EQ(FormatTimeBarRemaining(59.9f), QStringLiteral(" 59sec"));
}

TEST(TimeBar, EstimatesFromAccumulatedTimeAndHonoursStop)
{
    TTimeBar bar(QStringLiteral("Working"), QString());
    EXPECT_FALSE(gStopCalculation);
    bar.SetProgressElapsed(0.005f, "still", 1000); // under 1 %: only the message
    EXPECT_EQ(bar.MessageText(), QStringLiteral("still"));
    EXPECT_EQ(bar.BarValue(), 0);
    bar.SetProgressElapsed(0.25f, nullptr, 100); // under 200 ms: nothing shown
    EXPECT_EQ(bar.BarValue(), 0);
    bar.SetProgressElapsed(0.25f, nullptr, 500);
    // A quarter done in 100 + 500 ms leaves 1.8 s, cut to 1sec. The 1000 ms sent below 1 % must
    // not count, or 4.8 s would remain.
    EXPECT_EQ(bar.RemainingText(), QStringLiteral("Remaining Time:  1sec"));
    EXPECT_EQ(bar.BarValue(), 25);
    bar.cancel();
    EXPECT_TRUE(gStopCalculation);
    bar.SetProgressElapsed(0.5f, "ignored", 500);
    EXPECT_TRUE(bar.canceled);
    EXPECT_EQ(bar.MessageText(), QStringLiteral("Operation has been Canceled by User"));
    gStopCalculation = false;
}

TEST(ProgressDialog, BarRangeLabelAndStop)
{
    TProgressDialog d(QStringLiteral("T"), QStringLiteral("start"));
    EXPECT_FALSE(d.BarVisible());
    d.SetProgress(-1.0f, "only text", 0.0);
    EXPECT_EQ(d.MessageText(), QStringLiteral("only text"));
    EXPECT_FALSE(d.BarVisible());
    // Progress is in percent here, not a fraction as in TTimeBar.
    d.SetProgress(98.0f, nullptr, 30.0);
    EXPECT_TRUE(d.BarVisible());
    EXPECT_EQ(d.MessageText(), QStringLiteral(" Estimated time left: 30sec"));
    d.SetProgress(100.0f, nullptr, 0.0); // out of the 0-99 range: kept
    EXPECT_EQ(d.BarValue(), 98);
    d.terminate();
    EXPECT_TRUE(gStopCalculation);
    gStopCalculation = false;
}

TEST(ProgressWindow, CurrentWindowBookkeeping)
{
    SetProgressWindowValue(10, "none"); // no current window: nothing
    CloseProgressWindow();
    OpenProgressWindow("Auto-Correlation in Progress");
    ASSERT_NE(gCurrentProgressWindow, nullptr);
    SetProgressWindowValue(40, nullptr);
    // The null message of the call before leaves the title as it was.
    EXPECT_EQ(gCurrentProgressWindow->windowTitle(), QStringLiteral("Auto-Correlation in Progress"));
    CloseProgressWindow();
    EXPECT_EQ(gCurrentProgressWindow, nullptr);
}
