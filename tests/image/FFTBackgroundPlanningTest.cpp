// The plan cache under background rigor: a new size runs at once with an
// estimated plan, a measured one replaces it later, and both compute the
// same transform.
#include <QtConcurrent/QtConcurrentRun>
#include <QFuture>
#include <QList>

#include "FFTPlanTestHelpers.h"

using namespace fftplantest;

namespace {

struct BackgroundPlanCase {
    int width;
    int height;
    int sign;
    bool aligned;
};

class FFTBackgroundPlanning : public PlannerStateTest {};

} // namespace

TEST_F(FFTBackgroundPlanning, EstimatedAndMeasuredPlansGiveTheSameTransform)
{
    const BackgroundPlanCase cases[] = {
        {48, 40, FFTW_FORWARD, true},
        {48, 40, FFTW_BACKWARD, true},
        {36, 30, FFTW_FORWARD, false}, // a view into another buffer
        {60, 1, FFTW_FORWARD, true}, // one row: a one-dimensional transform
    };
    for (const BackgroundPlanCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " sign " << c.sign << " aligned "
                                        << c.aligned);
        const std::vector<float> input = RandomComplex(c.width, c.height, 7);
        const auto reference = DirectTransform(input, c.width, c.height, c.sign);
        const int offset = c.aligned ? 0 : 1;
        AlignedBuffer first(input.size() + 1), later(input.size() + 1), old(input.size() + 1);
        std::memcpy(first.Data(offset), input.data(), input.size() * sizeof(float));
        std::memcpy(later.Data(offset), input.data(), input.size() * sizeof(float));
        std::memcpy(old.Data(offset), input.data(), input.size() * sizeof(float));

        const TFFTPlanCounts before = FFTPlanCounts();
        fftwf_plan estimated = CachedFFTPlan(c.width, c.height, c.sign, c.aligned);
        ASSERT_NE(estimated, nullptr);
        EXPECT_EQ(FFTPlanCounts().provisional, before.provisional + 1);
        ExecutePlanOnBuffer(first.Data(offset), estimated);

        WaitForBackgroundFFTPlanning();
        const TFFTPlanCounts after = FFTPlanCounts();
        EXPECT_EQ(after.provisional, before.provisional);
        EXPECT_EQ(after.final, before.final + 1);
        EXPECT_EQ(after.pending, 0);
        fftwf_plan measured = CachedFFTPlan(c.width, c.height, c.sign, c.aligned);
        EXPECT_NE(measured, estimated);
        ExecutePlanOnBuffer(later.Data(offset), measured);
        // A caller that fetched the estimated plan before the swap may still run it.
        ExecutePlanOnBuffer(old.Data(offset), estimated);

        EXPECT_LT(RelativeDifference(first.Data(offset), reference), 5e-6);
        EXPECT_LT(RelativeDifference(later.Data(offset), reference), 5e-6);
        EXPECT_LT(RelativeDifference(later.Data(offset), first.Data(offset), input.size()), 5e-6);
        EXPECT_LT(RelativeDifference(old.Data(offset), first.Data(offset), input.size()), 1e-7);
    }
}

TEST_F(FFTBackgroundPlanning, OwnedPlansAreInstantAndTeachTheSize)
{
    const int w = 40, h = 40;
    EXPECT_FALSE(PlannerKnows(w, h, FFTW_FORWARD));
    fftwf_plan owned = CreateFFTPlan(w, h, FFTW_FORWARD);
    ASSERT_NE(owned, nullptr);
    const std::vector<float> input = RandomComplex(w, h, 11);
    AlignedBuffer data(input.size());
    std::memcpy(data.Data(), input.data(), input.size() * sizeof(float));
    ExecutePlanOnBuffer(data.Data(), owned);
    EXPECT_LT(RelativeDifference(data.Data(), DirectTransform(input, w, h, FFTW_FORWARD)), 5e-6);
    DestroyFFTPlan(owned);

    // The size was measured in the background: the cache holds the measured
    // plan and the next owned plan comes from the planner's knowledge.
    WaitForBackgroundFFTPlanning();
    EXPECT_TRUE(PlannerKnows(w, h, FFTW_FORWARD));
    EXPECT_EQ(FFTPlanCounts().final, 1);
    fftwf_plan again = CreateFFTPlan(w, h, FFTW_FORWARD);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(FFTPlanCounts().pending, 0);
    DestroyFFTPlan(again);
}

