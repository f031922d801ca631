// The fused, blocked multislice step against the plain sequence (product,
// the FFT library's own 2D transform, product, inverse) computed here, on
// sizes whose blocks leave tails, off the library's alignment, on several
// threads, and with the wave seen or left in reciprocal space; steps fused
// across slices against single steps, and a propagation that looks at the
// wave after chosen slices only.
#include <gtest/gtest.h>

#include <fftw3.h>

#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "image/FFTPlans.h"
#include "image/TArray.h"
#include "simulation/engine/Multislice.h"
#include "simulation/engine/MultisliceStep.h"

namespace EngineMultisliceStepTest {

// Deterministic, unstructured samples of unit size.
std::vector<float> Samples(int w, int h, double seed)
{
    // Each complex sample takes two neighbouring floats, real part first, so a w x h wave holds 2
    // * w * h values. The cast comes before the product to keep the size out of int arithmetic.
    std::vector<float> v(2 * std::size_t(w) * h);
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = float(std::sin(seed * double(i) + 0.013 * double(i * i % 977)));
    return v;
}

// The plain step in double: a *= t, forward 2D DFT, *= p, and (inverse) back.
std::vector<double> PlainStep(const std::vector<float>& wave, const std::vector<float>& t, const std::vector<float>& p,
                              int w, int h, bool inverse)
{
    const std::size_t n = std::size_t(w) * h;
    // One array serves as input and output of both transforms. It comes from the library's
    // allocator, so it must go back through fftw_free.
    fftw_complex* a = fftw_alloc_complex(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Complex product written out, widened to double before multiplying so that the reference
        // adds no float rounding of its own: (1 + 2i)(3 + 4i) gives 3 - 8 = -5 and 4 + 6 = 10.
        a[i][0] = double(wave[2 * i]) * t[2 * i] - double(wave[2 * i + 1]) * t[2 * i + 1];
        a[i][1] = double(wave[2 * i]) * t[2 * i + 1] + double(wave[2 * i + 1]) * t[2 * i];
    }
    {
        // FFTW's planner, plan destruction included, may not run on two threads at once, so the
        // lock is held until the plan is gone.
        std::lock_guard<std::mutex> planning(FFTPlannerMutex());
        // The array already holds data here: FFTW_ESTIMATE plans without touching it, whereas a
        // measuring plan would overwrite it. The slow dimension goes first, hence h before w.
        fftw_plan f = fftw_plan_dft_2d(h, w, a, a, FFTW_FORWARD, FFTW_ESTIMATE);
        fftw_execute(f);
        fftw_destroy_plan(f);
    }
    for (std::size_t i = 0; i < n; ++i) {
        // Both parts are copied out first, because the line for the imaginary part still needs the
        // real part that the line before it overwrites.
        const double re = a[i][0], im = a[i][1];
        a[i][0] = re * p[2 * i] - im * p[2 * i + 1];
        a[i][1] = re * p[2 * i + 1] + im * p[2 * i];
    }
    // FFTW does not normalise, so the way there and back multiplies the wave by w * h, 800 for 40
    // x 20. The factor stays in the result, and the step under test has to show it too. Without
    // the inverse the result is the spectrum after p.
    if (inverse) {
        std::lock_guard<std::mutex> planning(FFTPlannerMutex());
        fftw_plan b = fftw_plan_dft_2d(h, w, a, a, FFTW_BACKWARD, FFTW_ESTIMATE);
        fftw_execute(b);
        fftw_destroy_plan(b);
    }
    std::vector<double> out(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        out[2 * i] = a[i][0];
        out[2 * i + 1] = a[i][1];
    }
    fftw_free(a);
    return out;
}

// Largest error of a single component over the largest component of the reference, so small
// components are not judged by their own size. The array a must hold ref.size() floats, and ref
// needs a nonzero value to divide by.
double RelativeDifference(const float* a, const std::vector<double>& ref)
{
    double diff = 0, scale = 0;
    for (std::size_t i = 0; i < ref.size(); ++i) {
        diff = std::max(diff, std::abs(double(a[i]) - ref[i]));
        scale = std::max(scale, std::abs(ref[i]));
    }
    return diff / scale;
}

// A wave buffer with the library's alignment, or one float off it.
struct TWaveBuffer {
    // The shift is two floats, one complex sample of 8 bytes, so real and imaginary parts keep
    // their places. The two extra floats leave room for the shifted copy.
    TWaveBuffer(const std::vector<float>& v, bool aligned)
        : base(fftwf_alloc_real(v.size() + 2)), data(base + (aligned ? 0 : 2))
    {
        std::copy(v.begin(), v.end(), data);
    }
    // It is base that was allocated; data may point past it and must not be freed.
    ~TWaveBuffer() { fftwf_free(base); }
    // A copy would share base and free it a second time.
    TWaveBuffer(const TWaveBuffer&) = delete;
    TWaveBuffer& operator=(const TWaveBuffer&) = delete;
    // Members are initialised in the order of declaration, and data is computed from base, so base
    // has to stay first.
    float* base;
    float* data;
};

TEST(MultisliceStep, EqualsThePlainStepWithBlockTailsUnalignedAndInReciprocalSpace)
{
    struct Case {
        int w, h;
        bool aligned, back;
    };
    // Beside even sizes there are an odd one, a single row, a shifted buffer, and a last case
    // whose wave stays in reciprocal space.
    for (const Case c : {Case{64, 32, true, true}, Case{40, 20, true, true}, Case{33, 9, true, true},
                         Case{24, 1, true, true}, Case{48, 24, false, true}, Case{40, 20, true, false}}) {
        const auto wave = Samples(c.w, c.h, 0.37), t = Samples(c.w, c.h, 0.71), p = Samples(c.w, c.h, 1.13);
        const auto expected = PlainStep(wave, t, p, c.w, c.h, c.back);
        TWaveBuffer buffer(wave, c.aligned);
        TMultisliceStep step;
        QString error;
        ASSERT_TRUE(step.Prepare(c.w, c.h, error)) << error.toStdString();
        // The empty braces stand for no spectrum hook; they are there to reach the last argument,
        // which chooses whether the wave is transformed back.
        ASSERT_TRUE(step.Run(buffer.data, t.data(), p.data(), 1, {}, c.back));
        // The bound is about 17 float epsilons, relative to the largest component.
        EXPECT_LT(RelativeDifference(buffer.data, expected), 2e-6) << c.w << " x " << c.h << " aligned " << c.aligned
                                                                    << " back " << c.back;
    }
}

TEST(MultisliceStep, SpectrumHookSeesTheWaveAfterThePropagator)
{
    const int w = 40, h = 24;
    const auto wave = Samples(w, h, 0.37), t = Samples(w, h, 0.71), p = Samples(w, h, 1.13);
    // Two references from the same input: the wave as the hook should see it, before the inverse
    // transform, and as the buffer should hold it afterwards.
    const auto spectrum = PlainStep(wave, t, p, w, h, false), real = PlainStep(wave, t, p, w, h, true);
    TWaveBuffer buffer(wave, true);
    TMultisliceStep step;
    QString error;
    ASSERT_TRUE(step.Prepare(w, h, error));
    int calls = 0;
    ASSERT_TRUE(step.Run(buffer.data, t.data(), p.data(), 3, [&](const float* s) {
        ++calls;
        EXPECT_LT(RelativeDifference(s, spectrum), 2e-6);
    }));
    // Three threads share the step, yet the hook runs once for the whole wave. The counter is a
    // plain int and relies on that.
    EXPECT_EQ(calls, 1);
    EXPECT_LT(RelativeDifference(buffer.data, real), 2e-6);
}

TEST(MultisliceStep, EveryThreadCountGivesTheSameNumbers)
{
    const int w = 96, h = 72;
    const auto wave = Samples(w, h, 0.37), t = Samples(w, h, 0.71), p = Samples(w, h, 1.13);
    TMultisliceStep step;
    QString error;
    ASSERT_TRUE(step.Prepare(w, h, error));
    TWaveBuffer serial(wave, true);
    // Each step works on the output of the one before, so a deviation in an early step is carried
    // into the compared result.
    for (int s = 0; s < 3; ++s)
        ASSERT_TRUE(step.Run(serial.data, t.data(), p.data(), 1));
    for (int threads : {2, 5, 0}) {
        TWaveBuffer parallel(wave, true);
        for (int s = 0; s < 3; ++s)
            ASSERT_TRUE(step.Run(parallel.data, t.data(), p.data(), threads));
        // Exact equality, not a tolerance: dividing the work differently must not change the order
        // of any rounding that reaches the result. ASSERT stops at the first of the 13824 floats
        // that differs.
        for (std::size_t i = 0; i < wave.size(); ++i)
            ASSERT_EQ(parallel.data[i], serial.data[i]) << "threads " << threads << " at " << i;
    }
}

} // namespace EngineMultisliceStepTest

