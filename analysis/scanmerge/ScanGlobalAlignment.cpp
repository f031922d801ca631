/*
 * Finds scan images that have settled a whole offset away from image 0 and measures how well the
 * renderings agree. The check tapers and correlates renderings, then changes line origins,
 * renderings and line steps together in the shared data. The deviation reads those same renderings
 * and coverage weights, so it describes the state after the last rendering and must be taken again
 * after a move.
 */
#include "analysis/scanmerge/ScanGlobalAlignment.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/scanmerge/ScanMergeData.h"
#include "analysis/scanmerge/ScanRendering.h"
#include "core/numerics/MathConstants.h"

double ScanSampleMedian(const TScanMergeData& data)
{
    std::vector<double> all;
    for (int k = 0; k < data.numImages; ++k)
        all.insert(all.end(), data.scanLines[std::size_t(k)].Data(),
                   data.scanLines[std::size_t(k)].Data() + data.scanLines[std::size_t(k)].Size());
    if (all.empty())
        return 0.0;
    // The middle element(s) by selection: the same value as sorting.
    const std::size_t n = all.size();
    // Selection leaves nothing larger than the upper middle element before it, so for an even
    // count the lower middle one is the maximum of the front half: 1, 5, 2, 4 gives 4 and 2, hence
    // 3.
    std::nth_element(all.begin(), all.begin() + std::ptrdiff_t(n / 2), all.end());
    const double upper = all[n / 2];
    if (n % 2)
        return upper;
    const double lower = *std::max_element(all.begin(), all.begin() + std::ptrdiff_t(n / 2));
    return 0.5 * (lower + upper);
}

RealMatrix TaperedScanImage(const TScanMergeData& data, int k, double taper, double median)
{
    const RealMatrix& w = data.coverageWeights[std::size_t(k)];
    const RealMatrix& image = data.renderedImages[std::size_t(k)];
    BitMatrix poor(w.Rows(), w.Columns());
    for (std::size_t i = 0; i < w.Size(); ++i)
        poor.Data()[i] = w.Data()[i] < 0.8;
    // Poor cells have distance 0 and so become exactly the median; the image's own values return
    // gradually away from them, which keeps coverage edges from dominating the correlation.
    const RealMatrix d = DistanceMap(poor);
    RealMatrix out = RealMatrix::Uninitialised(w.Rows(), w.Columns());
    // Distances are whole cells: one weight per distance below the taper length.
    const int steps = int(std::ceil(taper));
    std::vector<double> ramp(std::size_t(std::max(1, steps)) + 1);
    for (std::size_t k = 0; k < ramp.size(); ++k) {
        // A squared sine rises smoothly from 0 to 1: with taper 64 the weight is 0 at distance 0,
        // 0.5 at 32 and 1 at 64. The taper must be positive, as it divides here.
        const double s = std::sin(kPi / 2 * std::min(double(k) / taper, 1.0));
        ramp[k] = s * s;
    }
    for (std::size_t i = 0; i < w.Size(); ++i) {
        // The distance is capped before the cast, so even a huge one indexes the last weight.
        const double t = ramp[std::size_t(std::min(d.Data()[i], double(ramp.size() - 1)))];
        out.Data()[i] = image.Data()[i] * t + median * (1.0 - t);
    }
    return out;
}

