/*
 * Prepares the inputs of a STEM scan: thicknesses snapped to whole cells, the pixel grid, the
 * probe wave, the propagator of one slice and the detector masks. SetUpSTEMGrid has to run before
 * the focussed probe, the propagator and the detectors, which read the TSTEMGrid it fills; it also
 * writes the adjusted samplings back to the parameters. The preview and radial probes work from
 * the parameters alone. Reciprocal arrays hold zero frequency at index (0, 0) until
 * CentreFourierOrder moves it, whereas probes come out centred on (N/2, N/2).
 */
#include "simulation/stemcbed/STEMProbe.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include <fftw3.h>

#include "core/Rounding.h"
#include "image/FFTPlans.h"
#include "simulation/engine/LensModel.h"
#include "simulation/engine/Multislice.h"
#include "simulation/engine/ThicknessSeries.h"

namespace STEMProbeHelpers {
constexpr double kPi = 3.14159265358979323846;
constexpr double kDegree = kPi / 180.0;
} // namespace STEMProbeHelpers

// Every thickness becomes a whole multiple of the repeat c. For c = 4, t0 = 11 and s = 9 the start
// is 3 cells = 12 and the step 2 cells = 8; with k = 4 steps the end is 44 and the count 5.
TSTEMThicknesses SnapSTEMThicknesses(double c, double t0, double t1, double s)
{
    TSTEMThicknesses t;
    // Written as a negation so that NaN is caught too; the result then keeps its defaults.
    if (!(c > 0.0))
        return t;
    int d = RoundToInt(t0 / c);
    // A start below half a cell still means one cell, never an empty specimen.
    if (d <= 0)
        d = 1;
    const double start = d * c;
    // A step below half a cell rounds to 0, which selects the single-thickness branch.
    const double step = RoundToInt(s / c) * c;
    t.start = float(start);
    t.step = float(step);
    if (step > 0.0) {
        // The last output nearest t1.
        const int k = ThicknessSeriesSteps(start, step, t1);
        t.end = float(k * step + start);
        t.count = k + 1;
    } else {
        t.end = t.start;
        t.count = 1;
    }
    return t;
}

// Rounds to the nearest even count, at least 2, so the real pixel differs slightly from the one
// asked for: 10 A at 0.3 A gives 2 x 17 = 34 pixels of 0.294 A.
int STEMGridPixels(double length, double pixel)
{
    return std::max(2, 2 * RoundToInt(length / (2.0 * pixel)));
}

TSTEMCellRepeats STEMRepeatsForProbeWindow(const TSTEMParameters& p, double a, double b)
{
    TSTEMCellRepeats r;
    const int N = p.samplingPoints;
    const double s = p.probeSampling;
    if (!(s > 0.0) || N < 1 || !(a > 0.0) || !(b > 0.0))
        return r;
    // The grid of k cells must have at least N pixels (SetUpSTEMGrid's test).
    const auto repeats = [&](double length) {
        // Starts one below the plain quotient because rounding to even pixels can reach N earlier.
        // For N = 256, 0.1 A and a cell of 5.11 A, 25.6 / 5.11 rounds up to 6, yet 5 cells already
        // give 2 x 128 = 256 pixels.
        int k = std::max(1, int(std::ceil(N * s / length)) - 1);
        // The upper limit on k ends the search even for a tiny cell.
        while (STEMGridPixels(k * length, s) < N && k < 1 << 16)
            ++k;
        return k;
    };
    r.wide = repeats(a);
    r.high = repeats(b);
    return r;
}

QString STEMRepeatsNote(const TSTEMCellRepeats& r, const TSTEMParameters& p, double a, double b)
{
    return QStringLiteral("The specimen cell (%1 x %2 A) is smaller than the probe window (%3 A): the calculation "
                          "extends it to %4 x %5 cells (%6 x %7 A) and scans one cell of it")
        .arg(a, 0, 'f', 2)
        .arg(b, 0, 'f', 2)
        .arg(p.samplingPoints * double(p.probeSampling), 0, 'f', 2)
        .arg(r.wide)
        .arg(r.high)
        .arg(r.wide * a, 0, 'f', 2)
        .arg(r.high * b, 0, 'f', 2);
}

