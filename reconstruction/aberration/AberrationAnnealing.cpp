#include "reconstruction/aberration/AberrationAnnealing.h"

#include "core/numerics/Matrix.h"
#include "core/numerics/Random.h"
#include "image/CalibrationUnit.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "reconstruction/focalseries/ReconstructionSink.h"
#include "reconstruction/focalseries/SeriesPreparation.h"

#include <QRect>
#include <algorithm>
#include <cmath>
#include <complex>

namespace aberrationannealing {

double ModulusSigma(const TImage& wave)
{
    const auto* z = reinterpret_cast<const std::complex<float>*>(wave.GetData());
    const std::size_t n = std::size_t(wave.Width()) * std::size_t(wave.Height());
    if (!z || n == 0)
        return 0;
    double sum = 0, sum2 = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double a = std::abs(z[i]);
        sum += a;
        sum2 += a * a;
    }
    const double mean = sum / double(n);
    return std::sqrt(std::max(0.0, sum2 / double(n) - mean * mean));
}

// A wave's central square of side min(W, 256, H) (even).
QRect CentralSquare(const TImage& wave) { return AberrationRegionRect(FocusCheckSquare(wave.Width(), wave.Height())); }

} // namespace aberrationannealing

TIntRect FocusCheckSquare(int w, int h)
{
    const int c = std::min(std::min(w, 256), h) / 2;
    return {w / 2 - c, h / 2 - c, w / 2 + c, h / 2 + c};
}

TAnnealingRecord::TAnnealingRecord()
{
    varied = {&coefficients[1][0].re, &coefficients[1][1].re, &coefficients[1][1].im, &coefficients[0][2].re,
              &coefficients[0][2].im, &coefficients[0][3].re, &coefficients[0][3].im};
}

double AnnealingSigma(const TAnnealingRecord& record)
{
    QString message;
    std::unique_ptr<TImage> trial =
        CorrectWaveWithAberrations(*record.uncorrectedWave, record.coefficients, record.wavelength, true, 1.5, &message);
    return trial ? aberrationannealing::ModulusSigma(*trial) : 0.0;
}

bool TryAnnealingStep(TAnnealingRecord& record, TReconstructionSink& sink)
{
    const double trialSigma = AnnealingSigma(record);
    QString line = QString::asprintf("Current Sigma = %f; this Sigma = %f", record.sigma, trialSigma);
    bool accepted = false;
    if (trialSigma < record.sigma) {
        line += QStringLiteral("\t deltaE: NEGATIVE \t ACCEPTED \n");
        accepted = true;
    } else {
        // sigma is a standard deviation and positive after the first trial;
        // a flat start (0) takes any change as an uphill step of 1.
        record.deltaE = record.sigma > 0 ? (trialSigma - record.sigma) / record.sigma : 1.0;
        accepted = std::exp(-record.deltaE / record.temperature) > Ran1();
        line += QString::asprintf(accepted ? "\t T = %f deltaE = %f: POSITIVE \t ACCEPTED \n"
                                           : "\t T = %f deltaE = %f: POSITIVE \t REJECTED \n",
                                  record.temperature, record.deltaE);
    }
    sink.Log(line);
    if (accepted)
        record.sigma = trialSigma;
    return accepted;
}

std::array<float, 7> AnnealingStartSteps(double wavelength)
{
    // Coefficient per Angstrom: defocus pi / lambda, coma pi / lambda (report
    // factor 1), two-fold astigmatism pi / (2 lambda) (factor 2), three-fold
    // 2 pi / (3 lambda) (factor 3/2).
    const double pi = 3.14159265358979323846, l = wavelength > 0 ? wavelength : 0.0196865;
    const double perAngstrom[7] = {pi / l, pi / l, pi / l, pi / (2 * l), pi / (2 * l), 2 * pi / (3 * l),
                                   2 * pi / (3 * l)};
    std::array<float, 7> steps{};
    for (int i = 0; i < 7; ++i)
        steps[std::size_t(i)] = float(kAnnealingStartSteps[i] * perAngstrom[i]);
    return steps;
}

