// Running scripts from their window with the interpreter: the log, syntax
// errors, Stop, one run at a time, and windows closed during a run.
#include "app/services/RecentFiles.h"
#include "core/Alerts.h"
#include "core/DefaultFolder.h"
#include "core/ui/DialogRunner.h"
#include "fileformats/save/ImageWriters.h"
#include "image/ImageFileSeams.h"
#include "image/PixelDataType.h"
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"
#include "script/interpreter/ScriptDialogs.h"
#include "script/ui/TScriptWindow.h"
#include "script/ui/TTextEdit.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QFile>
#include <QSettings>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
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

// The script folder is the program's default folder: a text file and an
// image saved under bare names land side by side in it.
TEST_F(ScriptRun, BareFileNamesOfFilesAndImagesShareTheScriptFolder)
{
    testsupport::AlertRecorder alerts;
    QTemporaryDir scripts, images;
    const QString keptFolder = gDefaultImageFolder;
    gDefaultImageFolder = images.path();
    QSettings().setValue(QStringLiteral("scripting/opendirectory"), scripts.path());
    LoadScriptFolder();
    EXPECT_EQ(gDefaultImageFolder, scripts.path());
    const TImageFileWriters keptWriters = ImageFileWriters();
    InstallImageFileWriters();
    TScriptWindow* w = WindowWith("main() {\n\tfile f\n\tf.create(\"notes.txt\")\n\tf.open(1)\n\tf.writeline(\"x\")\n\tf.close()\n"
                                  "\timage a(4, 4) = 1\n\tsaveimage(a, \"a.tif\", 5)\n}\n");
    w->RunAction()->trigger();
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('|').toStdString();
    EXPECT_TRUE(QFile::exists(scripts.filePath(QStringLiteral("notes.txt"))));
    EXPECT_TRUE(QFile::exists(scripts.filePath(QStringLiteral("a.tif"))));
    SetImageFileWriters(keptWriters);
    gDefaultImageFolder = keptFolder;
}

TEST_F(ScriptRun, ImageMadeByTheScriptOpensInAWindow)
{
    testsupport::AlertRecorder alerts;
    QStringList dialogs;
    SetModalDialogHook([&dialogs](QDialog* d) {
        dialogs << d->windowTitle();
        return int(QDialog::Rejected);
    });
    InstallImageWindows();
    const qsizetype before = ImageWindowList().size();
    // A value of the radius image, and the image shown under the tag A1.
    TScriptWindow* w = WindowWith("main() {\n\timage img(64, 48);\n\timg = iradius;\n"
                                  "\tnumber r = img[3, 4];\n\tprint(\"r = \" + r);\n\tA1 = img;\n}\n");
    w->RunAction()->trigger();
    const qsizetype at = gRunLog.indexOf(QStringLiteral("r = "));
    ASSERT_GE(at, 0) << gRunLog.toStdString();
    // The radius is measured from the centre pixel (32, 24).
    EXPECT_NEAR(gRunLog.mid(at + 4).section(QLatin1Char('\n'), 0, 0).toDouble(), std::hypot(3.0 - 32.0, 4.0 - 24.0), 1e-3);
    ASSERT_EQ(ImageWindowList().size(), before + 1) << gRunLog.toStdString() << alerts.Alerts().join('|').toStdString();
    TImageWindow* shown = ImageWindowList().last();
    ASSERT_NE(shown->Image(), nullptr);
    EXPECT_EQ(shown->Image()->Width(), 64);
    EXPECT_EQ(shown->Image()->Height(), 48);
    EXPECT_NEAR(shown->Image()->GetPixelValue(0, 0), std::hypot(32.0, 24.0), 1e-3);
    EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join('|').toStdString();
    // A later script reads the shown image by its window's tag.
    gRunLog.clear();
    TScriptWindow* reader = WindowWith("main() { print(\"corner = \" + A1[0, 0]); }");
    reader->RunAction()->trigger();
    const qsizetype c = gRunLog.indexOf(QStringLiteral("corner = "));
    ASSERT_GE(c, 0) << gRunLog.toStdString() << alerts.Alerts().join('|').toStdString();
    EXPECT_NEAR(gRunLog.mid(c + 9).section(QLatin1Char('\n'), 0, 0).toDouble(), std::hypot(32.0, 24.0), 1e-3);
    SetModalDialogHook({});
    shown->SetModified(false);
    shown->close();
}

