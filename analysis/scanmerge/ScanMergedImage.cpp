/*
 * Combines the scan images into one by weighting their Fourier components according to scan
 * direction. MergeScanImages splats and smooths each image into a signal and a density, fills
 * thinly covered signal cells with the median, sums the weighted spectra two images at a time and
 * blends the result with the median once more. CutScanSpectrum then brings the result and the
 * per-image arrays down to the merged grid. The density steers both blends and is also an output.
 * The record is only read, so line origins and scan directions must be in place before the call.
 */
#include "analysis/scanmerge/ScanMergedImage.h"

#include <algorithm>
#include <cmath>

#include "analysis/scanmerge/ScanGlobalAlignment.h"
#include "analysis/scanmerge/ScanMergeData.h"
#include "microscope/ParallelRows.h"

RealMatrix CutScanSpectrum(const RealMatrix& fine, int gR, int gC)
{
    const int fR = fine.Rows(), fC = fine.Columns();
    const ComplexMatrix t = ForwardFFT2D(fine);
    ComplexMatrix cut(gR, gC);
    for (int i = 0; i < gR; ++i) {
        // Indices below half the output size hold the non-negative frequencies and stay put; the
        // rest come from the far end of the fine spectrum, where the negative ones lie. With gR =
        // 320 and fR = 640, row 159 comes from row 159 and row 160 from row 480, which is
        // frequency -160. The split relies on even output sizes.
        const int r = i < gR / 2 ? i : fR - gR + i;
        for (int j = 0; j < gC; ++j) {
            const int c = j < gC / 2 ? j : fC - gC + j;
            cut[i][j] = t[r][c];
        }
    }
    // The inverse divides by gR gC; the fine grid held fR fC samples.
    RealMatrix out = InverseFFT2DReal(cut);
    // For a grid doubled both ways the factor is 1/4: a flat fine image of 100 comes out as 100
    // instead of 400.
    return ScaleMatrix(out, double(gR) * gC / (double(fR) * fC));
}

