/*
 * Fits a slice transmission t to the exit wave pixel by pixel, once for each slice count, by trial
 * and correction. The propagators are built once; each iteration then runs a unit wave forward and
 * the exit wave backward, sums both residuals into chi, and keeps or rejects the trial against the
 * last accepted chi. The array best and the potential image follow the accepted trials, while t
 * and tinv are the working pair and must stay inverse to each other. The buffers serve all slice
 * counts, so each count resets them first. A stop request ends the running count alone, and its
 * last accepted potential is still delivered.
 */
#include "reconstruction/focalseries/PotentialReconstruction.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "core/ElectronWavelength.h"
#include "core/Rounding.h"
#include "image/CalibrationUnit.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "reconstruction/focalseries/ReconstructionSink.h"

namespace potentialreconstruction {

using Complex = std::complex<float>;

// std::complex<float> is laid out as two floats, real part first, so the array's storage can be
// used as complex pixels. This holds for arrays made with kComplex only.
Complex* Data(TArray& a) { return reinterpret_cast<Complex*>(a.Data()); }

// In place: forward transform, times the propagator, inverse transform
// (the propagator carries the 1/N of the pair).
void Propagate(TArray& wave, const std::vector<Complex>& p)
{
    wave.SetStorage(0);
    wave.FFT();
    Complex* d = Data(wave);
    for (std::size_t i = 0; i < p.size(); ++i)
        d[i] *= p[i];
    wave.IFFT(true, false);
}

// Adds up in double: an image can have a million pixels or more, and a float total would drop
// small terms.
double SumOfSquares(const std::vector<Complex>& v)
{
    double s = 0;
    for (const Complex& c : v)
        s += double(std::norm(c));
    return s;
}

} // namespace potentialreconstruction

