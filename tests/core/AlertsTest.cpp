/*
 * Checks that a recorder receives alerts in the order they are shown, and that log text goes to
 * one replaceable handler.
 */
#include "core/Alerts.h"
#include "support/TestSupport.h"
#include <gtest/gtest.h>

TEST(Alerts, RecorderSeesEveryAlertInOrder)
{
    testsupport::AlertRecorder rec;
    ShowAlert("first");
    ShowAlert(QStringLiteral("second ü"));
    ASSERT_EQ(rec.Alerts().size(), 2);
    EXPECT_EQ(rec.Alerts()[0], "first");
    EXPECT_EQ(rec.Alerts()[1], QStringLiteral("second ü"));
}

TEST(Alerts, LogLinesAreBoundedAndEndWithNewline)
{
    // Static, since the handler captures nothing.
    static QString sLog;
    sLog.clear();
    SetLogHandler([](const QString& t) { sLog += t; });
    AppendLineToLog(QString(400, QLatin1Char('x')));
    SetLogHandler(nullptr);
    // 254 characters and the newline; the rest is cut.
    EXPECT_EQ(sLog.size(), 255);
    EXPECT_TRUE(sLog.endsWith(QLatin1Char('\n')));
    AppendToLog("dropped without a log window");
    EXPECT_EQ(sLog.size(), 255);
}