namespace EngineMultisliceStepTest {

TEST(MultisliceStep, FusedStepsGiveTheNumbersOfSingleStepsAndStopWhenAsked)
{
    // Values grow by at most 2 * w * h = 5120 in norm per step, as t and p stay below sqrt(2) in
    // modulus; five steps remain far inside the range of float.
    const int w = 64, h = 40, count = 5;
    const auto wave = Samples(w, h, 0.37), p = Samples(w, h, 1.13);
    // Two different transmissions alternate, slices 0, 2 and 4 taking the first, so a fused run
    // that mixes up its slices gives other numbers.
    const std::vector<std::vector<float>> t = {Samples(w, h, 0.71), Samples(w, h, 0.53)};
    TMultisliceStep step;
    QString error;
    ASSERT_TRUE(step.Prepare(w, h, error));
    TWaveBuffer single(wave, true), fused(wave, true), stopped(wave, true);
    for (int k = 0; k < count; ++k)
        ASSERT_TRUE(step.Run(single.data, t[std::size_t(k % 2)].data(), p.data(), 2));
    auto slice = [&](int k) { return t[std::size_t(k % 2)].data(); };
    std::vector<int> asked;
    // The callback receives the number of steps finished and answers whether to go on; the return
    // value is the number of steps done.
    ASSERT_EQ(step.RunSteps(fused.data, count, slice, p.data(), 3, [&](int done) {
        asked.push_back(done);
        return true;
    }), count);
    for (std::size_t i = 0; i < wave.size(); ++i)
        ASSERT_EQ(fused.data[i], single.data[i]) << "at " << i;
    // Asked between steps only: after the fifth of five there is nothing left to stop.
    EXPECT_EQ(asked, (std::vector<int>{1, 2, 3, 4}));

    // Stopped after two steps: the wave is that of two single steps, in real space.
    TWaveBuffer two(wave, true);
    for (int k = 0; k < 2; ++k)
        ASSERT_TRUE(step.Run(two.data, slice(k), p.data(), 1));
    // The answer is true after step 1 and false after step 2, so two of the five steps are done.
    // The buffer must then hold a complete real-space wave, although the run was set up to go on.
    EXPECT_EQ(step.RunSteps(stopped.data, count, slice, p.data(), 1, [](int done) { return done < 2; }), 2);
    for (std::size_t i = 0; i < wave.size(); ++i)
        ASSERT_EQ(stopped.data[i], two.data[i]) << "at " << i;
}

} // namespace EngineMultisliceStepTest

