/*
 * Changes the focus of a complex electron wave by multiplying its Fourier transform by a phase
 * proportional to k^2. ShiftWaveFocus does this in place for one focus, PropagateSections computes
 * a volume with one section per focus, and ApplyFocusPlateToWave applies a focus that differs from
 * pixel to pixel, using ShiftWaveFocus for the middle value and a series for the rest. The public
 * functions check wave and optics before any transform and report failure through the message.
 * Sections are computed in bands that share the wave's spectrum for reading and write to separate
 * memory.
 */
#include "reconstruction/aberration/WaveFocus.h"
#include "core/ElectronWavelength.h"
#include "core/Rounding.h"
#include "core/numerics/MathConstants.h"
#include "image/ArrayMemory.h"
#include "image/FFTPlans.h"
#include "image/CalibrationUnit.h"
#include "image/ParallelBands.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "stack/TArray3D.h"
#include "stack/TImage3D.h"

#include <algorithm>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif
#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace wavefocus {

using Complex = std::complex<float>;

bool CheckWave(const TImage& wave, QString* message)
{
    if (!wave.HasPixels() || !wave.GetData()) {
        *message = QStringLiteral("The wave must be an image with pixels");
        return false;
    }
    return true;
}

// k^2 of every stored element of a w x h transform (zero frequency first).
std::vector<float> SquaredFrequencies(int w, int h, float dx, float dy)
{
    // The frequency steps are 1 / (width in Angstrom), so the sampling must be nonzero; callers
    // run CheckWaveOptics first.
    const float fx = float(1.0 / (double(w) * dx)), fy = float(1.0 / (double(h) * dy));
    const float fx2 = fx * fx, fy2 = fy * fy;
    std::vector<float> k2(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y) {
        // Indices in the upper half stand for negative frequencies: h = 4 gives 0, 1, -2, -1 and h
        // = 5 gives 0, 1, 2, -2, -1. The same folding is used in TSeparablePropagator and has to
        // match the element order of the transform.
        const int m = y < (h + 1) / 2 ? y : y - h;
        const float my = float(m) * float(m) * fy2;
        for (int x = 0; x < w; ++x) {
            const int t = x < (w + 1) / 2 ? x : x - w;
            k2[std::size_t(y) * w + x] = float(t) * float(t) * fx2 + my;
        }
    }
    return k2;
}

Complex* ComplexData(TArray& a) { return reinterpret_cast<Complex*>(a.Data()); }

// data *= exp(i c k^2), the phase in single precision.
void MultiplyByPropagator(Complex* data, const float* k2, std::size_t count, float c)
{
    for (std::size_t i = 0; i < count; ++i) {
        const float theta = k2[i] * c;
        data[i] *= Complex(std::cos(theta), std::sin(theta));
    }
}

// Whole-wave complex buffers, uncleared, from the program's reuse pool.
class TComplexBuffers {
public:
    // Allocation stops at the first failure and Ok() turns false. Buffers obtained before that are
    // still in fBuffers, so the destructor returns them. Check Ok() before indexing, because the
    // list may be shorter than asked for.
    TComplexBuffers(int buffers, std::size_t count) : fFloats(2 * count)
    {
        for (int i = 0; i < buffers && fOk; ++i) {
            float* p = AllocateFloats(fFloats);
            fOk = p != nullptr;
            if (p)
                fBuffers.push_back(p);
        }
    }
    ~TComplexBuffers()
    {
        for (float* p : fBuffers)
            FreeFloats(p, fFloats);
    }
    // The object owns its buffers; a copy would free the same memory a second time.
    TComplexBuffers(const TComplexBuffers&) = delete;
    TComplexBuffers& operator=(const TComplexBuffers&) = delete;
    bool Ok() const { return fOk; }
    Complex* operator[](int i) const { return reinterpret_cast<Complex*>(fBuffers[std::size_t(i)]); }

private:
    std::size_t fFloats;
    std::vector<float*> fBuffers;
    bool fOk = true;
};