TEST_F(FFTBackgroundPlanning, EstimateRigorPlansAtOnceAndQueuesNothing)
{
    SetFFTPlanningRigor(FFTRigor::Estimate);
    ASSERT_NE(CachedFFTPlan(32, 24, FFTW_FORWARD), nullptr);
    fftwf_plan owned = CreateFFTPlan(32, 20, FFTW_FORWARD);
    ASSERT_NE(owned, nullptr);
    DestroyFFTPlan(owned);
    const TFFTPlanCounts counts = FFTPlanCounts();
    EXPECT_EQ(counts.final, 1);
    EXPECT_EQ(counts.provisional, 0);
    EXPECT_EQ(counts.pending, 0);
    EXPECT_FALSE(PlannerKnows(32, 24, FFTW_FORWARD));
}

TEST_F(FFTBackgroundPlanning, KnownSizesStartWithTheirMeasuredPlan)
{
    ASSERT_NE(CachedFFTPlan(30, 28, FFTW_FORWARD), nullptr);
    WaitForBackgroundFFTPlanning();
    // Same planner knowledge, empty cache: as a run that loaded its wisdom.
    ClearFFTPlanCache();
    ASSERT_NE(CachedFFTPlan(30, 28, FFTW_FORWARD), nullptr);
    const TFFTPlanCounts counts = FFTPlanCounts();
    EXPECT_EQ(counts.final, 1);
    EXPECT_EQ(counts.provisional, 0);
    EXPECT_EQ(counts.pending, 0);
}

TEST_F(FFTBackgroundPlanning, ClearingDropsQueuedMeasurements)
{
    for (int n = 20; n < 32; ++n)
        ASSERT_NE(CachedFFTPlan(n, n + 1, FFTW_FORWARD), nullptr);
    ClearFFTPlanCache();
    WaitForBackgroundFFTPlanning();
    // A measurement queued before the clear must not bring its size back.
    const TFFTPlanCounts counts = FFTPlanCounts();
    EXPECT_EQ(counts.final, 0);
    EXPECT_EQ(counts.provisional, 0);
    EXPECT_EQ(counts.pending, 0);
}

TEST_F(FFTBackgroundPlanning, ThreadsTransformNewSizesWhileTheBackgroundMeasures)
{
    // Several callers ask for new sizes at once, in both directions, while
    // measured plans are being swapped in; every result stays right.
    QList<QFuture<double>> runs;
    for (int t = 0; t < 6; ++t)
        runs.append(QtConcurrent::run([t] {
            double worst = 0;
            for (int round = 0; round < 4; ++round) {
                const int w = 24 + 2 * (t % 3), h = 20 + round;
                const std::vector<float> input = RandomComplex(w, h, unsigned(t * 10 + round));
                const auto reference = DirectTransform(input, w, h, FFTW_FORWARD);
                std::vector<float> data(input);
                ForwardFFTOfBuffer(data.data(), w, h);
                worst = std::max(worst, RelativeDifference(data.data(), reference));
                InverseFFTOfBuffer(data.data(), w, h);
                for (float& x : data)
                    x /= float(w * h);
                worst = std::max(worst, RelativeDifference(data.data(), input.data(), input.size()));
            }
            return worst;
        }));
    for (QFuture<double>& run : runs)
        EXPECT_LT(run.result(), 5e-6);
    WaitForBackgroundFFTPlanning();
    EXPECT_EQ(FFTPlanCounts().provisional, 0);
}
