// Volume images: construction, MRC files, units, sections, arithmetic,
// rotation, resampling, transforms, filters and back-projection.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

#include "image/ImageCounters.h"
#include "core/TObjectInfo.h"
#include "image/TImage.h"
#include "stack/TImage3D.h"
#include "stack/TImageStack.h"
#include "stack/TSectionImage.h"
#include "support/TestSupport.h"

namespace {

using CVolume = std::complex<float>;

// Gives voxel i the value i % 97 - 40, so values run from -40 to 56. The period 97 divides none of
// the sizes used here, so neighbouring rows and sections differ and a swapped axis shows up.
// Count() counts voxels, not floats: a complex volume would be only half filled.
void FillRamp(TImage3D& v)
{
    TArray3D* a = v.GetData();
    for (std::int64_t i = 0; i < a->Count(); ++i)
        a->Data()[i] = float(i % 97) - 40.0f;
}

TEST(Volume, TypedDataPlainAndTransposed)
{
    std::vector<std::uint16_t> values(24);
    for (int i = 0; i < 24; ++i)
        values[std::size_t(i)] = std::uint16_t(i);
    // With x running fastest, voxel (1, 2, 1) is element 1 + 4 * (2 + 3 * 1) = 21.
    TImage3D plain(4, 3, 2, values.data(), kPixelUInt16, 90.0f, false);
    EXPECT_EQ(*plain.GetData()->At(1, 2, 1), 21.0f);
    EXPECT_TRUE(plain.GetName().isEmpty());
    // The transposed flag makes y run fastest within each section: voxel (1, 2, 1) is element 2 +
    // 3 * 1 + 12 * 1 = 17. Sections keep their order.
    TImage3D transposed(4, 3, 2, values.data(), kPixelUInt16, 90.0f, true);
    EXPECT_EQ(*transposed.GetData()->At(1, 2, 1), 17.0f);
    TImage3D empty(4, 4, 4, 1);
    EXPECT_EQ(empty.GetName(), "untitled");
}

// A volume without voxels along an axis is a caller's error, thrown as a
// standard error (never a bare text a handler of errors would miss).
TEST(Volume, NoVoxelsAlongAnAxisIsAnError)
{
    const int sizes[][3] = {{0, 4, 4}, {4, 0, 4}, {4, 4, 0}, {-3, 4, 4}};
    for (const auto& n : sizes) {
        EXPECT_THROW(TImage3D(n[0], n[1], n[2], 1), std::invalid_argument) << n[0] << n[1] << n[2];
        // The size has to be refused before the voxel pointer is looked at, since the pointer is
        // null here.
        EXPECT_THROW(TImage3D(n[0], n[1], n[2], nullptr, kPixelFloat32, 90.0f, false), std::invalid_argument);
    }
    const TImage3D source(8, 8, 8, 1);
    // The first and third numbers are equal, so the cut-out has no extent along one axis and is
    // refused like a zero size.
    EXPECT_THROW(TImage3D(source, TIntRect{5, 2, 5, 6}), std::invalid_argument);
}

TEST(Volume, RealMapOpensWithItsSize)
{
    TImage3D map(testsupport::RealDataPath("mrc/EMD-3197.map"));
    EXPECT_EQ(map.Nx(), 20);
    EXPECT_EQ(map.Ny(), 20);
    EXPECT_EQ(map.Nz(), 20);
    EXPECT_EQ(map.UnitCode(), 1);
    // Sampling is the cell length divided by the voxel count: 228 / 20 = 11.4.
    EXPECT_NEAR(map.SamplingX(), 228.0f / 20, 1e-4);
    EXPECT_EQ(map.GetName(), "EMD-3197.map");
    ASSERT_NE(map.GetSectionImage(), nullptr);
    EXPECT_EQ(map.GetSectionImage()->Width(), 20);
    double ext[2];
    map.GetData()->Extrema(ext);
    EXPECT_TRUE(std::isfinite(ext[0]) && ext[1] > ext[0]);
    // File errors are thrown as plain text, unlike the std::invalid_argument of a bad size, so a
    // caller that opens files needs a handler for const char* as well.
    EXPECT_THROW(TImage3D(QString("/nonexistent/x.mrc")), const char*);
}

// A file of ordinary size that cannot be opened or stops inside its header
// says so in the words of that case.
TEST(Volume, UnreadableSmallMRCFilesSayWhatFailed)
{
    QTemporaryDir dir;
    const QString cut = dir.filePath("cut.mrc");
    {
        TImage3D v(4, 4, 2, 1);
        ASSERT_TRUE(v.SaveAsMRC(cut));
    }
    // An MRC header is 1024 bytes long, so at 600 bytes the file opens but ends inside the header.
    ASSERT_TRUE(QFile::resize(cut, 600));
    // Returns the thrown text, or an empty string when the file opens. An exception of another
    // type passes through and fails the test.
    const auto thrown = [](const QString& path) {
        try {
            TImage3D volume(path);
        } catch (const char* text) {
            return QString::fromLatin1(text);
        }
        return QString();
    };
    EXPECT_EQ(thrown(cut), "Error reading MRC Header");
    EXPECT_EQ(thrown(dir.filePath("missing.mrc")), "Error opening the MRC file");
}

TEST(Volume, SaveAndReadBack)
{
    QTemporaryDir dir;
    TImage3D v(5, 4, 3, 1);
    FillRamp(v);
    v.SetUnits(2);
    v.SetPhysicalSize(12.5f, 10.0f, 4.0f);
    // The name given ends in .tif, yet the file is written as vol.mrc; the reads below depend on
    // that replaced suffix.
    ASSERT_TRUE(v.SaveAsMRC(dir.filePath("vol.tif")));
    TMRCHeader h;
    ASSERT_TRUE(h.Read(dir.filePath("vol.mrc")));
    // With unit code 2 the header lengths are ten times the physical size: 12.5 becomes 125 and 4
    // becomes 40.
    EXPECT_FLOAT_EQ(h.xlen(), 125.0f);
    EXPECT_FLOAT_EQ(h.zlen(), 40.0f);
    TImage3D back(dir.filePath("vol.mrc"));
    EXPECT_EQ(back.Nx(), 5);
    EXPECT_EQ(back.Nz(), 3);
    // 5 * 4 * 3 = 60 voxels of 4 bytes each. The comparison is bit for bit, so saving may not
    // rescale or round.
    EXPECT_EQ(std::memcmp(back.GetData()->Data(), v.GetData()->Data(), 60 * 4), 0);
    // As a stack, the same file gives one image per section.
    TImageStack stack(dir.filePath("vol.mrc"));
    ASSERT_EQ(stack.GetCount(), 3);
    EXPECT_EQ(*stack.GetImage(2)->GetArray()->At(4, 3), *v.GetData()->At(4, 3, 2));
}

TEST(Volume, ToggleReciprocalUnits)
{
    TImage3D v(64, 64, 32, 1);
    v.SetUnits(1);
    v.SetPhysicalSize(32, 32, 16);
    v.ToggleReciprocalUnits();
    EXPECT_EQ(v.UnitCode(), 4);
    // The reciprocal step is one over the physical size, 1 / 32, and not one over the old step. 64
    // such steps make an extent of 2, which is 1 / 0.5.
    EXPECT_FLOAT_EQ(v.SamplingX(), 1.0f / 32);
    EXPECT_FLOAT_EQ(v.SamplingZ(), 1.0f / 16);
    EXPECT_FLOAT_EQ(v.PhysicalX(), 2.0f);
    EXPECT_FLOAT_EQ(v.PhysicalZ(), 2.0f);
    v.ToggleReciprocalUnits();
    EXPECT_EQ(v.UnitCode(), 1);
    // Toggling again divides one by the reciprocal extent, 1 / 2 = 0.5, which brings back the
    // first sampling.
    EXPECT_NEAR(v.SamplingX(), 0.5f, 1e-6);
}

TEST(Volume, SectionImageViewsTheVolumeAndOwnsItOnceShown)
{
    // Allocated with new and never deleted by name, because deleting the section image further
    // down takes the volume with it. A volume on the stack would be destroyed twice.
    auto* v = new TImage3D(64, 64, 10, 1);
    FillRamp(*v);
    v->SetCurrentImage(4);
    TSectionImage* s = v->GetSectionImage();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetData(), v->GetData()->Section(4)); // no copy
    char text[256];
    s->SetName("vol");
    s->GetDescription(text);
    // Sections count from 0 in code and from 1 in texts, so current image 4 reads as Section 5.
    EXPECT_STREQ(text, "Image3D Section 5\nvol\nWidth=64, Height=64\nDepth=10");
    EXPECT_STREQ(s->GetInfo()->GetName(), "Image3D Section 5");
    *s->GetArray()->At(3, 2) = 123.0f;
    EXPECT_EQ(*v->GetData()->At(3, 2, 4), 123.0f);

