/*
 * Improves the scan line positions in rounds until they hardly move or the round limit is reached.
 * Each round renders all images, measures how far they disagree, tries a global realignment that
 * can be undone, lets each line of each image search around its position, and finally smooths the
 * positions. The line search works against the renderings and does not renew them, so they have to
 * be made at the start of a round. lineOrigins carries the result from round to round, and
 * lineSteps, with one trial distance per line, must stay matched to it.
 */
#include "analysis/scanmerge/ScanMergeRefinement.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "analysis/scanmerge/ScanGlobalAlignment.h"
#include "analysis/scanmerge/ScanLinePlacement.h"
#include "analysis/scanmerge/ScanMergeData.h"
#include "analysis/scanmerge/ScanRendering.h"
#include "microscope/ParallelRows.h"

namespace {

// (row, column) directions, scaled by the line's own step. Entry 0 has to remain the zero move,
// because the search takes best == 0 to mean that no move helped.
const int kRefinementMoves[5][2] = {{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}};

// Relative mean absolute difference of the renderings over the whole grid.
double ScanMeanAbsDifference(const TScanMergeData& data)
{
    // a adds up the deviations from the mean of each cell and b the magnitudes, so the result does
    // not depend on the intensity scale. Two images with 1 and 3 in a cell contribute 2 and 4, a
    // ratio of 0.5. All-zero renderings give 0.
    double a = 0.0, b = 0.0;
    const std::size_t cells = data.renderedImages[0].Size();
    for (std::size_t i = 0; i < cells; ++i) {
        double mean = 0.0;
        for (const RealMatrix& m : data.renderedImages)
            mean += m.Data()[i];
        mean /= data.numImages;
        for (const RealMatrix& m : data.renderedImages) {
            a += std::fabs(m.Data()[i] - mean);
            b += std::fabs(m.Data()[i]);
        }
    }
    return b > 0.0 ? a / b : 0.0;
}

} // namespace

// Runs the global alignment as a trial. If the coverage check then fails, origins and steps go
// back together to the copies made beforehand, and the result is true; false means the trial was
// kept.
bool CheckScanAlignmentAndCoverage(TScanMergeData& data, std::vector<RealMatrix>& lineSteps, int s, double median,
                                   double d)
{
    const std::vector<RealMatrix> savedOrigins = data.lineOrigins, savedSteps = lineSteps;
    CheckGlobalAlignment(data, lineSteps, s, median);
    if (!ScanCoverageCheckFails(data, d))
        return false;
    data.lineOrigins = savedOrigins;
    lineSteps = savedSteps;
    return true;
}

