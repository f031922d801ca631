// Images shown as surface plots: the prepared heights, colours and the window.
#include "image/ImageCounters.h"
#include "image/ImageSeams.h"
#include "image/TImage.h"
#include "image/TImageColorTable.h"
#include "view3d/SurfaceData.h"
#include "view3d/SurfaceWindows.h"
#include "view3d/TSurfaceWindow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <memory>

namespace {

int gOtherOpens = 0;

void InstallOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    TImageWindowHooks below;
    below.openWindow = [](TImage*) { ++gOtherOpens; };
    SetImageWindowHooks(below);
    InstallSurfaceWindows();
}

std::unique_ptr<TImage> MakeImage(int w, int h, bool complex, const std::function<float(int, int, int)>& value)
{
    auto image = std::make_unique<TImage>(w, h, complex ? kPixelComplex32 : kPixelFloat32);
    TArray* a = image->GetArray();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* p = a->At(x, y);
            p[0] = value(x, y, 0);
            if (complex)
                p[1] = value(x, y, 1);
        }
    return image;
}

void FlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

} // namespace

TEST(SurfaceData, HeightsAreThePixelValuesOverColumnsAndRows)
{
    auto image = MakeImage(3, 2, false, [](int x, int y, int) { return float(x) - 2.0f * float(y); });
    const TSurfaceData d = BuildSurfaceData(*image);
    ASSERT_EQ(d.columns, 3);
    ASSERT_EQ(d.rows, 2);
    EXPECT_EQ(d.step, 1);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_FLOAT_EQ(d.At(x, y), image->GetPixelValue(x, y)) << x << "," << y;
    EXPECT_FLOAT_EQ(d.minimum, -2.0f);
    EXPECT_FLOAT_EQ(d.maximum, 2.0f);
}

TEST(SurfaceData, ComplexImagesFollowTheirDisplayModeAndBadValuesAreFlat)
{
    auto image = MakeImage(2, 1, true, [](int x, int, int p) { return p ? 4.0f : 3.0f * float(x + 1); });
    image->SetComplexDisplayMode(kShowModulus);
    EXPECT_FLOAT_EQ(BuildSurfaceData(*image).At(0, 0), 5.0f);
    image->SetComplexDisplayMode(kShowRealPart);
    EXPECT_FLOAT_EQ(BuildSurfaceData(*image).At(1, 0), 6.0f);

    auto bad = MakeImage(2, 2, false, [](int x, int y, int) { return x == y ? NAN : 1.0f; });
    const TSurfaceData d = BuildSurfaceData(*bad);
    EXPECT_FLOAT_EQ(d.At(0, 0), 0.0f);
    EXPECT_FLOAT_EQ(d.maximum, 1.0f);

    TImage noPixels(QStringLiteral("/nonexistent/never-read.tif"));
    EXPECT_TRUE(BuildSurfaceData(noPixels).IsEmpty());
}

TEST(SurfaceData, LargeImagesAreSampledOnAGrid)
{
    auto image = MakeImage(1030, 4, false, [](int x, int y, int) { return float(x + 1000 * y); });
    const TSurfaceData d = BuildSurfaceData(*image);
    EXPECT_EQ(d.step, 3);
    EXPECT_EQ(d.columns, 344);
    EXPECT_EQ(d.rows, 2);
    EXPECT_LE(d.columns, kMaxSurfaceGrid);
    EXPECT_FLOAT_EQ(d.At(1, 1), 3.0f + 3000.0f);
    EXPECT_FLOAT_EQ(d.At(343, 0), 1029.0f);
}

TEST(SurfaceData, ColoursComeFromTheColourTable)
{
    const TImageColorTable table(QList<QRgb>{qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(255, 255, 255)});
    const auto stops = SurfaceColorStops(&table);
    ASSERT_EQ(stops.size(), 3u);
    EXPECT_DOUBLE_EQ(stops[1].first, 0.5);
    EXPECT_NEAR(stops[1].second.redF(), 1.0, 0.01);
    EXPECT_NEAR(stops[1].second.greenF(), 0.0, 0.01);
    EXPECT_NEAR(stops[2].second.blueF(), 1.0, 0.01);
    const auto grey = SurfaceColorStops(nullptr);
    ASSERT_EQ(grey.size(), 2u);
    EXPECT_EQ(grey.front().second, QColor(Qt::black));
    EXPECT_EQ(grey.back().second, QColor(Qt::white));
}

TEST(SurfaceWindow, DisplayOpensASurfaceWindowThatFollowsAndDropsTheImage)
{
    InstallOnce();
    gOtherOpens = 0;
    auto image = MakeImage(4, 3, false, [](int x, int y, int) { return float(x * y); });
    image->SetName("height map");
    image->SetDisplayType(kSurfaceDisplay);
    image->Display();
    auto* owner = dynamic_cast<TWindow*>(image->GetWindow());
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(owner->Kind(), TSurfaceWindow::kKind);
    auto* w = static_cast<TSurfaceWindow*>(owner);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Surface Plot of height map"));
    EXPECT_EQ(w->Image(), image.get());
    EXPECT_FLOAT_EQ(w->Data().At(3, 2), 6.0f);
    EXPECT_EQ(gOtherOpens, 0);

    // Shown again: the same window takes the changed pixels.
    image->SetPixel(3, 2, -1.0f);
    image->Display();
    EXPECT_EQ(image->GetWindow(), owner);
    EXPECT_FLOAT_EQ(w->Data().At(3, 2), -1.0f);

    QPointer<QWidget> guard = w;
    const int live = LiveImageCount();
    image->CloseWindow();
    EXPECT_EQ(image->GetWindow(), nullptr);
    FlushDeletes();
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(LiveImageCount(), live); // dropped, not deleted

    // Other display types are left to the hooks below.
    image->SetDisplayType(kRasterDisplay);
    image->Display();
    EXPECT_EQ(gOtherOpens, 1);
}

TEST(SurfaceWindow, ClosingTheWindowDeletesTheImageItHolds)
{
    InstallOnce();
    const int before = LiveImageCount();
    auto image = MakeImage(2, 2, false, [](int x, int, int) { return float(x); });
    image->SetDisplayType(kSurfaceDisplay);
    image->Display();
    auto* w = dynamic_cast<TSurfaceWindow*>(image->GetWindow());
    ASSERT_NE(w, nullptr);
    image.release();
    w->close();
    FlushDeletes();
    EXPECT_EQ(LiveImageCount(), before);
}

TEST(SurfaceWindow, HeadlessPlatformsGetNoGraphButKeepTheData)
{
    if (CanShowSurfaceGraph())
        GTEST_SKIP() << "an OpenGL platform is available";
    auto* w = new TSurfaceWindow(MakeImage(2, 2, false, [](int, int, int) { return 1.0f; }).release());
    EXPECT_EQ(w->Graph(), nullptr);
    EXPECT_EQ(w->Data().columns, 2);
    delete w;
}
