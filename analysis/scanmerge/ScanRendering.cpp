/*
 * Turns the current line geometry of one image into a rendering and a coverage weight. Samples are
 * accumulated as value times weight and as weight alone, both sums are smoothed with the same
 * kernel, and their quotient is the rendering. Cells whose smoothed weight is zero then feed a
 * distance map, from which the coverage follows. The results reach the record only at the end, and
 * later changes to the line origins need another call.
 */
#include "analysis/scanmerge/ScanRendering.h"

#include <algorithm>
#include <cmath>

#include "analysis/scanmerge/ScanMergeData.h"
#include "core/numerics/MathConstants.h"

void RenderScanImage(TScanMergeData& data, int imageIndex, const std::vector<bool>& lineMask)
{
    const int gR = data.imageSize[0], gC = data.imageSize[1];
    if (int(data.renderedImages.size()) <= imageIndex)
        data.renderedImages.resize(std::size_t(imageIndex) + 1);
    if (int(data.coverageWeights.size()) <= imageIndex)
        data.coverageWeights.resize(std::size_t(imageIndex) + 1);
    const RealMatrix& scans = data.scanLines[std::size_t(imageIndex)];
    const RealMatrix& origins = data.lineOrigins[std::size_t(imageIndex)];
    const double dr = data.scanDirections[imageIndex][0], dc = data.scanDirections[imageIndex][1];
    RealMatrix signal(gR, gC), weight(gR, gC);
    for (int line = 0; line < scans.Rows(); ++line) {
        // A mask shorter than the line count leaves out the lines beyond its end.
        if (!lineMask.empty() && (std::size_t(line) >= lineMask.size() || !lineMask[std::size_t(line)]))
            continue;
        const double o_r = origins[line][0], o_c = origins[line][1];
        const double* values = scans[line];
        for (int j = 0; j < scans.Columns(); ++j) {
            const double pr = o_r + j * dr, pc = o_c + j * dc;
            // Written as a negated range test so that a NaN position is dropped too, before it is
            // converted to an index.
            if (!(pr >= 0.0 && pr <= gR - 1 && pc >= 0.0 && pc <= gC - 1))
                continue;
            const int ir = int(std::floor(pr)), ic = int(std::floor(pc));
            const double fr = pr - ir, fc = pc - ic;
            // On the last row or column the neighbour index repeats the cell itself; its fraction
            // is 0 there, so nothing is counted twice.
            const int ir1 = std::min(ir + 1, gR - 1), ic1 = std::min(ic + 1, gC - 1);
            const double v = values[j];
            const double w[4] = {(1 - fr) * (1 - fc), fr * (1 - fc), (1 - fr) * fc, fr * fc};
            const int rows[4] = {ir, ir1, ir, ir1}, cols[4] = {ic, ic, ic1, ic1};
            for (int k = 0; k < 4; ++k) {
                signal[rows[k]][cols[k]] += w[k] * v;
                weight[rows[k]][cols[k]] += w[k];
            }
        }
    }
    // Sigma 0.5 would need only 2 cells by the three-sigma rule, so the minimum of 5 applies;
    // sigma 2 gives 6 and a 13 x 13 kernel.
    const int half = std::max(5, int(std::ceil(3.0 * data.kernelSigma)));
    const RealMatrix kernel = MakeKernel2D("gaussian", 2 * half + 1, data.kernelSigma);
    const RealMatrix S = Convolve2D(signal, kernel, "same");
    const RealMatrix W = Convolve2D(weight, kernel, "same");
    RealMatrix rendered = RealMatrix::Uninitialised(gR, gC);
    BitMatrix empty = BitMatrix::Uninitialised(gR, gC);
    for (int r = 0; r < gR; ++r)
        for (int c = 0; c < gC; ++c) {
            const double wv = W[r][c];
            rendered[r][c] = wv > 0.0 ? S[r][c] / wv : 0.0;
            const bool border = r == 0 || c == 0 || r == gR - 1 || c == gC - 1;
            // The exact comparison with zero marks only cells that no sample's kernel reached.
            empty[r][c] = wv == 0.0 && !border;
        }
    const RealMatrix d = DistanceMap(empty);
    RealMatrix coverage = RealMatrix::Uninitialised(gR, gC);
    // Distances are whole cells: one weight per distance up to the edge width.
    const int edge = std::max(1, data.edgeWidth);
    std::vector<double> ramp(std::size_t(edge) + 1);
    for (int k = 0; k <= edge; ++k) {
        // With an edge width of 16, distance 8 gives sin^2 of 45 degrees, which is 0.5.
        const double s = std::sin(std::min(double(k) / edge, 1.0) * kPi / 2.0);
        ramp[std::size_t(k)] = s * s;
    }
    // Larger distances are capped at the last entry, which is 1, and so stay inside the table.
    for (std::size_t i = 0; i < d.Size(); ++i)
        coverage.Data()[i] = ramp[std::size_t(std::min(d.Data()[i], double(edge)))];
    data.renderedImages[std::size_t(imageIndex)] = std::move(rendered);
    data.coverageWeights[std::size_t(imageIndex)] = std::move(coverage);
}
