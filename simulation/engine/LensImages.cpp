/*
 * Computes what a microscope makes of a complex wave, and the complex transfer function itself as
 * a picture. A wave is Fourier transformed, then goes down one of two paths: the linear one
 * multiplies each frequency by the lens transfer and squares the transformed-back wave, while the
 * non-linear one adds up the interference of every kept pair of beams. Both paths expect an
 * unscaled spectrum with its zero frequency first and share the same lens setup and phase plate
 * step. Results are swapped in at the end, so refused input leaves the caller's image untouched.
 */
#include "simulation/engine/LensImages.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <thread>
#include <vector>

#include "image/TArray.h"
#include "microscope/PhasePlateImage.h"
#include "microscope/TMicroscope.h"
#include "simulation/engine/LensModel.h"
#include "simulation/engine/SimulationImaging.h"
#include "core/platform/ParallelBlocks.h"

namespace LensImagesHelpers {

TLensModel PlainLens(const TMicroscope& m, int w, int h, float sampling)
{
    // The grid step is one over the image's full width or height: 512 pixels at 0.1 A span 51.2 A,
    // giving 0.0195 per A.
    TLensGrid grid;
    grid.aStar = 1.0 / (double(w) * sampling);
    grid.bStar = 1.0 / (double(h) * sampling);
    // A wave that is not the simulation's gets no strong-central-beam phase.
    TLensModel lens = TLensModel::FromMicroscope(m, grid, m.focus, true);
    lens.centralShift = 0;
    return lens;
}

bool CheckWave(const TArray& wave, float sampling, QString& error)
{
    if (!wave.HasData() || !wave.IsComplex()) {
        error = QStringLiteral("The wave must be a complex image");
        return false;
    }
    // The first test catches NaN, zero and negative values, the second infinity.
    if (!(sampling > 0.0f) || !std::isfinite(sampling)) {
        error = QStringLiteral("The sampling must be a positive number of Angstrom per pixel");
        return false;
    }
    return true;
}

// The plate in Fourier order, or an empty array without a plate.
bool MultiplyPhasePlate(TArray& spectrum, const TMicroscope& m, const TLensModel& lens)
{
    // Without an active plate the spectrum stays as it is, which counts as success.
    if (!m.phasePlate || !m.phasePlate->active)
        return true;
    auto plate = CreatePhasePlateImage(spectrum.Width(), spectrum.Height(), float(lens.grid.aStar),
                                       float(lens.grid.bStar), 90.0f, *m.phasePlate);
    if (!plate)
        return false;
    // The plate is made with zero frequency in the middle, so it must be reordered to match the
    // spectrum before the two are multiplied element by element.
    plate->ConvertToReciprocalSpaceStorage();
    spectrum *= *plate;
    return true;
}

// A beam that passed the aperture and intensity tests, with its lens phase already applied and its
// distances worked out, so that the pair loop need not repeat this per pair.
struct TPlainBeam {
    int h, k;
    std::complex<double> a;  // c exp(-i chi)
    double u, v;             // from the optic axis
    double g2;               // squared length from the optic axis
    double intensity;        // |c|^2
};

} // namespace LensImagesHelpers

using namespace LensImagesHelpers;