// Moves each line of image e to the best of five nearby positions, judged against a picture made
// from the other images. Lines are searched in parallel, and each one depends only on its own
// origin and step and on data frozen beforehand, so the outcome does not depend on the order. The
// distances are added to *moved, which runs on over all images of a round.
void RefineScanLines(TScanMergeData& data, std::vector<RealMatrix>& lineSteps, int e, double* moved,
                     const TScanMergeProgress* progress, int iteration, int limit, double meanAbsDiff)
{
    const double dr = data.scanDirections[e][0], dc = data.scanDirections[e][1];
    // The sign matters: the order limits below take for granted that this coordinate grows with
    // the line index. Direction (0, 1) gives normal (1, 0), so the lines must follow one another
    // in increasing rows.
    const double nr = dc, nc = -dr; // the line normal
    const int M = data.renderedImages[0].Rows(), N = data.renderedImages[0].Columns();
    // The reference: the other images where they cover well, their mean elsewhere.
    RealMatrix grid(M, N);
    std::vector<bool> contributed(grid.Size(), false);
    double sum = 0.0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < grid.Size(); ++i) {
        double s = 0.0;
        int k = 0;
        for (int j = 0; j < data.numImages; ++j)
            if (j != e && data.coverageWeights[std::size_t(j)].Data()[i] > 0.8) {
                // Image e is left out, since its lines would otherwise be matched with their own
                // rendering and favour staying where they are.
                s += data.renderedImages[std::size_t(j)].Data()[i];
                ++k;
            }
        if (k > 0) {
            grid.Data()[i] = s / k;
            contributed[i] = true;
            sum += s / k;
            ++count;
        }
    }
    // Cells without a well-covered partner get the average level instead of zero, so that a line
    // is not judged there against an artificial dark area.
    const double fill = count > 0 ? sum / double(count) : 0.0;
    for (std::size_t i = 0; i < grid.Size(); ++i)
        if (!contributed[i])
            grid.Data()[i] = fill;

    RealMatrix& origins = data.lineOrigins[std::size_t(e)];
    RealMatrix& steps = lineSteps[std::size_t(e)];
    const RealMatrix& scans = data.scanLines[std::size_t(e)];
    const int numLines = origins.Rows();
    // Normal coordinates before any line moves: the order limits of the pass.
    std::vector<double> q(static_cast<std::size_t>(numLines));
    // Frozen before the search because neighbouring lines may be moving on other threads; the
    // limits must not depend on which of them finishes first.
    for (int j = 0; j < numLines; ++j)
        q[std::size_t(j)] = nr * origins[j][0] + nc * origins[j][1];
    std::vector<double> distance(std::size_t(numLines), 0.0);
    auto searchLine = [&](int u) {
        // The first and last lines have a neighbour on one side only and are free to move
        // outwards.
        const double lower = u > 0 ? q[std::size_t(u - 1)] : -std::numeric_limits<double>::infinity();
        const double upper = u + 1 < numLines ? q[std::size_t(u + 1)] : std::numeric_limits<double>::infinity();
        const int length = scans.Columns();
        std::vector<int> ri(static_cast<std::size_t>(length)), ci(static_cast<std::size_t>(length));
        std::vector<double> rf(static_cast<std::size_t>(length)), cf(static_cast<std::size_t>(length));
        const std::vector<double> samples(scans[u], scans[u] + length);
        double candidates[5][2];
        int best = 0;
        double bestCost = 0.0;
        for (int m = 0; m < 5; ++m) {
            // The single step of a line serves both axes. It starts at 0.5 cell, so a line at row
            // 10 first tries 10.5 and 9.5.
            double c[2] = {origins[u][0] + steps[u][0] * kRefinementMoves[m][0],
                           origins[u][1] + steps[u][0] * kRefinementMoves[m][1]};
            // Lines keep their order: a candidate beyond a neighbour's normal
            // coordinate is pulled back onto it.
            const double x = nr * c[0] + nc * c[1];
            // The normal has unit length, so moving by the shortfall lands exactly on the limit.
            // With normal (1, 0) and a lower limit of 10, a candidate at row 9.7 goes back to 10.
            if (x < lower) {
                c[0] += (lower - x) * nr;
                c[1] += (lower - x) * nc;
            } else if (x > upper) {
                c[0] += (upper - x) * nr;
                c[1] += (upper - x) * nc;
            }
            candidates[m][0] = c[0];
            candidates[m][1] = c[1];
            for (int k = 0; k < length; ++k) {
                // Samples beyond the grid are held at its edge instead of being dropped, so all
                // five costs add up the same number of samples.
                const double px = std::clamp(c[0] + k * dr, 1.0, double(M - 1));
                const double py = std::clamp(c[1] + k * dc, 1.0, double(N - 1));
                // The cell the renderer puts the sample in, and its fractions.
                const double fx = std::floor(px), fy = std::floor(py);
                ri[std::size_t(k)] = int(fx);
                ci[std::size_t(k)] = int(fy);
                rf[std::size_t(k)] = px - fx;
                cf[std::size_t(k)] = py - fy;
            }
            const double cost = BilinearAbsDifferenceSum(grid, ri, ci, rf, cf, samples);
            if (m == 0 || cost < bestCost) {
                bestCost = cost;
                best = m;
            }
        }
        // No move was strictly better, so the next round looks closer by: 0.5, 0.25, 0.125 and so
        // on. The distance of this line stays 0.
        if (best == 0) {
            steps[u][0] *= 0.5;
            return;
        }
        // Measured before the origin is overwritten, and from the candidate after any pull-back,
        // so it can be shorter than the step.
        distance[std::size_t(u)] = std::hypot(candidates[best][0] - origins[u][0], candidates[best][1] - origins[u][1]);
        origins[u][0] = candidates[best][0];
        origins[u][1] = candidates[best][1];
    };
    RunRowBlocks(numLines, [&](int begin, int end) {
        for (int u = begin; u < end; ++u)
            searchLine(u);
    }, 4);
    // The distances in line order, with the progress lines every 16th line.
    for (int u = 0; u < numLines; ++u) {
        *moved += distance[std::size_t(u)];
        if (progress && u % 16 == 0)
            progress->Write(QStringLiteral("Mean Abs. Diff. = %1 percent, iter. %2/%3, %4 percent complete, %5 px moved\n")
                                .arg(100.0 * meanAbsDiff, 0, 'f', 4)
                                .arg(iteration)
                                .arg(limit)
                                .arg(int(100.0 * (double(u) / numLines + e) / data.numImages))
                                .arg(int(*moved)));
    }
}

