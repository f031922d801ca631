// The aberration-correction window's live update (a slider move: one plate
// and one inverse transform of a 256 x 256 working area, then the preview's
// statistics; target 16 ms) and the fit of the complex aberration
// coefficients on a 256 x 256 region (target 0.2 s), each beside one plain
// FFTW inverse transform of the area for scale.
#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <fftw3.h>
#include <vector>

#include "image/CalibrationUnit.h"
#include "image/TImage.h"
#include "microscope/TMicroscope.h"
#include "reconstruction/aberration/AberrationCoefficients.h"
#include "reconstruction/aberration/AberrationCorrection.h"
#include "reconstruction/aberration/AberrationFit.h"
#include "reconstruction/focalseries/ReconstructionSink.h"
#include "reconstruction/focalseries/SeriesPreparation.h"

namespace {

std::unique_ptr<TImage> AberrationBenchWave(int n)
{
    auto wave = std::make_unique<TImage>(n, n, kPixelComplex32);
    auto* z = reinterpret_cast<std::complex<float>*>(wave->GetData());
    unsigned state = 7u;
    std::vector<std::pair<double, double>> atoms;
    for (int i = 0; i < 300; ++i) {
        state = state * 1664525u + 1013904223u;
        const double x = (state >> 8) % n;
        state = state * 1664525u + 1013904223u;
        atoms.emplace_back(x, double((state >> 8) % n));
    }
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            double phase = 0;
            for (const auto& [ax, ay] : atoms) {
                const double d2 = (x - ax) * (x - ax) + (y - ay) * (y - ay);
                if (d2 < 64)
                    phase += 0.5 * std::exp(-d2 / 5.0);
            }
            z[std::size_t(y) * n + x] = std::polar(1.0f, float(phase));
        }
    wave->SetScale(0.2f, 0.2f);
    wave->SetCalibrationUnit(kUnitAngstrom);
    wave->UpdateUnitStrings();
    return wave;
}

class QuietBenchSink : public TReconstructionSink {
public:
    void Log(const QString&) override {}
    bool StopRequested() override { return false; }
    void ClearStop() override {}
};

void BM_AberrationLiveUpdate256(benchmark::State& state)
{
    auto wave = AberrationBenchWave(256);
    TMicroscope microscope;
    TAberrationCorrection correction(*wave, microscope, 0.2f);
    correction.values.twoFoldAngle = 30;
    correction.values.threeFold = 400;
    correction.values.coma = 300;
    float a2 = 0;
    for (auto _ : state) {
        correction.values.twoFold = (a2 += 1.0f);
        correction.Refresh();
        benchmark::DoNotOptimize(correction.Statistics());
        benchmark::DoNotOptimize(correction.AveragePeakWidth());
    }
}
BENCHMARK(BM_AberrationLiveUpdate256)->Unit(benchmark::kMillisecond);

void BM_AberrationFit256(benchmark::State& state)
{
    auto wave = AberrationBenchWave(256);
    TAberrationFitOptions options;
    options.fit = {true, true, true, true, true, true, true, true, true, true};
    options.sampling = 0.2f;
    options.wavelength = ReconstructionWavelength(300);
    // The region carries 10 A of two-fold astigmatism and 400 A of three-fold
    // astigmatism, so the run makes several passes.
    TAberrationTable table = MakeAberrationTable();
    table[0][2] = AberrationCoefficientFor(10, 30, 2, 2.0, options.wavelength);
    table[0][3] = AberrationCoefficientFor(400, -20, 3, 1.5, options.wavelength);
    QString message;
    auto measured = CorrectWaveWithAberrations(*wave, table, options.wavelength, false, 10.0, &message);
    QuietBenchSink sink;
    int passes = 0;
    for (auto _ : state) {
        TAberrationFitTables tables;
        const TAberrationFitRun run = RunAberrationFit(*measured, {0, 0, 256, 256}, *measured, *wave, options, tables, sink);
        passes = run.passes;
    }
    state.counters["passes"] = passes;
}
BENCHMARK(BM_AberrationFit256)->Unit(benchmark::kMillisecond);

// One inverse complex transform of the 256 x 256 area with FFTW's own plan.
void BM_AberrationFFTWInverse256(benchmark::State& state)
{
    std::vector<fftwf_complex> data(256 * 256);
    fftwf_plan plan = fftwf_plan_dft_2d(256, 256, data.data(), data.data(), FFTW_BACKWARD, FFTW_MEASURE);
    for (auto& c : data)
        c[0] = 1, c[1] = 0;
    for (auto _ : state)
        fftwf_execute(plan);
    fftwf_destroy_plan(plan);
}
BENCHMARK(BM_AberrationFFTWInverse256)->Unit(benchmark::kMillisecond);

} // namespace
