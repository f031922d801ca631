/*
 * Estimates the focus of an image from the rings in its Fourier transform.
 * FindAverageNoiseSpectrum or FindNoiseProfile turns the transform into a radial power profile,
 * FindRingPeaks picks and refines the maxima of its logarithm, and FocusFromRingPeaks tries
 * several ring numberings and keeps the most consistent one. FocusForRing and RingFrequency are
 * the two directions of one equation and must change together. The steps share the frequency step
 * in the working values, which converts profile samples to 1/A, so it has to stay the same from
 * profile to focus.
 */
#include "microscope/ThonRings.h"

#include <algorithm>
#include <cmath>

#include "core/Alerts.h"
#include "core/Rounding.h"
#include "microscope/ParallelRows.h"
#include "microscope/RingMedian.h"

namespace thonrings {

// One way of numbering the rings: start peaks are skipped at the old end of the list, and the
// first one examined gets the number sign * n0. m is the number of peaks accepted and focus their
// mean.
struct TTrial {
    int start = 0, n0 = 1, sign = -1, m = 0;
    float focus = 0;
};

// Walks the peaks from entry N-1-start towards 0, numbering rings from
// sign*n0 in steps of 2*sign per examined peak; keeps at most maxAccepted.
// Fills the accepted foci, ring numbers and frequencies.
void WalkTrial(const TRingPeakList& peaks, const TFocusWorkingValues& v, double lambda, double cs, int start, int n0,
               int sign, int maxAccepted, std::vector<double>& foci, std::vector<int>& numbers,
               std::vector<double>& ks)
{
    // The caller reuses these vectors from trial to trial, so they are emptied first.
    foci.clear();
    numbers.clear();
    ks.clear();
    // n0 = 1 with sign -1 numbers the peaks -1, -3, -5; n0 = 3 with sign 1 gives 3, 5, 7.
    int n = sign * n0;
    for (int e = peaks.Count() - 1 - start; e >= 0 && int(foci.size()) < maxAccepted; --e) {
        const double k = double(v.frequencyStep) * double(peaks.Get(e)->position);
        const double df = FocusForRing(k, n, lambda, cs);
        const bool inRange = !v.useFocusRange || (df >= v.minFocus && df <= v.maxFocus);
        // FocusForRing returns NaN for a frequency that is not positive. Without a focus range
        // only the isfinite test keeps that out of the mean.
        if (inRange && std::isfinite(df)) {
            foci.push_back(df);
            numbers.push_back(n);
            ks.push_back(k);
        }
        // A rejected peak uses up its number too: if the second of three is out of range, the
        // others still count as -1 and -3 - 2 = -5.
        n += 2 * sign;
    }
}

}  // namespace thonrings

TFocusWorkingValues& FocusWorkingValues()
{
    // One instance, created on the first call, serves every caller; a change made through the
    // reference is seen by all later readers.
    static TFocusWorkingValues values;
    return values;
}

// Solves chi = n pi / 2 for the focus, with chi as given in ScherzerFocus.h, so odd n are the
// extrema of sin(chi). With Cs = 0, lambda = 0.02, k = 0.1 and n = -1 the focus is -100 / 0.04 =
// -2500.
double FocusForRing(double k, int n, double lambda, double cs)
{
    if (!(k > 0) || !(lambda > 0))
        return std::nan("");
    return (double(n) / (k * k) - cs * lambda * lambda * lambda * k * k) / (2 * lambda);
}