// Fits a whole even number of pixels to each cell edge, so sx and sy can differ from each other
// and from the requested sampling. When the window does not fit, g is already partly filled, but p
// is still unchanged.
bool SetUpSTEMGrid(TSTEMParameters& p, double a, double b, double gammaDegrees, TSTEMGrid& g, QString& error)
{
    const int N = p.samplingPoints;
    const double s = p.probeSampling;
    if (N < 32 || N > 1024 || !(s > 0.0)) {
        error = QStringLiteral("Improper Value for Sampling Points");
        return false;
    }
    const int na = STEMGridPixels(a, s), nb = STEMGridPixels(b, s);
    g.N = N;
    g.Nx = na;
    g.Ny = nb;
    g.sx = a / na;
    g.sy = b / nb;
    g.a = a;
    g.b = b;
    // Angles within 0.01 degree of 90 count as exactly 90, which makes the cosine a true 0 and
    // keeps rounding residue out of the grid.
    const double gamma = std::abs(gammaDegrees - 90.0) < 0.01 ? 90.0 : gammaDegrees;
    g.cosGamma = gamma == 90.0 ? 0.0 : std::cos(gamma * STEMProbeHelpers::kDegree);
    g.sinGamma = gamma == 90.0 ? 1.0 : std::sin(gamma * STEMProbeHelpers::kDegree);
    if (N > na || N > nb) {
        error = QStringLiteral("Improper Value for Sampling Points: the probe window (%1 A) is larger than the "
                               "specimen cell (%2 x %3 A); extend the specimen or use fewer points")
                    .arg(N * s, 0, 'f', 2)
                    .arg(a, 0, 'f', 2)
                    .arg(b, 0, 'f', 2);
        return false;
    }
    // The reciprocal steps belong to the probe window of N pixels, not to the whole cell.
    g.dkx = 1.0 / (N * g.sx);
    g.dky = 1.0 / (N * g.sy);
    const double m = 0.5 * (g.sx + g.sy);
    // Two thirds of the Nyquist limit of the mean pixel, the usual multislice band limit that
    // keeps products of wave and potential from aliasing back. A mean pixel of 0.1 A at 90 degrees
    // gives 2/3 x 5 = 3.33 1/A.
    g.gMax = (2.0 / 3.0) * (1.0 / (2.0 * m)) * g.sinGamma;
    // The window width stored here is the one CalculatePreviewSTEMProbe and
    // CalculateRadialSTEMProbe pick up later.
    p.samplingX = float(g.sx);
    p.samplingY = float(g.sy);
    p.reciprocalSamplingX = float(g.dkx);
    p.reciprocalSamplingY = float(g.dky);
    p.probeWidth = float(N * m);
    return true;
}

// Phase in radians for lengths in A and k in 1/A; callers apply it as exp(-i chi). The Cs and
// focus terms add, so a negative focus works against a positive cs3.
double STEMAberrationPhase(const TMicroscope& m, double lambda, double kx, double ky)
{
    using STEMProbeHelpers::kDegree;
    using STEMProbeHelpers::kPi;
    const double k2 = kx * kx + ky * ky;
    double chi = 0.5 * kPi * m.cs3 * lambda * lambda * lambda * k2 * k2 + kPi * lambda * m.focus * k2;
    if (m.cs5 != 0.0f)
        chi += (kPi / 3.0) * m.cs5 * std::pow(lambda, 5) * k2 * k2 * k2;
    // Azimuthal terms everywhere but at k = 0, where the azimuth is undefined and they vanish.
    if ((m.astigmatism2FoldMagnitude != 0 || m.astigmatism3FoldMagnitude != 0 || m.comaMagnitude != 0) && k2 > 0.0) {
        // The lens angles are in degrees and turn each term about the axis. The twofold term grows
        // as k^2 and repeats every half turn; the threefold and coma terms grow as k^3 and repeat
        // every third of a turn and once per turn.
        const double phi = std::atan2(ky, kx);
        const double k = std::sqrt(k2);
        chi += 0.5 * kPi * lambda * m.astigmatism2FoldMagnitude * k2 *
                   std::cos(2.0 * (phi - m.astigmatism2FoldAngle * kDegree)) +
               (2.0 * kPi / 3.0) * lambda * lambda * m.astigmatism3FoldMagnitude * k2 * k *
                   std::cos(3.0 * (phi - m.astigmatism3FoldAngle * kDegree)) +
               kPi * lambda * lambda * m.comaMagnitude * k2 * k * std::cos(phi - m.comaAngle * kDegree);
    }
    return chi;
}