    // The clone has pixels of its own, which is why it can still be read after the section image
    // and the volume are gone.
    std::unique_ptr<TObject> clone(s->Clone());
    auto* copy = dynamic_cast<TImage*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(*copy->GetArray()->At(3, 2), 123.0f);
    // Deleting the section image (as its window does) deletes the volume once.
    const std::int64_t before = ImageMemory();
    // Both s and v dangle from here on.
    delete s;
    EXPECT_LT(ImageMemory(), before);
    EXPECT_EQ(*copy->GetArray()->At(3, 2), 123.0f);
}

TEST(Volume, GetSetAndAverageSections)
{
    TImage3D v(2, 1, 2, 1);
    float values[4] = {1, 2, 3, 6};
    std::copy(values, values + 4, v.GetData()->Data());
    // Averages along z: (1 + 3) / 2 = 2 and (2 + 6) / 2 = 4. The caller owns the returned image,
    // as it does the one from GetImage.
    std::unique_ptr<TImage> avg(v.GetAverageImage());
    EXPECT_EQ(*avg->GetArray()->At(0, 0), 2.0f);
    EXPECT_EQ(*avg->GetArray()->At(1, 0), 4.0f);
    std::unique_ptr<TImage> section(v.GetImage(1));
    EXPECT_EQ(*section->GetArray()->At(1, 0), 6.0f);
    TImage wrong(2, 2, kPixelFloat32);
    // A 2 x 2 image does not fit a 2 x 1 section. The refusal is a return value of 1, with 0 for
    // success, so callers must check it.
    EXPECT_EQ(v.SetImage(&wrong, 0), 1);
    EXPECT_EQ(v.SetImage(avg.get(), 0), 0);
    EXPECT_EQ(*v.GetData()->At(1, 0, 0), 4.0f);
}