// Inverse of FocusForRing: a quadratic in k^2 that can have two, one or no usable roots. The value
// 999 means that no such ring exists at this focus.
double RingFrequency(double df, int n, double lambda, double cs)
{
    const double A = cs * lambda * lambda;
    if (A == 0) {
        // Without Cs the rings follow from the focus term alone.
        const double q2 = df != 0 ? double(n) / (2 * lambda * df) : -1;
        // Focus -2500 with lambda = 0.02 and n = -1 gives q2 = 0.01 and so k = 0.1, the input of
        // the example at FocusForRing.
        return q2 > 0 ? std::sqrt(q2) : 999.0;
    }
    const double t = double(n) * cs * lambda + df * df;
    if (t < 0)
        return 999.0;
    const double r = std::sqrt(t);
    // For positive Cs this is the smaller root, so the inner of two possible rings wins; the other
    // root is used only when this one is negative. Cs = 1.2e7, lambda = 0.02, df = -600 and n = -1
    // give r = 346 and A = 4800, so q2 is 0.053 and k is 0.23.
    double q2 = (-df - r) / A;
    if (q2 < 0)
        q2 = (r - df) / A;
    return q2 >= 0 ? std::sqrt(q2) : 999.0;
}

namespace thonrings {

bool CheckNoiseSpectrumInput(const float* transform, int N, int M, const TFocusWorkingValues& v, QString& error)
{
    const int n = N / 2;
    // M may be as small as N / 2, because the profile reads no further rows.
    if (!transform || N < 8 || M < n || n < 4) {
        error = QStringLiteral("Failed in FindAverageNoiseSpectrum: a %1 x %2 transform is too small or not square enough.")
                    .arg(N)
                    .arg(M);
        return false;
    }
    // Written as a negated comparison so that NaN is refused as well.
    if (!(v.frequencyStep > 0) || !std::isfinite(v.frequencyStep)) {
        error = QStringLiteral("Failed in FindAverageNoiseSpectrum: the frequency step must be positive.");
        return false;
    }
    return true;
}

// The profile from the moduli in the real slots of rows 0 .. N/2-1.
bool ProfileFromModuli(const float* transform, int N, const TFocusWorkingValues& v, std::vector<float>& profile,
                       int& count, float& noise, QString& error)
{
    const int n = N / 2;
    // Radial median over rows 0..n-1 of every positive modulus.
    std::vector<float> medians;
    // Stride 2 steps over the second slot of each pixel, so the moduli must already be in the
    // first slots.
    RingMedians(transform, 2, N, n, medians);
    std::vector<double> P(std::size_t(n), 0.0);
    for (int r = 0; r < n; ++r)
        P[std::size_t(r)] = double(medians[std::size_t(r)]) * double(medians[std::size_t(r)]);
    // The noise level is a fixed fraction of the power at zero frequency, and the whole profile is
    // divided by it. The test below refuses zero and NaN before that division.
    const double b = 1e-9 * P[0];
    if (!(b > 0) || !std::isfinite(b)) {
        error = QStringLiteral("Failed in FindAverageNoiseSpectrum: the spectrum has no zero-frequency power, so "
                               "there is no noise level to divide by.");
        return false;
    }
    profile.assign(std::size_t(n), 0.0f);
    const double step = v.frequencyStep;
    auto inBand = [step](int r) {
        const double f = r * step;
        return f >= 0.04 && f < 1.0;
    };
    // Clears the rings outside the band, and those weaker than b beyond 0.1 1/A; weak rings nearer
    // the centre stay. With a step of 0.03 the band covers rings 2 (0.06) to 33 (0.99).
    for (int r = 0; r < n; ++r) {
        const double f = r * step;
        if (!inBand(r))
            P[std::size_t(r)] = 0;
        else if (P[std::size_t(r)] < b && f > 0.1)
            P[std::size_t(r)] = 0;
    }
    // Weighted sum of each ring and its two neighbours, read from P and written to profile so that
    // smoothed values do not feed the next ring. A flat stretch of power p comes out as about
    // 1.424 p / b. The first and last entries have only one neighbour and stay 0.
    for (int r = 1; r <= n - 2; ++r) {
        const double value = inBand(r)
                                 ? ((P[std::size_t(r) - 1] + P[std::size_t(r) + 1]) * 0.736 + P[std::size_t(r)]) * (0.5760369 / b)
                                 : P[std::size_t(r)] / b;
        profile[std::size_t(r)] = float(value);
    }
    count = 0;
    // count becomes the index of the last ring that is not 0, or stays 0 when there is none.
    for (int r = n - 1; r > 0; --r)
        if (profile[std::size_t(r)] != 0) {
            count = r;
            break;
        }
    noise = float(b);
    return true;
}

}  // namespace thonrings

