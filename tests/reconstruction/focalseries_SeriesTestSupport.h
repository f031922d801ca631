#pragma once
// Focal series made in the tests themselves: a phase object of Gaussian
// atoms on a square lattice, propagated to each focus by the plain Fresnel
// propagator exp(-i pi lambda f k^2) with the double-precision FFT library
// (not the code under test), written as raw float files, and a record
// describing them. The wavelength comes from the physical constants.
#include <QFile>
#include <QString>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include <fftw3.h>

#include "fileformats/open/TIERecord.h"
#include "image/PixelDataType.h"
#include "reconstruction/focalseries/ReconstructionSink.h"

namespace focalseriestestsupport {

using Wave = std::vector<std::complex<double>>;

inline double WavelengthFromConstants(double kilovolts)
{
    const double h = 6.62607015e-34, m = 9.1093837015e-31, e = 1.602176634e-19, c = 299792458.0;
    const double v = kilovolts * 1e3;
    return h / std::sqrt(2 * m * e * v * (1 + e * v / (2 * m * c * c))) * 1e10;
}

// Phase of Gaussian atoms (peak `peak` rad, width sigma A) on a square
// lattice of spacing `a` A, periodic in the n x n field of `sampling` A.
inline std::vector<double> LatticePhase(int n, double sampling, double a, double sigma, double peak)
{
    std::vector<double> phi(std::size_t(n) * n, 0.0);
    const double field = n * sampling;
    const int cells = int(std::round(field / a));
    const double spacing = field / cells;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            double v = 0;
            for (int j = 0; j < cells; ++j)
                for (int i = 0; i < cells; ++i) {
                    double dx = x * sampling - (i + 0.5) * spacing, dy = y * sampling - (j + 0.5) * spacing;
                    dx -= field * std::round(dx / field);
                    dy -= field * std::round(dy / field);
                    v += peak * std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma));
                }
            phi[std::size_t(y) * n + x] = v;
        }
    return phi;
}

inline Wave PhaseWave(const std::vector<double>& phi)
{
    Wave w(phi.size());
    for (std::size_t i = 0; i < phi.size(); ++i)
        w[i] = std::polar(1.0, phi[i]);
    return w;
}

// Four Gaussian atoms (width 0.25 A) of phase peak, 0.7 peak and twice
// 0.4 peak in one cell the size of the n x n field of `sampling` A: at 0.05 A
// per pixel a strong object sampled as finely as a calculated crystal image.
inline std::vector<double> FourAtomCellPhase(int n, double sampling, double peak)
{
    const double field = n * sampling, sigma = 0.25;
    const struct {
        double x, y, weight; // fractions of the cell
    } atoms[] = {{0.13, 0.21, 1.0}, {0.63, 0.71, 0.7}, {0.63, 0.21, 0.4}, {0.13, 0.71, 0.4}};
    std::vector<double> phi(std::size_t(n) * n, 0.0);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            double v = 0;
            for (const auto& a : atoms) {
                double dx = x * sampling - a.x * field, dy = y * sampling - a.y * field;
                dx -= field * std::round(dx / field);
                dy -= field * std::round(dy / field);
                v += a.weight * peak * std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma));
            }
            phi[std::size_t(y) * n + x] = v;
        }
    return phi;
}

// A lens with spherical aberration (mm), Gaussian spreads of focus (A) and
// of illumination angle (mrad) given as half widths at half maximum, and an
// aperture (1/A): by default the one of a run dialog on a fresh record.
struct TTestLens {
    double cs = 0.6, focusSpread = 30, divergence = 0.2, aperture = 1.5;
};

// |IFFT(E_t E_s A exp(-i chi) FFT(psi))|^2 on an n x n grid, with
// chi = pi lambda f q^2 + pi/2 Cs lambda^3 q^4, the temporal envelope
// E_t = exp(-pi^2 lambda^2 s^2 q^4 / 2) (s the spread's standard deviation),
// the spatial one E_s = exp(-(pi a q (f + Cs lambda^2 q^2))^2) (a the 1/e
// half angle) and the aperture A; the content moved by (sx, sy) pixels
// (along columns and rows).
inline std::vector<double> LensIntensity(const Wave& psi, int n, double sampling, double lambda, double focus,
                                         const TTestLens& lens, double sx = 0, double sy = 0)
{
    std::vector<std::complex<double>> buffer(psi);
    auto* data = reinterpret_cast<fftw_complex*>(buffer.data());
    fftw_plan forward = fftw_plan_dft_2d(n, n, data, data, FFTW_FORWARD, FFTW_ESTIMATE);
    fftw_plan inverse = fftw_plan_dft_2d(n, n, data, data, FFTW_BACKWARD, FFTW_ESTIMATE);
    fftw_execute(forward);
    const double cs = lens.cs * 1e7, spread = lens.focusSpread / std::sqrt(2 * std::log(2.0));
    const double angle = lens.divergence * 1e-3 / std::sqrt(std::log(2.0));
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const int t = x < (n + 1) / 2 ? x : x - n, m = y < (n + 1) / 2 ? y : y - n;
            const double q2 = (double(t) * t + double(m) * m) / (n * sampling * n * sampling);
            const double chi = M_PI * lambda * focus * q2 + 0.5 * M_PI * cs * lambda * lambda * lambda * q2 * q2;
            const double temporal = std::exp(-0.5 * M_PI * M_PI * lambda * lambda * spread * spread * q2 * q2);
            const double g = focus + cs * lambda * lambda * q2;
            const double spatial = std::exp(-M_PI * M_PI * angle * angle * q2 * g * g);
            const double pass = q2 <= lens.aperture * lens.aperture ? 1.0 : 0.0;
            const double ramp = -2 * M_PI * (t * sx + m * sy) / n;
            buffer[std::size_t(y) * n + x] *= pass * temporal * spatial * std::polar(1.0, ramp - chi);
        }
    fftw_execute(inverse);
    fftw_destroy_plan(forward);
    fftw_destroy_plan(inverse);
    std::vector<double> out(buffer.size());
    for (std::size_t i = 0; i < buffer.size(); ++i)
        out[i] = std::norm(buffer[i]) / (double(n) * n * double(n) * n);
    return out;
}

