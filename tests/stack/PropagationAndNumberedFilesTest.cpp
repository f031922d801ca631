// The propagation step over image lists, subtracting a number from an
// image, and stacks written as numbered series of files.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "image/ImageFileSeams.h"
#include "image/TImage.h"
#include "stack/ImageListFilters.h"
#include "stack/StackSeams.h"
#include "stack/TImageStack.h"
#include "support/TestSupport.h"

namespace {

// Exercises the propagation step, in-place subtraction and numbered file output on small images
// with known contents. Seeded complex noise goes through ForwardPropagateStack in place, so the
// tests keep copies or recreate the input from its seed. The file tests swap in a writer that logs
// each call in gWritten and dumps raw floats. The log and the installed writers outlive a test, so
// the log is cleared before each save it checks and the writers are reset afterwards.
std::unique_ptr<TImage> ComplexNoise(int w, int h, unsigned seed)
{
    auto image = std::make_unique<TImage>(w, h, kPixelComplex32);
    std::uint32_t s = seed;
    float* d = image->GetData();
    for (int k = 0; k < 2 * w * h; ++k) {
        s = s * 1664525u + 1013904223u;
        d[k] = float(s >> 8) / float(1 << 24) - 0.5f;
    }
    return image;
}

// exp(i phase(k)) in transform order: a free-space-like step.
std::unique_ptr<TImage> Propagator(int w, int h, float strength)
{
    auto p = std::make_unique<TImage>(w, h, kPixelComplex32);
    float* d = p->GetData();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Indices above the half size stand for negative frequencies: with w = 8, x = 4 stays
            // 4, while 5 becomes -3 and 7 becomes -1.
            const int kx = x <= w / 2 ? x : x - w, ky = y <= h / 2 ? y : y - h;
            const float phase = strength * float(kx * kx + ky * ky);
            d[2 * (y * w + x)] = std::cos(phase);
            d[2 * (y * w + x) + 1] = std::sin(phase);
        }
    // The values were filled in transform order, so the storage flag and the space flag must say
    // so. With storage left at 0 the propagator would be taken as real-space ordered and reordered
    // before use.
    p->GetArray()->SetStorage(1);
    p->SetRealSpace(false);
    return p;
}

TEST(ForwardPropagation, UnitPropagatorsGiveTheImagesBack)
{
    std::vector<std::unique_ptr<TImage>> images;
    QList<TImage*> list;
    for (unsigned s = 1; s <= 3; ++s) {
        images.push_back(ComplexNoise(24, 16, s));
        list.append(images.back().get());
    }
    std::vector<std::unique_ptr<TImage>> before;
    for (auto& i : images)
        before.push_back(std::make_unique<TImage>(*i));
    auto one = std::make_unique<TImage>(24, 16, kPixelComplex32);
    // Only the real parts are written; the factor is exactly one because the imaginary parts stay
    // at zero from construction.
    for (int k = 0; k < 24 * 16; ++k)
        one->GetData()[2 * k] = 1.0f;
    // Kept in real-space order: reordered in a copy, the caller's untouched.
    ASSERT_TRUE(ForwardPropagateStack(list, {one.get()}));
    EXPECT_EQ(one->GetArray()->Storage(), 0);
    for (std::size_t i = 0; i < images.size(); ++i) {
        EXPECT_EQ(images[i]->GetArray()->Storage(), 0);
        EXPECT_TRUE(images[i]->IsRealSpace());
        // The forward and inverse transforms round, so the values are compared within a tolerance.
        // A missing scale factor would still fail by far.
        for (int k = 0; k < 2 * 24 * 16; ++k)
            ASSERT_NEAR(images[i]->GetData()[k], before[i]->GetData()[k], 1e-5) << i << " " << k;
    }
}

// Runs six images in one call and their twins in six calls of one image each, all with the same
// propagator. The results must match in every bit, so neither the grouping nor the threads may
// affect the arithmetic.
TEST(ForwardPropagation, ParallelEqualsSerialBitForBit)
{
    auto p = Propagator(32, 32, 0.01f);
    std::vector<std::unique_ptr<TImage>> parallel, serial;
    QList<TImage*> list;
    for (unsigned s = 1; s <= 6; ++s) {
        parallel.push_back(ComplexNoise(32, 32, s));
        serial.push_back(ComplexNoise(32, 32, s));
        list.append(parallel.back().get());
    }
    ASSERT_TRUE(ForwardPropagateStack(list, {p.get()}));
    for (auto& image : serial)
        ASSERT_TRUE(ForwardPropagateStack({image.get()}, {p.get()}));
    for (std::size_t i = 0; i < serial.size(); ++i)
        EXPECT_EQ(std::memcmp(parallel[i]->GetData(), serial[i]->GetData(), 32 * 32 * 8), 0) << i;
    // The step is unitary: the norm is kept.
    double n0 = 0, n1 = 0;
    // The step overwrote its input, so seed 1 is used again to recreate what parallel[0] held
    // before.
    auto fresh = ComplexNoise(32, 32, 1);
    for (int k = 0; k < 2 * 32 * 32; ++k) {
        n0 += double(fresh->GetData()[k]) * fresh->GetData()[k];
        n1 += double(parallel[0]->GetData()[k]) * parallel[0]->GetData()[k];
    }
    EXPECT_NEAR(n1, n0, 1e-4 * n0);
}

