// The scan-distortion correction as a user runs it: on a single image the
// command code makes the two-image test stack; on a stack of two scans it
// runs the merge on a worker (the interface stays live) and shows the
// scans, renderings, densities and the merged image; Stop shows nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <iostream>
#include <limits>
#include <sstream>

#include "analysis/ui/scanmerge/TScanMergeProgressWindow.h"
#include "core/Alerts.h"
#include "core/ui/PopupMenuRunner.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"
#include "stack/TImageStack.h"
#include "stack/TStackImage.h"
#include "support/ViewInput.h"

namespace scanmerge_window_test {

QStringList gScanMergeAlerts;
void RecordScanMergeAlert(const QString& text) { gScanMergeAlerts << text; }

double ScanSpecimen(double r, double c) { return 2.0 + std::sin(0.9 * c + 0.3 * r) + std::cos(0.7 * r - 0.4 * c); }

// Windows of images or stacks named so, in opening order.
QList<TImageWindow*> WindowsNamed(const QString& name)
{
    QList<TImageWindow*> found;
    for (TImageWindow* w : ImageWindowList())
        if (w->Image() && (w->Image()->GetName() == name))
            found << w;
    return found;
}

class ScanMergeWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallImageWindows();
        InstallScanDistortionCorrection();
    }
    void TearDown() override
    {
        SetPopupMenuHook({});
        QTRY_COMPARE_WITH_TIMEOUT(TScanMergeProgressWindow::RunningCount(), 0, 120000);
        testsupport::CloseTestWindows<TScanMergeProgressWindow>();
    }

    // A stack of two scans of the specimen, at 0 and -90 degrees, shown.
    static TImageWindow* ShowScans(int n)
    {
        auto* stack = new TImageStack;
        for (int k = 0; k < 2; ++k) {
            TImage image(n, n, kPixelFloat32);
            for (int j = 0; j < n; ++j)
                for (int s = 0; s < n; ++s)
                    image.SetPixel(s, j, float(k == 0 ? ScanSpecimen(j, s) : ScanSpecimen(s, n - 1 - j)));
            stack->Add(new TStackImage(&image, stack));
        }
        stack->SetName(QStringLiteral("two scans"));
        stack->Display();
        return ImageWindowList().isEmpty() ? nullptr : ImageWindowList().last();
    }

    // The scan-distortion merge through the window's command dispatch.
    static bool RunScanMerge(TImageWindow* w) { return w->handleCommand('STMd'); }
};

TEST_F(ScanMergeWindow, ASingleImageGivesTheTwoImageTestStack)
{
    auto* image = new TImage(640, 600, kPixelFloat32);
    image->SetName(QStringLiteral("field"));
    image->Display();
    TImageWindow* w = ImageWindowList().last();
    ASSERT_TRUE(w->CanCorrectScanDistortion());
    EXPECT_TRUE(w->handleCommand('STMd'));
    const QList<TImageWindow*> test = WindowsNamed(QStringLiteral("Scan-ImageStack"));
    ASSERT_EQ(test.size(), 1);
    TImageStack* stack = test[0]->Image()->GetOwningStack();
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->GetCount(), 2);
    EXPECT_EQ(stack->GetName(), QStringLiteral("Scan-ImageStack"));
    EXPECT_EQ(test[0]->Image()->Width(), 512);
}

QStringList gScanMergeLog;
void RecordScanMergeLog(const QString& text) { gScanMergeLog << text; }

