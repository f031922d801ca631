// The volume display's textures and tables without a window: level sizes and
// the timer's generation of the finer levels, black and white levels on real
// and complex volumes, the level map, the colour tables, slice indexes, slice
// label geometry, slices taken out as images, and volumes too large to show.
#include "core/platform/PhysicalMemory.h"
#include "image/TImage.h"
#include "stack/TArray3D.h"
#include "stack/TImage3D.h"
#include "tomography/VolumeRendering.h"

#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <memory>

namespace volume_rendering_test {

std::unique_ptr<TImage3D> RealVolume(int nx, int ny, int nz, const std::function<float(int, int, int)>& f)
{
    auto v = std::make_unique<TImage3D>(nx, ny, nz, TArray3D::kReal);
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
                *v->GetData()->At(x, y, z) = f(x, y, z);
    return v;
}

TEST(VolumeRendering, FinerLevelsArriveTickByTick)
{
    const auto v = RealVolume(256, 256, 256, [](int x, int y, int z) { return float((x + y + z) % 7); });
    TVolumeTextureLevels levels(*v);
    const int expected[3] = {64, 128, 256};
    for (int level = 0; level < 3; ++level) {
        EXPECT_EQ(levels.Size(level).width, expected[level]);
        EXPECT_EQ(levels.Size(level).depth, expected[level]);
        EXPECT_TRUE(levels.HasBuffer(level));
    }
    EXPECT_EQ(levels.CoarsestLevel(), kVolumeLow);
    levels.FillWhole(kVolumeLow);
    // Two planes of Medium per tick: 64 ticks, then the announcing one.
    int tick = 0;
    TVolumeTextureLevels::TickResult r;
    do {
        ++tick;
        r = levels.Tick(false, false);
    } while (r == TVolumeTextureLevels::TickResult::Filled);
    EXPECT_EQ(r, TVolumeTextureLevels::TickResult::MediumReady);
    EXPECT_EQ(tick, 65);
    tick = 0;
    do {
        ++tick;
        r = levels.Tick(true, false);
    } while (r == TVolumeTextureLevels::TickResult::Filled);
    EXPECT_EQ(r, TVolumeTextureLevels::TickResult::HighReady);
    EXPECT_EQ(tick, 257);
    EXPECT_EQ(levels.Tick(true, true), TVolumeTextureLevels::TickResult::Stop);
    // High samples every voxel (step 256 / 256), Low every 4th (256 / 64).
    EXPECT_EQ(levels.Buffer(kVolumeLow)[1], levels.Buffer(kVolumeHigh)[4]);

    // A side under 16 voxels leaves Low without texture; Medium missing stops at once.
    const auto thin = RealVolume(64, 64, 6, [](int, int, int) { return 1.0f; });
    TVolumeTextureLevels few(*thin);
    EXPECT_FALSE(few.HasBuffer(kVolumeLow));
    EXPECT_FALSE(few.HasBuffer(kVolumeMedium));
    EXPECT_TRUE(few.HasBuffer(kVolumeHigh));
    EXPECT_EQ(few.CoarsestLevel(), kVolumeHigh);
    EXPECT_EQ(few.Tick(false, false), TVolumeTextureLevels::TickResult::Stop);
}

TEST(VolumeRendering, BlackAndWhiteLevelsMapValuesToBytes)
{
    // Values 0 ... 100 along x: voxel x is x % of the range.
    const auto v = RealVolume(101, 4, 4, [](int x, int, int) { return float(x); });
    TVolumeTextureLevels levels(*v);
    levels.SetBlackLevel(20.0);
    levels.SetWhiteLevel(80.0);
    EXPECT_EQ(levels.BlackPercent(), 20);
    EXPECT_EQ(levels.WhitePercent(), 80);
    // Levels outside the open range, or crossing the other, are ignored.
    levels.SetBlackLevel(90.0);
    levels.SetWhiteLevel(100.0);
    levels.SetWhiteLevel(-1.0);
    EXPECT_EQ(levels.BlackPercent(), 20);
    EXPECT_EQ(levels.WhitePercent(), 80);
    levels.FillWhole(kVolumeHigh); // 100 x 4 x 4 texels, every voxel along x
    const auto& b = levels.Buffer(kVolumeHigh);
    EXPECT_EQ(b[10], 0);
    EXPECT_EQ(b[50], 128); // its place on the whole range, not stretched
    EXPECT_EQ(b[90], 255);

    // A complex volume stretches the band between the levels over 0 ... 255.
    auto c = std::make_unique<TImage3D>(101, 4, 4, TArray3D::kComplex);
    for (int z = 0; z < 4; ++z)
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 101; ++x) {
                float* p = c->GetData()->At(x, y, z);
                p[0] = 0.0f;
                p[1] = float(x); // modulus x
            }
    TVolumeTextureLevels cl(*c);
    cl.SetBlackLevel(20.0);
    cl.SetWhiteLevel(80.0);
    cl.FillWhole(kVolumeHigh);
    EXPECT_EQ(cl.Buffer(kVolumeHigh)[10], 0);
    EXPECT_EQ(cl.Buffer(kVolumeHigh)[50], 128);
    EXPECT_EQ(cl.Buffer(kVolumeHigh)[79], 251);
    // Mode 3 (real parts, all 0): a range of width 0 gives no division by it.
    cl.SetComplexMode(3);
    cl.FillWhole(kVolumeHigh);
    EXPECT_EQ(cl.Buffer(kVolumeHigh)[50], 0);