// Works in place: on success each pixel holds modulus and phase, and a second call would mistake
// these for real and imaginary parts. The check comes first, so a refused size or frequency step
// leaves the transform as it was.
bool FindAverageNoiseSpectrum(float* transform, int N, int M, const TFocusWorkingValues& v,
                              std::vector<float>& profile, int& count, float& noise, QString& error)
{
    if (!thonrings::CheckNoiseSpectrumInput(transform, N, M, v, error))
        return false;
    // (re, im) -> (modulus, phase), over all cores.
    RunRowBlocks(M, [&](int begin, int end) {
        for (std::size_t p = std::size_t(begin) * std::size_t(N); p < std::size_t(end) * std::size_t(N); ++p) {
            // Both parts are read before either is written, since the phase still needs the real
            // part that the modulus replaces.
            const float re = transform[2 * p], im = transform[2 * p + 1];
            transform[2 * p] = std::sqrt(re * re + im * im);
            transform[2 * p + 1] = std::atan2(im, re);
        }
    });
    return thonrings::ProfileFromModuli(transform, N, v, profile, count, noise, error);
}

// Yields the same profile as FindAverageNoiseSpectrum with less work. Afterwards the array is
// mixed: rows below N / 2 hold the modulus beside the old imaginary part, the rest are still
// complex values, so it can serve neither as a spectrum nor as modulus and phase.
bool FindNoiseProfile(float* transform, int N, int M, const TFocusWorkingValues& v, std::vector<float>& profile,
                      int& count, float& noise, QString& error)
{
    if (!thonrings::CheckNoiseSpectrumInput(transform, N, M, v, error))
        return false;
    // Only the rows the radial median reads, and no phase.
    RunRowBlocks(N / 2, [&](int begin, int end) {
        for (std::size_t p = std::size_t(begin) * std::size_t(N); p < std::size_t(end) * std::size_t(N); ++p) {
            const float re = transform[2 * p], im = transform[2 * p + 1];
            transform[2 * p] = std::sqrt(re * re + im * im);
        }
    });
    return thonrings::ProfileFromModuli(transform, N, v, profile, count, noise, error);
}

