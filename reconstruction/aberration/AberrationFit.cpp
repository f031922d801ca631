/*
 * Fits the chosen aberration coefficients to the phase difference between a measured region and
 * its symmetrized reference. A pass prepares and transforms both images, takes the phase of their
 * cross spectrum at the strong low frequencies, and solves a linear least-squares problem while
 * unwrapping that phase outwards. The run repeats this up to five times: the table fitted so far
 * corrects the exit wave, the region is cut out again, and the next pass fits what remains. The
 * reference spectrum is computed once and shared by the passes, and the coefficient tables carry
 * the result from pass to pass.
 */
#include "reconstruction/aberration/AberrationFit.h"

#include "core/numerics/MathConstants.h"
#include "image/CalibrationUnit.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "image/TSpiral.h"
#include "reconstruction/aberration/NormalEquations.h"
#include "reconstruction/focalseries/ReconstructionSink.h"

#include <QRect>
#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <memory>
#include <mutex>
#include <numeric>
#include <vector>

namespace aberrationfit {

// The Butterworth filter, the spiral radius and the correction of the whole wave share this limit,
// so a change here moves all three.
constexpr double kFitCutoff = 1.5; // 1/A

void CalibrateInAngstrom(TImage& image, float sampling)
{
    image.SetScale(sampling, sampling);
    image.SetCalibrationUnit(kUnitAngstrom);
    image.UpdateUnitStrings();
}

// Measured region and reference must both go through this with the same options; otherwise the
// filter or mask would itself show up as a difference between them. The cutoff is in 1/A, which is
// why the calibration comes first. For a 256 x 256 region the circular mask has a radius of 256 /
// 2 - 8 = 120 pixels.
void Prepare(TImage& image, const TAberrationFitOptions& o)
{
    CalibrateInAngstrom(image, o.sampling);
    if (o.butterworth)
        image.ButterworthFilter(float(kFitCutoff), 8);
    if (o.mask) {
        if (o.cosineMask)
            image.Mask(0, 0, 0);
        else
            // A circle inside the region with an 8-pixel edge.
            image.ApplyAnnularMask(0, std::int16_t(std::max(1, std::min(image.Width(), image.Height()) / 2 - 8)), 8,
                                   false);
    }
}

// Brings an angle into -pi to pi by removing the nearest whole number of turns: 4.0 becomes 4.0 -
// 6.283 = -2.283.
double Wrap(double a) { return a - 2.0 * kPi * std::round(a / (2.0 * kPi)); }

// The spiral walk of a radius without a threshold, kept for the last radius
// asked (every pass of a fit asks the same). The walk costs r^3 sines and
// cosines; with a threshold it keeps exactly those of these offsets whose
// value passes, in the same order, so filtering the cached list gives the
// thresholded spiral.
std::shared_ptr<const TSpiral> SpiralWalk(int radius)
{
    // The mutex covers both the test and the rebuild. Callers hold a shared pointer, so a walk in
    // use survives when another thread asks for a different radius and replaces the cached one.
    static std::mutex guard;
    static std::shared_ptr<const TSpiral> last;
    std::lock_guard<std::mutex> lock(guard);
    if (!last || last->radius != radius)
        last = std::make_shared<const TSpiral>(radius);
    return last;
}

// The reference R prepared and transformed once for every pass of a run.
struct TReferenceSpectrum {
    std::unique_ptr<TArray> spectrum;
    bool ok = false;
};

// Works on a copy, so the caller's reference stays unfiltered and unmasked. With an unusable
// sampling the preparation is skipped, just as FitPass skips it for the measured image, and the
// pass then ends for lack of spiral points.
TReferenceSpectrum PrepareReference(const TImage& reference, const TAberrationFitOptions& options)
{
    TReferenceSpectrum out;
    TImage r(reference);
    if (options.sampling > 0 && std::isfinite(options.sampling))
        Prepare(r, options);
    out.spectrum = std::make_unique<TArray>(*r.GetArray());
    out.spectrum->FFT();
    out.ok = true;
    return out;
}

bool FitPass(const TImage& measured, const TImage& reference, const TArray& referenceSpectrum,
             const TAberrationFitOptions& options, TAberrationTable& fitted, TAberrationPassResult* result,
             QString* message);

} // namespace aberrationfit