    const auto flat = RealVolume(16, 16, 16, [](int, int, int) { return 3.0f; });
    TVolumeTextureLevels fl(*flat);
    fl.FillWhole(kVolumeHigh);
    EXPECT_EQ(fl.Buffer(kVolumeHigh)[7], 0);
}

TEST(VolumeRendering, LevelMapAndColourTables)
{
    int map[256];
    ComputeLevelMap(0.5, 1.0, map);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(map[i], i);
    ComputeLevelMap(0.5, ContrastFromSlider(0, 1.0), map); // contrast 0
    for (int i : {0, 100, 255})
        EXPECT_EQ(map[i], 255);
    EXPECT_NEAR(ContrastFromSlider(50, 1.0), 50 / 50.001, 1e-12);
    EXPECT_LT(ContrastFromSlider(50, -2.0), 0.0); // an inverted map stays inverted
    ComputeLevelMap(0.5, -1.0, map);
    EXPECT_EQ(map[0], 255);
    EXPECT_EQ(map[255], 0);

    QList<QRgb> grey, heat, hue;
    BuildVolumeColorTables(grey, heat, hue);
    EXPECT_EQ(grey[77], qRgba(77, 77, 77, 255));
    EXPECT_EQ(heat[84], qRgba(255, 0, 0, 255));
    EXPECT_EQ(heat[169], qRgba(255, 255, 0, 255));
    EXPECT_EQ(heat[255], qRgba(255, 255, 255, 255));
    EXPECT_EQ(hue[0], qRgba(255, 0, 0, 255));
    EXPECT_EQ(qGreen(hue[85]), 255); // a third of the turn: green

    QList<QRgb> base = grey;
    SetTableAlpha(base, true);
    EXPECT_EQ(qAlpha(base[0]), 0);
    EXPECT_EQ(qAlpha(base[255]), 0);
    EXPECT_EQ(qAlpha(base[1]), 255);
    QList<QRgb> working;
    ComputeLevelMap(0.5, 1.0, map);
    ApplyVolumeColorTable(base, heat, map, working);
    EXPECT_EQ(working[84], qRgba(255, 0, 0, 255));
    EXPECT_EQ(qAlpha(working[255]), 0);
    SetTableAlpha(base, false);
    EXPECT_EQ(qAlpha(base[0]), 255);
}