// Scans the log profile for local maxima, thins out close neighbours, then moves each survivor to
// its centre of mass. The list is not cleared here, so peaks already in it take part in the
// spacing test and the refinement.
void FindRingPeaks(const std::vector<float>& profile, int count, const TFocusWorkingValues& v, TRingPeakList& peaks,
                   const TFocusReport& report)
{
    count = std::min<int>(count, int(profile.size()));
    const bool log = v.reportData && report;
    // The report goes to the log window: it is opened first, or the lines
    // would be dropped while it is closed.
    if (log)
        ShowLog();
    const float step = v.frequencyStep;
    std::vector<float> L(std::size_t(std::max(count, 0)), 0.0f);
    float lo = 1e20f, hi = -1e20f;
    for (int i = 0; i < count; ++i) {
        const float s = profile[std::size_t(i)];
        // Values up to 1, the noise level or below, become 0, so the logarithm is never negative.
        L[std::size_t(i)] = s > 1 ? std::log(s) : 0.0f;
        if (L[std::size_t(i)] > 0)
            lo = std::min(lo, L[std::size_t(i)]);
        hi = std::max(hi, L[std::size_t(i)]);
    }
    // The threshold lies a tenth of the way up from the smallest positive log value: 2 and 7 give
    // 2.5. If no value exceeds 1, lo is still 1e20 and the threshold is so high that no peak
    // passes.
    const float T = lo + 0.1f * (hi - lo);
    // The exclusion radius in profile samples, 20 at most: 0.02 1/A at a step of 0.004 is about 5
    // samples.
    const float spacing = std::min(20.0f, v.exclusionRadius / step);
    for (int i = 1; i <= count - 2; ++i) {
        const float li = L[std::size_t(i)];
        if (!(li > L[std::size_t(i) - 1] && li > L[std::size_t(i) + 1] && li > T))
            continue;
        if (log)
            report(QString::asprintf("Found peak at %f A-1", double(float(i) * step)));
        // The scan runs upwards, so among the peaks it has added the newest is the nearest, and
        // comparing with that one is enough.
        TRingPeak* newest = peaks.Get(0);
        if (!newest || std::fabs(newest->position - float(i)) >= spacing) {
            peaks.Add({float(i), li});
            if (log)
                report(QStringLiteral(" Adding... \n"));
        } else if (li > newest->height) {
            // Remove destroys the peak that newest points to, so its height has to be compared
            // before this and the pointer not used after it.
            peaks.Remove(newest);
            peaks.Add({float(i), li});
            if (log)
                report(QStringLiteral(" Adding... Throwing away previous\n"));
        } else if (log) {
            report(QStringLiteral(" Not Keeping.. Previous higher within exclusion radius\n"));
        }
    }
    if (peaks.Count() == 0)
        return;
    if (log)
        report(QStringLiteral("\n **** Center of Mass Refinement *** \n"));
    // Half-width of the refinement window in samples, limited to 8.
    const int w = std::min(8, RoundFloatToInt(v.centerOfMassRadius / step));
    for (int e = peaks.Count() - 1; e >= 0; --e) {
        TRingPeak* p = peaks.Get(e);
        if (log)
            report(QString::asprintf("Peak Number %d: Original Position %f \n", e + 1, double(step * p->position)));
        double sum = 0, weighted = 0;
        for (int j = -w; j <= w; ++j) {
            const int l = RoundFloatToInt(p->position + float(j));
            if (l >= 0 && l < count) {
                weighted += double(l) * L[std::size_t(l)];
                sum += L[std::size_t(l)];
            }
        }
        // The window stays centred on the old position until the sums are complete. Log values 2,
        // 4, 3 at samples 10, 11, 12 move the peak to 100 / 9 = 11.1. A sum near 0 would make the
        // quotient meaningless, so the position is then kept.
        if (sum > 0.1)
            p->position = float(weighted / sum);
        if (log)
            report(QString::asprintf("Peak Number %d: Refined Position %f \n", e + 1, double(step * p->position)));
    }
    if (log) {
        report(QStringLiteral("\n **** Final List of peaks *** \n"));
        for (int k = 1; k <= peaks.Count(); ++k) {
            const TRingPeak* p = peaks.Get(peaks.Count() - k);
            report(QString::asprintf("Peak Number %d: Position %f; Peak Height = %f\n", k, double(step * p->position),
                                     double(p->height)));
        }
        report(QStringLiteral("\n\n"));
    }
}

