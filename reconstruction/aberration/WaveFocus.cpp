#include "reconstruction/aberration/WaveFocus.h"
#include "core/ElectronWavelength.h"
#include "core/numerics/MathConstants.h"
#include "image/ArrayMemory.h"
#include "image/CalibrationUnit.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "stack/TArray3D.h"
#include "stack/TImage3D.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace {

using Complex = std::complex<float>;

bool CheckComplexWave(const TImage& wave, QString* message)
{
    if (!wave.HasPixels() || !wave.IsComplex() || !wave.GetData()) {
        *message = QStringLiteral("The wave must be a complex image with pixels");
        return false;
    }
    return true;
}

// The wave's Fourier transform, kept to be propagated to several focus values.
struct TWaveSpectrum {
    int width = 0, height = 0;
    std::vector<Complex> coefficients;
    std::vector<float> q2; // |q|^2 in 1/A^2 per coefficient

    TWaveSpectrum(const TImage& wave, const TWaveOptics& optics) : width(wave.Width()), height(wave.Height())
    {
        TArray array(width, height, TArray::kComplex, wave.GetData());
        array.FFT();
        const auto* data = reinterpret_cast<const Complex*>(array.Data());
        coefficients.assign(data, data + std::size_t(width) * height);
        q2.resize(coefficients.size());
        for (int y = 0; y < height; ++y) {
            const double qy = (y < (height + 1) / 2 ? y : y - height) / (height * double(optics.samplingY));
            for (int x = 0; x < width; ++x) {
                const double qx = (x < (width + 1) / 2 ? x : x - width) / (width * double(optics.samplingX));
                q2[std::size_t(y) * width + x] = float(qx * qx + qy * qy);
            }
        }
    }

    // The wave at focus change df, written to out (width x height complex).
    void Propagate(double df, double lambda, Complex* out) const
    {
        TArray array(width, height, TArray::kComplex);
        auto* data = reinterpret_cast<Complex*>(array.Data());
        const double a = -kPi * lambda * df;
        for (std::size_t i = 0; i < coefficients.size(); ++i) {
            const double phase = a * q2[i];
            data[i] = coefficients[i] * Complex(float(std::cos(phase)), float(std::sin(phase)));
        }
        array.SetStorage(1);
        array.IFFT(true, true);
        const auto* result = reinterpret_cast<const Complex*>(array.Data());
        std::copy(result, result + coefficients.size(), out);
    }
};

} // namespace

TWaveOptics WaveOpticsFromCalibration(const TImage& wave, TWaveOptics given)
{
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
    if (!CheckComplexWave(wave, message) || !CheckWaveOptics(optics, message))
        return false;
    if (!std::isfinite(focusShift)) {
        *message = QStringLiteral("The focus shift must be a finite number");
        return false;
    }
    const TWaveSpectrum spectrum(wave, optics);
    spectrum.Propagate(focusShift, ElectronWavelength(optics.kilovolts), reinterpret_cast<Complex*>(wave.GetData()));
    wave.SyncWithArray();
    if (TArray* a = wave.GetArray())
        a->ResetCaches();
    return true;
}