TEST(VolumeRendering, SlicesAndTheirLabels)
{
    // The last slider position never passes the last texture column.
    EXPECT_EQ(SliceTextureIndex(299, 300, (300 / 16) * 4), (300 / 16) * 4 - 1);
    EXPECT_EQ(SliceTextureIndex(150, 300, 72), 150 / 4);
    EXPECT_EQ(SliceTextureIndex(3, 10, 0), -1); // no texture at this level

    // 300 x 200 x 100: X slice ny/nz = 2, Y nz/nx = 1/3, Z ny/nx = 2/3.
    const struct {
        double ratio;
        int x, y, w, h;
    } labels[] = {{2.0, 40, 0, 80, 160}, {100.0 / 300.0, 0, 54, 160, 53}, {200.0 / 300.0, 0, 27, 160, 106}};
    for (const auto& l : labels) {
        const TSliceLabelGeometry g = SliceLabelGeometry(l.ratio, 160, 160);
        EXPECT_EQ(g.width, l.w) << l.ratio;
        EXPECT_EQ(g.height, l.h) << l.ratio;
        EXPECT_EQ(g.x, l.x) << l.ratio;
        EXPECT_EQ(g.y, l.y) << l.ratio;
    }

    const auto v = RealVolume(64, 32, 16, [](int x, int y, int z) { return float(x * 10000 + y * 100 + z); });
    QString title;
    std::unique_ptr<TImage> x(ExtractVolumeSlice(*v, 0, 7, 0, &title));
    ASSERT_TRUE(x);
    EXPECT_EQ(x->Width(), 16);
    EXPECT_EQ(x->Height(), 32);
    EXPECT_FLOAT_EQ(x->GetPixelValue(3, 5), 70000 + 500 + 3);
    EXPECT_EQ(title, QStringLiteral("Image: Slice at X = 7"));
    std::unique_ptr<TImage> y(ExtractVolumeSlice(*v, 1, 9, 0, &title));
    ASSERT_TRUE(y);
    EXPECT_EQ(y->Width(), 64);
    EXPECT_EQ(y->Height(), 16);
    EXPECT_FLOAT_EQ(y->GetPixelValue(2, 0), 20000 + 900 + 15); // top row: the last section
    EXPECT_FLOAT_EQ(y->GetPixelValue(2, 15), 20000 + 900 + 0);
    std::unique_ptr<TImage> z(ExtractVolumeSlice(*v, 2, 4, 0, &title));
    EXPECT_FLOAT_EQ(z->GetPixelValue(6, 8), 60000 + 800 + 4);
    EXPECT_FALSE(ExtractVolumeSlice(*v, 2, 16, 0, &title));
    EXPECT_FALSE(ExtractVolumeSlice(*v, 0, -1, 0, &title));

    auto c = std::make_unique<TImage3D>(4, 4, 4, TArray3D::kComplex);
    for (int i = 0; i < 64; ++i) {
        c->GetData()->Data()[2 * i] = -1.0f;
        c->GetData()->Data()[2 * i + 1] = float(i % 3) - 1.0f;
    }
    std::unique_ptr<TImage> phase(ExtractVolumeSlice(*c, 2, 1, 1, &title));
    EXPECT_TRUE(title.startsWith(QLatin1String("Image Phase")));
    for (int py = 0; py < 4; ++py)
        for (int px = 0; px < 4; ++px) {
            EXPECT_LE(std::fabs(phase->GetPixelValue(px, py)), float(M_PI));
        }
}

TEST(VolumeRendering, VolumesLargerThanMemoryAreRefusedWithTheirSize)
{
    SetPhysicalMemoryOverride(100ULL << 20);
    QString message;
    EXPECT_FALSE(VolumeDisplayFits(512, 512, 128, false, &message));
    EXPECT_TRUE(message.contains(QLatin1String("512 x 512 x 128"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QLatin1String("MB"))) << message.toStdString();
    EXPECT_TRUE(VolumeDisplayFits(64, 64, 64, true, &message));
    EXPECT_FALSE(VolumeDisplayFits(0, 64, 64, true, &message));
    // Under 4 voxels along a side no level has a texture: refused with its size, not an empty view.
    EXPECT_FALSE(VolumeDisplayFits(128, 128, 3, false, &message));
    EXPECT_TRUE(message.contains(QLatin1String("128 x 128 x 3"))) << message.toStdString();
    EXPECT_TRUE(VolumeDisplayFits(128, 128, 4, false, &message));
    SetPhysicalMemoryOverride(0);
}

} // namespace volume_rendering_test
