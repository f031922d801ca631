/*
 * Checks a fit of a round Gaussian to loose pixel samples, and a pipeline that runs indexed jobs
 * on threads. Samples of known parameters are thinned, doubled or shuffled, then fitted from a
 * displaced start, so agreement with the truth shows that the fit needs neither a complete grid
 * nor a given order. The refusal test reuses the same sampler with inputs that cannot settle the
 * parameters. In the pipeline test each batch is closed by Wait before its counters are read, and
 * one pipeline serves all batches, including the one after a failure.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <stdexcept>
#include <vector>

#include "peaks/FitPipeline.h"
#include "peaks/RoundGaussianFit.h"

namespace fits_round_gaussian {

// Index i of the three vectors describes one sample, so whatever is dropped, doubled or reordered
// must be so in all three. The fit gets their raw pointers with a single shared count.
struct TPoints {
    std::vector<int> xs, ys;
    std::vector<float> values;
};

// b + A exp(-r^2 / w^2) sampled exactly at every pixel within radius of (cx, cy).
TPoints SampledDisc(double x0, double y0, double w, double b, double A, int cx, int cy, int radius)
{
    TPoints p;
    // The disc is centred on the whole pixel (cx, cy), not on the true centre (x0, y0), and its
    // rim is included: radius 3 gives 29 points.
    for (int y = cy - radius; y <= cy + radius; ++y)
        for (int x = cx - radius; x <= cx + radius; ++x)
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius) {
                p.xs.push_back(x);
                p.ys.push_back(y);
                p.values.push_back(float(b + A * std::exp(-((x - x0) * (x - x0) + (y - y0) * (y - y0)) / (w * w))));
            }
    return p;
}

} // namespace fits_round_gaussian

// Noise-free samples give back the Gaussian they came from, whatever the
// order of the points, with gaps in the rows, repeated points, and with the
// centre off the points' side (only one half of the peak sampled).
TEST(RoundGaussianFit, RecoversTheSampledGaussianFromAnyPointSet)
{
    using namespace fits_round_gaussian;
    struct TCase {
        const char* name;
        double x0, y0, w;
        int cx, cy, radius;
        bool shuffle, holes, half;
    };
    const TCase cases[] = {
        {"disc about the peak", 12.3, 11.6, 3.0, 12, 12, 7, false, false, false},
        {"shuffled, holed and repeated", 40.45, 38.8, 2.2, 40, 39, 6, true, true, false},
        {"one side of the peak only", 20.2, 19.7, 2.5, 20, 20, 8, true, false, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TPoints p = SampledDisc(c.x0, c.y0, c.w, 20.0, 100.0, c.cx, c.cy, c.radius);
        TPoints q;
        for (std::size_t i = 0; i < p.xs.size(); ++i) {
            // Removes the whole row cy + 2 (row 41 for cy = 39) and also the diagonals where x + y
            // is a multiple of 5.
            if (c.holes && (p.ys[i] == c.cy + 2 || (p.xs[i] + p.ys[i]) % 5 == 0))
                continue;
            // For cx = 20 the samples end at x = 19 while the true centre is 20.2, so the centre
            // has to be inferred from one flank.
            if (c.half && p.xs[i] > c.cx - 1)
                continue;
            // i counts the points of the full disc, not those kept, so points 0, 7, 14 and so on
            // are doubled if they survived the gaps.
            const int copies = c.holes && i % 7 == 0 ? 2 : 1;
            for (int k = 0; k < copies; ++k) {
                q.xs.push_back(p.xs[i]);
                q.ys.push_back(p.ys[i]);
                q.values.push_back(p.values[i]);
            }
        }
        if (c.shuffle) {
            std::vector<std::size_t> order(q.xs.size());
            for (std::size_t i = 0; i < order.size(); ++i)
                order[i] = i;
            // Shuffling indices instead of the vectors keeps each x, y and value together; the
            // fixed seed makes a failure repeatable.
            std::shuffle(order.begin(), order.end(), std::mt19937(5));
            TPoints s;
            for (const std::size_t i : order) {
                s.xs.push_back(q.xs[i]);
                s.ys.push_back(q.ys[i]);
                s.values.push_back(q.values[i]);
            }
            q = s;
        }
        TRoundGaussianParameters fit;
        // The start is wrong in all five parameters: the first case begins at (12.6, 11.3) with
        // width 4.2 instead of (12.3, 11.6) with 3.0.
        fit.x0 = c.cx + 0.6;
        fit.y0 = c.cy - 0.7;
        fit.width = c.w * 1.4;
        fit.baseline = 10.0;
        fit.amplitude = 60.0;
        double chisq = -1.0;
        ASSERT_TRUE(FitRoundGaussian(q.xs.data(), q.ys.data(), q.values.data(), int(q.xs.size()), fit, &chisq));
        EXPECT_NEAR(fit.x0, c.x0, 1e-4);
        EXPECT_NEAR(fit.y0, c.y0, 1e-4);
        // The width enters the model only as its square, so either sign describes the same peak.
        EXPECT_NEAR(std::fabs(fit.width), c.w, 1e-4);
        EXPECT_NEAR(fit.baseline, 20.0, 1e-3);
        EXPECT_NEAR(fit.amplitude, 100.0, 1e-3);
        EXPECT_LT(chisq, 1e-6);
    }
}

TEST(RoundGaussianFit, RefusesTooFewPointsFlatValuesAndAnUnfiniteStart)
{
    using namespace fits_round_gaussian;
    const TPoints p = SampledDisc(5.2, 5.1, 2.0, 20.0, 100.0, 5, 5, 3);
    TRoundGaussianParameters start;
    start.x0 = start.y0 = 5.0;
    start.width = 2.0;
    start.amplitude = 80.0;
    // The parameters are both start and result, so each attempt gets a fresh copy of the start.
    TRoundGaussianParameters fit = start;
    // Only the first five samples are offered, as many as there are unknowns: x0, y0, width,
    // baseline and amplitude.
    EXPECT_FALSE(FitRoundGaussian(p.xs.data(), p.ys.data(), p.values.data(), 5, fit, nullptr));
    // Constant values are matched by amplitude 0, which leaves centre and width undetermined.
    const std::vector<float> flat(p.values.size(), 7.0f);
    fit = start;
    EXPECT_FALSE(FitRoundGaussian(p.xs.data(), p.ys.data(), flat.data(), int(flat.size()), fit, nullptr));
    fit = start;
    fit.x0 = std::nan("");
    EXPECT_FALSE(FitRoundGaussian(p.xs.data(), p.ys.data(), p.values.data(), int(p.xs.size()), fit, nullptr));
}

// Every fit of every batch runs exactly once, on one thread and on several,
// batches of any size after one another; a fit that throws reaches the wait
// and the next batch runs as before.
TEST(FitPipeline, RunsEveryFitOnceAndPassesOnAnException)
{
    for (const int threads : {1, 3, 0}) {
        SCOPED_TRACE(threads);
        TFitPipeline pipeline(threads);
        for (const int count : {0, 1, 7, 1000, 5000}) {
            // The extra slot would catch a job run with index count, one past the end, and keeps
            // the vector non-empty for a batch of 0.
            std::vector<std::atomic<int>> runs(std::size_t(count) + 1);
            // The job holds runs by reference, so Wait must return before the counters are read or
            // go out of scope.
            pipeline.Start(count, [&](int i) { runs[std::size_t(i)].fetch_add(1); });
            pipeline.Wait();
            for (int i = 0; i < count; ++i)
                ASSERT_EQ(runs[std::size_t(i)].load(), 1) << "fit " << i << " of " << count;
            EXPECT_EQ(runs[std::size_t(count)].load(), 0);
        }
        pipeline.Start(500, [](int i) {
            if (i == 250)
                throw std::runtime_error("fit failed");
        });
        // The exception has to surface here, on the waiting thread, and not out of Start.
        EXPECT_THROW(pipeline.Wait(), std::runtime_error);
        std::atomic<int> total{0};
        pipeline.Start(300, [&](int) { total.fetch_add(1); });
        pipeline.Wait();
        EXPECT_EQ(total.load(), 300);
    }
}