namespace STEMProbeHelpers {

// A probe's Fourier coefficients (`sum` their summed intensity) to real
// space: unnormalised inverse transform, centred on (N/2, N/2), scaled to
// mean intensity 1. Frees the buffer.
bool ProbeToRealSpace(fftwf_complex* buffer, int N, double sum, TArray& probe, QString& error)
{
    // An empty aperture has no intensity to scale by, and the square root below would divide by
    // zero. The buffer is released on this path as on the others.
    if (!(sum > 0.0)) {
        fftwf_free(buffer);
        error = QStringLiteral("Improper Value for Probe Angle: the aperture holds no beam");
        return false;
    }
    // FFTW runs a plan on another array only if its alignment matches that of the planning array,
    // so the buffer's alignment takes part in choosing the plan.
    fftwf_plan plan = CachedFFTPlan(N, N, +1, fftwf_alignment_of(reinterpret_cast<float*>(buffer)) == 0);
    fftwf_execute_dft(plan, buffer, buffer);
    // After the unnormalised inverse the intensity sums to N^2 sum; scale to mean 1.
    const float scale = float(1.0 / std::sqrt(sum));
    TArray out(N, N, TArray::kComplex);
    if (!out.HasData()) {
        fftwf_free(buffer);
        error = QStringLiteral("Unable to allocate sufficient memory");
        return false;
    }
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            const fftwf_complex& in = buffer[size_t(y) * N + x];
            // The transform leaves the probe at pixel (0, 0); the wrap moves it to the middle, for
            // N = 4 column 0 to 2 and column 3 to 1.
            float* o = out.At((x + N / 2) % N, (y + N / 2) % N);
            o[0] = in[0] * scale;
            o[1] = in[1] * scale;
        }
    fftwf_free(buffer);
    probe.Swap(out);
    return true;
}

// The caller owns the buffer, which needs fftwf_free; handing it to ProbeToRealSpace passes that
// duty on, whether the call succeeds or not.
fftwf_complex* ProbeBuffer(int N, QString& error)
{
    auto* buffer = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * size_t(N) * N));
    if (!buffer)
        error = QStringLiteral("Unable to allocate sufficient memory");
    return buffer;
}

// A positive stored wavelength wins over the voltage, which is consulted only without one.
float ProbeWavelength(const TSTEMParameters& p)
{
    float lambda = p.microscope.wavelength, sigma = 0;
    if (!(lambda > 0.0f))
        ElectronWavelengthAndSigma(p.microscope.voltage, &lambda, &sigma);
    return lambda;
}

} // namespace STEMProbeHelpers

// Fills the aperture in reciprocal space with amplitude times exp(-i chi) on the grid's own,
// possibly oblique, axes and transforms it to a probe of mean intensity 1.
bool CalculateFocussedSTEMProbe(const TSTEMParameters& p, const TSTEMGrid& g, TArray& probe, QString& error)
{
    const int N = g.N;
    const float lambda = STEMProbeHelpers::ProbeWavelength(p);
    // The angle is in mrad: 10 mrad at a wavelength of 0.0197 A gives a radius of 0.508 1/A.
    const double kAlpha = std::tan(0.001 * p.probeAngle) / lambda;
    // Half the Nyquist radius of the coarser-limited axis; a larger aperture is cut off here.
    const double kMax = 0.25 * N * std::min(g.dkx, g.dky);
    const double dk = 0.5 * (g.dkx + g.dky);
    fftwf_complex* buffer = STEMProbeHelpers::ProbeBuffer(N, error);
    if (!buffer)
        return false;
    double sum = 0.0;
    for (int y = 0; y < N; ++y) {
        const int v = SignedIndex(y, N);
        for (int x = 0; x < N; ++x) {
            const int u = SignedIndex(x, N);
            double kx, ky;
            ReciprocalVector(g, u, v, kx, ky);
            const double k = std::sqrt(kx * kx + ky * ky);
            fftwf_complex& out = buffer[size_t(y) * N + x];
            if (k > kAlpha || k > kMax) {
                out[0] = out[1] = 0.0f;
                continue;
            }
            // Softens the rim over about one reciprocal pixel: the amplitude is 0.5 at the
            // aperture radius, 0.92 half a step inside and 0.998 a full step inside.
            const double amplitude = 0.5 + 0.5 * std::erf((kAlpha - k) / (0.5 * dk));
            const double chi = STEMAberrationPhase(p.microscope, lambda, kx, ky);
            out[0] = float(amplitude * std::cos(chi));
            out[1] = float(-amplitude * std::sin(chi));
            // The phase factor has modulus 1, so the squared amplitudes alone give the intensity
            // that ProbeToRealSpace scales by.
            sum += amplitude * amplitude;
        }
    }
    return STEMProbeHelpers::ProbeToRealSpace(buffer, N, sum, probe, error);
}