// Covers a real image, a propagator of another width and an empty propagator list for a non-empty
// image list. Each refusal raises one alert, which makes three. Two empty lists count as success.
TEST(ForwardPropagation, BadListsAreRefused)
{
    testsupport::AlertRecorder alerts;
    auto real = std::make_unique<TImage>(8, 8, kPixelFloat32);
    auto p = Propagator(8, 8, 0.1f);
    EXPECT_FALSE(ForwardPropagateStack({real.get()}, {p.get()}));
    auto c = ComplexNoise(8, 8, 3);
    auto wrong = Propagator(4, 8, 0.1f);
    EXPECT_FALSE(ForwardPropagateStack({c.get()}, {wrong.get()}));
    EXPECT_FALSE(ForwardPropagateStack({c.get()}, {}));
    EXPECT_EQ(alerts.Alerts().size(), 3);
    EXPECT_TRUE(ForwardPropagateStack({}, {}));
}

TEST(ImageArithmetic, SubtractingANumberTouchesRealPartsOnly)
{
    auto c = ComplexNoise(4, 4, 9);
    const TImage before(*c);
    *c -= 0.0f;
    EXPECT_EQ(std::memcmp(c->GetData(), before.GetData(), 4 * 4 * 8), 0);
    *c -= 2.0f;
    for (int k = 0; k < 16; ++k) {
        EXPECT_FLOAT_EQ(c->GetData()[2 * k], before.GetData()[2 * k] - 2.0f);
        EXPECT_EQ(c->GetData()[2 * k + 1], before.GetData()[2 * k + 1]);
    }
    TImage r(3, 1, kPixelFloat32);
    r -= 1.5f;
    // A new image starts at zero, so all three pixels become -1.5 and the mean is exact.
    EXPECT_EQ(r.GetArray()->GetMean(), -1.5);
}

// Raw floats, as the writer the program installs would write them.
QStringList gWritten;
bool RawWriter(TImage& image, const QString& path, int dataType, bool, int fileKind)
{
    // Logged before the file is opened, so an attempt that fails to open still appears in the
    // list.
    gWritten << QStringLiteral("%1 %2 %3").arg(QFileInfo(path).fileName()).arg(dataType).arg(fileKind);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    return f.write(reinterpret_cast<const char*>(image.GetData()), image.GetArray()->Bytes())
           == image.GetArray()->Bytes();
}

void InstallRawWriter()
{
    TImageFileWriters w;
    w.saveInFormat = &RawWriter;
    SetImageFileWriters(w);
}

TEST(NumberedFiles, OneFilePerImageWithTheSeriesNumber)
{
    QTemporaryDir dir;
    InstallRawWriter();
    TImageStack stack;
    for (int i = 0; i < 12; ++i) {
        auto* image = new TImage(4, 3, kPixelFloat32);
        // The value encodes image and pixel: image 10, pixel 5 holds 1005, which is looked up in
        // the file below.
        for (int k = 0; k < 12; ++k)
            image->GetData()[k] = float(100 * i + k);
        ASSERT_TRUE(stack.Add(image));
    }
    gWritten.clear();
    ASSERT_TRUE(stack.SaveNumberedImages(dir.path() + "/series.raw"));
    ASSERT_EQ(gWritten.size(), 12);
    EXPECT_EQ(gWritten[0], "series_001.raw 7 2");
    EXPECT_EQ(gWritten[9], "series_010.raw 7 2");
    // File numbers start at 1, so series_011 holds the image with index 10. Its 4 x 3 floats take
    // 48 bytes.
    QFile f(dir.path() + "/series_011.raw");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    ASSERT_EQ(bytes.size(), 48);
    EXPECT_EQ(reinterpret_cast<const float*>(bytes.constData())[5], 1005.0f);

    // TIFF: 16-bit grey for real images, float pairs for complex ones.
    TImageStack complexStack;
    complexStack.Add(ComplexNoise(4, 4, 1).release());
    gWritten.clear();
    ASSERT_TRUE(complexStack.SaveNumberedTIFFImages(dir.path() + "/c.tif"));
    EXPECT_EQ(gWritten, QStringList({"c_001.tif 9 5"}));
    gWritten.clear();
    ASSERT_TRUE(stack.SaveNumberedTIFFImages(dir.path() + "/g.tif"));
    EXPECT_EQ(gWritten.front(), "g_001.tif 7 4");
    // The index is zero-based, so 99 gives 100. Only the last suffix is split off, which keeps the
    // dot in x.y, and the directory comes back absolute.
    EXPECT_EQ(TImageStack::NumberedImagePath(dir.path() + "/x.y.raw", 99), QDir(dir.path()).absolutePath() + "/x.y_100.raw");
    SetImageFileWriters(TImageFileWriters());
}

TEST(NumberedFiles, ExistingFilesNeedConsentAndMissingWriterFails)
{
    QTemporaryDir dir;
    TImageStack stack;
    stack.Add(new TImage(2, 2, kPixelFloat32));
    {
        // The inner scope closes the file, so its contents are on disk before the save looks for
        // it.
        QFile f(dir.path() + "/s_001.raw");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }
    InstallRawWriter();
    // With no question installed nobody can consent to overwriting. The save then writes nothing,
    // yet returns true: a declined overwrite is not an error.
    SetOverwriteQuestion(nullptr);
    gWritten.clear();
    EXPECT_TRUE(stack.SaveNumberedImages(dir.path() + "/s.raw"));
    EXPECT_TRUE(gWritten.isEmpty());
    QFile kept(dir.path() + "/s_001.raw");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep"));

    // Default writers hold no save function. The new name t.raw has no existing file, so the
    // failure comes from the missing writer and not from the overwrite check.
    SetImageFileWriters(TImageFileWriters());
    testsupport::AlertRecorder alerts;
    EXPECT_FALSE(stack.SaveNumberedImages(dir.path() + "/t.raw"));
    EXPECT_EQ(alerts.Alerts().size(), 1);
}

} // namespace