TEST(Volume, Arithmetic)
{
    testsupport::AlertRecorder alerts;
    TImage3D a(4, 4, 4, 1), b(4, 4, 4, 2);
    *a.GetData() = 2.0f;
    *b.GetData() = CVolume(1, 1);
    // A real volume multiplied by a complex one turns complex in place: 2 * (1 + i) = 2 + 2i. At()
    // then points at the real part, with the imaginary part in the next float.
    a *= b;
    EXPECT_TRUE(a.IsComplex());
    EXPECT_EQ(CVolume(a.GetData()->At(3, 3, 3)[0], a.GetData()->At(3, 3, 3)[1]), CVolume(2, 2));
    TImage3D three(4, 4, 4, 1);
    *three.GetData() = 3.0f;
    // A real operand changes the real part alone: 1 + 3 = 4, and after two subtractions 4 - 3 - 3
    // = -2, while the imaginary part stays 1.
    b += three;
    EXPECT_EQ(CVolume(b.GetData()->At(1, 2, 3)[0], b.GetData()->At(1, 2, 3)[1]), CVolume(4, 1));
    b -= three;
    b -= three;
    EXPECT_EQ(CVolume(b.GetData()->At(1, 2, 3)[0], b.GetData()->At(1, 2, 3)[1]), CVolume(-2, 1));
    b.Negate();
    EXPECT_EQ(CVolume(b.GetData()->At(0, 0, 0)[0], b.GetData()->At(0, 0, 0)[1]), CVolume(2, -1));

    TImage3D flat(8, 8, 2, 1), tall(4, 4, 8, 1);
    *flat.GetData() = 1.0f;
    *tall.GetData() = 1.0f;
    // Sizes are compared by voxel count, not by shape: 8 * 8 * 2 and 4 * 4 * 8 are both 128, so no
    // alert appears.
    flat += tall;
    EXPECT_TRUE(alerts.Alerts().isEmpty());
    TImage3D other(3, 3, 3, 1);
    // 27 voxels against 128 are refused with an alert, not an exception.
    flat -= other;
    ASSERT_EQ(alerts.Alerts().size(), 1);
    EXPECT_EQ(alerts.Alerts()[0], "Trying to subtract two different size 3D Arrays");

    // A real-space volume meets a reciprocal-space one: it is reordered first.
    TImage3D r(4, 4, 2, 1), k(4, 4, 2, 1);
    FillRamp(r);
    k.GetData()->SetStorage(1);
    k.FFT(); // makes k reciprocal
    // The centre voxel (nx/2, ny/2, nz/2), ramp element 26 with value -14. Reordering moves it to
    // index 0, so it must be read before the addition.
    const float corner = *r.GetData()->At(2, 2, 1);
    TImage3D k2(4, 4, 2, 2);
    r += k;
    EXPECT_FALSE(r.IsRealSpace());
    EXPECT_EQ(r.GetData()->Storage(), 1);
    EXPECT_FLOAT_EQ(r.GetData()->Data()[0] - k.GetData()->Data()[0], corner);

    TImage3D n(3, 1, 1, 1);
    float v[3] = {2.5f, -2.5f, 4.4f};
    std::copy(v, v + 3, n.GetData()->Data());
    TImage3D t(3, 1, 1, 1);
    std::copy(v, v + 3, t.GetData()->Data());
    // Halves round away from zero, so -2.5 gives -3, whereas trunc below gives -2.
    n.round();
    EXPECT_EQ(n.GetData()->Data()[0], 3.0f);
    EXPECT_EQ(n.GetData()->Data()[1], -3.0f);
    t.trunc();
    EXPECT_EQ(t.GetData()->Data()[1], -2.0f);
    TImage3D f(3, 1, 1, 1);
    float fv[3] = {4.4f, 0.3f, -1.0f};
    std::copy(fv, fv + 3, f.GetData()->Data());
    // The fraction is dropped before the product, so 4.4 gives 4! = 24. Note that 0.3 gives 0 and
    // not 0! = 1, as does the negative value.
    f.factorial();
    EXPECT_EQ(f.GetData()->Data()[0], 24.0f);
    EXPECT_EQ(f.GetData()->Data()[1], 0.0f);
    EXPECT_EQ(f.GetData()->Data()[2], 0.0f);
    *f.GetData() = 13.0f;
    // 13! = 6227020800 no longer fits in 32 bits, so this fails if the product is formed in a
    // 32-bit integer.
    f.factorial();
    EXPECT_FLOAT_EQ(f.GetData()->Data()[0], 6227020800.0f);
}

