/*
 * Rebuilds lineOrigins from rough positions in eight passes. A pass first marks each image's lines
 * near the anchor and finds the line closest to it, then takes the images in turn: a partner image
 * is rendered from its marked lines, and the current image's lines are laid out from the closest
 * line to both ends by comparing their samples with that rendering. An image placed early in a
 * pass already serves in its new position as the reference for later ones. The smoothing at the
 * end of a pass runs along the line index, and the refinement rounds use it too.
 */
#include "analysis/scanmerge/ScanLinePlacement.h"

#include <algorithm>
#include <cmath>

#include "analysis/scanmerge/ScanMergeData.h"
#include "analysis/scanmerge/ScanRendering.h"

namespace {

// (row, column) offsets in grid cells. Standing still comes first, and the search replaces its
// best only on a strictly lower cost, so a tie keeps the predicted position.
const int kPlacementMoves[5][2] = {{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}};

} // namespace

// The trend is taken out before averaging and added back afterwards, because the cut window at the
// ends would otherwise draw the outer lines inwards. With lines at 0, 1, 2 and weights 1, 1, 1, a
// plain average moves the first line to 0.5; here its residual is 0 and it stays at 0. w must hold
// 2r + 1 weights.
void SmoothLineOrigins(TScanMergeData& data, int e, const std::vector<double>& w, int r, int offset)
{
    RealMatrix& p = data.lineOrigins[std::size_t(e)];
    const int n = p.Rows();
    RealMatrix design(n, 2);
    for (int j = 0; j < n; ++j) {
        design[j][0] = 1.0;
        // A constant offset only shifts the intercept of the fit, so apart from rounding the trend
        // values are the same for any offset.
        design[j][1] = j + offset;
    }
    // Row k of m holds the intercept and slope of coordinate k. A single line gives a singular fit
    // and a zero trend, and the averaging below then returns the line's own position.
    const RealMatrix m = FitLinearMap2D(p, design);
    std::vector<double> trend[2];
    for (int k = 0; k < 2; ++k) {
        trend[k].resize(std::size_t(n));
        for (int j = 0; j < n; ++j)
            trend[k][std::size_t(j)] = m[k][0] + m[k][1] * (j + offset);
    }
    for (int k = 0; k < 2; ++k) {
        // The residuals go into a separate array because p is overwritten line by line, and later
        // lines must still average the unsmoothed values of earlier ones.
        std::vector<double> v(static_cast<std::size_t>(n));
        for (int j = 0; j < n; ++j)
            v[std::size_t(j)] = p[j][k] - trend[k][std::size_t(j)];
        for (int o = 0; o < n; ++o) {
            double sum = 0.0, weights = 0.0;
            for (int q = -r; q <= r; ++q)
                if (o + q >= 0 && o + q < n) {
                    sum += w[std::size_t(q + r)] * v[std::size_t(o + q)];
                    weights += w[std::size_t(q + r)];
                }
            p[o][k] = (weights > 0.0 ? sum / weights : v[std::size_t(o)]) + trend[k][std::size_t(o)];
        }
    }
}

