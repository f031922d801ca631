// Filters over image lists with one shared plan pair, and the stack filter
// and binning operations built on them.
#include <gtest/gtest.h>

#include <QThreadPool>
#include <cstring>
#include <memory>

#include "image/TImage.h"
#include "stack/ImageListFilters.h"
#include "stack/TImageStack.h"
#include "stack/TStackImage.h"
#include "support/TestSupport.h"

namespace {

// Checks list filters and stack operations on reproducible pseudo-random images. Equal seeds give
// identical twins, so one image can go through a shared-plan list call while its twin takes the
// single-image call, and SameValues compares the results. The stack tests use the same noise to
// show that binning leaves its source alone and that the two stack filters differ. Noise returns
// an image that its caller must delete.
TImage* Noise(int w, int h, unsigned seed)
{
    auto* image = new TImage(w, h, kPixelFloat32);
    std::uint32_t s = seed;
    float* d = image->GetArray()->Data();
    for (int k = 0; k < w * h; ++k) {
        s = s * 1664525u + 1013904223u;
        // Dropping the low 8 bits leaves 24, which a float holds exactly, so the values lie in [0,
        // 1).
        d[k] = float(s >> 8) / float(1 << 24);
    }
    return image;
}

bool SameValues(const TImage& a, const TImage& b)
{
    // The byte count comes from a alone, so both images must have the same size.
    return a.IsComplex() == b.IsComplex()
           && std::memcmp(a.GetData(), b.GetData(), std::size_t(a.GetArray()->FloatCount()) * 4) == 0;
}

TEST(ListFilters, ListGivesWhatEachImageGetsAloneAtAnyThreadCount)
{
    for (int height : {24, 1}) {
        SCOPED_TRACE(height);
        QList<TImage*> list;
        std::vector<std::unique_ptr<TImage>> alone;
        for (unsigned i = 0; i < 6; ++i) {
            list.append(Noise(32, height, i + 1));
            alone.emplace_back(Noise(32, height, i + 1));
            alone.back()->AnnularHighPassFilter(4.0f, 5, false);
        }
        QThreadPool::globalInstance()->setMaxThreadCount(8);
        ApplyHighPassFilter(list, 4.0f, 5, false);
        for (int i = 0; i < 6; ++i)
            EXPECT_TRUE(SameValues(*list[i], *alone[std::size_t(i)])) << i;
        qDeleteAll(list);
    }
}

TEST(ListFilters, ImagesOfAnotherSizeAreRefused)
{
    testsupport::AlertRecorder alerts;
    std::unique_ptr<TImage> a(Noise(16, 16, 1)), b(Noise(16, 8, 2));
    std::unique_ptr<TImage> before(new TImage(*a, nullptr));
    QList<TImage*> list{a.get(), b.get()};
    // The second image is 8 rows high, not 16, so one plan pair cannot fit both. The refusal has
    // to come before any transform, or a would already be changed.
    EXPECT_FALSE(ApplyListFilter(list, [](TImage& image, fftwf_plan f, fftwf_plan) { image.FFTWithPlan(f); }));
    EXPECT_EQ(alerts.Alerts().size(), 1);
    EXPECT_TRUE(SameValues(*a, *before));
    EXPECT_TRUE(ApplyListFilter({}, [](TImage&, fftwf_plan, fftwf_plan) {}));
}

TEST(ListFilters, StackBinningMakesANewStack)
{
    TImageStack stack;
    for (unsigned i = 0; i < 5; ++i) {
        std::unique_ptr<TImage> n(Noise(16, 16, i));
        stack.Add(new TStackImage(n.get(), &stack));
    }
    // Taken by value before binning, so a change to the source pixels would show up below.
    const float corner = *stack.GetImage(4)->GetArray()->At(0, 0);
    std::unique_ptr<TImageStack> binned(stack.binImage(2));
    ASSERT_NE(binned, nullptr);
    EXPECT_EQ(binned->GetCount(), 5);
    EXPECT_EQ(binned->GetImage(0)->Width(), 8);
    EXPECT_EQ(stack.GetImage(0)->Width(), 16);
    EXPECT_EQ(*stack.GetImage(4)->GetArray()->At(0, 0), corner);
}

TEST(ListFilters, SharpenAndSmoothDiffer)
{
    TImageStack a, b;
    for (unsigned i = 0; i < 2; ++i) {
        std::unique_ptr<TImage> n(Noise(16, 16, i));
        a.Add(new TStackImage(n.get(), &a));
        b.Add(new TStackImage(n.get(), &b));
    }
    a.Sharpen();
    b.Smooth();
    EXPECT_FALSE(SameValues(*a.GetImage(1), *b.GetImage(1)));
}

} // namespace