namespace EngineMultisliceStepTest {

// Looked at after chosen slices only, the propagation gives the waves of one
// that looks after every slice, reports every slice and stops when asked.
TEST(MultisliceStep, PropagationLookingAtChosenSlicesOnly)
{
    TMultisliceSetup s;
    s.width = s.height = 48;
    s.aStar = s.bStar = 0.1;
    s.gMax = 1.6;
    s.sliceThickness = 2.0;
    s.wavelength = 0.0197;
    s.sigma = 6.5e-4;
    std::vector<std::shared_ptr<const TArray>> slices;
    // Three distinct slices serve a propagation of ten, so they have to be repeated.
    for (double seed : {0.71, 0.53, 0.29}) {
        auto v = std::make_shared<TArray>(48, 48, TArray::kComplex);
        const auto samples = Samples(48, 48, seed);
        for (int i = 0; i < v->Count(); ++i)
            v->Data()[2 * i] = 30.0f * samples[std::size_t(2 * i)];
        slices.push_back(v);
    }
    // Each call builds its own TMultislice, so the two runs compared below share only the setup
    // and the slices.
    auto run = [&](const std::function<bool(int)>& outputAt, std::map<int, std::vector<float>>& seen,
                   std::vector<int>& progress, const std::atomic<bool>* stop, QString& error) {
        TMultislice ms;
        TMultisliceControl control{2, stop, [&](int done, int) { progress.push_back(done); }, outputAt};
        if (!ms.Prepare(s, slices, control, error))
            return false;
        TArray wave(48, 48, TArray::kComplex);
        wave = std::complex<float>(1.0f, 0.0f);
        return ms.Propagate(wave, 10, [&](int slice, const TArray& w, QString&) {
            // The values are copied out under the slice's number, because the array is only lent
            // to the callback.
            seen[slice].assign(w.Data(), w.Data() + w.FloatCount());
            return true;
        }, control, error);
    };
    std::map<int, std::vector<float>> every, chosen;
    std::vector<int> progressEvery, progressChosen;
    QString error;
    // An empty outputAt selects no subset: the wave is handed over after all ten slices.
    ASSERT_TRUE(run({}, every, progressEvery, nullptr, error)) << error.toStdString();
    ASSERT_TRUE(run([](int slice) { return slice == 4 || slice == 7; }, chosen, progressChosen, nullptr, error));
    EXPECT_EQ(every.size(), 10u);
    ASSERT_EQ(chosen.size(), 2u);
    // Skipping the looks in between must not alter a single bit of the waves that are looked at.
    EXPECT_EQ(chosen[4], every[4]);
    EXPECT_EQ(chosen[7], every[7]);
    const std::vector<int> eachSlice = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(progressEvery, eachSlice);
    EXPECT_EQ(progressChosen, eachSlice);

    std::atomic<bool> stop{false};
    std::map<int, std::vector<float>> none;
    std::vector<int> progress;
    TMultislice ms;
    TMultisliceControl control{1, &stop, [&](int done, int) {
        progress.push_back(done);
        // A report after the fourth slice would clear the flag again, so the run has to notice it
        // directly after the third. No slice is chosen for output, which means the stop has to
        // work without a look at the wave.
        stop = done == 3;
    }, [](int) { return false; }};
    ASSERT_TRUE(ms.Prepare(s, slices, control, error));
    TArray wave(48, 48, TArray::kComplex);
    wave = std::complex<float>(1.0f, 0.0f);
    EXPECT_FALSE(ms.Propagate(wave, 10, [](int, const TArray&, QString&) { return true; }, control, error));
    EXPECT_EQ(error, "Calculation Canceled");
    EXPECT_EQ(progress, (std::vector<int>{1, 2, 3}));
}

} // namespace EngineMultisliceStepTest