// Expects lineOrigins to hold starting positions, which supply the closest line and the mean step.
// lineFlags stays filled on return, and RefineScanMerge calls this only while it is empty. After a
// stop the origins keep whatever was placed so far.
bool PlaceScanLines(TScanMergeData& data, int numLines, int lineLength, double bandHalfWidth,
                    const TScanMergeProgress* progress, double from, double to)
{
    const int n = data.numImages;
    const int gR = data.imageSize[0], gC = data.imageSize[1];
    std::vector<double> kernel{1.0};
    int radius = 0;
    if (bandHalfWidth > 0.0) {
        // The weights are cut at three standard deviations, where they have fallen to about 0.011.
        // A half width of 32 gives radius 96 and 193 weights.
        radius = int(std::ceil(3.0 * bandHalfWidth));
        kernel.assign(std::size_t(2 * radius + 1), 0.0);
        for (int i = -radius; i <= radius; ++i)
            kernel[std::size_t(i + radius)] = std::exp(-double(i) * i / (2.0 * bandHalfWidth * bandHalfWidth));
    }
    const int passes = 8;
    for (int pass = 1; pass <= passes; ++pass) {
        if (progress && progress->Stopped())
            return false;
        // The band of lines through the anchor area, and each image's nearest line.
        data.lineFlags.assign(std::size_t(n), std::vector<bool>(std::size_t(numLines), false));
        std::vector<int> nearest(std::size_t(n), 0);
        const double ar = data.anchorPoint[0], ac = data.anchorPoint[1];
        for (int i = 0; i < n; ++i) {
            // A normal to the scan direction. Its sign does not matter here, since only absolute
            // distances are used.
            const double nr = -data.scanDirections[i][1], nc = data.scanDirections[i][0];
            const double norm = std::hypot(nr, nc);
            double best = 0.0;
            for (int j = 0; j < numLines; ++j) {
                const RealMatrix& o = data.lineOrigins[std::size_t(i)];
                // Distance from the anchor to the endless straight line through the scan line, so
                // it does not matter where along the line the samples lie. For direction (0, 1), a
                // line starting in row 10 and an anchor in row 14, it is 4.
                const double d = std::fabs(nr * o[j][0] + nc * o[j][1] - (nr * ar + nc * ac)) / norm;
                if (j == 0 || d < best) {
                    best = d;
                    nearest[std::size_t(i)] = j;
                }
                if (d < bandHalfWidth)
                    data.lineFlags[std::size_t(i)][std::size_t(j)] = true;
            }
        }
        for (int q = 0; q < n; ++q) {
            // The image whose scan direction is closest to perpendicular.
            int p = 0;
            double bestDot = 0.0;
            bool any = false;
            for (int j = 0; j < n; ++j) {
                if (j == q)
                    continue;
                // The absolute value makes opposite directions count as parallel. Directions at 0
                // and -90 degrees give 0, the best possible value; ties go to the lower image
                // index.
                const double dot = std::fabs(data.scanDirections[q][0] * data.scanDirections[j][0]
                                             + data.scanDirections[q][1] * data.scanDirections[j][1]);
                if (!any || dot < bestDot) {
                    bestDot = dot;
                    p = j;
                    any = true;
                }
            }
            // Must precede the walk: the rendering stays fixed while the lines of image q move, so
            // all of them are compared with the same picture.
            RenderScanImage(data, p, data.lineFlags[std::size_t(p)]);
            const RealMatrix& reference = data.renderedImages[std::size_t(p)];
            RealMatrix& origins = data.lineOrigins[std::size_t(q)];
            // The differences add up to last minus first, so origins 0, 1.2, 2 give a step of 1.
            // It is taken before the walk overwrites the origins.
            double step[2] = {0.0, 0.0};
            for (int j = 1; j < numLines; ++j)
                for (int k = 0; k < 2; ++k)
                    step[k] += origins[j][k] - origins[j - 1][k];
            for (double& s : step)
                s = numLines > 1 ? s / (numLines - 1) : 0.0;
            const double dr = data.scanDirections[q][0], dc = data.scanDirections[q][1];
            const double* samples = nullptr;
            // The closest line itself is not moved by the walk; the positions of all the others
            // are built up from it.
            int lo = nearest[std::size_t(q)], hi = lo;
            std::vector<int> rows(static_cast<std::size_t>(lineLength)), cols(static_cast<std::size_t>(lineLength));
            while (lo > 0 || hi < numLines - 1) {
                for (int f : {lo - 1, hi + 1}) {
                    if (f < 0 || f >= numLines)
                        continue;
                    const int placedNeighbour = f < lo ? lo : hi;
                    const double o[2] = {origins[placedNeighbour][0] + (f - placedNeighbour) * step[0],
                                         origins[placedNeighbour][1] + (f - placedNeighbour) * step[1]};
                    for (int k = 0; k < lineLength; ++k) {
                        // Samples beyond the grid are held on its border cells, so each candidate
                        // sums the same number of terms and the costs can be compared.
                        rows[std::size_t(k)] = std::clamp(int(std::round(o[0] + k * dr)), 0, gR - 1);
                        cols[std::size_t(k)] = std::clamp(int(std::round(o[1] + k * dc)), 0, gC - 1);
                    }
                    samples = data.scanLines[std::size_t(q)][f];
                    int best = 0;
                    double bestCost = 0.0;
                    for (int m = 0; m < 5; ++m) {
                        double cost = 0.0;
                        for (int k = 0; k < lineLength; ++k) {
                            const int rr = std::clamp(rows[std::size_t(k)] + kPlacementMoves[m][0], 0, gR - 1);
                            const int cc = std::clamp(cols[std::size_t(k)] + kPlacementMoves[m][1], 0, gC - 1);
                            cost += std::fabs(reference[rr][cc] - samples[k]);
                        }
                        if (m == 0 || cost < bestCost) {
                            bestCost = cost;
                            best = m;
                        }
                    }
                    // Moves are tried a whole cell away, since the lookup is by whole cells, but
                    // only a quarter is applied. The shift carries on to the lines further out,
                    // because their predictions start from this one: the same choice on 40
                    // successive lines adds up to 10 cells.
                    origins[f][0] = o[0] + 0.25 * kPlacementMoves[best][0];
                    origins[f][1] = o[1] + 0.25 * kPlacementMoves[best][1];
                }
                // The limits let one side wait at its end while the other still has lines to
                // place.
                lo = std::max(0, lo - 1);
                hi = std::min(numLines - 1, hi + 1);
                if (progress)
                    progress->Write(QStringLiteral("\rInitial refinement %1/%2 of image %3/%4 is %5% complete")
                                        .arg(pass)
                                        .arg(passes)
                                        .arg(q + 1)
                                        .arg(n)
                                        .arg(int(100.0 * (hi - lo + 1) / numLines)));
            }
            if (progress) {
                // Each image of each pass counts equally. After the first of two images in pass 2
                // this is 3/16 of the way, or 0.15625 for a range of 0.1 to 0.4.
                progress->Report(from + (to - from) * ((pass - 1) * n + q + 1) / double(passes * n));
                if (progress->Stopped())
                    return false;
            }
        }
        if (bandHalfWidth > 0.0)
            for (int i = 0; i < n; ++i)
                SmoothLineOrigins(data, i, kernel, radius, 1);
    }
    return true;
}