std::atomic<bool> UseObliqueGrid{false};

// Needs no TSTEMGrid: both axes use the step 1 / probeWidth, so a positive width must be in the
// parameters beforehand.
bool CalculatePreviewSTEMProbe(const TSTEMParameters& p, double gammaDegrees, bool oblique, TArray& probe,
                               QString& error)
{
    using STEMProbeHelpers::kDegree;
    const int N = p.samplingPoints, n = N / 2;
    const double W = p.probeWidth;
    if (N < 2 || !(W > 0.0)) {
        error = QStringLiteral("Improper Value for Probe Sampling");
        return false;
    }
    const double gamma = std::abs(gammaDegrees - 90.0) < 0.01 ? 90.0 : gammaDegrees;
    const double cosGamma = gamma == 90.0 ? 0.0 : std::cos(gamma * kDegree);
    const double sinGamma = gamma == 90.0 ? 1.0 : std::sin(gamma * kDegree);
    const float lambda = STEMProbeHelpers::ProbeWavelength(p);
    const double dk = 1.0 / W;
    const double kAlpha = std::tan(0.001 * p.probeAngle) / lambda;
    // These limits are compared with k^2, not k. With dk = 0.05 and a radius of 0.5, the rim of
    // 0.005 about 0.25 takes in k from 0.495 to 0.505, and those pixels get half weight.
    const double kAlpha2 = kAlpha * kAlpha, rim = 2.0 * dk * dk, band = (n - 1) * dk * (n - 1) * dk;
    fftwf_complex* buffer = STEMProbeHelpers::ProbeBuffer(N, error);
    if (!buffer)
        return false;
    double sum = 0.0;
    for (int y = 0; y < N; ++y) {
        const int v = SignedIndex(y, N);
        for (int x = 0; x < N; ++x) {
            const int u = SignedIndex(x, N);
            // Sets the v axis at gamma to the u axis: for 120 degrees, one step in v moves kx by
            // -0.5 dk and ky by 0.866 dk.
            const double kx = oblique ? (u + v * cosGamma) * dk : u * dk;
            const double ky = oblique ? v * dk * sinGamma : v * dk;
            const double k2 = kx * kx + ky * ky;
            fftwf_complex& out = buffer[size_t(y) * N + x];
            // Only the ratio between rim and interior matters, as the common factor 1 / N drops
            // out in the scaling by the summed intensity.
            double amplitude = 0.0;
            if (std::abs(k2 - kAlpha2) <= rim)
                amplitude = 0.5 / N;
            else if (k2 <= kAlpha2 && k2 <= band)
                amplitude = 1.0 / N;
            if (amplitude == 0.0) {
                out[0] = out[1] = 0.0f;
                continue;
            }
            const double chi = STEMAberrationPhase(p.microscope, lambda, kx, ky);
            out[0] = float(amplitude * std::cos(chi));
            out[1] = float(-amplitude * std::sin(chi));
            sum += amplitude * amplitude;
        }
    }
    if (!STEMProbeHelpers::ProbeToRealSpace(buffer, N, sum, probe, error))
        return false;
    // An average over rings would wipe out azimuthal aberrations, so such a probe is returned as
    // transformed.
    const TMicroscope& m = p.microscope;
    if (m.astigmatism2FoldMagnitude != 0 || m.astigmatism3FoldMagnitude != 0 || m.comaMagnitude != 0 ||
        m.astigmatism5FoldMagnitude != 0)
        return true;
    // A round probe drawn round: the average over rings about the centre
    // (pixel rings of the oblique grid's real-space angle), again of mean
    // intensity 1.
    try {
        probe.RotationalAverage(oblique ? float(180.0 - gamma) : 90.0f);
    } catch (const char* what) {
        error = QString::fromLatin1(what);
        return false;
    }
    // Averaging complex values lowers the intensity wherever phases differ within a ring, so the
    // scale has to be found anew.
    double intensity = 0.0;
    const size_t count = size_t(N) * N;
    for (size_t i = 0; i < count; ++i)
        intensity += double(probe.Data()[2 * i]) * probe.Data()[2 * i] +
                     double(probe.Data()[2 * i + 1]) * probe.Data()[2 * i + 1];
    if (intensity > 0.0) {
        const float scale = float(std::sqrt(double(count) / intensity));
        for (size_t i = 0; i < 2 * count; ++i)
            probe.Data()[i] *= scale;
    }
    return true;
}

