/*
 * Checks how pixel arrays get, share out and give back their memory: construction from raw bytes,
 * rows, parts and regions, assignment, changes between real and complex, and the pool of freed
 * buffers. ArrayMemory() runs through these tests as a byte counter; a test notes it first and
 * compares differences, so arrays alive elsewhere do not matter. An array that could not be made
 * still exists as an object, but has no data and a count of 0, and callers must ask HasData() or
 * hand the pointer to ReleaseEmptyArray(). The reuse limit and the memory override belong to the
 * whole program, so tests that change them set them again at the end.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "ArrayTestHelpers.h"
#include "core/platform/PhysicalMemory.h"
#include "image/ArrayBufferReuse.h"
#include "image/ArrayMemory.h"
#include "image/FFTPlans.h"
#include "support/TestSupport.h"

using namespace arraytest;

namespace {
// Plans for this test program are made instantly; measured planning is for
// the application and the benchmarks.
const bool kFastPlanning = (SetFFTPlanningRigor(FFTRigor::Estimate), true);
} // namespace

TEST(ArrayStorage, RawDataTypesConvertToFloats)
{
    // One raw pixel in its source format, with the value it should have after conversion. Real
    // formats expect an imaginary part of 0.
    struct Case {
        PixelDataType type;
        std::vector<unsigned char> bytes;
        std::complex<float> expected;
    };
    // Takes the bytes in the machine's own order through memcpy, which needs no alignment and
    // breaks no aliasing rule.
    auto bytesOf = [](auto v) {
        std::vector<unsigned char> b(sizeof(v));
        std::memcpy(b.data(), &v, sizeof(v));
        return b;
    };
    auto pairOf = [](auto re, auto im) {
        std::vector<unsigned char> b(2 * sizeof(re));
        std::memcpy(b.data(), &re, sizeof(re));
        std::memcpy(b.data() + sizeof(re), &im, sizeof(im));
        return b;
    };
    const std::vector<Case> cases = {
        {kPixelInt8, {0xFF}, -1.0f},
        {kPixelUInt8, {0xFF}, 255.0f},
        {kPixelInt16, bytesOf(std::int16_t(-300)), -300.0f},
        {kPixelUInt16, bytesOf(std::uint16_t(65535)), 65535.0f},
        {kPixelInt32, bytesOf(std::int32_t(-70000)), -70000.0f},
        {kPixelUInt32, bytesOf(std::uint32_t(4000000000u)), 4e9f},
        {kPixelFloat32, bytesOf(1.5f), 1.5f},
        {kPixelFloat64, bytesOf(0.1), 0.1f},
        {kPixelComplex32, pairOf(1.0f, -2.0f), {1.0f, -2.0f}},
        {kPixelComplex64, pairOf(3.0, 0.25), {3.0f, 0.25f}},
        {kPixelRGBA32, {0, 100, 200, 50}, 153.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.type));
        const std::int64_t before = ArrayMemory();
        {
            // Lives in an inner block so that its destructor has run before the counter is
            // compared with its first value.
            TArray a(1, 1, c.bytes.data(), c.type);
            const bool complex = c.type == kPixelComplex32 || c.type == kPixelComplex64;
            EXPECT_EQ(a.IsComplex(), complex);
            // Each pixel is stored as one float, or two if complex, whatever the width of the
            // source type; an 8-byte double therefore also takes 4 bytes here.
            EXPECT_EQ(ArrayMemory() - before, complex ? 8 : 4);
            EXPECT_FLOAT_EQ(Pixel(a, 0, 0).real(), c.expected.real());
            EXPECT_FLOAT_EQ(Pixel(a, 0, 0).imag(), c.expected.imag());
            EXPECT_EQ(a.Storage(), 0);
            EXPECT_EQ(a.CachedMean(), kNoStatistic);
        }
        EXPECT_EQ(ArrayMemory(), before);
    }
}

TEST(ArrayStorage, NullDataGivesZerosAndIsCounted)
{
    const std::int64_t before = ArrayMemory();
    TArray raw(3, 2, nullptr, kPixelUInt16);
    TArray real(3, 2, TArray::kReal, nullptr);
    TArray complex(3, 2, TArray::kComplex, nullptr);
    TArray row(5, TArray::kComplex, nullptr);
    // Six real pixels take 24 bytes, six complex ones 48, and the row of five complex pixels 40.
    EXPECT_EQ(ArrayMemory() - before, 24 + 24 + 48 + 40);
    EXPECT_EQ(row.Width(), 5);
    EXPECT_EQ(row.Height(), 1);
    for (const TArray* a : {&raw, &real, &complex, &row})
        for (int i = 0; i < a->FloatCount(); ++i)
            EXPECT_EQ(a->Data()[i], 0.0f);
}

TEST(ArrayStorage, ConstructionFromRowsAndFromParts)
{
    // The first row sets the width, so the extra 99 in the second row is dropped.
    TArray rows(std::vector<std::vector<double>>{{1.0, 2.0, 3.0}, {4.0, 5.0, 6.0, 99.0}});
    EXPECT_EQ(rows.Width(), 3);
    EXPECT_EQ(rows.Height(), 2);
    EXPECT_EQ(*rows.At(2, 1), 6.0f);

    TArray re = RealArray(2, 2, [](int x, int y) { return float(x + 2 * y); });
    TArray im = RealArray(2, 2, [](int x, int y) { return float(-x - y); });
    re.SetStorage(1);
    TArray z(re, im);
    EXPECT_TRUE(z.IsComplex());
    // The storage mark is taken from the real part; the imaginary part never had it set.
    EXPECT_EQ(z.Storage(), 1);
    EXPECT_EQ(Pixel(z, 1, 1), std::complex<float>(3.0f, -2.0f));
}

TEST(ArrayStorage, RefusesSizesThatAreNotPositiveOrOverflow)
{
    const std::int64_t before = ArrayMemory();
    // The last three pass a sign check but overflow an int: 65536 * 65536 is 2^32, which would
    // wrap to 0 in 32 bits, and 46341 is the smallest side whose square (2147488281) is above
    // INT_MAX.
    const std::pair<int, int> sizes[] = {{0, 5}, {5, 0}, {-1, 5}, {65536, 65536}, {INT_MAX, 2}, {46341, 46341}};
    for (auto [w, h] : sizes) {
        testsupport::AlertRecorder alerts;
        TArray a(w, h, TArray::kComplex);
        EXPECT_FALSE(a.HasData()) << w << "x" << h;
        EXPECT_EQ(a.Count(), 0);
        // Checked before the second array is made below, because the recorder would count that
        // one's alert too.
        ASSERT_EQ(alerts.Alerts().size(), 1);
        EXPECT_TRUE(alerts.Alerts()[0].contains(QString::number(w)));
        TArray* slot = new TArray(w, h, TArray::kReal);
        // Takes the pointer by reference and sets it to null for an array without data, so the
        // caller can not go on using it.
        EXPECT_FALSE(ReleaseEmptyArray(slot));
        EXPECT_EQ(slot, nullptr);
    }
    EXPECT_EQ(ArrayMemory(), before);
}

TEST(ArrayStorage, WholeAndRegionCopies)
{
    TArray src = RealArray(6, 6, [](int x, int y) { return float(10 * y + x); });
    src.SetCaches(1.0, 2.0f, 3.0f, 4.0);
    src.SetStorage(1);

    TArray whole(src);
    EXPECT_EQ(whole.CachedMean(), 1.0);
    EXPECT_EQ(whole.CachedStandardDeviation(), 4.0);
    EXPECT_EQ(whole.Storage(), 1);

    // Integer rectangles are ordered left, top, right, bottom, unlike the fractional ones used for
    // statistics. Columns 2 to 4 and rows 1 to 3 are copied, so the first pixel is 10 * 1 + 2 =
    // 12.
    TArray region(src, TIntRect{2, 1, 5, 4});
    ASSERT_EQ(region.Width(), 3);
    ASSERT_EQ(region.Height(), 3);
    EXPECT_EQ(*region.At(0, 0), 12.0f);
    EXPECT_EQ(*region.At(2, 2), 34.0f);
    // Statistics and storage describe the whole source and would be wrong for a part of it, so a
    // region copy starts without them.
    EXPECT_EQ(region.CachedMean(), kNoStatistic);
    EXPECT_EQ(region.Storage(), 0);

    const std::int64_t before = ArrayMemory();
    testsupport::AlertRecorder alerts;
    // Left equals right. An empty region gives an array without data but raises no alert, unlike
    // one that reaches past the edge.
    const TIntRect emptyRect{3, 2, 3, 5};
    TArray* empty = new TArray(&src, &emptyRect);
    EXPECT_FALSE(empty->HasData());
    EXPECT_FALSE(ReleaseEmptyArray(empty));
    EXPECT_EQ(empty, nullptr);
    EXPECT_EQ(ArrayMemory(), before);
    EXPECT_TRUE(alerts.Alerts().isEmpty());

    // Column 8 is beyond the width of 6. The region is refused, not clipped.
    TArray outside(src, TIntRect{4, 0, 8, 2});
    EXPECT_FALSE(outside.HasData());
    EXPECT_EQ(alerts.Alerts().size(), 1);
}

TEST(ArrayStorage, AssignmentNeedsEqualCountsAndKeepsShape)
{
    TArray a = RealArray(2, 3, [](int, int) { return 0.0f; });
    TArray b = RealArray(3, 2, [](int x, int y) { return float(3 * y + x); });
    b.SetCaches(5.0, 6.0f, 7.0f, 8.0);
    b.SetStorage(1);
    // Only the pixel counts have to match, 2 * 3 and 3 * 2. The floats are copied in storage order
    // and the target keeps its own width and height, so pixels may change their x and y.
    a = b;
    EXPECT_EQ(a.Width(), 2);
    EXPECT_EQ(a.Height(), 3);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(a.Data()[i], float(i));
    EXPECT_EQ(a.CachedMean(), 5.0);
    EXPECT_EQ(a.CachedMinimum(), 6.0f);
    EXPECT_EQ(a.CachedMaximum(), 7.0f);
    EXPECT_EQ(a.CachedStandardDeviation(), 8.0);
    EXPECT_EQ(a.Storage(), 1);

    testsupport::AlertRecorder alerts;
    TArray c(2, 2, TArray::kReal);
    a = c;
    ASSERT_EQ(alerts.Alerts().size(), 1);
    EXPECT_EQ(alerts.Alerts()[0], "Trying to equate two arrays of unequal size [2,3] = [2,2]");
    // The refused assignment left the old pixels in place.
    EXPECT_EQ(a.Data()[5], 5.0f);

    // kinds follow the source, and the counter follows the kinds
    const std::int64_t before = ArrayMemory();
    TArray z(3, 2, TArray::kComplex);
    a = z;
    EXPECT_TRUE(a.IsComplex());
    // The new complex array adds 6 * 8 = 48 bytes, and the target grows from 24 to 48 bytes to
    // take its values.
    EXPECT_EQ(ArrayMemory() - before, 48 + 24);
}

TEST(ArrayStorage, ScalarAssignment)
{
    TArray z(2, 2, TArray::kComplex);
    z = 3.0f;
    // A real scalar also clears the imaginary parts and leaves the array complex.
    EXPECT_EQ(Pixel(z, 1, 1), std::complex<float>(3.0f, 0.0f));
    TArray r(2, 2, TArray::kReal);
    r = std::complex<float>(1.0f, 2.0f);
    // A complex scalar turns a real array complex, since the imaginary part would otherwise have
    // no place.
    EXPECT_TRUE(r.IsComplex());
    EXPECT_EQ(Pixel(r, 0, 1), std::complex<float>(1.0f, 2.0f));
    r = 2.5;
    EXPECT_EQ(Pixel(r, 0, 1), std::complex<float>(2.5f, 0.0f));
}

TEST(ArrayStorage, KindChangesMoveTheCounter)
{
    const std::int64_t before = ArrayMemory();
    auto* a = new TArray(10, 10, TArray::kReal);
    EXPECT_EQ(ArrayMemory() - before, 400);
    a->ToComplex();
    EXPECT_EQ(ArrayMemory() - before, 800);
    delete a;
    EXPECT_EQ(ArrayMemory(), before);

    TArray z = ComplexArray(10, 10, [](int x, int y) { return std::complex<float>(float(x + 10 * y), -1.0f); });
    const std::int64_t withZ = ArrayMemory();
    z.KeepRealPartInPlace();
    EXPECT_FALSE(z.IsComplex());
    // The real parts are packed to the front of the same buffer, which keeps its full size, so the
    // counter must not move.
    EXPECT_EQ(ArrayMemory(), withZ);
    // The flag can go back because the buffer still has room for pairs. Nothing is moved by it, so
    // the first 100 floats are still the packed real parts.
    EXPECT_TRUE(z.SetComplexFlag(true));
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(z.Data()[i], float(i));

    testsupport::AlertRecorder alerts;
    TArray r(4, 4, TArray::kReal);
    EXPECT_FALSE(r.SetComplexFlag(true)); // a real buffer is too small
    EXPECT_FALSE(r.IsComplex());

    // A large array becomes complex in bands on several threads: every
    // value lands in its own pair, imaginary parts 0.
    const int w = 2048, h = 1537; // not a multiple of the bands
    std::vector<float> values(std::size_t(w) * h);
    // The values repeat only every 65521 pixels and are small enough to be exact as floats, so a
    // value written to a nearby wrong pair shows up.
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = float(i % 65521) - 7.0f;
    TArray large(w, h, TArray::kReal, values.data());
    large.ToComplex();
    ASSERT_TRUE(large.IsComplex());
    // Mismatches are counted and tested once, which avoids millions of separate checks.
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < values.size(); ++i)
        wrong += large.Data()[2 * i] != values[i] || large.Data()[2 * i + 1] != 0.0f;
    EXPECT_EQ(wrong, 0u);
}

TEST(ArrayStorage, ReusedBuffersStartAsZeros)
{
    const std::int64_t before = ArrayMemory();
    for (int round = 0; round < 3; ++round) {
        {
            // Destroyed at the end of this block, so its used buffer is free for the next array of
            // 300 * 300 * 2 = 180000 floats. That one must still start as zeros.
            TArray dirty = RandomArray(300, 300, true, unsigned(round)); // large enough to be kept for reuse
        }
        TArray clean(300, 300, TArray::kComplex);
        for (int i = 0; i < clean.FloatCount(); ++i)
            ASSERT_EQ(clean.Data()[i], 0.0f);
        // 600 * 150 * 2 is also 180000 floats, so a buffer of this size can serve both shapes.
        TArray shifted = RandomArray(600, 150, true, 9); // same float count, other shape
        shifted.ConvertToReciprocalSpaceStorage();
    }
    SetArrayBufferReuseLimit(0);
    SetArrayBufferReuseLimit(std::int64_t(512) << 20);
    ReleaseReusableArrayBuffers();
    EXPECT_EQ(ArrayMemory(), before);
}

// Work that makes the same large buffers run after run raises the reuse
// limit so that all of them are kept when freed and come back from the pool,
// but never beyond an eighth of the installed memory and never lowering it.
TEST(ArrayStorage, KeptBuffersComeBackWithinTheMemoryCap)
{
    constexpr std::size_t kFloats = std::size_t(1) << 18; // 1 MiB, above the reuse minimum
    constexpr std::int64_t kMiB = std::int64_t(1) << 20;
    // Frees `count` buffers, returns the bytes kept, and takes them back.
    auto keptOf = [&](int count) {
        // The counts given to FreeFloats must equal those allocated. All buffers are held at once
        // before any is freed, otherwise one buffer could go round and round and the pool would
        // never fill.
        std::vector<float*> buffers(std::size_t(count), nullptr);
        for (float*& p : buffers)
            p = AllocateFloats(kFloats);
        for (float* p : buffers)
            FreeFloats(p, kFloats);
        const std::int64_t kept = ReusableArrayBufferBytes();
        for (float*& p : buffers)
            p = AllocateFloats(kFloats);
        EXPECT_EQ(ReusableArrayBufferBytes(), 0); // every kept buffer was taken again
        for (float* p : buffers)
            FreeFloats(p, kFloats);
        // Empties the pool so that the next call starts counting from zero.
        ReleaseReusableArrayBuffers();
        return kept;
    };
    // Buffers left over from earlier tests would otherwise be counted as kept.
    ReleaseReusableArrayBuffers();
    SetPhysicalMemoryOverride(std::uint64_t(64) << 20); // a cap of 8 MiB
    SetArrayBufferReuseLimit(2 * kMiB);
    // Six buffers of 1 MiB are freed, but the limit leaves room for two.
    EXPECT_EQ(keptOf(6), 2 * kMiB);
    KeepArrayBuffersForReuse(6 * kMiB);
    EXPECT_EQ(keptOf(6), 6 * kMiB);
    KeepArrayBuffersForReuse(kMiB); // does not lower it
    EXPECT_EQ(keptOf(6), 6 * kMiB);
    KeepArrayBuffersForReuse(100 * kMiB); // capped
    // The request for 100 MiB stops at 64 / 8 = 8 MiB, so 8 of the 12 freed buffers stay.
    EXPECT_EQ(keptOf(12), 8 * kMiB);
    SetPhysicalMemoryOverride(0);
    SetArrayBufferReuseLimit(512 * kMiB);
}