// Tries up to twelve numberings: three starting peaks, first ring 1 or 3, and either sign. Each
// trial averages the foci of at most four rings and is judged by how well that mean predicts the
// measured frequencies and by the scatter of the foci. result is written only on success.
bool FocusFromRingPeaks(const TRingPeakList& peaks, const TFocusWorkingValues& v, TFocusFromRings& result,
                        const TFocusReport& report)
{
    using thonrings::TTrial;
    const int N = peaks.Count();
    // Cs is held in millimetres in the working values; the formulas need Angstrom.
    const double lambda = v.wavelength, cs = double(v.cs) * 1e7;
    if (N == 0 || !(lambda > 0) || !std::isfinite(lambda) || !(v.frequencyStep > 0))
        return false;
    const bool log = v.reportData && report;
    double bestQ = 1e20, bestRms = 1e20;
    bool haveQ = false, haveRms = false;
    TTrial qChoice, rmsChoice;
    std::vector<double> foci, ks;
    std::vector<int> numbers;
    for (int s = 0; s < 3 && s < N; ++s)
        for (int n0 : {1, 3})
            for (int sign : {-1, 1}) {
                thonrings::WalkTrial(peaks, v, lambda, cs, s, n0, sign, 4, foci, numbers, ks);
                const int m = int(foci.size());
                if (m == 0)
                    continue;
                double F = 0;
                for (double f : foci)
                    F += f;
                F /= m;
                if (v.useFocusRange && (F < v.minFocus || F > v.maxFocus))
                    continue;
                double sq = 0, qDev = 0;
                for (int i = 0; i < m; ++i) {
                    sq += (foci[std::size_t(i)] - F) * (foci[std::size_t(i)] - F);
                    // The mean focus is turned back into ring frequencies and compared with the
                    // measured ones. A ring that cannot exist at that focus comes back as 999,
                    // which all but rules the trial out.
                    qDev += std::fabs(RingFrequency(F, numbers[std::size_t(i)], lambda, cs) - ks[std::size_t(i)]);
                }
                const double rms = std::sqrt(sq) / m;
                const TTrial trial{s, n0, sign, m, float(F)};
                // The scatter of a single focus is 0 whatever its value, so such a trial would win
                // on rms without evidence. It competes on frequency deviation alone, and only with
                // one above 0.
                if (m < 2) {
                    if (qDev > 0 && qDev < bestQ) {
                        bestQ = qDev;
                        qChoice = trial;
                        haveQ = true;
                    }
                } else {
                    if (qDev < bestQ) {
                        bestQ = qDev;
                        qChoice = trial;
                        haveQ = true;
                    }
                    if (rms < bestRms) {
                        bestRms = rms;
                        rmsChoice = trial;
                        haveRms = true;
                    }
                }
                if (log) {
                    report(QString::asprintf("Starting Peak = %d; QDeviation = %f; rmsFocus = %f; Average Focus = %f  \n",
                                             s, qDev, rms, F));
                    for (int i = 0; i < m; ++i)
                        report(QString::asprintf("\tPeak Used: %f;  q-Value for index n = %d:  %f; Focus[%d] = %f  \n",
                                                 RingFrequency(F, numbers[std::size_t(i)], lambda, cs),
                                                 numbers[std::size_t(i)], ks[std::size_t(i)], i, foci[std::size_t(i)]));
                }
            }
    if (log) {
        report(QString::asprintf(" ** Optimum Starting Peak Based on RMS Focus = %d with Index %d; rmsFocus = %f; Average Focus = %f \n",
                                 rmsChoice.start, rmsChoice.sign * rmsChoice.n0, bestRms, double(rmsChoice.focus)));
        report(QString::asprintf(" ** Optimum Starting Peak Based on RMS Q = %d with Index %d; rmsDeviation = %f; Average Focus = %f \n",
                                 qChoice.start, qChoice.sign * qChoice.n0, bestQ, double(qChoice.focus)));
    }
    if (!haveQ && !haveRms)
        return false;
    // The frequency criterion decides if its best trial used two rings or more, or if no trial
    // did; otherwise the rms choice replaces a single-ring fit.
    const TTrial& chosen = (haveQ && (qChoice.m >= 2 || !haveRms)) ? qChoice : rmsChoice;
    // The final pass numbers the rings exactly as the chosen trial did, so the
    // focus it reports is the one that trial was judged on.
    thonrings::WalkTrial(peaks, v, lambda, cs, chosen.start, chosen.n0, chosen.sign, chosen.m, foci, numbers, ks);
    const int m = int(foci.size());
    if (m == 0)
        return false;
    double focus = 0;
    for (double f : foci)
        focus += f;
    focus /= m;
    double sigma;
    if (m < 2) {
        // One ring has no scatter to measure, so the uncertainty is taken as the root of the
        // focus: -900 gives 30.
        sigma = std::sqrt(std::fabs(focus));
    } else {
        double var = 0;
        for (double f : foci)
            var += (f - focus) * (f - focus);
        // Sample variance, which needs the two rings guaranteed by this branch: foci -500 and -520
        // give 200 and a sigma of 14.1.
        var /= (m - 1);
        sigma = std::fabs(var) < 0.001 ? 0.0 : std::sqrt(var);
    }
    result.focus = float(focus);
    result.sigma = float(sigma);
    result.positive = chosen.sign > 0;
    result.ringsUsed = m;
    return true;
}
