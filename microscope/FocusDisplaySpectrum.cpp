/*
 * Turns a Fourier transform into a fixed-size log power picture and later matches its grey range
 * to a radial ring profile. The first step resamples the transform and gathers the maximum, sum
 * and count of a frequency band; the second needs those figures together with the finished
 * profile, so it must come after both. It rewrites the picture in place and should run once per
 * built picture.
 */
#include "microscope/FocusDisplaySpectrum.h"

#include <algorithm>
#include <cmath>

#include "microscope/ParallelRows.h"

bool BuildFocusDisplaySpectrum(const float* t, int N, int M, float step, TFocusDisplaySpectrum& d)
{
    constexpr int S = TFocusDisplaySpectrum::kSize;
    if (!t || N < 4 || M < 4 || !(step > 0) || !std::isfinite(step))
        return false;
    TFocusDisplaySpectrum out;
    out.frequencyStep = step;
    // For N = 1024 and a step of 0.001 1/A the reach is 0.512 (Nyquist), the inner limit 0.01 and
    // a display pixel 0.001.
    out.upper = std::min(0.75f, step * float(N / 2));
    out.lower = std::min(0.05f, 10 * step);
    out.displayStep = out.upper / float(S);
    out.values.assign(std::size_t(S) * S, 0.0f);
    auto L = [&](int row, int col) {
        row = ((row % M) + M) % M;
        col = ((col % N) + N) % N;
        if (row == 0 && col == 0)
            return 0.0f;  // the zero frequency is left out of the picture
        const std::size_t p = std::size_t(row) * std::size_t(N) + std::size_t(col);
        return std::log2(t[2 * p] * t[2 * p] + t[2 * p + 1] * t[2 * p + 1] + 1.0f);
    };
    const float D = out.displayStep;
    std::vector<float> rowMax(S, 0.0f);
    std::vector<double> rowSum(S, 0.0);
    std::vector<int> rowCount(S, 0);
    // Rows 0 to 510 hold -255 to +255 display steps; row 511 keeps its zeros. Maximum, sum and
    // count are kept per row, so parallel blocks share no totals and the sums below do not depend
    // on how the rows were split.
    RunRowBlocks(S - 1, [&](int begin, int end) {
        for (int rho = begin; rho < end; ++rho) {
            const int Ip = rho - 255;
            const float fy = float(Ip) * D, py = fy / step;
            int b, a;
            float dd;
            if (Ip >= 0) {
                b = int(std::floor(py));
                a = b + 1;
                dd = py - float(b);
            } else {
                // The cast cuts towards zero and a lies further out, mirroring the branch above:
                // py = -2.3 gives b = -2, a = -3 and dd = 0.3.
                b = int(py);
                a = b - 1;
                dd = float(b) - py;
            }
            for (int c = 0; c < S; ++c) {
                const float fx = float(c) * D, px = fx / step;
                const int j = int(px);
                const float e = px - float(j);
                const float v = ((1 - e) * L(b, j) + e * L(b, j + 1)) * (1 - dd) + ((1 - e) * L(a, j) + e * L(a, j + 1)) * dd;
                out.values[std::size_t(rho) * S + std::size_t(c)] = v;
                const float f = std::sqrt(fx * fx + fy * fy);
                if (f > out.lower && f < out.upper) {
                    rowMax[std::size_t(rho)] = std::max(rowMax[std::size_t(rho)], v);
                    rowSum[std::size_t(rho)] += v;
                    ++rowCount[std::size_t(rho)];
                }
            }
        }
    });
    for (int r = 0; r < S; ++r) {
        out.bandMaximum = std::max(out.bandMaximum, rowMax[std::size_t(r)]);
        out.bandSum += rowSum[std::size_t(r)];
        out.bandCount += rowCount[std::size_t(r)];
    }
    d = std::move(out);
    return true;
}

void LevelFocusDisplaySpectrum(TFocusDisplaySpectrum& d, const std::vector<float>& profile, int count, float noise)
{
    constexpr int S = TFocusDisplaySpectrum::kSize;
    if (d.values.size() != std::size_t(S) * S)
        return;
    count = std::min<int>(count, int(profile.size()));
    std::vector<float> Q(std::size_t(std::max(count, 0)), 0.0f);
    // Without a usable bin (count below 3) qMax keeps this value, high falls far below low and the
    // picture becomes 0.
    float qMax = -1e8f;
    double qSum = 0;
    int qCount = 0;
    for (int i = 1; i <= count - 2; ++i) {
        Q[std::size_t(i)] = std::log2(noise * profile[std::size_t(i)] + 1.0f);
        qMax = std::max(qMax, Q[std::size_t(i)]);
        qSum += Q[std::size_t(i)];
        ++qCount;
    }
    const float qMean = qCount ? float(qSum / qCount) : 0.0f;
    const float bandMean = d.bandCount ? float(d.bandSum / d.bandCount) : qMean;
    const float jMax = d.bandMaximum;
    const float low = std::min(bandMean, qMean);
    // With bandMean 8, qMean 10, jMax 20 and qMax 16, low is 8 and high 18, so the scale is 2: a
    // value of 13 becomes 10, and 18 or more becomes 20.
    const float high = jMax > qMax ? (jMax + qMax) / 2 : qMax;
    // Without contrast (high at or below low) there is nothing to level.
    const float scale = high > low ? jMax / (high - low) : 0.0f;
    for (float& v : d.values)
        v = std::clamp((v - low) * scale, 0.0f, std::max(jMax, 0.0f));
    for (int k = 0; k < 256; ++k)
        for (int c = 0; c < S; ++c) {
            if (c / 3 < k)
                continue;
            // R is the distance from the origin in profile bins: k = 7 and c = 24 with a display
            // step half the frequency step give 12.5, midway between bins 12 and 13.
            const float R = d.displayStep * std::sqrt(float(k * k + c * c)) / d.frequencyStep;
            const int i = int(R);
            if (i >= 1 && i < count - 1) {
                const float q = (1 - (R - float(i))) * Q[std::size_t(i)] + (R - float(i)) * Q[std::size_t(i) + 1];
                d.values[std::size_t(256 - k) * S + std::size_t(c)] = std::max(0.0f, (q - low) * scale);
            }
        }
}