TEST(Volume, Rotations)
{
    TImage3D v(64, 32, 16, 1);
    FillRamp(v);
    v.SetPhysicalSize(64, 32, 16);
    // The cast selects the constructor that takes a box; a null box copies the whole volume.
    TImage3D same(v, static_cast<TIntBox*>(nullptr));
    same.RotateAroundX(0);
    EXPECT_EQ(std::memcmp(same.GetData()->Data(), v.GetData()->Data(), 64 * 32 * 16 * 4), 0);

    TImage3D x90(v, static_cast<TIntBox*>(nullptr));
    // A quarter turn about x swaps the y and z voxel counts, and the physical sizes have to follow
    // them.
    x90.RotateAroundX(90);
    EXPECT_EQ(x90.Nx(), 64);
    EXPECT_EQ(x90.Ny(), 16);
    EXPECT_EQ(x90.Nz(), 32);
    EXPECT_FLOAT_EQ(x90.PhysicalY(), 16.0f);
    EXPECT_FLOAT_EQ(x90.PhysicalZ(), 32.0f);

    TImage3D x180(v, static_cast<TIntBox*>(nullptr));
    x180.RotateAroundX(180);
    EXPECT_EQ(x180.Ny(), 32);
    EXPECT_EQ(x180.Nz(), 16);
    // A half turn mirrors y and z about the middle: voxel (5, 3, 4) comes from (5, 28, 11).
    EXPECT_FLOAT_EQ(*x180.GetData()->At(5, 3, 4), *v.GetData()->At(5, 32 - 1 - 3, 16 - 1 - 4));

    TImage3D z45(100, 100, 10, 1);
    // The frame grows to hold the turned square: 100 * (cos 45 + sin 45) = 141.4, cut to 141.
    z45.RotateAroundZ(45);
    EXPECT_EQ(z45.Nx(), 141);
    EXPECT_EQ(z45.Ny(), 141);

    // Reciprocal order: values move without interpolation, wrapped.
    TImage3D k(8, 8, 1, 1);
    k.GetData()->SetStorage(1);
    *k.GetData()->At(1, 0, 0) = 5.0f; // frequency (1, 0)
    k.RotateAroundZ(90);
    // (u, v) = (1, 0) goes to R (1, 0) = (c, -s) = (0, -1): row -1 wraps to 7.
    EXPECT_EQ(*k.GetData()->At(0, 7, 0), 5.0f);
    EXPECT_EQ(*k.GetData()->At(1, 0, 0), 0.0f);
}