namespace aberrationannealing {

// Each parameter moved three quarters of its step up and down from the zero
// table: the geometric mean of the relative changes of sigma those moves
// make (the moves that change it at all). On a wave whose sigma a defocus
// step changes by 10 % and a coma step by 0.01 %, the arithmetic mean would
// let every small uphill move through; this is the size of a typical move.
// 0 when sigma is 0 or no move changes it.
double TypicalTrialChange(TAnnealingRecord& record)
{
    const double sigma0 = record.startSigma;
    if (!(sigma0 > 0.0))
        return 0.0;
    double logSum = 0.0;
    int count = 0;
    for (int i = 0; i < 7; ++i)
        for (float sign : {1.0f, -1.0f}) {
            float& p = *record.varied[std::size_t(i)];
            const float kept = p;
            p += sign * 0.75f * record.stepSizes[std::size_t(i)];
            const double change = std::abs(AnnealingSigma(record) - sigma0) / sigma0;
            p = kept;
            if (change > 0.0 && std::isfinite(change)) {
                logSum += std::log(change);
                ++count;
            }
        }
    return count > 0 ? std::exp(logSum / count) : 0.0;
}

} // namespace aberrationannealing

void RunAberrationAnnealing(TAnnealingRecord& record, TReconstructionSink& sink)
{
    for (auto& row : record.coefficients)
        for (auto& c : row)
            c.re = c.im = 0;
    record.stepSizes = AnnealingStartSteps(record.wavelength);
    record.startSigma = AnnealingSigma(record);
    // The temperature is a relative change of sigma: it starts at 0.3 times
    // the typical change a trial makes on this wave (waves differ by orders
    // of magnitude in how much a step changes sigma), so that a typical
    // uphill move passes at first with a chance of 4 % and one a tenth that
    // size with 70 %, and cools over the same factor of 100 as from 0.01 to
    // 0.0001.
    const double typical = 0.3 * aberrationannealing::TypicalTrialChange(record);
    record.temperature = typical > 0.0 ? typical : 0.01;
    record.minTemperature = 0.01 * record.temperature;
    record.startTemperature = record.temperature;
    sink.Log(QString::asprintf("Starting temperature %g, from the relative changes of sigma in trial moves\n",
                               record.temperature));
    TAberrationTable best = record.coefficients;
    record.bestSigma = record.startSigma;
    record.sigma = 1;
    record.acceptedCount = 0;
    int run = 0, rejects = 0;
    record.iterations = 0;
    record.coolings = 0;
    // Each cooling also narrows the steps, by the square root of the
    // cooling factor: about 40 coolings in a run take a 50 A step to 6 A.
    auto cool = [&record]() {
        record.temperature *= record.coolingFactor;
        ++record.coolings;
        const float narrow = std::sqrt(record.coolingFactor);
        for (float& step : record.stepSizes)
            step *= narrow;
    };
    // Small changes in a row end the run only once the temperature has
    // fallen to a tenth of its start (half the schedule): early on,
    // parameters that hardly matter to this wave make small changes long
    // before the search has settled.
    const double settled = 0.1 * record.startTemperature;
    sink.ClearStop();
    while (record.iterations < 400 && record.temperature > record.minTemperature) {
        ++record.iterations;
        sink.Log(QString::asprintf(" Iteration # %d :", record.iterations));
        record.backup = record.coefficients;
        int i = int(7.0 * Ran1());
        if (i > 6)
            i = 6;
        *record.varied[std::size_t(i)] += record.stepSizes[std::size_t(i)] * float(2.0 * Ran1() - 1.0);
        record.previousSigma = record.sigma;
        bool leave = false;
        if (TryAnnealingStep(record, sink)) {
            sink.Log(QString::asprintf("Current Temperature = %f; Current Standard Deviation: %f\n",
                                       record.temperature, record.sigma));
            if (record.sigma < record.bestSigma) {
                record.bestSigma = record.sigma;
                best = record.coefficients;
            }
            ++record.acceptedCount;
            const double change = record.previousSigma != 0
                                      ? std::abs((record.sigma - record.previousSigma) / record.previousSigma)
                                      : 0.0;
            run = change < 0.001 && record.temperature <= settled ? run + 1 : 0;
            if (record.acceptedCount >= record.stepsPerTemperature) {
                record.acceptedCount = 0;
                cool();
            }
            rejects = 0;
            leave = run > 10;
        } else {
            record.coefficients = record.backup;
            if (++rejects > 4) {
                cool();
                rejects = 0;
            }
        }
        if (sink.StopRequested() || leave)
            break;
    }
    record.coefficients = best;
    record.sigma = record.bestSigma;
    // Less than a twentieth flatter than the wave as it came is no finding:
    // a search that wandered among parameters this wave hardly feels gains
    // a few tenths of a percent. The table then stays at zero.
    record.moved = record.bestSigma < kAnnealingLeastGain * record.startSigma;
    if (!record.moved) {
        for (auto& row : record.coefficients)
            for (auto& c : row)
                c.re = c.im = 0;
        sink.Log(QString::asprintf("No aberration found: after %d trials no coefficients made the amplitude "
                                   "at least 5 %% flatter than the uncorrected wave's (standard deviation %f, "
                                   "best %f); the table stays at zero.\n",
                                   record.iterations, record.startSigma, record.bestSigma));
    } else {
        sink.Log(QString::asprintf("Standard deviation of the amplitude %f, from %f for the uncorrected wave.\n",
                                   record.bestSigma, record.startSigma));
    }
    TMatrix table(7, 7, 0, true);
    for (int n = 0; n < 7; ++n)
        for (int m = 0; m < 7; ++m)
            table.Set(n, m, record.coefficients[n][m].re, record.coefficients[n][m].im);
    table.Print();
}