std::vector<int> CheckGlobalAlignment(TScanMergeData& data, std::vector<RealMatrix>& lineSteps, int s, double median)
{
    std::vector<int> moved;
    if (data.numImages < 2)
        return moved;
    const int M = data.coverageWeights[0].Rows(), N = data.coverageWeights[0].Columns();
    // Image 0 is the fixed reference and is never moved, so its transform serves the whole loop.
    const ComplexMatrix f0 = ForwardFFT2D(TaperedScanImage(data, 0, s * 0.03125, median));
    for (int w = 1; w < data.numImages; ++w) {
        ComplexMatrix x = ForwardFFT2D(TaperedScanImage(data, w, 64.0, median));
        for (std::size_t i = 0; i < x.Size(); ++i) {
            const std::complex<double> v = f0.Data()[i] * std::conj(x.Data()[i]);
            const double a = std::abs(v);
            // Dividing by the magnitude keeps only the phase, so strong frequencies do not
            // outweigh weak ones; an empty frequency is set to 0 to avoid dividing by zero.
            x.Data()[i] = a > 0.0 ? v / a : std::complex<double>(0.0, 0.0);
        }
        const ComplexMatrix c = InverseFFT2D(x);
        std::size_t peak = 0;
        double best = -1.0;
        for (std::size_t i = 0; i < c.Size(); ++i) {
            const double a = std::abs(c.Data()[i]);
            if (a > best) {
                best = a;
                peak = i;
            }
        }
        const int pr = int(peak / std::size_t(N)), pc = int(peak % std::size_t(N));
        // The correlation is cyclic, so peaks in the far half stand for negative shifts: with M =
        // 512, row 510 gives 254 - 256 = -2, while row 3 stays 3.
        const int dr = (pr + M / 2) % M - M / 2, dc = (pc + N / 2) % N - N / 2;
        if (std::abs(dr) + std::abs(dc) <= 4)
            continue;
        // The shift is tried on a copy, so an image that would leave the grid keeps its present
        // origins.
        RealMatrix proposed = data.lineOrigins[std::size_t(w)];
        double minR = std::numeric_limits<double>::max(), maxR = -minR, minC = minR, maxC = -minR;
        for (int j = 0; j < proposed.Rows(); ++j) {
            proposed[j][0] += dr;
            proposed[j][1] += dc;
            minR = std::min(minR, proposed[j][0]), maxR = std::max(maxR, proposed[j][0]);
            minC = std::min(minC, proposed[j][1]), maxC = std::max(maxC, proposed[j][1]);
        }
        if (minR < 1 || maxR >= data.imageSize[0] - 1 || minC < 1 || maxC >= data.imageSize[1] - 1)
            continue;
        data.lineOrigins[std::size_t(w)] = proposed;
        // The rendering must follow the new origins, since the deviation measured afterwards reads
        // it.
        RenderScanImage(data, w, {});
        RealMatrix& steps = lineSteps[std::size_t(w)];
        std::fill(steps.Data(), steps.Data() + steps.Size(), 0.5);
        moved.push_back(w);
    }
    return moved;
}

double ScanCoverageDeviation(const TScanMergeData& data)
{
    const int n = data.numImages;
    if (n <= 0)
        return std::numeric_limits<double>::quiet_NaN();
    const std::size_t cells = data.renderedImages[0].Size();
    double g = 0.0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < cells; ++i) {
        // The smallest weight over the images decides, so one poorly covered image excludes the
        // cell for all.
        double cover = std::numeric_limits<double>::max(), mean = 0.0;
        for (int k = 0; k < n; ++k) {
            cover = std::min(cover, data.coverageWeights[std::size_t(k)].Data()[i]);
            mean += data.renderedImages[std::size_t(k)].Data()[i];
        }
        if (!(cover > 0.8))
            continue;
        mean /= n;
        double dev = 0.0;
        for (int k = 0; k < n; ++k)
            dev += std::fabs(data.renderedImages[std::size_t(k)].Data()[i] - mean);
        // Two images reading 10 and 14 have mean 12 and add (2 + 2) / 2 = 2 for this cell.
        g += dev / n;
        ++count;
    }
    double s = 0.0;
    std::size_t samples = 0;
    for (int k = 0; k < n; ++k) {
        const RealMatrix& m = data.scanLines[std::size_t(k)];
        for (std::size_t i = 0; i < m.Size(); ++i)
            s += std::fabs(m.Data()[i]);
        samples += m.Size();
    }
    if (count == 0 || samples == 0 || s == 0.0)
        return std::numeric_limits<double>::quiet_NaN();
    // Dividing by the mean magnitude makes the figure independent of the intensity scale: a
    // deviation of 2 with samples averaging 8 gives 0.25.
    return (g / double(count)) / (s / double(samples));
}

bool ScanCoverageCheckFails(const TScanMergeData& data, double d)
{
    // A comparison with NaN is false, so no separate test is needed; equal values also pass the
    // check.
    return d < ScanCoverageDeviation(data);
}
