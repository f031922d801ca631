#include "simulation/engine/variants/IncoherentImages.h"

#include <algorithm>
#include <cmath>

#include "image/TArray.h"
#include "simulation/engine/ParallelBlocks.h"
#include "simulation/engine/SimulationImaging.h"

std::vector<TTiltPoint> IncoherentTiltDisc(int radius)
{
    if (radius <= 1)
        return {TTiltPoint{0, 0}};
    std::vector<TTiltPoint> points;
    for (int v = -radius; v <= radius; ++v)
        for (int w = -radius; w <= radius; ++w)
            if (v * v + w * w <= radius * radius)
                points.push_back({v, w});
    return points;
}

TIncoherentSample TiltSample(const TTiltPoint& p, double d, double cellAngleDegrees, double aStar, double bStar)
{
    const double t = (double(cellAngleDegrees) - 90.0) * 3.14159265358979323846 / 180.0;
    TIncoherentSample s;
    s.h0 = aStar > 0 ? (p.v * d / std::cos(t)) / aStar : 0.0;
    s.k0 = bStar > 0 ? (p.w - p.v * std::tan(t)) * d / bStar : 0.0;
    return s;
}

std::vector<TIncoherentSample> IncoherentSamples(int beamPoints, int focusPoints, double divergence, double lambda,
                                                 double focusSpread, double cellAngleDegrees, double aStar,
                                                 double bStar, std::mt19937_64& rng)
{
    const int N = std::max(1, beamPoints), F = std::max(1, focusPoints);
    const double d = lambda > 0 ? divergence / N / lambda : 0.0;
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::vector<TIncoherentSample> samples;
    for (const TTiltPoint& p : IncoherentTiltDisc(N)) {
        const TIncoherentSample tilt = TiltSample(p, d, cellAngleDegrees, aStar, bStar);
        for (int k = 0; k < F; ++k) {
            TIncoherentSample s = tilt;
            s.focusOffset = k == 0 ? 0.0 : focusSpread * gauss(rng);
            samples.push_back(s);
        }
    }
    return samples;
}

TLensModel IncoherentLens(TLensModel lens, int beamPoints, int focusPoints)
{
    if (focusPoints > 1)
        lens.spread = 0;
    if (beamPoints > 1)
        lens.divergence = 0;
    return lens;
}

namespace incoherent_images {
constexpr int kSamplesPerBlock = 4;
constexpr int kBlocksPerRound = 16;
} // namespace incoherent_images

bool IncoherentImage(const TBeamList& beams, const TLensModel& lens, int width, int height,
                     const std::vector<TIncoherentSample>& samples, int threads, const std::atomic<bool>* stop,
                     TArray& image, QString& error)
{
    using namespace incoherent_images;
    const std::size_t count = std::size_t(width) * std::size_t(height);
    if (width < 1 || height < 1 || samples.empty()) {
        error = QStringLiteral("The incoherent sum has no samples or no sampling");
        return false;
    }
    std::vector<double> total(count, 0.0);
    const int blocks = int((samples.size() + kSamplesPerBlock - 1) / kSamplesPerBlock);
    std::vector<std::vector<double>> partial(std::size_t(std::min(blocks, kBlocksPerRound)));
    std::atomic<bool> failed{false};
    for (int first = 0; first < blocks; first += kBlocksPerRound) {
        const int inRound = std::min(kBlocksPerRound, blocks - first);
        const bool ran = RunParallelBlocks(inRound, threads, [&](int b) {
            std::vector<double>& sum = partial[std::size_t(b)];
            sum.assign(count, 0.0);
            const std::size_t begin = std::size_t(first + b) * kSamplesPerBlock;
            const std::size_t end = std::min(samples.size(), begin + kSamplesPerBlock);
            TArray one(1, 1, TArray::kReal);
            for (std::size_t i = begin; i < end; ++i) {
                if ((stop && stop->load()) || failed.load())
                    return;
                TLensModel l = lens;
                l.h0 += samples[i].h0;
                l.k0 += samples[i].k0;
                l.focus += samples[i].focusOffset;
                if (!FormLinearImage(beams, l, width, height, one)) {
                    failed = true;
                    return;
                }
                const float* v = one.Data();
                for (std::size_t p = 0; p < count; ++p)
                    sum[p] += v[p];
            }
        }, stop);
        if (failed.load()) {
            error = QStringLiteral("Failed to allocate requested memory");
            return false;
        }
        if (!ran || (stop && stop->load())) {
            error = QStringLiteral("Calculation Canceled");
            return false;
        }
        for (int b = 0; b < inRound; ++b)
            for (std::size_t p = 0; p < count; ++p)
                total[p] += partial[std::size_t(b)][p];
    }
    TArray out(width, height, TArray::kReal);
    const double scale = 1.0 / double(samples.size());
    for (std::size_t p = 0; p < count; ++p)
        out.Data()[p] = float(total[p] * scale);
    out.ResetCaches();
    image.Swap(out);
    return true;
}
