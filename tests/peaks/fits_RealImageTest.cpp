// Gaussian fits of the atom columns of a real SrTiO3 image (1024^2 pixels of
// 0.10013 A): every maximum above the image mean, 15 px boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <utility>
#include <cmath>
#include <memory>
#include <vector>

#include "fileformats/open/OpenImageFile.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "peaks/PeakSearch.h"
#include "peaks/SinglePeakFits.h"
#include "peaks/TPeakArray.h"
#include "support/TestSupport.h"

namespace realfittest {

// Median distance of each point to its nearest neighbour, and the median
// absolute deviation of those distances.
std::pair<double, double> NeighbourDistances(const std::vector<std::array<double, 2>>& p)
{
    std::vector<double> d;
    for (std::size_t i = 0; i < p.size(); ++i) {
        double best = 1e300;
        for (std::size_t j = 0; j < p.size(); ++j)
            if (i != j)
                best = std::min(best, std::hypot(p[i][0] - p[j][0], p[i][1] - p[j][1]));
        d.push_back(best);
    }
    std::sort(d.begin(), d.end());
    const double median = d[d.size() / 2];
    for (double& v : d)
        v = std::fabs(v - median);
    std::sort(d.begin(), d.end());
    return {median, d[d.size() / 2]};
}

} // namespace realfittest

TEST(RealImageFits, AtomColumnsFitOnAllCoresAsOnOneThread)
{
    std::unique_ptr<TImage> image(OpenImageFile(testsupport::RealDataPath("tia/16_STOimage_1.ser")));
    ASSERT_TRUE(image && image->HasPixels());
    const TArray values = RealValuesForSearch(*image);
    float lo = 1e30f, hi = -1e30f;
    double mean = 0.0;
    for (int y = 0; y < values.Height(); ++y)
        for (int x = 0; x < values.Width(); ++x) {
            lo = std::min(lo, *values.At(x, y));
            hi = std::max(hi, *values.At(x, y));
            mean += *values.At(x, y);
        }
    mean /= double(values.Width()) * values.Height();
    TPeakFindParameters find;
    find.lowerThreshold = float(mean);
    find.upperThreshold = hi * 1.0001f;
    find.minDistance = 15;
    find.edgeDistance = 20;
    std::vector<TPeak> found;
    ASSERT_TRUE(FindPeaksInArray(values, find, nullptr, found));
    ASSERT_GT(found.size(), 200u);
    TPeakArray array(int(found.size()));
    for (std::size_t i = 0; i < found.size(); ++i) {
        array.x[i] = float(found[i].x);
        array.y[i] = float(found[i].y);
        array.value[i] = found[i].value;
    }
    const auto one = FitPeaksInPeakArray(image.get(), &array, 10.0f, 15, 60, 10, 0, nullptr, 1);
    const auto all = FitPeaksInPeakArray(image.get(), &array, 10.0f, 15, 60, 10, 0, nullptr, 0);
    ASSERT_TRUE(one && all);
    // Most columns above the mean fit (the rest sit on the edges of the
    // bright areas or are noise maxima).
    EXPECT_GT(one->Height(), int(0.85 * double(found.size())));
    ASSERT_EQ(one->Height(), all->Height());
    for (int r = 0; r < one->Height(); ++r)
        for (int c = 0; c < one->Width(); ++c)
            ASSERT_EQ(*one->GetArray()->At(c, r), *all->GetArray()->At(c, r));
    std::vector<std::array<double, 2>> start, fitted;
    for (int r = 0; r < one->Height(); ++r) {
        const TArray* t = one->GetArray();
        start.push_back({*t->At(0, r), *t->At(1, r)});
        fitted.push_back({*t->At(2, r), *t->At(3, r)});
    }
    const auto [startMedian, startSpread] = realfittest::NeighbourDistances(start);
    const auto [fitMedian, fitSpread] = realfittest::NeighbourDistances(fitted);
    // Sub-pixel centres make the column spacing more regular than the
    // whole-pixel maxima they started from, at the same mean spacing.
    EXPECT_LT(fitSpread, 0.7 * startSpread);
    EXPECT_NEAR(fitMedian, startMedian, 1.5);
}