bool CorrectAberrationsByAnnealing(TImage& wave, float kilovolts, float sampling, const TIntRect* region,
                                   TReconstructionSink& sink, QString* message)
{
    if (!wave.HasPixels() || !wave.IsComplex()) {
        *message = QStringLiteral("The image is not complex");
        return false;
    }
    if (!(kilovolts > 0) || !std::isfinite(kilovolts) || !(sampling > 0) || !std::isfinite(sampling)) {
        *message = QStringLiteral("The voltage and the sampling must be positive numbers");
        return false;
    }
    if (wave.GetCalibrationUnit() == kUnitPixels) {
        wave.SetScale(sampling, sampling);
        wave.SetCalibrationUnit(kUnitAngstrom);
        wave.UpdateUnitStrings();
    }
    TAnnealingRecord record;
    record.wavelength = ReconstructionWavelength(kilovolts);
    if (region && region->right - region->left > 1 && region->bottom - region->top > 1) {
        const QRect r = AberrationRegionRect({std::max(0, region->left), std::max(0, region->top),
                                              std::min(region->right, wave.Width()),
                                              std::min(region->bottom, wave.Height())});
        record.uncorrectedWave = std::make_unique<TImage>(wave, &r);
    } else {
        record.uncorrectedWave = std::make_unique<TImage>(wave);
    }
    if (!record.uncorrectedWave->HasPixels()) {
        *message = QStringLiteral("The region holds no pixels");
        return false;
    }
    RunAberrationAnnealing(record, sink);
    return true;
}

namespace aberrationannealing {

// The transform of a wave times exp(i c g^2) below g^2 < g2max, 0 beyond.
void MultiplyByFocusPhase(TImage& spectrum, double c, double g2max)
{
    const int w = spectrum.Width(), h = spectrum.Height();
    const double dkx = spectrum.XScale(), dky = spectrum.YScale();
    auto* z = reinterpret_cast<std::complex<float>*>(spectrum.GetData());
    for (int i = 0; i < h; ++i) {
        const double ky = AberrationFrequencyIndex(i, h) * dky;
        for (int j = 0; j < w; ++j) {
            const double kx = AberrationFrequencyIndex(j, w) * dkx;
            const double g2 = kx * kx + ky * ky;
            std::complex<float>& v = z[std::size_t(i) * w + j];
            v = g2 < g2max ? v * std::complex<float>(float(std::cos(c * g2)), float(std::sin(c * g2)))
                           : std::complex<float>(0.0f);
        }
    }
}

} // namespace aberrationannealing

double AmplitudeSigmaAtFocus(const TImage& wave, float focus, double wavelength)
{
    const QRect square = aberrationannealing::CentralSquare(wave);
    TImage copy(wave, &square);
    copy.FFT();
    // A focus change is exp(-i pi lambda df g^2), as everywhere else.
    aberrationannealing::MultiplyByFocusPhase(copy, -3.14159265358979323846 * wavelength * focus, 2.25);
    copy.IFFT(true);
    return aberrationannealing::ModulusSigma(copy);
}

std::unique_ptr<TImage> ApplyFocusToWave(const TImage& wave, float focusChange, double wavelength, QString* message)
{
    auto out = std::make_unique<TImage>(wave);
    if (!out->HasPixels()) {
        *message = QStringLiteral("There is no wave to propagate");
        return nullptr;
    }
    out->FFT();
    const double dkx = out->XScale(), dky = out->YScale();
    if (!(dkx > 0) || !(dky > 0) || !std::isfinite(dkx) || !std::isfinite(dky)) {
        *message = QStringLiteral("The exit wave needs a calibration in Angstrom");
        return nullptr;
    }
    aberrationannealing::MultiplyByFocusPhase(*out, -3.14159265358979323846 * wavelength * focusChange, 6.25);
    out->IFFT(true);
    return out;
}