// Computes a radial profile as a sum over q of q exp(-i chi) J0(2 pi r q), spreads it over the
// pixels and adds azimuthal aberrations by a Fourier round trip. The summed intensity is 1 here,
// whereas the other two probes have mean intensity 1, so their values differ by a factor N in
// amplitude.
bool CalculateRadialSTEMProbe(const TSTEMParameters& p, TArray& probe, QString& error)
{
    constexpr double kStep = 0.005;  // 1/A
    const int N = p.samplingPoints, n = N / 2;
    const double W = p.probeWidth > 0 ? double(p.probeWidth) : double(N) * p.probeSampling;
    if (N < 2 || !(W > 0.0)) {
        error = QStringLiteral("Improper Value for Probe Sampling");
        return false;
    }
    const float lambda = STEMProbeHelpers::ProbeWavelength(p);
    const double kAlpha = std::tan(0.001 * p.probeAngle) / lambda;
    const double kNyquist = N / (2.0 * W);
    // Integration ends at the aperture or at Nyquist, whichever is nearer: a radius of 0.508 gives
    // 101 steps, up to 0.505.
    const int jMax = std::min(int(kAlpha / kStep), RoundToInt(kNyquist / kStep));
    if (jMax < 1) {
        error = QStringLiteral("Improper Value for Probe Angle: the aperture holds no beam");
        return false;
    }
    TMicroscope round = p.microscope;  // the rotationally symmetric part of the lens
    round.astigmatism2FoldMagnitude = round.astigmatism3FoldMagnitude = round.comaMagnitude = 0;
    // The extra last entry stays zero, so interpolation from i = n - 1 can read i + 1 and the
    // profile fades out at the edge.
    std::vector<std::complex<double>> profile(size_t(n) + 1, 0.0);
    for (int i = 0; i < n; ++i) {
        const double r = i * W / N;
        for (int j = 0; j <= jMax; ++j) {
            const double q = kStep * j;
            const double chi = STEMAberrationPhase(round, lambda, q, 0.0);
            profile[size_t(i)] += q * std::polar(1.0, -chi) * BesselJ0(2.0 * STEMProbeHelpers::kPi * r * q) * kStep;
        }
    }
    std::vector<std::complex<double>> wave(size_t(N) * N, 0.0);
    double sum = 0.0;
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            const double d = std::hypot(double(x - n), double(y - n));
            // Pixels at n or farther from the centre stay zero, which also keeps the profile index
            // in range.
            if (d >= n)
                continue;
            const int i = int(d);
            const double f = d - i;
            // Linear between neighbouring radii: a pixel offset by (1, 1) lies at 1.414 and takes
            // 0.586 of entry 1 and 0.414 of entry 2.
            const std::complex<double> v = (1.0 - f) * profile[size_t(i)] + f * profile[size_t(i) + 1];
            wave[size_t(y) * N + x] = v;
            sum += std::norm(v);
        }
    if (!(sum > 0.0)) {
        error = QStringLiteral("Improper Value for Probe Angle: the aperture holds no beam");
        return false;
    }
    const double scale = 1.0 / std::sqrt(sum);
    for (auto& v : wave)
        v *= scale;
    const TMicroscope& m = p.microscope;
    if (m.astigmatism2FoldMagnitude != 0 || m.astigmatism3FoldMagnitude != 0 || m.comaMagnitude != 0) {
        // Forward, the azimuthal phase on every in-band coefficient off the
        // axes, and back; normalised so the summed intensity stays 1 (the
        // phase factor has modulus 1).
        auto* buffer = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * size_t(N) * N));
        if (!buffer) {
            error = QStringLiteral("Unable to allocate sufficient memory");
            return false;
        }
        for (int y = 0; y < N; ++y)  // centre to the origin, so the phases act about the probe's centre
            for (int x = 0; x < N; ++x) {
                const std::complex<double> v = wave[size_t((y + n) % N) * N + (x + n) % N];
                buffer[size_t(y) * N + x][0] = float(v.real());
                buffer[size_t(y) * N + x][1] = float(v.imag());
            }
        const bool aligned = fftwf_alignment_of(reinterpret_cast<float*>(buffer)) == 0;
        fftwf_execute_dft(CachedFFTPlan(N, N, -1, aligned), buffer, buffer);
        for (int y = 0; y < N; ++y) {
            const int v = SignedIndex(y, N);
            for (int x = 0; x < N; ++x) {
                const int u = SignedIndex(x, N);
                const double kx = u / W, ky = v / W;
                fftwf_complex& c = buffer[size_t(y) * N + x];
                if (u == 0 || v == 0 || std::hypot(kx, ky) > kAlpha || std::abs(u) >= n || std::abs(v) >= n)
                    continue;
                // The round part is already in the profile; subtracting its phase leaves the
                // azimuthal part, which would otherwise come with defocus and Cs applied twice.
                const double chiA =
                    STEMAberrationPhase(m, lambda, kx, ky) - STEMAberrationPhase(round, lambda, kx, ky);
                const std::complex<double> z = std::complex<double>(c[0], c[1]) * std::polar(1.0, -chiA);
                c[0] = float(z.real());
                c[1] = float(z.imag());
            }
        }
        fftwf_execute_dft(CachedFFTPlan(N, N, +1, aligned), buffer, buffer);
        // FFTW scales neither direction, so forward and back together multiply by N^2.
        const double back = 1.0 / (double(N) * N);
        for (int y = 0; y < N; ++y)
            for (int x = 0; x < N; ++x) {
                const fftwf_complex& c = buffer[size_t(y) * N + x];
                // Uses the same index shift as the loading loop, which puts each pixel back where
                // it was read.
                wave[size_t((y + n) % N) * N + (x + n) % N] = back * std::complex<double>(c[0], c[1]);
            }
        fftwf_free(buffer);
    }
    TArray out(N, N, TArray::kComplex);
    if (!out.HasData()) {
        error = QStringLiteral("Unable to allocate sufficient memory");
        return false;
    }
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            float* o = out.At(x, y);
            o[0] = float(wave[size_t(y) * N + x].real());
            o[1] = float(wave[size_t(y) * N + x].imag());
        }
    probe.Swap(out);
    return true;
}

