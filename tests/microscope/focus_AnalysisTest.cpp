#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "image/TImage.h"
#include "microscope/FocusAnalysis.h"
#include "microscope/FocusSearchRecord.h"
#include "microscope/ScherzerFocus.h"

namespace focusanalysistest {

double WavelengthAnalysis(double kv)
{
    const double h = 6.62607015e-34, m = 9.1093837015e-31, e = 1.602176634e-19, c = 299792458.0;
    const double V = kv * 1000.0;
    return h / std::sqrt(2 * m * e * V * (1 + e * V / (2 * m * c * c))) * 1e10;
}

} // namespace focusanalysistest

TEST(ScherzerFocus, BalancesCsAndItsFirstZeroIsAZeroOfChi)
{
    using namespace focusanalysistest;
    struct Case {
        double kv, csMm;
    } cases[] = {{300, 1.2}, {200, 0.5}, {300, -0.02}};
    for (const Case& c : cases) {
        const double lambda = WavelengthAnalysis(c.kv), cs = c.csMm * 1e7;
        TScherzerFocus s;
        QString error;
        ASSERT_TRUE(ComputeScherzerFocus(cs, lambda, s, error)) << error.toStdString();
        // Under focus for positive Cs, over focus for negative Cs.
        EXPECT_NEAR(s.focus, -(cs > 0 ? 1 : -1) * 1.2 * std::sqrt(std::fabs(cs) * lambda), 1e-9 * std::fabs(s.focus));
        // chi(k) = pi lambda k^2 (df + Cs lambda^2 k^2 / 2) is 0 at the first zero and has the sign of df before it.
        auto chi = [&](double k) { return M_PI * lambda * k * k * (s.focus + 0.5 * cs * lambda * lambda * k * k); };
        EXPECT_NEAR(chi(s.firstZero), 0.0, 1e-9);
        for (double f : {0.25, 0.5, 0.75, 0.95})
            EXPECT_GT(chi(f * s.firstZero) * s.focus, 0.0) << f;  // the focus term leads inside the passband
        EXPECT_NEAR(s.pointResolution, 1.0 / s.firstZero, 1e-12);
    }
    // 300 kV, Cs 1.2 mm: the textbook point resolution sqrt(1/2.4) Cs^(1/4) lambda^(3/4), about 2.0 A.
    TScherzerFocus s;
    QString error;
    ASSERT_TRUE(ComputeScherzerFocus(1.2e7, WavelengthAnalysis(300), s, error));
    EXPECT_NEAR(s.pointResolution, 0.645 * std::pow(1.2e7, 0.25) * std::pow(WavelengthAnalysis(300), 0.75), 0.01);
    // No Cs or no wavelength: a message, no number.
    EXPECT_FALSE(ComputeScherzerFocus(0, WavelengthAnalysis(300), s, error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(ComputeScherzerFocus(1.2e7, 0, s, error));
    EXPECT_FALSE(ComputeScherzerFocus(1.2e7, std::numeric_limits<double>::infinity(), s, error));
}

TEST(FocusAnalysis, FlatImagesFailAndTinyImagesAreRefused)
{
    TFocusWorkingValues v;
    FocusWavelength(300, &v.wavelength);
    TFocusAnalysis a;
    QString error;
    std::vector<float> flat(256 * 256, 3.0f);
    TImage image(256, 256, kPixelFloat32, flat.data());
    // A flat image has no rings: either no spectrum or no peaks, never a focus.
    const bool ran = AnalyseImageFocus(image, v, a, error);
    EXPECT_FALSE(ran && a.focusFound);
    if (ran)
        EXPECT_FALSE(a.problem.isEmpty());
    else
        EXPECT_FALSE(error.isEmpty());
    std::vector<float> tiny(4 * 4, 1.0f);
    TImage small(4, 4, kPixelFloat32, tiny.data());
    error.clear();
    EXPECT_FALSE(AnalyseImageFocus(small, v, a, error));
    EXPECT_TRUE(error.contains(QStringLiteral("too small")));
}
