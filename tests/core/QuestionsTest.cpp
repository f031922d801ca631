// Questions of headless code: without a display the caller's answer is taken
// and the log says which; with one the installed dialog answers.
#include "core/Alerts.h"
#include "core/Questions.h"
#include <gtest/gtest.h>

namespace questionstest {
QString gLog;
}

TEST(Questions, WithoutADisplayTheGivenAnswerIsTakenAndLogged)
{
    using questionstest::gLog;
    SetOkCancelHandler(nullptr);
    SetLogHandler([](const QString& t) { gLog += t; });
    const struct {
        bool answer;
        const char* ok;
        const char* cancel;
        const char* logged;
    } cases[] = {{true, nullptr, nullptr, "Go on?\n(No display to ask: answered OK)\n"},
                 {false, nullptr, nullptr, "Go on?\n(No display to ask: answered Cancel)\n"},
                 {true, "Continue", "Stop", "Go on?\n(No display to ask: answered Continue)\n"},
                 {false, "Continue", "Stop", "Go on?\n(No display to ask: answered Stop)\n"}};
    for (const auto& c : cases) {
        gLog.clear();
        const bool answer = c.ok ? AskOkCancelQuestion(QStringLiteral("Go on?"), QString(), c.answer,
                                                       QLatin1String(c.ok), QLatin1String(c.cancel))
                                 : AskOkCancelQuestion(QStringLiteral("Go on?"), QString(), c.answer);
        EXPECT_EQ(answer, c.answer);
        EXPECT_TRUE(gLog.endsWith(QLatin1String(c.logged))) << gLog.toStdString();
    }
    // With a display the dialog answers and nothing is logged for it.
    SetOkCancelHandler([](const QString&, const QString&, const QString&) { return false; });
    gLog.clear();
    EXPECT_FALSE(AskOkCancelQuestion(QStringLiteral("Go on?"), QString(), true));
    EXPECT_TRUE(gLog.isEmpty());
    SetOkCancelHandler(nullptr);
    SetLogHandler(nullptr);
}