bool FitAberrationPass(const TImage& measured, const TImage& reference, const TAberrationFitOptions& options,
                       TAberrationTable& fitted, TAberrationPassResult* result, QString* message)
{
    using namespace aberrationfit;
    // Checked before the reference is transformed, since the preparation already needs its pixels.
    if (!measured.HasPixels() || !reference.HasPixels() || reference.Width() != measured.Width() ||
        reference.Height() != measured.Height()) {
        *message = QStringLiteral("The region and the symmetrized wave must be images of the same size");
        return false;
    }
    const TReferenceSpectrum prepared = PrepareReference(reference, options);
    return FitPass(measured, reference, *prepared.spectrum, options, fitted, result, message);
}

// One linear fit of the cross-spectrum phase. The solution is added to fitted only after the last
// stage has solved, so a false return leaves the table as it was. The reference spectrum must come
// from PrepareReference with the same options; result may be null.
bool aberrationfit::FitPass(const TImage& measured, const TImage& reference, const TArray& referenceSpectrum,
                            const TAberrationFitOptions& options, TAberrationTable& fitted,
                            TAberrationPassResult* result, QString* message)
{
    const int w = measured.Width(), h = measured.Height();
    if (!measured.HasPixels() || !reference.HasPixels() || reference.Width() != w || reference.Height() != h) {
        *message = QStringLiteral("The region and the symmetrized wave must be images of the same size");
        return false;
    }
    // The negated comparison also catches NaN.
    if (!(options.wavelength > 0) || !std::isfinite(options.wavelength)) {
        *message = QStringLiteral("The wavelength must be a positive number");
        return false;
    }
    // The position in this list fixes the matrix columns: entry c owns column 2c for the real part
    // and 2c + 1 for the imaginary part.
    std::vector<int> chosen;
    for (int a = 0; a < kFittableAberrationCount; ++a)
        if (options.fit[std::size_t(a)])
            chosen.push_back(a);
    // A sampling that is no positive number gives no frequency steps and so
    // no spiral.
    const bool samplingOk = options.sampling > 0 && std::isfinite(options.sampling);
    TImage e(measured);
    int radius = 0;
    if (samplingOk) {
        Prepare(e, options);
        // The frequency step is one over the region's width in Angstrom. With 256 pixels at 0.2 A
        // it is 1 / 51.2 = 0.0195 per A, so the cutoff of 1.5 lies at radius 76, well inside the
        // limit of 127. For an oblong region the larger of the two radii is taken before the limit
        // applies.
        const double dkx = 1.0 / (w * double(options.sampling)), dky = 1.0 / (h * double(options.sampling));
        radius = std::max(int(kFitCutoff / dky), int(kFitCutoff / dkx));
        // Beyond half the region the offsets wrap onto the other side.
        radius = std::min(radius, std::min(w, h) / 2 - 1);
    }
    if (referenceSpectrum.Width() != w || referenceSpectrum.Height() != h || !referenceSpectrum.IsComplex()) {
        *message = QStringLiteral("The region and the symmetrized wave must be images of the same size");
        return false;
    }
    TArray amplitude(*e.GetArray());
    amplitude.FFT();
    // The spiral: the offsets up to the radius where the measured spectrum's
    // modulus exceeds 0.1 (a negative offset wraps to the other side).
    std::vector<int> spiralX, spiralY;
    {
        const auto* z = reinterpret_cast<const std::complex<float>*>(amplitude.Data());
        if (radius >= 1) {
            const std::shared_ptr<const TSpiral> walk = SpiralWalk(radius);
            for (int j = 0; j < walk->Count(); ++j) {
                const int ox = walk->dx[std::size_t(j)], oy = walk->dy[std::size_t(j)];
                const int col = ox < 0 ? ox + w : ox, row = oy < 0 ? oy + h : oy;
                // Weak frequencies carry little but noise in their phase. The test needs the
                // measured spectrum alone, so it has to run before the cross spectrum overwrites
                // the same array. Written as a negation, it drops NaN values as well.
                if (!(std::abs(z[std::size_t(row) * w + col]) > 0.1f))
                    continue;
                spiralX.push_back(ox);
                spiralY.push_back(oy);
            }
        }
    }
    {
        // The cross spectrum: FFT(E) conj(FFT(R)).
        auto* x = reinterpret_cast<std::complex<float>*>(amplitude.Data());
        const auto* y = reinterpret_cast<const std::complex<float>*>(referenceSpectrum.Data());
        // The argument of the product is the phase of E minus the phase of R, which is the
        // quantity the fit explains.
        for (int i = 0; i < w * h; ++i)
            x[i] *= std::conj(y[i]);
    }
    const int points = int(spiralX.size());
    if (result)
        result->spiralPoints = points;
    // A bad sampling also ends here, because its radius of 0 leaves the spiral empty; the
    // divisions by the sampling further down rely on that.
    if (points < 16) {
        *message = QStringLiteral("There are not sufficient data points in the spiral to continue");
        return false;
    }
    if (chosen.empty()) {
        *message = QStringLiteral("Please select a specific Aberration to test");
        return false;
    }
    // Every chosen aberration contributes a cosine and a sine amplitude, so the model stays linear
    // and needs no starting guess.
    const int unknowns = 2 * int(chosen.size());
    const double dkx = 1.0 / (w * double(options.sampling)), dky = 1.0 / (h * double(options.sampling));
    const double lambda = options.wavelength;
    std::vector<double> rows(std::size_t(points) * unknowns), wrapped(static_cast<std::size_t>(points)), g(static_cast<std::size_t>(points));
    const auto* xs = reinterpret_cast<const std::complex<float>*>(amplitude.Data());
    std::unique_ptr<TImage> phaseImage;
    // Built only when there is a result to receive it; pixels outside the spiral are not written
    // by the loop below.
    if (options.showPhaseDifference && result)
        phaseImage = std::make_unique<TImage>(w, h, kPixelFloat32, nullptr, 90.0f);
    for (int j = 0; j < points; ++j) {
        const int dx = spiralX[std::size_t(j)], dy = spiralY[std::size_t(j)];
        const int col = dx < 0 ? dx + w : dx, row = dy < 0 ? dy + h : dy;
        const std::complex<float> v = xs[std::size_t(row) * w + col];
        // Known only modulo 2 pi; the stages further down restore the missing turns.
        wrapped[std::size_t(j)] = double(std::atan2(v.imag(), v.real()));
        if (phaseImage) {
            // Zero frequency goes to the centre: in a region 256 wide, offset -3 lands in column
            // 125.
            const int px = dx + w / 2, py = dy + h / 2;
            if (px >= 0 && px < w && py >= 0 && py < h)
                phaseImage->GetData()[std::size_t(py) * w + px] = float(wrapped[std::size_t(j)]);
        }
        const double kx = dx * dkx, ky = dy * dky;
        const double k = std::hypot(kx, ky), gl = k * lambda;
        g[std::size_t(j)] = gl;
        // (g lambda)^N and exp(i m phi) as products, phi = atan2(ky, kx).
        const std::complex<double> unit = k > 0 ? std::complex<double>(kx / k, ky / k) : 1.0;
        // Both arrays end at index 6, so the power and m of a fittable aberration must not exceed
        // 6.
        std::array<double, 7> powers{1};
        std::array<std::complex<double>, 7> turns{1.0};
        for (int n = 1; n < 7; ++n) {
            powers[std::size_t(n)] = powers[std::size_t(n - 1)] * gl;
            turns[std::size_t(n)] = turns[std::size_t(n - 1)] * unit;
        }
        double* line = rows.data() + std::size_t(j) * unknowns;
        for (std::size_t c = 0; c < chosen.size(); ++c) {
            const TFittableAberration& a = kFittableAberrations[chosen[c]];
            const double p = powers[std::size_t(a.power)];
            // The modelled phase is the sum over the chosen aberrations of p (re cos m phi + im
            // sin m phi), with p = (g lambda)^power. These two columns are the factors of re and
            // im.
            line[2 * c] = p * turns[std::size_t(a.m)].real();
            line[2 * c + 1] = p * turns[std::size_t(a.m)].imag();
        }
    }
    // Unwrapping outwards: the points in order of frequency, a quarter at a
    // time, each stage fitted on every point so far.
    std::vector<int> order(static_cast<std::size_t>(points));
    std::iota(order.begin(), order.end(), 0);
    // Aberration phases grow with frequency, so the inner points are the least likely to have
    // wrapped and must come first. The stable sort keeps the spiral's order among equal
    // frequencies, which makes the result repeatable.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return g[std::size_t(a)] < g[std::size_t(b)]; });
    std::vector<double> solution(std::size_t(unknowns), 0.0);
    TNormalEquations equations(unknowns);
    int used = 0;
    // At least four points per unknown, so that the first solution is well determined. With 1000
    // points and 6 unknowns the stage takes 250; with 40 points it takes 24 instead of 10.
    const int firstStage = std::min(points, std::max(points / 4, 4 * unknowns));
    for (int stage = 0; used < points; ++stage) {
        const int upTo = stage == 0 ? firstStage : std::min(points, used + std::max(1, points / 4));
        for (; used < upTo; ++used) {
            const int j = order[std::size_t(used)];
            const double* line = rows.data() + std::size_t(j) * unknowns;
            double b = wrapped[std::size_t(j)];
            // The first stage has no solution to predict from and takes the phases as they are,
            // which presumes that the innermost ones lie within half a turn of zero.
            if (stage > 0) {
                double predicted = 0;
                for (int c = 0; c < unknowns; ++c)
                    predicted += line[c] * solution[std::size_t(c)];
                // Picks the turn nearest to the prediction. For a predicted phase of 7.0 and a
                // measured 0.9 the difference -6.1 wraps to 0.183, so b becomes 7.183, which is
                // 0.9 plus one turn.
                b = predicted + Wrap(b - predicted);
            }
            equations.AddRow(line, b);
        }
        // The equations keep the rows of earlier stages, so each solution rests on all points so
        // far. Rows already added keep the turn they were given; only new points use the improved
        // prediction.
        if (!equations.Solve(solution)) {
            *message = QStringLiteral("The least-squares solution of the aberration fit is not finite");
            return false;
        }
    }
    // Added rather than assigned: in a later pass of a run the measured region is already
    // corrected with the table, and the solution is only the remainder.
    for (std::size_t c = 0; c < chosen.size(); ++c) {
        const TFittableAberration& a = kFittableAberrations[chosen[c]];
        fitted[a.n][a.m].re += float(solution[2 * c]);
        fitted[a.n][a.m].im += float(solution[2 * c + 1]);
    }
    if (result) {
        result->log.clear();
        result->coefficients.clear();
        result->summary.clear();
        for (const int index : chosen) {
            const TFittableAberration& a = kFittableAberrations[index];
            // The reports read the table after the addition, so they give the total and not this
            // pass's increment.
            const TAberrationCoefficient& c = fitted[a.n][a.m];
            // One magnitude factor for every report (the summary's).
            const TAberrationValue v = AberrationMagnitudeAngle(c, a.m, a.factor, lambda);
            result->log += QString::asprintf(a.passLog, v.magnitude, v.angle);
            result->coefficients << QStringLiteral("%1x = %2").arg(QLatin1String(a.listPrefix)).arg(double(c.re), 0, 'g', 6)
                                 << QStringLiteral("%1y = %2").arg(QLatin1String(a.listPrefix)).arg(double(c.im), 0, 'g', 6);
            result->summary << QString::asprintf(a.passList, v.magnitude, v.angle);
        }
        if (phaseImage) {
            phaseImage->SetName(QStringLiteral("Phase Difference Image"));
            result->phaseDifference = std::move(phaseImage);
        }
    }
    return true;
}

