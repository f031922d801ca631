/*
 * Checks the scan images, fills the record with a first guess of every line's position and
 * corrects it by whole-cell shifts against image 0. AlignScanOrigins renders each image from its
 * angle alone, measures every later image with MeasureScanShift, moves its lines and renders it
 * again. FindScanAnchor reads the refreshed renderings' deviation and the coverage weights, so it
 * comes last. The record carries the state between the steps: a rendering reflects the line
 * origins at the time it was drawn, so moved lines need a new rendering.
 */
#include "analysis/scanmerge/ScanOriginAlignment.h"

#include <cmath>
#include <limits>
#include <memory>

#include "analysis/scanmerge/ScanMergeData.h"
#include "analysis/scanmerge/ScanRendering.h"
#include "core/numerics/MathConstants.h"
#include "image/TArray.h"

namespace {

// The array takes its width first, so columns come before rows; the values are then copied in one
// run, narrowed to float.
TArray ScanGridArray(const RealMatrix& m)
{
    TArray a(m.Columns(), m.Rows(), TArray::kReal);
    float* d = a.Data();
    for (std::size_t i = 0; i < m.Size(); ++i)
        d[i] = float(m.Data()[i]);
    return a;
}

// The anchor among the cells whose coverage in every image exceeds `limit`;
// false when there is none.
bool FindScanAnchor(TScanMergeData& data, const RealMatrix& deviation, double limit)
{
    const int gR = data.imageSize[0], gC = data.imageSize[1];
    bool found = false;
    double best = 0.0;
    for (int r = 0; r < gR; ++r)
        for (int c = 0; c < gC; ++c) {
            bool covered = true;
            for (const RealMatrix& w : data.coverageWeights)
                covered = covered && w[r][c] > limit;
            if (!covered)
                continue;
            // The strict comparison keeps the first cell in row order on a tie. With a single
            // image every deviation is zero, so the first sufficiently covered cell wins.
            if (!found || deviation[r][c] < best) {
                best = deviation[r][c];
                data.anchorPoint[0] = r;
                data.anchorPoint[1] = c;
                found = true;
            }
        }
    return found;
}

} // namespace

void MeasureScanShift(const RealMatrix& reference, const RealMatrix& other, int* rowsDown, int* columnsRight)
{
    TArray a = ScanGridArray(reference), b = ScanGridArray(other);
    // The caller owns the returned correlation, hence the unique_ptr. Without a result both shifts
    // stay 0, which leaves the image where its angle put it.
    std::unique_ptr<TArray> x(a.PhaseCorrelation(&b));
    *rowsDown = *columnsRight = 0;
    if (!x)
        return;
    int px = 0, py = 0;
    // The shift is a whole number of cells. On a 320 x 320 correlation a peak at column 163, row
    // 155 means 3 columns right and 5 rows down; note that the two axes have opposite signs.
    x->FindMaximum(&px, &py);
    // Zero lag at (W/2, H/2); content moved down by d rows peaks at H/2 - d.
    *columnsRight = px - x->Width() / 2;
    *rowsDown = x->Height() / 2 - py;
}