// to[x] = from[x] ex[x] (yr + i yi)
void MultiplyRow(const float* from, const float* ex, float yr, float yi, float* to, int x, int w)
{
    // Starting at a given x lets MultiplyRowWide hand over the values left at the end of a row.
    // The column and row factors are multiplied first, then the spectrum value by their product.
    for (; x < w; ++x) {
        const float er = ex[2 * x] * yr - ex[2 * x + 1] * yi;
        const float ei = ex[2 * x] * yi + ex[2 * x + 1] * yr;
        const float vr = from[2 * x], vi = from[2 * x + 1];
        to[2 * x] = vr * er - vi * ei;
        to[2 * x + 1] = vr * ei + vi * er;
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
#define QUOREL_WAVEFOCUS_WIDE 1
// (a b) for four complex pairs: the products and sums of MultiplyRow.
__attribute__((target("avx2"))) inline __m256 ComplexProduct(__m256 a, __m256 b)
{
    // With a = 1 + 2i and b = 3 + 4i, t1 holds (3, 6), the products with the real part of b. t2
    // holds (8, 4), the swapped a times the imaginary part. Subtracting in the even places and
    // adding in the odd ones gives -5 + 10i.
    const __m256 t1 = _mm256_mul_ps(a, _mm256_moveldup_ps(b));
    const __m256 t2 = _mm256_mul_ps(_mm256_permute_ps(a, 0xB1), _mm256_movehdup_ps(b));
    return _mm256_addsub_ps(t1, t2);
}

// MultiplyRow four values a step; the same values.
__attribute__((target("avx2"))) void MultiplyRowWide(const float* from, const float* ex, float yr, float yi, float* to,
                                                     int w)
{
    // The row factor is the same for the whole row, so it is repeated four times. This function
    // needs AVX2 and must be reached only after the processor test in Apply.
    const __m256 y = _mm256_setr_ps(yr, yi, yr, yi, yr, yi, yr, yi);
    int x = 0;
    // For w = 10 the steps start at x = 0 and 4, and the scalar function finishes x = 8 and 9. The
    // loads and stores are the unaligned kind, so rows may begin at any address.
    for (; x + 4 <= w; x += 4) {
        const __m256 e = ComplexProduct(_mm256_loadu_ps(ex + 2 * x), y);
        _mm256_storeu_ps(to + 2 * x, ComplexProduct(_mm256_loadu_ps(from + 2 * x), e));
    }
    MultiplyRow(from, ex, yr, yi, to, x, w);
}
#endif

// The propagator exp(i pi lambda f k^2) of a w x h spectrum (zero frequency
// first): with k^2 = kx^2 + ky^2 it is a column factor times a row factor,
// so a focus needs w + h sines and cosines (in double) for its w h values,
// and no section depends on another.
class TSeparablePropagator {
public:
    TSeparablePropagator(int w, int h, const TWaveOptics& optics)
        : fW(w), fH(h), fLambda(double(float(ElectronWavelength(optics.kilovolts, kAnalysisWavelengthCoefficient)))),
          fKx2(std::size_t(w)), fKy2(std::size_t(h))
    {
        // The squared frequencies do not depend on the focus, so they are computed once here and
        // each call of Apply only scales them.
        const double fx = 1.0 / (double(w) * optics.samplingX), fy = 1.0 / (double(h) * optics.samplingY);
        for (int x = 0; x < w; ++x) {
            const int t = x < (w + 1) / 2 ? x : x - w;
            fKx2[std::size_t(x)] = double(t) * t * fx * fx;
        }
        for (int y = 0; y < h; ++y) {
            const int m = y < (h + 1) / 2 ? y : y - h;
            fKy2[std::size_t(y)] = double(m) * m * fy * fy;
        }
    }

    // out = scale spectrum exp(i pi lambda focus k^2), interleaved complex.
    void Apply(const Complex* spectrum, double focus, float scale, float* out) const
    {
        // 2 asin(1) is pi. The factor tables below are local to the call, and the members are only
        // read, so several bands can use one propagator at the same time.
        const double c = 2.0 * std::asin(1.0) * fLambda * focus;
        std::vector<float> ex(2 * std::size_t(fW)), ey(2 * std::size_t(fH));
        for (int x = 0; x < fW; ++x) {
            const double theta = c * fKx2[std::size_t(x)];
            ex[2 * std::size_t(x)] = float(std::cos(theta));
            ex[2 * std::size_t(x) + 1] = float(std::sin(theta));
        }
        for (int y = 0; y < fH; ++y) {
            const double theta = c * fKy2[std::size_t(y)];
            // The scale sits in the row factors alone. Each value is multiplied by one row factor
            // and one column factor, so putting it into ex as well would apply it twice.
            ey[2 * std::size_t(y)] = float(std::cos(theta) * scale);
            ey[2 * std::size_t(y) + 1] = float(std::sin(theta) * scale);
        }
        const auto* from = reinterpret_cast<const float*>(spectrum);
#if defined(QUOREL_WAVEFOCUS_WIDE)
        // The processor is asked once, on the first call; initialisation of a local static is
        // thread-safe, so bands may arrive here together.
        static const bool wide = __builtin_cpu_supports("avx2");
#else
        constexpr bool wide = false;
#endif
        for (int y = 0; y < fH; ++y) {
            const float* row = from + 2 * std::size_t(y) * fW;
            float* to = out + 2 * std::size_t(y) * fW;
            const float yr = ey[2 * std::size_t(y)], yi = ey[2 * std::size_t(y) + 1];
#if defined(QUOREL_WAVEFOCUS_WIDE)
            if (wide) {
                MultiplyRowWide(row, ex.data(), yr, yi, to, fW);
                continue;
            }
#endif
            MultiplyRow(row, ex.data(), yr, yi, to, 0, fW);
        }
    }

private:
    int fW, fH;
    double fLambda;
    std::vector<double> fKx2, fKy2;
};

// pi lambda f rounded to single precision, lambda from the voltage.
float PhaseConstant(const TWaveOptics& optics, double focus)
{
    // The wavelength is rounded to single precision before use, as in TSeparablePropagator, so
    // both ways of changing focus work with the same lambda.
    const float lambda = float(ElectronWavelength(optics.kilovolts, kAnalysisWavelengthCoefficient));
    return float(2.0 * std::asin(1.0) * double(lambda) * focus);
}

// The section count of a focus range: n intervals, or -1 with a message.
int SectionIntervals(float start, float end, float step, QString* message)
{
    // These tests come before the division below, which would otherwise give infinity or NaN for a
    // zero step or a focus that is not finite.
    if (!std::isfinite(start) || !std::isfinite(end) || !std::isfinite(step) || step == 0.0f) {
        *message = QStringLiteral("The focus values must be finite and the focus step not zero");
        return -1;
    }
    // From -100 to 100 in steps of 50 gives 4 intervals, hence 5 sections. A negative step is
    // accepted when the end lies below the start: 0 to -100 by -50 gives 2. Equal start and end
    // give 0, a single section.
    const int n = RoundFloatToInt((end - start) / step);
    if (n < 0) {
        *message = QStringLiteral("The focus step must lead from the start focus to the end focus");
        return -1;
    }
    return n;
}

// The sections of the wave from start to end; each section array is handed
// to store(i, array) after its inverse transform (normalised, complex).
// Into a new volume, or into the given one (which must have the sections'
// size and kind: its pages are already there, so no time goes to the system
// handing out and clearing fresh memory).
template <class Store>
TImage3D* PropagateSections(const TImage& wave, float start, float end, float step, const TWaveOptics& optics,
                            bool intensities, QString* message, Store store, TImage3D* into = nullptr,
                            const std::function<void(int, const float*)>& sectionDone = {})
{
    if (!CheckWave(wave, message) || !CheckWaveOptics(optics, message))
        return nullptr;
    const int n = SectionIntervals(start, end, step, message);
    if (n < 0)
        return nullptr;
    const int w = wave.Width(), h = wave.Height();
    // Computed in double so that large products cannot overflow an int. Intensities take one float
    // per pixel and waves two: 5 complex sections of 1024 x 1024 need 10485760 floats.
    const double floats = double(w) * h * (double(n) + 1) * (intensities ? 1 : 2);
    if (floats > double(kMaxArrayPixels)) {
        *message = QStringLiteral("The focal series of %1 sections is too large").arg(qint64(n) + 1);
        return nullptr;
    }
    // Holds a volume only when this function creates one, so early returns free it and never touch
    // the volume passed in by the caller.
    std::unique_ptr<TImage3D> made;
    if (into) {
        // The kind must match as well as the size: real for intensities, complex for waves. A
        // mismatch would make the writes below run past the sections or leave them half filled.
        const TArray3D* a = into->GetData();
        if (!a || !a->Data() || into->Nx() != w || into->Ny() != h || into->Nz() != n + 1
            || a->IsComplex() == intensities || into->IsComplex() == intensities) {
            *message = QStringLiteral("The volume does not have the size of the focal series");
            return nullptr;
        }
    } else {
        made = std::make_unique<TImage3D>(w, h, n + 1, intensities ? TArray3D::kReal : TArray3D::kComplex);
        if (!made->GetData() || !made->GetData()->Data()) {
            *message = QStringLiteral("Not enough memory for the focal series");
            return nullptr;
        }
    }
    TImage3D* volume = into ? into : made.get();
    // The spacing is derived again from the end points, so that the last section falls on the end
    // focus even when the step does not divide the range: 0 to 10 by 3 gives 3 intervals of 3.33.
    // With one section there is nothing to divide.
    const double delta = n > 0 ? (double(end) - start) / n : 0.0;
    // The transform works in place, so it is done on a copy and the caller's wave is left as it
    // was.
    TArray spectrum(*wave.GetArray());
    spectrum.FFT();
    const Complex* waveSpectrum = ComplexData(spectrum);
    const std::size_t count = std::size_t(w) * std::size_t(h);
    const TSeparablePropagator propagator(w, h, optics);
    // The 1/(w h) of the inverse transform goes into each section's row
    // factors, so the section is written once and then transformed in place.
    const float scale = float(1.0 / (double(h) * double(w)));
    if (!intensities) {
        // Every section from the wave's spectrum alone, one section a band:
        // nothing but the spectrum is read and each section written once, so
        // a core's memory traffic is its own section's, as for the
        // transforms themselves.
        RunInBands(n + 1, n + 1, [&](int, int begin, int end) {
            for (int i = begin; i < end; ++i) {
                float* out = volume->GetData()->Section(i);
                propagator.Apply(waveSpectrum, double(start) + delta * i, scale, out);
                InverseFFTOfBuffer(out, w, h);
                // The pointer leads straight into the volume, whose section i is complete by now.
                // The call comes from inside a band, so a callback must not count on sections
                // arriving in order, nor on being called from one band at a time.
                if (sectionDone)
                    sectionDone(i, out);
            }
        });
    } else {
        // Each band has one whole-wave buffer to transform (at most 512 MB
        // of them, so a large wave does not run out of memory for want of
        // fewer threads), uncleared and from the reuse pool.
        const std::size_t bandBytes = count * 8;
        // One buffer takes 8 bytes per pixel: a 4096 x 4096 wave needs 128 MB, so at most 4 bands
        // run. Above 512 MB the quotient is 0, and the outer maximum still leaves one band.
        const int bands =
            std::max(1, std::min(ParallelBandCount(n + 1, std::int64_t(count) * 8, std::int64_t(1) << 20),
                                 int((std::size_t(512) << 20) / std::max<std::size_t>(1, bandBytes))));
        TComplexBuffers transformed(bands, count);
        if (!transformed.Ok()) {
            *message = QStringLiteral("Not enough memory for the focal series");
            return nullptr;
        }
        RunInBands(n + 1, bands, [&](int band, int begin, int end) {
            // The band reuses its buffer for each of its sections, so store has to take what it
            // needs before the next one overwrites it.
            Complex* section = transformed[band];
            for (int i = begin; i < end; ++i) {
                propagator.Apply(waveSpectrum, double(start) + delta * i, scale, reinterpret_cast<float*>(section));
                InverseFFTOfBuffer(reinterpret_cast<float*>(section), w, h);
                store(*volume, i, section, count);
            }
        });
    }
    volume->SetUnits(kUnitAngstrom);
    volume->SetPhysicalSize(w * optics.samplingX, h * optics.samplingY, float((n + 1) * double(step)));
    // A new volume now belongs to the caller. When the caller's own volume was filled, this
    // pointer is empty and the release does nothing.
    made.release();
    return volume;
}

} // namespace wavefocus

TWaveOptics WaveOpticsFromCalibration(const TImage& wave, TWaveOptics given)
{
    // The result is in Angstrom per pixel, so a scale of 0.02 nm becomes 0.2. With any other unit
    // the sampling passed in is kept.
    if (wave.GetCalibrationUnit() == kUnitAngstrom) {
        given.samplingX = wave.XScale();
        given.samplingY = wave.YScale();
    } else if (wave.GetCalibrationUnit() == kUnitNanometre) {
        given.samplingX = 10.0f * wave.XScale();
        given.samplingY = 10.0f * wave.YScale();
    }
    return given;
}

bool CheckWaveOptics(const TWaveOptics& optics, QString* message)
{
    // Testing for a finite value also turns away NaN and infinity. The later divisions by the
    // sampling rely on this check.
    const auto positive = [](float v) { return std::isfinite(v) && v > 0.0f; };
    if (!positive(optics.kilovolts)) {
        *message = QStringLiteral("The voltage must be a positive number of kV");
        return false;
    }
    if (!positive(optics.samplingX) || !positive(optics.samplingY)) {
        *message = QStringLiteral("The sampling must be a positive number of Angstrom per pixel");
        return false;
    }
    return true;
}

bool ShiftWaveFocus(TImage& wave, float focusShift, const TWaveOptics& optics, QString* message)
{
    using namespace wavefocus;
    if (!CheckWave(wave, message) || !CheckWaveOptics(optics, message))
        return false;
    if (!std::isfinite(focusShift)) {
        *message = QStringLiteral("The focus shift must be a finite number");
        return false;
    }
    // Read before the wave is made complex and its display is reset, then put back at the end so
    // that the user's choice of view survives.
    const int mode = wave.GetComplexDisplayMode();
    if (!wave.IsComplex())
        wave.MakeComplex();
    TArray& array = *wave.GetArray();
    const std::vector<float> k2 = SquaredFrequencies(array.Width(), array.Height(), optics.samplingX, optics.samplingY);
    array.FFT();
    // The sign is opposite to that in TSeparablePropagator: a shift of +50 applies the same phase
    // as a section at focus -50. ApplyFocusPlateToWave follows the sign used here, so changing one
    // means changing the other.
    MultiplyByPropagator(ComplexData(array), k2.data(), k2.size(), -PhaseConstant(optics, focusShift));
    array.IFFT(true, true);
    // The pixels were changed through the array, so the image has to catch up with it before its
    // display is set.
    wave.SyncWithArray();
    wave.ResetDisplayAfterTransform();
    wave.SetComplexDisplayMode(mode);
    return true;
}

namespace {

TImage3D* PropagateExitWaveSections(const TImage& wave, float start, float end, float step,
                                    const TWaveOptics& optics, QString* message, TImage3D* into,
                                    const std::function<void(int, const float*)>& sectionDone = {})
{
    TImage3D* volume = wavefocus::PropagateSections(
        wave, start, end, step, optics, false, message,
        [](TImage3D& v, int i, const wavefocus::Complex* section, std::size_t count) {
            std::copy(section, section + count, reinterpret_cast<wavefocus::Complex*>(v.GetData()->At(0, 0, i)));
        },
        into, sectionDone);
    // On failure there is no volume to name and the message is already set. A volume supplied by
    // the caller is renamed too.
    if (volume)
        volume->SetName(QStringLiteral("Focal series of ") + wave.GetName());
    return volume;
}

} // namespace

TImage3D* PropagateExitWave(const TImage& wave, float start, float end, float step, const TWaveOptics& optics,
                            QString* message)
{
    // Passing no volume makes the shared function create one, which the caller then owns.
    return PropagateExitWaveSections(wave, start, end, step, optics, message, nullptr);
}

bool PropagateExitWave(const TImage& wave, float start, float end, float step, const TWaveOptics& optics,
                       TImage3D& volume, QString* message,
                       const std::function<void(int section, const float* values)>& sectionDone)
{
    // The pointer that comes back is the address of the caller's own volume, so it serves as a
    // success flag and nothing has to be freed.
    return PropagateExitWaveSections(wave, start, end, step, optics, message, &volume, sectionDone) != nullptr;
}

int PropagatedSectionCount(float start, float end, float step, QString* message)
{
    // Gives the depth a volume must have before it is passed to the filling form of
    // PropagateExitWave, which refuses any other. Both take it from SectionIntervals, so they
    // agree.
    const int n = wavefocus::SectionIntervals(start, end, step, message);
    return n < 0 ? -1 : n + 1;
}

TImage3D* PropagateSWaveModulusSquare(const TImage& wave, float start, float end, float step,
                                      const TWaveOptics& optics, QString* message)
{
    TImage3D* volume = wavefocus::PropagateSections(
        wave, start, end, step, optics, true, message,
        [](TImage3D& v, int i, const wavefocus::Complex* section, std::size_t count) {
            float* out = v.GetData()->At(0, 0, i);
            // Subtracting 1 removes an undisturbed wave of unit amplitude, so the wave should be
            // normalised to that. A value of 1 + 0.1i gives 0.01, where its plain squared modulus
            // would be 1.01.
            for (std::size_t k = 0; k < count; ++k)
                out[k] = std::norm(section[k] - 1.0f); // the scattered part
        });
    if (volume)
        volume->SetName(QStringLiteral("Scattered intensity through focus of ") + wave.GetName());
    return volume;
}

TImage* ApplyFocusPlateToWave(const TImage& wave, const TImage& plate, const TWaveOptics& optics, QString* message)
{
    using namespace wavefocus;
    if (!CheckWave(wave, message) || !CheckWaveOptics(optics, message))
        return nullptr;
    if (!plate.HasPixels() || plate.Width() != wave.Width() || plate.Height() != wave.Height()) {
        *message = QStringLiteral("The focus plate must have the size of the wave");
        return nullptr;
    }
    const int w = wave.Width(), h = wave.Height();
    const std::size_t count = std::size_t(w) * std::size_t(h);
    std::vector<float> d(count);
    float lo = 0, hi = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float f = plate.GetPixelValue(x, y);
            // Checked for each pixel, since a NaN could slip through the minimum and maximum below
            // and spoil the result later.
            if (!std::isfinite(f)) {
                *message = QStringLiteral("The focus plate holds a value that is not a finite number");
                return nullptr;
            }
            d[std::size_t(y) * w + x] = f;
            // The first pixel sets both limits. Starting from 0 would widen the range of a plate
            // running from 100 to 200 to 0 to 200 and misplace its middle.
            lo = x == 0 && y == 0 ? f : std::min(lo, f);
            hi = x == 0 && y == 0 ? f : std::max(hi, f);
        }
    auto out = std::make_unique<TImage>(wave);
    if (!out->HasPixels()) {
        *message = QStringLiteral("Not enough memory for the result");
        return nullptr;
    }
    const float mid = (lo + hi) * 0.5f, range = hi - lo;
    // The middle focus is applied by the exact propagator, which leaves the series below with no
    // more than half the range to either side.
    if (!ShiftWaveFocus(*out, mid, optics, message))
        return nullptr;
    // Steps of roughly 1 Angstrom keep the truncated series usable. A plate from 0 to 10 has mid =
    // 5 and n = 5, so each step applies between -1 and 1. When half the range rounds to 0, the
    // middle focus alone is applied.
    const int n = RoundFloatToInt(range * 0.5f);
    if (range != 0.0f && n > 0) {
        for (float& v : d)
            v = (v - mid) / float(n);
        const std::vector<float> k2 = SquaredFrequencies(w, h, optics.samplingX, optics.samplingY);
        const double lambda = double(float(ElectronWavelength(optics.kilovolts, kAnalysisWavelengthCoefficient)));
        const double pi = 2.0 * std::asin(1.0);
        // Coefficients of the expansion exp(-i pi lambda d k^2) = 1 - i pi lambda d k^2 - (pi
        // lambda d k^2)^2 / 2, cut after the second order.
        const Complex a1(-0.0f, float(-pi * lambda));
        const float a2 = float(-0.5 * pi * pi * lambda * lambda);
        TArray spectrum(w, h, TArray::kComplex), first(w, h, TArray::kComplex), second(w, h, TArray::kComplex);
        Complex* psi = ComplexData(*out->GetArray());
        for (int step = 0; step < n; ++step) {
            // The transform overwrites its input, while psi is still needed as the zeroth-order
            // term, so a copy is transformed.
            std::copy(psi, psi + count, ComplexData(spectrum));
            // The work arrays are reused from step to step and filled through raw pointers, so
            // their storage mark is set by hand: 0 ahead of each forward transform, 1 ahead of
            // each inverse one.
            spectrum.SetStorage(0);
            spectrum.FFT();
            const Complex* s = ComplexData(spectrum);
            Complex* a = ComplexData(first);
            Complex* b = ComplexData(second);
            // The factors k^2 and k^4 belong to Fourier space, but d varies over the image and
            // must be applied to pixels. Each order therefore needs its own inverse transform,
            // which makes three transforms per step.
            for (std::size_t i = 0; i < count; ++i) {
                a[i] = s[i] * k2[i];
                b[i] = s[i] * (k2[i] * k2[i]);
            }
            first.SetStorage(1);
            second.SetStorage(1);
            first.IFFT(true, true);
            second.IFFT(true, true);
            // The pointers are fetched again instead of assuming that the data stayed in place
            // during the transforms.
            a = ComplexData(first);
            b = ComplexData(second);
            for (std::size_t i = 0; i < count; ++i)
                psi[i] += a2 * d[i] * d[i] * b[i] + a1 * d[i] * a[i];
        }
        // psi was written through a raw pointer, behind the array's back, so whatever it has
        // cached must be dropped before the image is synchronised.
        out->GetArray()->ResetCaches();
    }
    out->SyncWithArray();
    out->SetName(QStringLiteral("Focus Plate applied to ") + wave.GetName());
    return out.release();
}