bool CalculateCTFImage(TArray& image, const TMicroscope& m, float sampling, QString& error)
{
    if (!(sampling > 0.0f) || !std::isfinite(sampling)) {
        error = QStringLiteral("The sampling must be a positive number of Angstrom per pixel");
        return false;
    }
    const int w = image.Width(), h = image.Height();
    if (w <= 0 || h <= 0) {
        error = QStringLiteral("The image is empty");
        return false;
    }
    const TLensModel lens = PlainLens(m, w, h, sampling);
    TArray out(w, h, TArray::kComplex);
    for (int r = 0; r < h; ++r) {
        // Rows run from high to low frequency: h = 4 gives j = 2, 1, 0, -1. Zero frequency thus
        // lands at column w / 2, row h / 2.
        const int j = h / 2 - r;
        float* row = out.At(0, r);
        for (int c = 0; c < w; ++c) {
            const int i = c - w / 2;
            // Pixels outside the aperture keep the value the new array started with.
            if (!lens.InAperture(i, j))
                continue;
            const double env = lens.BeamEnvelope(i - lens.h0, j - lens.k0);
            const double chi = lens.Chi(i, j);
            // The pair stores env x exp(-i chi); chi = pi / 2 gives (0, -env).
            row[2 * c] = float(env * std::cos(chi));
            row[2 * c + 1] = float(-env * std::sin(chi));
        }
    }
    // No reordering here, unlike for a spectrum: this picture has its zero frequency in the
    // middle, as the plate does.
    if (m.phasePlate && m.phasePlate->active) {
        auto plate = CreatePhasePlateImage(w, h, float(lens.grid.aStar), float(lens.grid.bStar), 90.0f, *m.phasePlate);
        if (plate)
            out *= *plate;
    }
    out.ResetCaches();
    image.Swap(out);
    return true;
}

bool CalculateImageFromWave(const TArray& wave, const TMicroscope& m, float sampling, TArray& result, bool linear,
                            QString& error)
{
    if (!CheckWave(wave, sampling, error))
        return false;
    // The transform runs in place, so it is done on a copy and the caller's wave stays in real
    // space.
    TArray spectrum(wave);
    spectrum.FFT();
    spectrum.SetStorage(1);
    return linear ? CalculateLinearImageFromWave(spectrum, m, sampling, result, error)
                  : CalculateNonLinearImageFromWave(spectrum, m, sampling, result, error);
}

bool CalculateLinearImageFromWave(const TArray& transformed, const TMicroscope& m, float sampling, TArray& result,
                                  QString& error)
{
    if (!CheckWave(transformed, sampling, error))
        return false;
    const int w = transformed.Width(), h = transformed.Height();
    const TLensModel lens = PlainLens(m, w, h, sampling);
    TArray spectrum(transformed);
    MultiplyPhasePlate(spectrum, m, lens);
    TArray out(w, h, TArray::kComplex);
    // Covers h consecutive frequencies, so each wrapped row is visited once: 2 to -1 for h = 4, 2
    // to -2 for h = 5.
    for (int j = h / 2; j > h / 2 - h; --j) {
        for (int i = -w / 2; i < w - w / 2; ++i) {
            if (!lens.InAperture(i, j))
                continue;
            const float* c = spectrum.AtWrapped(i, j);
            // Here the envelope and the vibration damp each beam on its own. The non-linear path
            // applies them to pairs instead, with vibration taken at the difference frequency.
            const std::complex<double> t = lens.Transfer(i, j) * lens.BeamEnvelope(i - lens.h0, j - lens.k0) *
                                           lens.Vibration(i, j);
            const std::complex<double> v = std::complex<double>(c[0], c[1]) * t;
            float* o = out.AtWrapped(i, j);
            o[0] = float(v.real());
            o[1] = float(v.imag());
        }
    }
    out.IFFT(true, true);
    const int n = w * h;
    // The recorded image is the squared modulus of the wave behind the lens.
    TArray image(w, h, TArray::kReal);
    const float* s = out.Data();
    float* d = image.Data();
    for (int p = 0; p < n; ++p)
        d[p] = s[2 * p] * s[2 * p] + s[2 * p + 1] * s[2 * p + 1];
    result.Swap(image);
    return true;
}