TEST(Volume, ResamplingAndShape)
{
    TImage3D v(16, 16, 8, 1);
    FillRamp(v);
    v.SetPhysicalSize(16, 16, 16); // sampling (1, 1, 2)
    v.SetCurrentImage(7);
    // True resamples to the finest step present: z covers 16 at step 1 and so needs 16 sections
    // instead of 8.
    v.AdjustSampling(true);
    EXPECT_EQ(v.Nx(), 16);
    EXPECT_EQ(v.Nz(), 16);
    EXPECT_FLOAT_EQ(v.SamplingZ(), 1.0f);
    EXPECT_LT(v.CurrentSection(), v.Nz());

    TImage3D w(16, 16, 32, 1);
    w.SetPhysicalSize(8, 8, 32); // sampling (0.5, 0.5, 1)
    w.SetCurrentImage(31);
    // False resamples to the coarsest step, 1, so x and y shrink from 16 to 8 voxels. Section 31
    // remains valid because z already has that step.
    w.AdjustSampling(false);
    EXPECT_EQ(w.Nx(), 8);
    EXPECT_EQ(w.Nz(), 32);

    TImage3D same(8, 8, 8, 1);
    FillRamp(same);
    const std::vector<float> before(same.GetData()->Data(), same.GetData()->Data() + 512);
    same.AdjustSampling(1.0f);
    ASSERT_EQ(same.Nx(), 8);
    for (int i = 0; i < 512; ++i)
        ASSERT_NEAR(same.GetData()->Data()[i], before[std::size_t(i)], 1e-3);

    TImage3D odd(2, 3, 1, 1);
    float r[6] = {0, 1, 2, 3, 4, 5};
    std::copy(r, r + 6, odd.GetData()->Data());
    odd.SetCellAngle(60);
    // Rows 0 and 2 change places and the middle row stays. Mirroring also turns the cell angle
    // into its supplement, 180 - 60 = 120.
    odd.FlipVertical();
    EXPECT_EQ(*odd.GetData()->At(0, 0, 0), 4.0f);
    EXPECT_EQ(*odd.GetData()->At(1, 1, 0), 3.0f);
    EXPECT_FLOAT_EQ(odd.CellAngle(), 120.0f);

    TImage3D skew(8, 4, 1, 1);
    skew.SetCellAngle(90.004f);
    // An angle this close to 90 counts as square, so nothing is resampled and the angle is not
    // even rounded.
    skew.AdjustAngle();
    EXPECT_FLOAT_EQ(skew.CellAngle(), 90.004f);
    skew.SetCellAngle(120.0f);
    *skew.GetData()->At(1, 2, 0) = 1.0f;
    // Row y moves by y * cos(120): for row 2 that is 2 * -0.5 = -1 voxel. The height shrinks to 4
    // * sin(120), about 3.46.
    skew.AdjustAngle();
    EXPECT_FLOAT_EQ(skew.CellAngle(), 90.0f);
    // Row 2 is shifted by +1 voxel: x takes the value at x + 1.
    EXPECT_NEAR(*skew.GetData()->At(0, 2, 0), 1.0f, 1e-5);
    EXPECT_NEAR(skew.PhysicalY(), 4 * std::sin(120 * M_PI / 180), 1e-5);

    TImage3D rep(4, 4, 2, 1);
    rep.SetCurrentImage(1);
    // Taken after SetCurrentImage, so that the section image's first allocation is not counted as
    // growth.
    const std::int64_t mem = ImageMemory();
    rep.Repeat(2, 1, 3);
    // Makes 2 * 1 * 3 = 6 copies, so 8 x 4 x 6 voxels. The growth is 5 * 128 bytes of voxels plus
    // 16 pixels * 4 bytes for the section, 704 in all.
    EXPECT_EQ(rep.Nz(), 6);
    // Five more copies of the voxels, and the section image's one section grows.
    EXPECT_EQ(ImageMemory() - mem, 4 * 4 * 2 * 4 * 5 + (8 * 4 - 4 * 4) * 4);
}