bool AlignScanOrigins(const std::vector<double>& angles, const std::vector<RealMatrix>& images,
                      TScanMergeData& data, const TScanMergeProgress* progress, QString* message)
{
    QString ignored;
    QString& why = message ? *message : ignored;
    // This test has to precede the reading of images[0] below.
    if (images.empty() || angles.size() != images.size()) {
        why = QStringLiteral("The scan merge needs one scan angle for each of at least one image");
        return false;
    }
    const int nLines = images[0].Rows(), nSamples = images[0].Columns();
    for (const RealMatrix& m : images)
        if (m.Rows() != nLines || m.Columns() != nSamples) {
            why = QStringLiteral("The scan images must all have the same size");
            return false;
        }
    if (nLines < 2 || nSamples < 2) {
        why = QStringLiteral("The scan images must be at least 2 x 2 pixels");
        return false;
    }
    // One NaN would spread through every transform of the merge.
    for (std::size_t k = 0; k < images.size(); ++k)
        for (int r = 0; r < nLines; ++r)
            for (int c = 0; c < nSamples; ++c)
                if (!std::isfinite(images[k][r][c])) {
                    why = QStringLiteral("The scan images hold values that are not finite numbers "
                                         "(image %1, row %2, column %3)")
                              .arg(k + 1)
                              .arg(r + 1)
                              .arg(c + 1);
                    return false;
                }
    // From here on the record is being written, so a stop further down leaves it partly filled.
    data.kernelSigma = 0.5;
    data.edgeWidth = 16;
    data.scanAngles = angles;
    data.numImages = int(angles.size());
    data.scanLines = images;
    // Rounds to the nearest multiple of 4: 256 lines give 320 rows, and 100 lines give 124 rather
    // than 125. The sizes are therefore even, as CutScanSpectrum needs.
    data.imageSize[0] = int(std::round(nLines * 1.25 * 0.25) * 4);
    data.imageSize[1] = int(std::round(nSamples * 1.25 * 0.25) * 4);
    const int gR = data.imageSize[0], gC = data.imageSize[1];
    const int n = data.numImages;
    data.lineOrigins.assign(std::size_t(n), RealMatrix(nLines, 2));
    data.scanDirections = RealMatrix(n, 2);
    data.renderedImages.assign(std::size_t(n), RealMatrix(gR, gC));
    data.coverageWeights = data.renderedImages;
    data.lineFlags.clear();
    for (int i = 0; i < n; ++i) {
        const double theta = data.scanAngles[std::size_t(i)] * kPi / 180.0;
        const double ct = std::cos(theta), st = std::sin(theta);
        RealMatrix& origins = data.lineOrigins[std::size_t(i)];
        for (int j = 0; j < nLines; ++j) {
            const double a = j - nLines * 0.5, b = -nSamples * 0.5;
            const double qr = gR * 0.5 + (a * ct - b * st), qc = gC * 0.5 + (b * ct + a * st);
            // Drops the fraction towards zero, so 32.7 becomes 32 and -3.2 becomes -3. The
            // measured shifts are whole as well, so origins are still whole cells when this step
            // ends.
            origins[j][0] = qr - std::fmod(qr, 1.0);
            origins[j][1] = qc - std::fmod(qc, 1.0);
        }
        // Samples advance a quarter turn from the line stacking direction: along the columns for
        // angle 0, up the rows for 90 degrees.
        data.scanDirections[i][0] = std::cos(theta + kPi / 2);
        data.scanDirections[i][1] = std::sin(theta + kPi / 2);
        // Needs the lines, origins and direction of image i, all set above; the empty mask draws
        // every line.
        RenderScanImage(data, i, {});
        if (progress) {
            progress->Report(0.05 * (i + 1) / n);
            if (progress->Stopped())
                return false;
        }
    }
    // A separable sine-squared window keeps the edges out of the correlation.
    const std::vector<double> wr = SineSquaredWindow(nLines), wc = SineSquaredWindow(nSamples);
    RealMatrix window(nLines, nSamples);
    for (int r = 0; r < nLines; ++r)
        for (int c = 0; c < nSamples; ++c)
            window[r][c] = wc[std::size_t(c)] * wr[std::size_t(r)];
    // The window has the size of a scan image and is centred on the grid, so one mask serves all
    // renderings whatever their angle.
    const RealMatrix padded = PadCentered(window, gR, gC);
    // Image 0 is the fixed reference; its lines are not moved in this step.
    const RealMatrix reference = MultiplyMatricesElementwise(data.renderedImages[0], padded);
    for (int i = 1; i < n; ++i) {
        if (progress && progress->Stopped())
            return false;
        const RealMatrix windowed = MultiplyMatricesElementwise(data.renderedImages[std::size_t(i)], padded);
        int down = 0, right = 0;
        MeasureScanShift(reference, windowed, &down, &right);
        if (progress)
            progress->WriteResult(
                QStringLiteral("\rShifting origins of image %1 by %2 and %3 pixels").arg(i).arg(right).arg(down));
        // The rendering sits `down` rows and `right` columns off: its lines move back.
        RealMatrix& origins = data.lineOrigins[std::size_t(i)];
        for (int j = 0; j < nLines; ++j) {
            origins[j][0] -= down;
            origins[j][1] -= right;
        }
        // The anchor search below compares renderings and coverage at the new positions.
        RenderScanImage(data, i, {});
        if (progress)
            progress->Report(0.05 + 0.05 * i / n);
    }
    // Anchor: least penalised deviation between the renderings.
    RealMatrix deviation(gR, gC);
    for (int r = 0; r < gR; ++r)
        for (int c = 0; c < gC; ++c) {
            // The factor is 1 at the grid centre, 3 at the middle of a side and 5 in a corner, so
            // of equally good cells the more central one wins.
            const double penalty = (r - gR * 0.5) * (r - gR * 0.5) / (double(gR) * gR * 0.125)
                                   + (c - gC * 0.5) * (c - gC * 0.5) / (double(gC) * gC * 0.125) + 1.0;
            double mean = 0.0;
            for (const RealMatrix& m : data.renderedImages)
                mean += m[r][c];
            mean /= n;
            double dev = 0.0;
            for (const RealMatrix& m : data.renderedImages)
                dev += std::fabs(m[r][c] - mean);
            deviation[r][c] = dev / n * penalty;
        }
    // Each weaker limit is tried only when the stronger one finds no cell. With an edge width of
    // 16, coverage above 0.8 means at least 12 cells from the nearest empty one. The last limit,
    // -1, admits every cell since coverage is never negative, so an anchor is always set.
    if (!FindScanAnchor(data, deviation, 0.8) && !FindScanAnchor(data, deviation, 0.0))
        FindScanAnchor(data, deviation, -1.0);
    return true;
}