// Corrects the whole exit wave with the full table and then cuts the region. Starting from the
// untouched wave each time keeps the corrections of successive passes from piling up on one
// another. Null when the correction fails.
std::unique_ptr<TImage> CorrectedRegion(const TImage& exitWave, const TIntRect& region, const TAberrationTable& table,
                                        double wavelength, QString* message)
{
    std::unique_ptr<TImage> corrected =
        CorrectWaveWithAberrations(exitWave, table, wavelength, false, aberrationfit::kFitCutoff, message);
    if (!corrected)
        return nullptr;
    const QRect r = AberrationRegionRect(region);
    return std::make_unique<TImage>(*corrected, &r);
}

// Repeats passes until the table changes by less than 1 percent, five passes are done, a pass
// fails or the user stops. Passes that finished before a stop or a failure keep their effect on
// the tables. Either callback may be empty.
TAberrationFitRun RunAberrationFit(const TImage& exitWave, const TIntRect& region, const TImage& regionImage,
                                   const TImage& reference, const TAberrationFitOptions& options,
                                   TAberrationFitTables& tables, TReconstructionSink& sink,
                                   const std::function<void(const TImage& region)>& regionChanged,
                                   const std::function<void(std::unique_ptr<TImage>)>& phaseDifference)
{
    using namespace aberrationfit;
    TAberrationFitRun run;
    // The baseline for the first pass's change, so coefficients already in the table on entry do
    // not count as new.
    tables.previous = tables.fitted;
    std::unique_ptr<TImage> current;
    // The reference is the same for every pass.
    std::unique_ptr<TArray> referenceSpectrum;
    // A reference without pixels cannot be transformed; the loop then takes the route through
    // FitAberrationPass, which reports the error.
    if (reference.HasPixels())
        referenceSpectrum = PrepareReference(reference, options).spectrum;
    // Drops a stop request left over from before this run, which would otherwise end it at once.
    sink.ClearStop();
    bool lastOk = true;
    for (int pass = 0; pass < 5; ++pass) {
        // Polled only between passes, so a pass under way runs to its end.
        if (sink.StopRequested()) {
            run.stopped = true;
            break;
        }
        // Until a corrected region exists, the caller's region image is measured.
        const TImage& measured = current ? *current : regionImage;
        TAberrationPassResult result;
        QString message;
        const bool passed =
            referenceSpectrum ? FitPass(measured, reference, *referenceSpectrum, options, tables.fitted, &result, &message)
                              : FitAberrationPass(measured, reference, options, tables.fitted, &result, &message);
        if (!passed) {
            lastOk = false;
            run.message = message;
            break;
        }
        ++run.passes;
        if (result.phaseDifference && phaseDifference)
            phaseDifference(std::move(result.phaseDifference));
        sink.Log(result.log);
        // The region as the fitted table corrects it.
        current = CorrectedRegion(exitWave, region, tables.fitted, options.wavelength, &message);
        if (current && regionChanged)
            regionChanged(*current);
        double sum = 0;
        for (int n = 0; n < 7; ++n)
            for (int m = 0; m < 7; ++m) {
                const TAberrationCoefficient& a = tables.fitted[n][m];
                const TAberrationCoefficient& p = tables.previous[n][m];
                const double size = std::hypot(double(a.re), double(a.im));
                // Keeps the division below away from zero. An entry this small adds neither to the
                // change nor to the accumulated table.
                if (size <= 1e-4)
                    continue;
                tables.accumulated[n][m].re += a.re - p.re;
                tables.accumulated[n][m].im += a.im - p.im;
                // The change relative to the new size: an entry going from 100 to 102 adds 2 /
                // 102, about 1.96 percent.
                sum += std::hypot(double(a.re) - p.re, double(a.im) - p.im) / size;
            }
        // Must follow the loop above, which needs the table as it stood before this pass.
        tables.previous = tables.fitted;
        run.lastChange = 100.0 * sum;
        sink.Log(QString::asprintf("Relative Change in Aberrations = %.2f Percent\n", run.lastChange));
        run.lastPass = std::move(result);
        if (!current)
            break;
        // The contributions are summed, not averaged: two entries changing by 0.6 percent each
        // give 1.2 and call for another pass.
        if (run.lastChange < 1.0)
            break;
    }
    // Also catches a request that arrived during the final pass. Clearing it afterwards keeps it
    // from reaching whatever uses the sink next.
    if (lastOk && (run.stopped || sink.StopRequested())) {
        run.stopped = true;
        sink.Log(QStringLiteral("User Terminated the algorithm!\n"));
        sink.ClearStop();
    } else if (lastOk) {
        for (int index = 0; index < kFittableAberrationCount; ++index) {
            if (!options.fit[std::size_t(index)])
                continue;
            const TFittableAberration& a = kFittableAberrations[index];
            // The summary reads the accumulated table, which this function adds to but does not
            // reset, whereas the pass logs read the fitted one.
            const TAberrationValue v = AberrationMagnitudeAngle(tables.accumulated[a.n][a.m], a.m, a.factor,
                                                                options.wavelength);
            run.summary << QString::asprintf(a.summaryLine, v.magnitude, v.angle);
        }
    } else {
        run.failed = true;
        // A failed pass can coincide with a stop request. Both flags are then set, and the log
        // names the stop instead of an error.
        if (sink.StopRequested()) {
            run.stopped = true;
            sink.Log(QStringLiteral("User Terminated the algorithm!\n"));
            sink.ClearStop();
        } else {
            sink.Log(QStringLiteral("Error occured in the fitting routine\n"));
        }
    }
    return run;
}