TEST(Volume, TransformsAndFilters)
{
    TImage3D v(8, 8, 8, 1);
    FillRamp(v);
    v.SetUnits(1);
    v.SetCellAngle(80);
    const std::vector<float> start(v.GetData()->Data(), v.GetData()->Data() + 512);
    v.FFT();
    EXPECT_EQ(v.UnitCode(), 4);
    EXPECT_FALSE(v.IsRealSpace());
    // Reciprocal axes enclose the supplementary angle, 180 - 80 = 100, and the inverse transform
    // turns it back.
    EXPECT_FLOAT_EQ(v.CellAngle(), 100.0f);
    v.IFFT(false);
    EXPECT_EQ(v.UnitCode(), 1);
    EXPECT_TRUE(v.IsRealSpace());
    EXPECT_FLOAT_EQ(v.CellAngle(), 80.0f);
    // The round trip must include the normalisation: a bare transform pair would return each value
    // 512 times too large.
    for (int i = 0; i < 512; ++i)
        ASSERT_NEAR(v.GetData()->Data()[i], start[std::size_t(i)], 1e-4);

    TImage3D high(v, static_cast<TIntBox*>(nullptr));
    // Radius 0 removes nothing, not even the mean.
    high.HighPassFilter(0);
    for (int i = 0; i < 512; ++i)
        ASSERT_NEAR(high.GetData()->Data()[i], start[std::size_t(i)], 1e-4);
    TImage3D low(v, static_cast<TIntBox*>(nullptr));
    // Read before filtering, which works in place. At radius 0 the low pass keeps just the zero
    // frequency, so each voxel becomes this mean.
    const float mean = low.GetData()->Mean();
    low.LowPassFilter(0);
    for (int i = 0; i < 512; ++i)
        ASSERT_NEAR(low.GetData()->Data()[i], mean, 1e-4);

    TImage3D f2(v, static_cast<TIntBox*>(nullptr));
    f2.FFT2D();
    // Transforming section by section leaves the volume marked as real space although its values
    // are now complex, so IsRealSpace() does not reveal a 2D transform.
    EXPECT_TRUE(f2.IsRealSpace());
    EXPECT_TRUE(f2.IsComplex());
    f2.IFFT2D(false);
    for (int i = 0; i < 512; ++i)
        ASSERT_NEAR(f2.GetData()->Data()[i], start[std::size_t(i)], 1e-4);
}