// The outputs are first written after the last stop check, so a stopped call leaves the caller's
// matrices as they were.
bool MergeScanImages(const TScanMergeData& data, RealMatrix& finalImage, std::vector<RealMatrix>& signalArray,
                     std::vector<RealMatrix>& densityArray, const TScanMergeProgress* progress)
{
    const int gR = data.imageSize[0], gC = data.imageSize[1], fR = 2 * gR, fC = 2 * gC;
    const int n = data.numImages;
    // The smoothing kernel is real and even: its transform is real.
    const ComplexMatrix kernelTransform =
        ForwardFFT2D(GaussianFrequencyFilter(FFTFrequencies(fR, 1.0 / gR), FFTFrequencies(fC, 1.0 / gC), 0.5));
    std::vector<double> kernel(kernelTransform.Size());
    for (std::size_t i = 0; i < kernel.size(); ++i)
        kernel[i] = kernelTransform.Data()[i].real();
    // Sized before the threads start, so each one fills only the slots of its own images and no
    // lock is needed.
    std::vector<RealMatrix> signal(static_cast<std::size_t>(n)), density(static_cast<std::size_t>(n));
    // Each image on its own thread: splat, smooth signal and density as the
    // two parts of one complex grid, normalise.
    RunRowBlocks(n, [&](int begin, int end) {
        for (int k = begin; k < end; ++k) {
            ComplexMatrix grid(fR, fC); // signal + i density
            const RealMatrix& lines = data.scanLines[std::size_t(k)];
            const RealMatrix& origins = data.lineOrigins[std::size_t(k)];
            const double dr = data.scanDirections[k][0], dc = data.scanDirections[k][1];
            // Fine cell 2r is merged cell r: the cut of the spectrum keeps
            // that origin, so a sample at merged position p goes to 2p.
            for (int i = 0; i < lines.Rows(); ++i)
                for (int j = 0; j < lines.Columns(); ++j) {
                    const double u = 2 * origins[i][0] + 2 * j * dr;
                    const double v = 2 * origins[i][1] + 2 * j * dc;
                    // Floor, not truncation: at u = -0.3 it gives cell -1 with fraction 0.7, so
                    // cell 0 still receives its correct share of 0.7.
                    const int iu = int(std::floor(u)), iv = int(std::floor(v));
                    const double fu = u - iu, fv = v - iv, value = lines[i][j];
                    const double w[4] = {(1 - fu) * (1 - fv), fu * (1 - fv), (1 - fu) * fv, fu * fv};
                    const int rows[4] = {iu, iu + 1, iu, iu + 1}, cols[4] = {iv, iv, iv + 1, iv + 1};
                    // Each corner is tested by itself, so a sample just outside the grid still
                    // adds to the corners that lie inside.
                    for (int c = 0; c < 4; ++c)
                        if (rows[c] >= 0 && rows[c] < fR && cols[c] >= 0 && cols[c] < fC)
                            grid[rows[c]][cols[c]] += std::complex<double>(w[c] * value, w[c]);
                }
            ComplexMatrix smoothed = ForwardFFT2D(grid);
            // The factors are real and belong to a real, even kernel, so signal and density stay
            // apart in the real and imaginary parts.
            for (std::size_t i = 0; i < smoothed.Size(); ++i)
                smoothed.Data()[i] *= kernel[i];
            smoothed = InverseFFT2D(smoothed);
            RealMatrix s = RealMatrix::Uninitialised(fR, fC), d = RealMatrix::Uninitialised(fR, fC);
            for (std::size_t i = 0; i < smoothed.Size(); ++i) {
                const double S = smoothed.Data()[i].real(), D = smoothed.Data()[i].imag();
                // Rounding in the transforms can leave tiny densities of either sign where no
                // sample fell; the threshold keeps them from being divisors. The density itself is
                // stored unclipped, so later uses clamp it.
                s.Data()[i] = D > 1e-8 ? S / D : 0.0;
                d.Data()[i] = D;
            }
            signal[std::size_t(k)] = std::move(s);
            density[std::size_t(k)] = std::move(d);
        }
    }, 1);
    if (progress) {
        progress->Report(0.9);
        if (progress->Stopped())
            return false;
    }
    const double median = ScanSampleMedian(data);
    // Blend with the median by the density, clipped: a well-covered cell keeps its value.
    for (int k = 0; k < n; ++k) {
        RealMatrix& s = signal[std::size_t(k)];
        const RealMatrix& d = density[std::size_t(k)];
        for (std::size_t i = 0; i < s.Size(); ++i) {
            // With density 0.25, median 100 and signal 140 the cell becomes 0.75 * 100 + 0.25 *
            // 140 = 110.
            const double w = std::clamp(d.Data()[i], 0.0, 1.0);
            s.Data()[i] = (1 - w) * median + w * s.Data()[i];
        }
    }
    const std::vector<double> kr = FFTFrequencies(fR, 1.0), kc = FFTFrequencies(fC, 1.0);
    ComplexMatrix accumulator(fR, fC), plainSum(fR, fC);
    RealMatrix weightSum(fR, fC);
    // Two real images per complex transform: Z = F(a + i b) gives
    // F(a)[k] = (Z[k] + conj Z[-k]) / 2 and F(b)[k] = (Z[k] - conj Z[-k]) / 2i.
    for (int k = 0; k < n; k += 2) {
        // With an odd image count the last image is transformed alone with a zero imaginary part,
        // and its spectrum is used directly without the split.
        const bool pair = k + 1 < n;
        ComplexMatrix z = ComplexMatrix::Uninitialised(fR, fC);
        const RealMatrix& a = signal[std::size_t(k)];
        for (std::size_t i = 0; i < z.Size(); ++i)
            z.Data()[i] = std::complex<double>(a.Data()[i], pair ? signal[std::size_t(k + 1)].Data()[i] : 0.0);
        z = ForwardFFT2D(z);
        double dir[2][2];
        for (int m = 0; m < (pair ? 2 : 1); ++m) {
            const double dr = data.scanDirections[k + m][0], dc = data.scanDirections[k + m][1];
            const double norm = std::hypot(dr, dc);
            // A zero direction falls back to the row axis, which avoids a division by zero.
            dir[m][0] = norm > 0 ? dr / norm : 1.0;
            dir[m][1] = norm > 0 ? dc / norm : 0.0;
        }
        // Each block adds only to its own rows of the three sums. The mirrored row may belong to
        // another block, but z is only read here.
        RunRowBlocks(fR, [&](int r0, int r1) {
            for (int r = r0; r < r1; ++r) {
                // Index of the negative frequency: with fR = 640, row 1 pairs with row 639, while
                // rows 0 and 320 pair with themselves.
                const int rm = r == 0 ? 0 : fR - r;
                for (int c = 0; c < fC; ++c) {
                    const int cm = c == 0 ? 0 : fC - c;
                    const std::complex<double> zk = z[r][c], zm = std::conj(z[rm][cm]);
                    const std::complex<double> f[2] = {0.5 * (zk + zm), std::complex<double>(0.0, -0.5) * (zk - zm)};
                    const double k2 = kr[std::size_t(r)] * kr[std::size_t(r)] + kc[std::size_t(c)] * kc[std::size_t(c)];
                    for (int m = 0; m < (pair ? 2 : 1); ++m) {
                        // cos^2 of the angle between the frequency and the scan direction.
                        const double p = kr[std::size_t(r)] * dir[m][0] + kc[std::size_t(c)] * dir[m][1];
                        // For a scan along the columns, direction (0, 1), the frequency (0, 0.25)
                        // gets weight 1, (0.25, 0.25) gets 0.5 and (0.25, 0) gets 0. The zero
                        // frequency has no direction, so every image counts equally there.
                        const double w = k2 > 0.0 ? p * p / k2 : 1.0;
                        const std::complex<double> fm = pair ? f[m] : zk;
                        accumulator[r][c] += w * fm;
                        weightSum[r][c] += w;
                        plainSum[r][c] += fm;
                    }
                }
            }
        });
    }
    for (std::size_t i = 0; i < accumulator.Size(); ++i)
        accumulator.Data()[i] = weightSum.Data()[i] > 1e-12 ? accumulator.Data()[i] / weightSum.Data()[i]
                                                            : plainSum.Data()[i] / double(n);
    RealMatrix fine = InverseFFT2DReal(accumulator);
    for (std::size_t i = 0; i < fine.Size(); ++i) {
        // The product asks for coverage by all images: densities 1 and 0.5 give p = 0.5, and a
        // single zero turns the cell into the median. Clamping each factor first keeps a dense
        // image from making up for a sparse one.
        double p = 1.0;
        for (int k = 0; k < n; ++k)
            p *= std::clamp(density[std::size_t(k)].Data()[i], 0.0, 1.0);
        fine.Data()[i] = (1 - p) * median + p * fine.Data()[i];
    }
    if (progress) {
        progress->Report(0.95);
        if (progress->Stopped())
            return false;
    }
    finalImage = CutScanSpectrum(fine, gR, gC);
    signalArray.assign(std::size_t(n), RealMatrix());
    densityArray.assign(std::size_t(n), RealMatrix());
    // Jobs 0 to n - 1 cut the signals, already blended with the median, and the next n cut the
    // densities: with n = 3, job 4 is the density of image 1.
    RunRowBlocks(2 * n, [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            if (i < n)
                signalArray[std::size_t(i)] = CutScanSpectrum(signal[std::size_t(i)], gR, gC);
            else
                densityArray[std::size_t(i - n)] = CutScanSpectrum(density[std::size_t(i - n)], gR, gC);
        }
    }, 1);
    if (progress)
        progress->Report(1.0);
    return true;
}
