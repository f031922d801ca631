// Running scripts from their window with the interpreter: the log, syntax
// errors, Stop, one run at a time, and windows closed during a run.
#include "app/services/RecentFiles.h"
#include "core/Alerts.h"
#include "script/ui/TScriptWindow.h"
#include "script/ui/TTextEdit.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace script_run_test {

QString gRunLog;
void RecordRunLog(const QString& text) { gRunLog += text; }

class ScriptRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fDir.isValid());
        SetSettingsFileForTests(fDir.filePath(QStringLiteral("settings.ini")));
        gRunLog.clear();
        SetLogHandler(&RecordRunLog);
        InstallScriptWindows();
    }
    void TearDown() override
    {
        for (TScriptWindow* w : TScriptWindow::Windows()) {
            w->SetModified(false);
            w->close();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetLogHandler(nullptr);
        SetSettingsFileForTests(QString());
    }
    static TScriptWindow* WindowWith(const char* script)
    {
        auto* w = new TScriptWindow;
        w->Editor()->setPlainText(QString::fromUtf8(script));
        w->show();
        return w;
    }
    QTemporaryDir fDir;
};

TEST_F(ScriptRun, RunWritesToTheLogAndTypographicQuotesAreStraight)
{
    TScriptWindow* w = WindowWith("main() {\n\tnumber x = 3 * 4 + 0.5;\n\tprint(\u201cx = \u201d + x);\n}\n");
    ASSERT_TRUE(w->RunAction()->isEnabled());
    w->RunAction()->trigger();
    EXPECT_FALSE(w->IsRunning());
    EXPECT_TRUE(gRunLog.contains(QStringLiteral("x = 12.5"))) << gRunLog.toStdString();
}

TEST_F(ScriptRun, SyntaxErrorGivesLineAndColumnAndRunsNothing)
{
    testsupport::AlertRecorder alerts;
    TScriptWindow* w = WindowWith("main() {\n\tprint(\"before\");\n\tx = (1 + ;\n}\n");
    w->RunAction()->trigger();
    ASSERT_EQ(alerts.Alerts().size(), 1);
    EXPECT_TRUE(alerts.Alerts()[0].contains(QStringLiteral("line 3, column"))) << alerts.Alerts()[0].toStdString();
    EXPECT_FALSE(gRunLog.contains(QStringLiteral("before")));
}

TEST_F(ScriptRun, StopEndsAnEndlessLoopAndClosesWaitForTheRun)
{
    testsupport::AlertRecorder alerts;
    TScriptWindow* w = WindowWith("main() {\n\twhile (1) {}\n}\n");
    TScriptWindow* other = WindowWith("main() { print(\"second\"); }");
    QPointer<TScriptWindow> alive(w);
    bool closedDuringRun = true;
    QTimer::singleShot(50, w, [&] {
        EXPECT_TRUE(w->IsRunning());
        other->RunAction()->trigger(); // refused: one script at a time
        closedDuringRun = w->close();  // put off: the window is still in use
        EXPECT_TRUE(alive);
        w->RunAction()->trigger();     // Stop
    });
    w->RunAction()->trigger();
    EXPECT_FALSE(closedDuringRun);
    EXPECT_TRUE(gRunLog.contains(QStringLiteral("Aborting Script..."))) << gRunLog.toStdString();
    EXPECT_FALSE(gRunLog.contains(QStringLiteral("second")));
    EXPECT_TRUE(alerts.Alerts().contains(QStringLiteral("Script is currently running")));
    // The close asked for during the run happens once it has ended.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
    // Stop with nothing running only says so.
    gRunLog.clear();
    other->StopScript();
    EXPECT_EQ(gRunLog, QStringLiteral("No Script is running\n\n"));
}

} // namespace script_run_test