// A lens of Fresnel propagation alone, with spherical aberration when given:
// no envelopes, no aperture.
inline TTestLens PlainLens(double cs = 0) { return {cs, 0, 0, 1e9}; }

// |IFFT(exp(-i pi lambda f k^2) FFT(psi))|^2 on an n x n grid.
inline std::vector<double> FresnelIntensity(const Wave& psi, int n, double sampling, double lambda, double focus)
{
    return LensIntensity(psi, n, sampling, lambda, focus, PlainLens());
}

// Image k (from 0) of a series written as <folder>/s_<k+1>.raw, three
// digits, 32-bit floats.
inline void WriteRawSeriesImage(const QString& folder, int k, const std::vector<float>& values)
{
    QFile f(folder + QStringLiteral("/s_%1.raw").arg(k + 1, 3, 10, QLatin1Char('0')));
    if (f.open(QIODevice::WriteOnly))
        f.write(reinterpret_cast<const char*>(values.data()), qint64(values.size() * sizeof(float)));
}

// A record for count such images of n x n pixels: their files, sampling and
// foci, a lens without Cs or envelopes; the rest at the record's defaults.
inline TIERecord RawSeriesRecord(const QString& folder, int n, double sampling, float firstFocus, float step,
                                 int count)
{
    TIERecord r;
    r.folderPath = folder;
    r.baseName = QStringLiteral("s_");
    r.fileExtension = QStringLiteral(".raw");
    r.numberDigits = 2;
    r.firstNumber = 1;
    r.increment = 1;
    r.imageCount = count;
    r.seriesPath = folder + QStringLiteral("/s_001.raw");
    r.fileFormat = 0;
    r.dataType = kPixelFloat32;
    r.imageWidth = r.imageHeight = n;
    r.sampling = float(sampling);
    r.microscope.cs3 = 0;
    r.microscope.cs5 = 0;
    r.microscope.focusSpread = 0;
    r.microscope.divergence = 0;
    r.microscope.focus = firstFocus;
    r.microscope.focusIncrement = step;
    r.AllocateImageArrays(count);
    r.seriesReady = true;
    return r;
}

// The series written (WriteRawSeriesImage) with Gaussian noise of the given
// standard deviation, and a record for it: simulated images, no alignment,
// no focus search, no fading, no filters, a lens of Fresnel propagation only
// (no Cs, no envelopes, no aperture cut).
inline TIERecord WriteSeries(const QString& folder, const Wave& psi, int n, double sampling, float firstFocus,
                             float step, int count, double noise, unsigned seed = 7)
{
    const double lambda = WavelengthFromConstants(300);
    std::mt19937 random(seed);
    std::normal_distribution<double> gauss(0.0, noise);
    for (int k = 0; k < count; ++k) {
        const std::vector<double> image = FresnelIntensity(psi, n, sampling, lambda, firstFocus + k * double(step));
        std::vector<float> values(image.size());
        for (std::size_t i = 0; i < image.size(); ++i)
            values[i] = float(image[i] + (noise > 0 ? gauss(random) : 0.0));
        WriteRawSeriesImage(folder, k, values);
    }
    TIERecord r = RawSeriesRecord(folder, n, sampling, firstFocus, step, count);
    r.microscope.objectiveApertureOuter = 100;
    r.imagesAreSimulated = true;
    r.alignImages = false;
    r.searchForOptimumFocii = false;
    r.fadeToMean = false;
    return r;
}

// Correlation of two fields after removing their means.
inline double Correlation(const std::vector<double>& a, const std::vector<double>& b)
{
    double ma = 0, mb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        ma += a[i];
        mb += b[i];
    }
    ma /= a.size();
    mb /= b.size();
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return ab / std::sqrt(aa * bb);
}

// A sink that lets nothing run, records chi-squares and questions.
class TRecordingSink : public TReconstructionSink {
public:
    void Log(const QString& text) override { log += text; }
    void ShowLog() override {}
    void Alert(const QString& text) override { alerts << text; }
    void ChiSquare(int iteration, float chi) override { chis.push_back({iteration, chi}); }
    bool StopRequested() override { return stop; }
    void ClearStop() override { stop = false; }
    void RequestStop() override { stop = true; }
    bool AskContinueOrStop(const QString& q, bool) override
    {
        questions << q;
        return continueAnswer;
    }
    bool AskOkCancel(const QString& q, bool) override
    {
        questions << q;
        return okAnswer;
    }
    QString log;
    QStringList alerts, questions;
    std::vector<std::pair<int, float>> chis;
    bool stop = false, continueAnswer = false, okAnswer = true;
};

} // namespace focalseriestestsupport
