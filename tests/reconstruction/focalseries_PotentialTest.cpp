// The potential of a stack of identical phase-grating slices recovered from
// the exit wave that a multislice propagation written here gives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <utility>
#include <vector>

#include <fftw3.h>

#include "focalseries_SeriesTestSupport.h"
#include "image/CalibrationUnit.h"
#include "image/TImage.h"
#include "reconstruction/focalseries/PotentialReconstruction.h"

namespace potentialtest {

using SliceWave = focalseriestestsupport::Wave;

// Unit wave through n slices: transmit by t, propagate dz (band-limited to 2 1/A).
SliceWave Multislice(const SliceWave& t, int size, double sampling, int n, double dz)
{
    const double lambda = 12.263652 / std::sqrt(1000.0 * 300 * (1 + 0.0009785025 * 300));
    SliceWave psi(t.size(), 1.0);
    auto* d = reinterpret_cast<fftw_complex*>(psi.data());
    fftw_plan f = fftw_plan_dft_2d(size, size, d, d, FFTW_FORWARD, FFTW_ESTIMATE);
    fftw_plan b = fftw_plan_dft_2d(size, size, d, d, FFTW_BACKWARD, FFTW_ESTIMATE);
    const double kmax = std::min(2.0, 1.0 / (2 * sampling));
    for (int s = 0; s < n; ++s) {
        for (std::size_t i = 0; i < psi.size(); ++i)
            psi[i] *= t[i];
        fftw_execute(f);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const int tx = x < (size + 1) / 2 ? x : x - size, ty = y < (size + 1) / 2 ? y : y - size;
                const double k2 = (tx * tx + ty * ty) / (size * sampling * size * sampling);
                psi[std::size_t(y) * size + x] *=
                    k2 < kmax * kmax ? std::polar(1.0 / (size * size), -M_PI * lambda * dz * k2) : 0.0;
            }
        fftw_execute(b);
    }
    fftw_destroy_plan(f);
    fftw_destroy_plan(b);
    return psi;
}

} // namespace potentialtest

TEST(PotentialReconstruction, RecoversTheSlicePotentialOfAKnownStack)
{
    const int size = 32;
    // A non-negative slice phase of Gaussian atoms, well inside the band limit.
    namespace support = focalseriestestsupport;
    const std::vector<double> phase = support::LatticePhase(size, 0.2, 3.2, 0.5, 0.08);
    const potentialtest::SliceWave t = support::PhaseWave(phase);
    const potentialtest::SliceWave exitWave = potentialtest::Multislice(t, size, 0.2, 5, 4.0);
    TImage wave(size, size, kPixelComplex32);
    auto* c = reinterpret_cast<std::complex<float>*>(wave.GetData());
    for (std::size_t i = 0; i < exitWave.size(); ++i)
        c[i] = std::complex<float>(exitWave[i]);
    wave.SetScale(0.02f, 0.02f);
    wave.SetCalibrationUnit(kUnitNanometre); // 0.2 A per pixel

    TPotentialRun run;
    run.thickest = 24.0f; // slice counts 5 and 6
    run.maxIterations = 300;
    support::TRecordingSink sink;
    int shown = 0;
    std::vector<std::unique_ptr<TImage>> results;
    auto keep = [&results](std::unique_ptr<TImage> r) { results.push_back(std::move(r)); };
    // What the live view and the result windows get, in order: 'R' a result,
    // 'Z' an all-zero potential, 'P' an estimate.
    QString events;
    auto live = [&](const TImage& p) {
        ++shown;
        const float* v = p.GetData();
        const bool zero = std::all_of(v, v + p.PixelCount(), [](float x) { return x == 0.0f; });
        events += zero ? QLatin1Char('Z') : QLatin1Char('P');
    };
    auto collect = [&](std::unique_ptr<TImage> r) {
        events += QLatin1Char('R');
        keep(std::move(r));
    };
    ASSERT_TRUE(ReconstructPotentialFromExitWave(wave, run, sink, live, collect));
    ASSERT_EQ(results.size(), 2u);
    // The five-slice result comes before the six-slice count runs, and the
    // live view then starts again from zero.
    const int firstResult = int(events.indexOf(QLatin1Char('R')));
    ASSERT_GT(firstResult, 0);
    EXPECT_EQ(events.mid(firstResult, 2), QStringLiteral("RZ")) << events.toStdString();
    EXPECT_TRUE(events.mid(firstResult + 2).contains(QLatin1Char('P'))) << events.toStdString();
    EXPECT_TRUE(events.endsWith(QLatin1Char('R'))) << events.toStdString();
    EXPECT_EQ(results[0]->GetName(), QStringLiteral("Optimum Potential for 5 slices"));
    EXPECT_EQ(results[1]->GetName(), QStringLiteral("Optimum Potential for 6 slices"));
    EXPECT_NEAR(results[0]->XScale(), 0.2, 1e-6);
    EXPECT_GT(shown, 2);
    EXPECT_GE(results[0]->GetArray()->GetMinimum(), 0.0f); // phases kept non-negative
    const std::vector<double> recovered(results[0]->GetData(), results[0]->GetData() + size * size);
    EXPECT_GT(support::Correlation(recovered, phase), 0.9);
    EXPECT_TRUE(sink.log.contains(QStringLiteral("Finished !")));

    // A stop ends the running slice count; the next one still runs.
    struct TStopOnce : support::TRecordingSink {
        bool StopRequested() override { return std::exchange(first, false); }
        bool first = true;
    } stopping;
    results.clear();
    ASSERT_TRUE(ReconstructPotentialFromExitWave(wave, run, stopping, {}, keep));
    EXPECT_EQ(results.size(), 2u);
    EXPECT_TRUE(stopping.log.contains(QStringLiteral("Canceled.. Will Finish the Iteration")));

    // A real image is no exit wave.
    TImage real(8, 8, kPixelFloat32);
    support::TRecordingSink refused;
    EXPECT_FALSE(ReconstructPotentialFromExitWave(real, run, refused, {}, keep));
    EXPECT_EQ(refused.alerts.size(), 1);
}