TEST_F(ScanMergeWindow, TheCommandMergesTwoScansOfAStackOnAWorker)
{
    TImageWindow* w = ShowScans(64);
    ASSERT_NE(w, nullptr);
    // Nothing of the merge goes to the standard output: its progress shows in
    // its window, its results in the log.
    std::ostringstream console;
    std::streambuf* const standardOutput = std::cout.rdbuf(console.rdbuf());
    gScanMergeLog.clear();
    const TLogHandler previousLog = CurrentLogHandler();
    SetLogHandler(&RecordScanMergeLog);
    ASSERT_TRUE(RunScanMerge(w));
    ASSERT_EQ(TScanMergeProgressWindow::RunningCount(), 1);
    QPointer<QLabel> stage;
    TScanMergeProgressWindow* window = nullptr;
    for (QWidget* t : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<TScanMergeProgressWindow*>(t)) {
            window = p;
            stage = p->findChild<QLabel*>(QStringLiteral("stage"));
        }
    ASSERT_TRUE(stage);
    QStringList stages;
    auto look = [&] {
        if (stage && !stage->text().isEmpty() && !stages.contains(stage->text()))
            stages << stage->text();
    };
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, look);
    watch.start(20);
    // However fast the merge, its last stage is on show when it ends.
    QObject::connect(window, &TScanMergeProgressWindow::finished, look);
    // The interface answers while the merge runs; the results come when it ends.
    QTRY_COMPARE_WITH_TIMEOUT(TScanMergeProgressWindow::RunningCount(), 0, 120000);
    QTRY_COMPARE_WITH_TIMEOUT(WindowsNamed(QStringLiteral("Final Image")).size(), 1, 10000);
    watch.stop();
    std::cout.rdbuf(standardOutput);
    SetLogHandler(previousLog);
    EXPECT_EQ(console.str(), std::string());
    EXPECT_FALSE(stages.isEmpty()) << "the window shows what the merge is doing";
    const QString log = gScanMergeLog.join(QString());
    EXPECT_TRUE(log.contains(QStringLiteral("Shifting origins of image 1 by"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Refinement 1/32: Mean Abs. Diff. = "))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Total time elapsed: "))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("percent complete"))) << "progress stays out of the log";
    EXPECT_LE(gScanMergeLog.size(), 40);
    // No result window opens exactly on another.
    QList<QPoint> corners;
    for (const char* name : {"scanLines", "signalArray", "densityArray", "Final Image"})
        for (TImageWindow* r : WindowsNamed(QLatin1String(name))) {
            EXPECT_FALSE(corners.contains(r->pos())) << name;
            corners << r->pos();
        }
    for (const char* name : {"scanLines", "signalArray", "densityArray"}) {
        const QList<TImageWindow*> found = WindowsNamed(QLatin1String(name));
        ASSERT_EQ(found.size(), 1) << name;
        TImageStack* stack = found[0]->Image()->GetOwningStack();
        ASSERT_NE(stack, nullptr) << name;
        EXPECT_EQ(stack->GetCount(), 2) << name;
    }
    TImage* final = WindowsNamed(QStringLiteral("Final Image"))[0]->Image();
    EXPECT_EQ(final->Width(), 80); // 1.25 times 64
    // Where both scans cover, the merged image holds the specimen's values.
    double mean = 0.0;
    for (int y = 30; y < 50; ++y)
        for (int x = 30; x < 50; ++x)
            mean += final->GetPixelValue(x, y);
    EXPECT_NEAR(mean / 400.0, 2.0, 0.3);
}

TEST_F(ScanMergeWindow, StopShowsNothing)
{
    TImageWindow* w = ShowScans(96);
    ASSERT_NE(w, nullptr);
    const int windows = ImageWindowList().size();
    ASSERT_TRUE(RunScanMerge(w));
    TScanMergeProgressWindow* progress = nullptr;
    for (QWidget* t : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<TScanMergeProgressWindow*>(t))
            progress = p;
    ASSERT_NE(progress, nullptr);
    QTest::mouseClick(progress->findChild<QPushButton*>(QStringLiteral("stop")), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(TScanMergeProgressWindow::RunningCount(), 0, 120000);
    QCoreApplication::processEvents();
    EXPECT_EQ(ImageWindowList().size(), windows);
    EXPECT_TRUE(WindowsNamed(QStringLiteral("Final Image")).isEmpty());
}

// One pixel that is not a number in the second scan: the merge says so and
// shows nothing.
TEST_F(ScanMergeWindow, APixelThatIsNoNumberIsRefusedWithAMessage)
{
    TImageWindow* w = ShowScans(64);
    ASSERT_NE(w, nullptr);
    TImageStack* stack = w->Image()->GetOwningStack();
    ASSERT_NE(stack, nullptr);
    TImage* second = stack->GetImage(1);
    ASSERT_NE(second, nullptr);
    second->SetPixel(9, 20, std::numeric_limits<float>::quiet_NaN());
    second->GetArray()->ResetCaches();
    gScanMergeAlerts.clear();
    const TAlertHandler previous = CurrentAlertHandler();
    SetAlertHandler(&RecordScanMergeAlert);
    const int windows = ImageWindowList().size();
    ASSERT_TRUE(RunScanMerge(w));
    QTRY_COMPARE_WITH_TIMEOUT(TScanMergeProgressWindow::RunningCount(), 0, 120000);
    QTRY_COMPARE_WITH_TIMEOUT(gScanMergeAlerts.size(), 1, 10000);
    SetAlertHandler(previous);
    EXPECT_EQ(gScanMergeAlerts[0].toStdString(),
              "The scan images hold values that are not finite numbers (image 2, row 21, column 10)");
    EXPECT_EQ(ImageWindowList().size(), windows);
    EXPECT_TRUE(WindowsNamed(QStringLiteral("Final Image")).isEmpty());
}

} // namespace scanmerge_window_test