TEST(Volume, BackProjectionAtTiltZero)
{
    TImage3D v(64, 64, 64, 1);
    TImage projection(64, 64, kPixelFloat32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            *projection.GetArray()->At(x, y) = float(1 + x + 64 * y);
    v.InitFill();
    v.FillFromProjection(&projection, 0.0f, 90.0f);
    // Pixel (x, y) lands in voxel (x, 64 - y, 32); row 0 falls outside.
    EXPECT_EQ(*v.FillWeights()->At(10, 64 - 5, 32), 2.0f);
    v.EndFill();
    EXPECT_FALSE(v.FillOpen());
    double sumOutside = 0;
    for (int z = 0; z < 64; ++z)
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const float got = *v.GetData()->At(x, y, z);
                // Voxel row 0 would need pixel row 64, which does not exist, so it has to stay
                // empty like the other sections.
                if (z == 32 && y >= 1)
                    ASSERT_EQ(got, float(1 + x + 64 * (64 - y))) << x << "," << y;
                else
                    sumOutside += std::fabs(got);
            }
    EXPECT_EQ(sumOutside, 0.0);

    // A fill that was never opened is opened by the first projection.
    TImage3D u(64, 64, 64, 1);
    u.FillFromProjection(&projection, 0.0f, 90.0f);
    EXPECT_TRUE(u.FillOpen());
}

TEST(Volume, StackToVolumeAndBack)
{
    TImage3D v(6, 5, 4, 2);
    // Count() gives 120 voxels, and a complex voxel takes two floats, hence 240 values.
    for (std::int64_t i = 0; i < 2 * v.GetData()->Count(); ++i)
        v.GetData()->Data()[i] = float(i);
    TImageStack stack(&v);
    ASSERT_EQ(stack.GetCount(), 4);
    EXPECT_TRUE(stack.GetImage(3)->IsComplex());
    TImage3D back(&stack);
    EXPECT_EQ(back.Nz(), 4);
    EXPECT_TRUE(back.IsComplex());
    EXPECT_EQ(std::memcmp(back.GetData()->Data(), v.GetData()->Data(), std::size_t(v.GetData()->Bytes())), 0);
}

TEST(Volume, PeaksFromATable)
{
    TImage3D v(8, 8, 8, 1);
    TImage narrow(3, 2, kPixelFloat32);
    {
        testsupport::AlertRecorder alerts;
        // Three columns are too few for a peak table: it is refused with one alert. The recorder
        // lives just for this block.
        v.SetPeakList(&narrow);
        EXPECT_EQ(alerts.Alerts().size(), 1);
    }
    TImage table(4, 3, kPixelFloat32);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            *table.GetArray()->At(c, r) = float(10 * r + c);
    v.SetPeakList(&table);
    ASSERT_NE(v.GetPeakList(), nullptr);
    EXPECT_EQ(v.GetPeakList()->GetCount(), 3);
    // Each table row is one peak and column 2 holds its z: row 2 gives 10 * 2 + 2 = 22.
    EXPECT_EQ(v.GetPeakList()->GetItem(2)->z, 22.0);
    EXPECT_TRUE(v.ShowsPeaks());
}

} // namespace