// Hands the engine a cell the size of the probe window, so that the propagator's pixels match
// those of the probe and not those of the specimen cell.
bool CalculateSTEMPropagator(const TSTEMGrid& g, double wavelength, double dz, TArray& propagator, QString& error)
{
    // The probe window is the engine's simulation cell here: N sx by N sy at gamma.
    TMultisliceSetup s;
    s.width = g.N;
    s.height = g.N;
    s.aStar = 1.0 / (g.N * g.sx * g.sinGamma);
    s.bStar = 1.0 / (g.N * g.sy * g.sinGamma);
    // The reciprocal angle is the supplement of gamma, hence the changed sign: 120 degrees becomes
    // 60.
    s.cosGammaStar = -g.cosGamma;
    s.gMax = g.gMax;
    s.sliceThickness = dz;
    s.wavelength = wavelength;
    return CalculatePropagator(s, propagator, true, error);
}

// Gives weight 1 to the ring between the two angles, both limits included, in reciprocal order
// like the propagator.
void MakeFixedDetector(const TSTEMParameters& p, const TSTEMGrid& g, double lambda, TArray& mask)
{
    const int N = g.N;
    TArray out(N, N, TArray::kReal);
    const double ki = std::tan(0.001 * p.innerAperture) / lambda;
    double ko = std::tan(0.001 * p.outerAperture) / lambda;
    // The outer radius is held within the band limit and the Nyquist radius. If the inner radius
    // lies beyond it, the mask is zero everywhere.
    ko = std::min({ko, g.gMax, 0.5 * N * std::min(g.dkx, g.dky)});
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            double kx, ky;
            ReciprocalVector(g, SignedIndex(x, N), SignedIndex(y, N), kx, ky);
            const double k2 = kx * kx + ky * ky;
            *out.At(x, y) = (k2 >= ki * ki && k2 <= ko * ko) ? 1.0f : 0.0f;
        }
    mask.Swap(out);
}