// Expects lineOrigins to be filled already and takes the number and length of the lines from image
// 0 for all images. Returns false once a stop is noticed, leaving the positions as they were at
// that moment.
bool RefineScanMerge(TScanMergeData& data, int maxIterations, const TScanMergeProgress* progress)
{
    const auto start = std::chrono::steady_clock::now();
    const int numLines = data.scanLines[0].Rows(), lineLength = data.scanLines[0].Columns();
    const int s = (numLines + lineLength) / 2;
    // One sixteenth of the mean of line count and line length: 64 cells for 1024 lines of 1024
    // samples.
    const double bandHalfWidth = double(s) * 0.0625;
    auto write = [&](const QString& text) {
        if (progress)
            progress->Write(text);
    };
    write(QStringLiteral("Starting initial alignment...\n"));
    // Placement fills lineFlags, so flags already present make this go straight to refinement with
    // the existing positions.
    if (data.lineFlags.empty() && !PlaceScanLines(data, numLines, lineLength, bandHalfWidth, progress, 0.1, 0.4))
        return false;
    std::vector<RealMatrix> lineSteps;
    for (int k = 0; k < data.numImages; ++k)
        lineSteps.emplace_back(numLines, 1, 0.5);
    const int limit = maxIterations < 1 ? 32 : maxIterations;
    std::vector<double> kernel;
    // Gaussian weights with a standard deviation of one line, cut at three lines, where they are
    // about 0.011. The seven entries match the radius of 3 passed to SmoothLineOrigins below.
    for (int k = -3; k <= 3; ++k)
        kernel.push_back(std::exp(-k * k / 2.0));
    const double median = ScanSampleMedian(data);
    write(QStringLiteral("\nBeginning primary refinement...\n"));
    for (int iteration = 1;; ++iteration) {
        if (progress && progress->Stopped())
            return false;
        double moved = 0.0;
        for (int k = 0; k < data.numImages; ++k)
            RenderScanImage(data, k, {});
        // Measured before this round moves anything, so the figure reported at the end of the
        // round describes the positions it started from.
        const double d = ScanMeanAbsDifference(data);
        write(QStringLiteral("Checking global alignment...\n"));
        CheckScanAlignmentAndCoverage(data, lineSteps, s, median, d);
        for (int e = 0; e < data.numImages; ++e) {
            if (progress && progress->Stopped())
                return false;
            RefineScanLines(data, lineSteps, e, &moved, progress, iteration, limit, d);
        }
        // Smoothing waits until all images have been searched, and its shifts are not counted in
        // moved.
        for (int e = 0; e < data.numImages; ++e)
            SmoothLineOrigins(data, e, kernel, 3, 0);
        if (progress) {
            progress->WriteResult(QStringLiteral("Refinement %1/%2: Mean Abs. Diff. = %3 percent, %4 px moved\n")
                                      .arg(iteration)
                                      .arg(limit)
                                      .arg(100.0 * d, 0, 'f', 4)
                                      .arg(int(moved)));
            // Rounds fill the range from 0.4 to 0.85: round 16 of 32 reports 0.625. The closing
            // report of 0.85 covers an early finish.
            progress->Report(0.4 + 0.45 * double(iteration) / limit);
        }
        // The test is on the summed path of all lines per image, not on a single line: with two
        // images a total of 0.19 gives 0.095 and ends the loop. At least one round is always run.
        if (moved / data.numImages < 0.1 || iteration + 1 > limit)
            break;
    }
    write(QStringLiteral("\nRecomputing images and plotting...\n"));
    // The last round moved and smoothed the lines after its renderings were made, so they are
    // renewed to match the final positions.
    for (int k = 0; k < data.numImages; ++k)
        RenderScanImage(data, k, {});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (progress)
        progress->WriteResult(QStringLiteral("Total time elapsed: %1 seconds.\n").arg(seconds, 0, 'f', 4));
    if (progress)
        progress->Report(0.85);
    return true;
}