// A declared string takes a number as "%f"; a later assignment keeps the
// assignment's own form. A pixel outside the image stops the run with its
// reason first, then the interpreter's error for the line.
TEST_F(ScriptRun, DeclaredStringsConvertAndAPixelOutsideStopsWithTheLine)
{
    testsupport::AlertRecorder alerts;
    TScriptWindow* w = WindowWith("string t = 2.5\nprint(\"[\" + t + \"]\")\nt = 2.5\nprint(\"{\" + t + \"}\")\n"
                                  "image im(4, 4)\nnumber v = getpixel(im, 3.6, 0)\nprint(\"not reached\")\n");
    w->RunAction()->trigger();
    EXPECT_FALSE(w->IsRunning());
    EXPECT_TRUE(gRunLog.contains(QStringLiteral("[2.500000]"))) << gRunLog.toStdString();
    EXPECT_TRUE(gRunLog.contains(QStringLiteral("{2.5000}"))) << gRunLog.toStdString();
    EXPECT_FALSE(gRunLog.contains(QStringLiteral("not reached")));
    ASSERT_EQ(alerts.Alerts().size(), 2) << alerts.Alerts().join('|').toStdString();
    EXPECT_EQ(alerts.Alerts()[0], QStringLiteral("Pixel [4,0] is not within image"));
    EXPECT_TRUE(alerts.Alerts()[1].startsWith(QStringLiteral("Error: Script Execution Error in line 6 ")))
        << alerts.Alerts()[1].toStdString();
    EXPECT_TRUE(alerts.Alerts()[1].contains(QStringLiteral("getpixel(im, 3.6, 0)"))) << alerts.Alerts()[1].toStdString();
}

TEST_F(ScriptRun, SyntaxErrorGivesTheLineAndRunsNothing)
{
    testsupport::AlertRecorder alerts;
    TScriptWindow* w = WindowWith("main() {\n\tprint(\"before\");\n\tx = (1 + ;\n}\n");
    w->RunAction()->trigger();
    ASSERT_EQ(alerts.Alerts().size(), 1);
    EXPECT_TRUE(alerts.Alerts()[0].startsWith(QStringLiteral("parentheses expected in line 3 \n")))
        << alerts.Alerts()[0].toStdString();
    EXPECT_FALSE(gRunLog.contains(QStringLiteral("before")));
}

TEST_F(ScriptRun, StopEndsAnEndlessLoopAndClosesWaitForTheRun)
{
    testsupport::AlertRecorder alerts;
    InstallImageWindows();
    TImage* shownImage = new TImage(16, 16, kPixelFloat32);
    shownImage->Display();
    QPointer<TImageWindow> imageWindow(shownImage->GetWindowAs<TImageWindow>());
    ASSERT_TRUE(imageWindow);
    TScriptWindow* w = WindowWith("main() {\n\twhile (1) {}\n}\n");
    TScriptWindow* other = WindowWith("main() { print(\"second\"); }");
    QPointer<TScriptWindow> alive(w);
    bool closedDuringRun = true, imageClosedDuringRun = true;
    QTimer::singleShot(50, w, [&] {
        EXPECT_TRUE(w->IsRunning());
        other->RunAction()->trigger(); // refused: one script at a time
        closedDuringRun = w->close();  // put off: the window is still in use
        imageWindow->SetModified(false);
        imageClosedDuringRun = imageWindow->close(); // the script may hold its image
        EXPECT_TRUE(alive);
        w->RunAction()->trigger();     // Stop
    });
    w->RunAction()->trigger();
    EXPECT_FALSE(closedDuringRun);
    EXPECT_FALSE(imageClosedDuringRun);
    EXPECT_TRUE(gRunLog.contains(QStringLiteral("Aborting Script..."))) << gRunLog.toStdString();
    EXPECT_FALSE(gRunLog.contains(QStringLiteral("second")));
    EXPECT_TRUE(alerts.Alerts().contains(QStringLiteral("Script is currently running")));
    // The close asked for during the run happens once it has ended.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
    EXPECT_TRUE(imageWindow.isNull());
    // Stop with nothing running only says so.
    gRunLog.clear();
    other->StopScript();
    EXPECT_EQ(gRunLog, QStringLiteral("No Script is running\n\n"));
}

} // namespace script_run_test