// Unlike MakeFixedDetector, this returns its masks with zero frequency in the centre, and the
// outer angle is bounded by Nyquist alone, not by gMax.
std::vector<TArray> MakeDetectorSegments(const TSTEMParameters& p, const TSTEMGrid& g, double lambda, bool oblique)
{
    const int N = g.N;
    const double ki = std::tan(0.001 * p.innerAperture) / lambda;
    const double ko = std::tan(0.001 * p.outerAperture) / lambda;
    const double nyquist = 0.5 * N * std::min(g.dkx, g.dky);
    std::vector<TArray> segments;
    for (int s = 0; s < 4; ++s)
        segments.emplace_back(N, N, TArray::kReal);
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            const int u = SignedIndex(x, N), v = SignedIndex(y, N);
            double kx = u * g.dkx, ky = v * g.dky;
            if (oblique)
                ReciprocalVector(g, u, v, kx, ky);
            const double k2 = kx * kx + ky * ky;
            if (k2 < ki * ki || k2 > ko * ko || k2 >= nyquist * nyquist)
                continue;
            // The half-open tests put each pixel in exactly one quadrant, so nothing counts twice
            // along the axes; the pixel (0, 0), if inside the ring, belongs to segment 2.
            const int s = v >= 1 ? (u >= 1 ? 0 : 1) : (u <= 0 ? 2 : 3);
            *segments[s].At(x, y) = 1.0f;
        }
    for (TArray& s : segments)
        CentreFourierOrder(s);
    return segments;
}

// Whole rings of width dk inside the band limit, at least one: 3.33 / 0.039 gives 85.
int STEMDetectorRingCount(const TSTEMGrid& g)
{
    return std::max(1, int(g.gMax / std::min(g.dkx, g.dky)));
}

// The values are ring numbers, not weights: number i covers k from i dk up to but not including (i
// + 1) dk. The corners lie beyond gMax and carry numbers above STEMDetectorRingCount, so a number
// needs a bound check before it indexes per-ring sums.
void MakeRingDetector(const TSTEMGrid& g, TArray& mask)
{
    const int N = g.N;
    TArray out(N, N, TArray::kReal);
    const double dk = std::min(g.dkx, g.dky);
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            double kx, ky;
            ReciprocalVector(g, SignedIndex(x, N), SignedIndex(y, N), kx, ky);
            *out.At(x, y) = float(int(std::sqrt(kx * kx + ky * ky) / dk));
        }
    mask.Swap(out);
}

// Moves index 0 to W/2 and H/2 with wrap-around, through a second array because the pixels change
// places. Applying it twice restores the order for even sizes only: with W = 5, column 0 goes to 2
// and then to 4.
void CentreFourierOrder(TArray& a)
{
    const int W = a.Width(), H = a.Height();
    TArray out(W, H, a.IsComplex() ? TArray::kComplex : TArray::kReal);
    const int n = a.IsComplex() ? 2 : 1;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            std::copy_n(a.At(x, y), n, out.At((x + W / 2) % W, (y + H / 2) % H));
    a.Swap(out);
}