bool ReconstructPotentialFromExitWave(const TImage& given, const TPotentialRun& set, TReconstructionSink& sink,
                                      const std::function<void(const TImage&)>& current,
                                      const std::function<void(std::unique_ptr<TImage>)>& finished)
{
    using namespace potentialreconstruction;
    // The pixels are reinterpreted as complex pairs below, so a real image has to be turned away
    // before any pointer is taken.
    if (!given.HasPixels() || !given.IsComplex()) {
        sink.Alert(QStringLiteral("The exit wave must be a complex image"));
        return false;
    }
    const int nx = given.Width(), ny = given.Height();
    const std::size_t count = std::size_t(nx) * std::size_t(ny);
    // The pixel size in Angstrom, taken from the horizontal scale and used for both axes: 0.02 nm
    // gives 0.2, and a wave without a length unit gets the default.
    const float R = given.GetCalibrationUnit() == kUnitAngstrom    ? given.XScale()
                    : given.GetCalibrationUnit() == kUnitNanometre ? 10.0f * given.XScale()
                                                                   : set.defaultSampling;
    sink.Log(QStringLiteral("\n *** Starting Potential Reconstruction ***\n"));
    sink.Log(QStringLiteral("\n Press Stop to cancel at any time\n"));
    const double V = set.kilovolts;
    const float lambda = float(ElectronWavelength(V, kAnalysisWavelengthCoefficient));
    const float sigma = float(0.0208886 * lambda * std::sqrt(1.0 + 0.00058886579 / (double(lambda) * lambda)));
    // Phase in radians that one slice adds per volt; dividing arg(t) by it gives the potential.
    const float sigmaDz = sigma * set.sliceThickness;
    // Slice counts from thickness: 20 / 4 = 5 and 40 / 4 = 10 with the default settings, both ends
    // included.
    const int first = RoundToInt(set.thinnest / set.sliceThickness);
    const int last = RoundToInt(set.thickest / set.sliceThickness);
    sink.Log(QStringLiteral("Allocating all needed arrays...\n"));
    // Propagate overwrites its wave, so the measured wave is kept here to refill back in each
    // iteration and to form r1.
    const std::vector<Complex> exitWave(reinterpret_cast<const Complex*>(given.GetData()),
                                        reinterpret_cast<const Complex*>(given.GetData()) + count);
    TArray psi(nx, ny, TArray::kComplex), back(nx, ny, TArray::kComplex);
    std::vector<Complex> t(count), best(count), tinv(count), psiLast(count), r1(count), r2(count);
    sink.Log(QStringLiteral("Calculating aperture...\n"));
    // Frequencies above 1/(2R) do not exist on this grid, so the smaller limit counts: R = 0.2
    // gives min(2, 2.5) = 2, R = 0.5 gives 1.
    const float kmax = std::min(set.aperture, 1.0f / (2.0f * R));
    sink.Log(QStringLiteral("Calculating propagator...\n"));
    std::vector<Complex> p(count, Complex(0.0f, 0.0f)), pc(count);
    const double a = M_PI * lambda * set.sliceThickness;
    for (int y = 0; y < ny; ++y) {
        // Indices in FFT order, zero frequency first and the negative ones in the upper half: ny =
        // 4 gives 0, 1, -2, -1 and ny = 5 gives 0, 1, 2, -2, -1.
        const int m = y < (ny + 1) / 2 ? y : y - ny;
        for (int x = 0; x < nx; ++x) {
            const int tt = x < (nx + 1) / 2 ? x : x - nx;
            const float kx = tt / (nx * R), ky = m / (ny * R);
            const float k2 = kx * kx + ky * ky;
            // Frequencies at or beyond the limit keep the zero set above, so each propagation also
            // acts as the aperture.
            if (k2 < kmax * kmax) {
                const float phase = float(-a * k2);
                p[std::size_t(y) * nx + x] = Complex(std::cos(phase), std::sin(phase)) / float(count);
            }
        }
    }
    // The conjugate undoes the phase of p inside the aperture and keeps the same 1/N, so one
    // Propagate serves both directions.
    for (std::size_t i = 0; i < count; ++i)
        pc[i] = std::conj(p[i]);
    sink.Log(QStringLiteral("Setting up initial potential...\n"));
    TImage potential(nx, ny, kPixelFloat32);
    potential.SetName(QStringLiteral("Current Potential"));
    if (current)
        current(potential);

    for (int n = first; n <= last; ++n) {
        // With t = 1 the specimen is empty, which matches the zeroed potential, since arg(1) = 0.
        // If the first chi already meets the limit, that zero potential is the result.
        std::fill(t.begin(), t.end(), Complex(1.0f, 0.0f));
        std::fill(tinv.begin(), tinv.end(), Complex(1.0f, 0.0f));
        best = t;
        std::fill(potential.GetData(), potential.GetData() + count, 0.0f);
        // The pixels were written through the raw pointer, so the caches are reset before the
        // array's maximum and minimum are asked for.
        potential.GetArray()->ResetCaches();
        // The live view starts each later count from zero too.
        if (n > first && current)
            current(potential);
        float step = set.startStep;
        int increases = 0;
        bool halvedAt10 = false, halvedAt1 = false, cancel = false;
        // Start values that let the loop condition pass before anything has been measured.
        float chi = 1e10f, accepted = 1e10f, delta = 100.0f;
        for (int iteration = 0;
             chi > set.chiLimit && !cancel && std::abs(delta) > set.changeLimit && iteration < set.maxIterations;
             ++iteration) {
            sink.Log(QStringLiteral("Iteration # %1 ... ").arg(iteration + 1));
            auto stopCheck = [&]() {
                // The request is cleared once it is taken, so it ends this slice count and the
                // next one starts normally. The flag keeps the message from being logged twice.
                if (!cancel && sink.StopRequested()) {
                    sink.ClearStop();
                    sink.Log(QStringLiteral("\nCanceled.. Will Finish the Iteration\n"));
                    cancel = true;
                }
            };
            stopCheck();
            std::fill(Data(psi), Data(psi) + count, Complex(1.0f, 0.0f));
            std::copy(exitWave.begin(), exitWave.end(), Data(back));
            for (int i = 1; i <= n; ++i) {
                Complex* f = Data(psi);
                for (std::size_t k = 0; k < count; ++k)
                    f[k] *= t[k];
                Propagate(psi, p);
                // Keeps the wave that enters the last slice, after n - 1 slices; the update needs
                // it as the derivative of the forward wave.
                if (i == n - 1)
                    std::copy(Data(psi), Data(psi) + count, psiLast.begin());
                // The backward pass undoes a slice in reverse order: first the propagation, then
                // the transmission.
                Propagate(back, pc);
                Complex* b = Data(back);
                for (std::size_t k = 0; k < count; ++k)
                    b[k] *= tinv[k];
                stopCheck();
            }
            if (cancel)
                continue;
            const Complex* f = Data(psi);
            const Complex* b = Data(back);
            for (std::size_t k = 0; k < count; ++k) {
                r1[k] = f[k] - exitWave[k];
                r2[k] = b[k] - Complex(1.0f, 0.0f);
            }
            // Totals over all pixels, not means, so chiLimit applies to the image as a whole and a
            // larger image must fit better per pixel to reach it.
            chi = float(SumOfSquares(r2) + SumOfSquares(r1));
            if (iteration == 0) {
                sink.Log(QString::asprintf(" Chisq2 = %.2f", chi));
                accepted = chi;
                best = t;
                sink.Log(QStringLiteral("\n"));
            } else {
                // Change in per cent of the accepted chi: 190 after 200 gives -5. A change of
                // exactly zero falls through both branches below and ends the loop by changeLimit.
                delta = accepted > 0 ? (chi - accepted) * 100.0f / accepted : 0.0f;
                sink.Log(QString::asprintf(" Chisq2 = %.2f  dChiSq = %.2f Perc.", chi, delta));
                if (delta > 0) {
                    ++increases;
                    // Set back to 100 so that a small rise is not taken for convergence by the
                    // loop condition.
                    delta = 100.0f;
                    sink.Log(QStringLiteral("\n"));
                    // With increasesToStop = 5 the second rise in a row cuts the step to a
                    // quarter, 0.1 to 0.025, and the fifth ends the count. An accepted trial
                    // starts the counting anew.
                    if (increases % set.increasesToStop == 2)
                        step *= 0.25f;
                    if (increases % set.increasesToStop == 0) {
                        sink.Log(QStringLiteral("\n *** ChiSq has increased %1 consecutive times. Stopping *** \n")
                                     .arg(increases));
                        cancel = true;
                    }
                    t = best;
                    for (std::size_t k = 0; k < count; ++k)
                        tinv[k] = 1.0f / t[k];
                    if (cancel)
                        continue;
                } else if (delta < 0) {
                    // Each halving happens once per slice count. A first drop of 5 per cent takes
                    // the step from 0.1 to 0.05; a first drop of 0.75 per cent meets both tests
                    // and takes it to 0.025.
                    if (!halvedAt10 && std::abs(delta) < 10) {
                        halvedAt10 = true;
                        step *= 0.5f;
                    }
                    if (!halvedAt1 && std::abs(delta) < 1) {
                        halvedAt1 = true;
                        step *= 0.5f;
                    }
                    accepted = chi;
                    increases = 0;
                    best = t;
                    float* v = potential.GetData();
                    for (std::size_t k = 0; k < count; ++k)
                        v[k] = std::arg(t[k]) / sigmaDz;
                    potential.GetArray()->ResetCaches();
                    if (current)
                        current(potential);
                    sink.Log(QString::asprintf(" Pot: Max = %.2f, Min = %.2f\n", potential.GetArray()->GetMaximum(),
                                               potential.GetArray()->GetMinimum()));
                }
            }
            // An update here would never be propagated and judged, so the last permitted iteration
            // makes none.
            if (iteration + 1 >= set.maxIterations)
                continue;
            // The least-squares step for both residuals, then back onto a
            // phase object of non-negative phase.
            for (std::size_t k = 0; k < count; ++k) {
                const Complex I = float(n) * psiLast[k];
                const Complex u = -float(n) * b[k] * tinv[k];
                const float denominator = std::norm(I) + std::norm(u);
                const Complex K = denominator > 0 ? (std::conj(I) * r1[k] + std::conj(u) * r2[k]) / denominator
                                                  : Complex(0.0f, 0.0f);
                const Complex updated = t[k] - step * K;
                // A negative phase is raised to zero and the modulus is dropped: 0.9 - 0.1i
                // becomes t = 1. As t then has modulus 1, its conjugate is its exact inverse.
                const float phase = std::max(std::arg(updated), 0.0f);
                t[k] = Complex(std::cos(phase), std::sin(phase));
                tinv[k] = std::conj(t[k]);
            }
            stopCheck();
        }
        // A copy, because potential is zeroed and used again for the next count. It holds the last
        // accepted estimate, not the trial in t.
        auto result = std::make_unique<TImage>(potential);
        result->SetName(QStringLiteral("Optimum Potential for %1 slices").arg(n));
        result->SetScale(R, R);
        result->SetCalibrationUnit(kUnitAngstrom);
        result->UpdateUnitStrings();
        if (finished)
            finished(std::move(result));
    }
    // A request that came too late for a check is dropped here and does not reach the sink's next
    // use.
    sink.ClearStop();
    sink.Log(QStringLiteral("Finished !\n"));
    return true;
}