TImage* ApplyFocusPlateToWave(const TImage& wave, const TImage& focusShift, const TWaveOptics& optics,
                              QString* message)
{
    if (!CheckComplexWave(wave, message) || !CheckWaveOptics(optics, message))
        return nullptr;
    if (!focusShift.HasPixels() || focusShift.Width() != wave.Width() || focusShift.Height() != wave.Height()) {
        *message = QStringLiteral("The focus-shift image must have the size of the wave");
        return nullptr;
    }
    const int w = wave.Width(), h = wave.Height();
    const std::size_t count = std::size_t(w) * h;
    std::vector<float> focus(count);
    float lo = 0, hi = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float f = focusShift.GetPixelValue(x, y);
            if (!std::isfinite(f)) {
                *message = QStringLiteral("The focus-shift image holds a value that is not a finite number");
                return nullptr;
            }
            focus[std::size_t(y) * w + x] = f;
            lo = (x == 0 && y == 0) ? f : std::min(lo, f);
            hi = (x == 0 && y == 0) ? f : std::max(hi, f);
        }
    const int intervals = std::clamp(int(std::ceil(double(hi) - lo)), 1, 64);
    const double spacing = (double(hi) - lo) / intervals;
    const double lambda = ElectronWavelength(optics.kilovolts);
    const TWaveSpectrum spectrum(wave, optics);
    auto result = std::make_unique<TImage>(wave);
    if (!result->HasPixels()) {
        *message = QStringLiteral("Not enough memory for the result");
        return nullptr;
    }
    auto* out = reinterpret_cast<Complex*>(result->GetData());
    std::vector<Complex> lower(count), upper(count);
    spectrum.Propagate(lo, lambda, lower.data());
    for (int k = 0; k < intervals; ++k) {
        const double f0 = lo + k * spacing, f1 = k + 1 == intervals ? double(hi) : f0 + spacing;
        if (spacing > 0)
            spectrum.Propagate(f1, lambda, upper.data());
        else
            upper = lower;
        for (std::size_t i = 0; i < count; ++i) {
            const double f = focus[i];
            const bool last = k + 1 == intervals;
            if (f < f0 || (f >= f1 && !last))
                continue;
            const float u = spacing > 0 ? float((f - f0) / (f1 - f0)) : 0.0f;
            out[i] = lower[i] * (1.0f - u) + upper[i] * u;
        }
        std::swap(lower, upper);
    }
    result->SyncWithArray();
    if (TArray* a = result->GetArray())
        a->ResetCaches();
    result->SetName(QStringLiteral("Focus Plate applied to ") + wave.GetName());
    return result.release();
}

TImage3D* PropagateExitWave(const TImage& wave, float start, float end, float step, const TWaveOptics& optics,
                            bool intensities, QString* message)
{
    if (!CheckComplexWave(wave, message) || !CheckWaveOptics(optics, message))
        return nullptr;
    if (!std::isfinite(start) || !std::isfinite(end) || !std::isfinite(step) || step == 0.0f) {
        *message = QStringLiteral("The focus values must be finite and the focus step not zero");
        return nullptr;
    }
    const double ratio = (double(end) - start) / step;
    const double m = ratio < 0 ? -std::floor(-ratio + 0.5) : std::floor(ratio + 0.5);
    if (m == 0) {
        *message = QStringLiteral("The focal series needs two different focus values at least one focus step apart");
        return nullptr;
    }
    if (m < 0) {
        *message = QStringLiteral("The focus step must lead from the start focus to the end focus");
        return nullptr;
    }
    const int w = wave.Width(), h = wave.Height();
    const double floats = double(w) * h * (m + 1) * (intensities ? 1 : 2);
    if (floats > double(kMaxArrayPixels)) {
        *message = QStringLiteral("The focal series of %1 slices is too large").arg(m + 1);
        return nullptr;
    }
    const int slices = int(m) + 1;
    auto volume = std::make_unique<TImage3D>(w, h, slices, intensities ? TArray3D::kReal : TArray3D::kComplex);
    if (!volume->GetData() || !volume->GetData()->Data()) {
        *message = QStringLiteral("Not enough memory for the focal series");
        return nullptr;
    }
    const double lambda = ElectronWavelength(optics.kilovolts);
    const TWaveSpectrum spectrum(wave, optics);
    std::vector<Complex> slice(std::size_t(w) * h);
    for (int i = 0; i < slices; ++i) {
        // Slice i is the wave propagated to the plane at focus f, exp(+i pi lambda f q^2):
        // the focus shift by -f.
        spectrum.Propagate(-(start + i * (double(end) - start) / m), lambda, slice.data());
        float* target = volume->GetData()->At(0, 0, i);
        if (intensities)
            for (std::size_t k = 0; k < slice.size(); ++k)
                target[k] = std::norm(slice[k]);
        else
            std::copy(slice.begin(), slice.end(), reinterpret_cast<Complex*>(target));
    }
    volume->SetUnits(kUnitAngstrom);
    volume->SetPhysicalSize(w * optics.samplingX, h * optics.samplingY, float(slices * double(step)));
    volume->SetName((intensities ? QStringLiteral("Intensity focal series of ") : QStringLiteral("Focal series of "))
                    + wave.GetName());
    return volume.release();
}