bool CalculateNonLinearImageFromWave(const TArray& transformed, const TMicroscope& m, float sampling, TArray& result,
                                     QString& error, int threads)
{
    if (!CheckWave(transformed, sampling, error))
        return false;
    const int w = transformed.Width(), h = transformed.Height();
    const TLensModel lens = PlainLens(m, w, h, sampling);
    TArray spectrum(transformed);
    MultiplyPhasePlate(spectrum, m, lens);
    // Removes the pixel count that an unscaled transform brings in: a 4 x 4 wave of ones sums to
    // 16 at zero frequency, and 16 / 16 gives amplitude 1. The intensity threshold below therefore
    // means the same for any image size.
    const double scale = 1.0 / (double(w) * h);
    // Each frequency once: -w/2 ... w/2 - 1 (the Nyquist sample is one sample).
    std::vector<TPlainBeam> beams;
    for (int i = -w / 2; i < w - w / 2; ++i) {
        for (int j = -h / 2; j < h - h / 2; ++j) {
            if (!lens.InAperture(i, j))
                continue;
            const float* c = spectrum.AtWrapped(i, j);
            const std::complex<double> coefficient(c[0] * scale, c[1] * scale);
            const double intensity = std::norm(coefficient);
            // The pair loop grows with the square of the number of beams, so weak ones are dropped
            // early.
            if (intensity <= lens.minimumIntensity)
                continue;
            beams.push_back({i, j, coefficient * lens.Transfer(i, j), i - lens.h0, j - lens.k0,
                             lens.G2(i - lens.h0, j - lens.k0), intensity});
        }
    }
    const int count = int(beams.size());
    const double limit = lens.minimumIntensity;
    const TPairEnvelopeFactors envelope = PairEnvelopeFactors(lens);
    std::vector<TArray> parts;
    // At least one part exists even when no beam was kept; the loops then add nothing. Each block
    // writes only to its own part, so no lock is needed, at the cost of one full complex array per
    // part.
    const int nParts = std::max(1, std::min(count, ParallelBlockCount(threads)));
    for (int p = 0; p < nParts; ++p)
        parts.emplace_back(w, h, TArray::kComplex);
    RunParallelBlocks(nParts, threads, [&](int p) {
        // The ranges meet without gap or overlap: 10 beams in 4 parts start at 0, 2, 5 and 7. The
        // product is formed in 64 bits so that it cannot overflow an int.
        const int begin = int(std::int64_t(count) * p / nParts), end = int(std::int64_t(count) * (p + 1) / nParts);
        TArray& part = parts[std::size_t(p)];
        for (int a = begin; a < end; ++a) {
            const TPlainBeam& bi = beams[std::size_t(a)];
            // Both orders of a pair are visited, landing at opposite frequencies; a beam paired
            // with itself adds to zero frequency.
            for (const TPlainBeam& bj : beams) {
                const int qh = bi.h - bj.h, qk = bi.k - bj.k;
                // Differences of half the width or more would wrap onto another frequency. For w =
                // 8 only -3 to 3 are kept, since 4 and -4 share one sample.
                if (2 * qh <= -w || 2 * qh >= w || 2 * qk <= -h || 2 * qk >= h)
                    continue;
                // Two beams can each pass the single-beam test and still fail here: with a limit
                // of 0.00001, intensities 0.01 and 0.0001 multiply to 0.000001.
                if (bi.intensity * bj.intensity < limit)
                    continue;
                const std::complex<double> v = bi.a * std::conj(bj.a) * MixedCoherenceEnvelope(bi.u, bi.v, bj.u, bj.v, bi.g2, bj.g2, envelope) *
                                               lens.Vibration(qh, qk);
                float* o = part.AtWrapped(qh, qk);
                o[0] += float(v.real());
                o[1] += float(v.imag());
            }
        }
    });
    // Parts are added in index order, so rounding does not depend on which thread finished first,
    // though it can vary with the number of parts.
    TArray sum(w, h, TArray::kComplex);
    for (const TArray& part : parts)
        sum += part;
    sum.IFFT(true, false);
    // The sum already is an intensity, so its modulus is taken without squaring; this also folds
    // in any small imaginary remainder.
    TArray image(w, h, TArray::kReal);
    const float* s = sum.Data();
    float* d = image.Data();
    for (int p = 0; p < w * h; ++p)
        d[p] = std::hypot(s[2 * p], s[2 * p + 1]);
    result.Swap(image);
    return true;
}
