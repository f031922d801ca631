// Image series of a simulation: every exit wave of ".mout" through the lens
// at every focus value, into ".iout" (images) or ".hout" (image-plane waves).
#include <cmath>
#include <functional>

#include "core/Rounding.h"
#include "microscope/TMicroscope.h"
#include "simulation/engine/LensModel.h"
#include "simulation/engine/PotentialWorkers.h"
#include "simulation/engine/SimulationImaging.h"
#include "simulation/engine/SimulationResultFile.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/variants/IncoherentImages.h"
#include "simulation/engine/variants/SimulationPhasePlate.h"

// Builds the lens for one focus on the reciprocal grid of cell, or of the simulation's own
// specimen when cell is null; with neither, the grid keeps its defaults. The microscope is
// dereferenced unchecked, so callers must make sure there is one.
TLensModel TSimulation::LensModel(float focus, const TSpecimen* cell) const
{
    TLensGrid grid;
    if (!cell)
        cell = mSpecimen;
    if (cell) {
        grid.aStar = cell->aStar;
        grid.bStar = cell->bStar;
        grid.cosGammaStar = cell->cosGammaStar;
        grid.sinGammaStar = cell->sinGammaStar;
        // GetCellAngle() is in degrees and the grid wants cosine and sine: 120 gives -0.5 and
        // about 0.866.
        const double gamma = double(cell->GetCellAngle()) * 3.14159265358979323846 / 180.0;
        grid.cosGamma = std::cos(gamma);
        grid.sinGamma = std::sin(gamma);
    }
    TLensModel lens = TLensModel::FromMicroscope(*mMicroscope, grid, focus, false);
    // The wavelength is worked out from the voltage and replaces whatever FromMicroscope put
    // there; sigma is only filled because the call returns both.
    float lambda = 0, sigma = 0;
    ElectronWavelengthAndSigma(mMicroscope->voltage, &lambda, &sigma);
    lens.lambda = lambda;
    return lens;
}

namespace TSimulationImagesHelpers {

// Writes one item per picture, thickness in the outer loop and focus in the inner one.
// PrepareLiveImage turns an image number back into thickness and focus by this order, so the two
// must change together. With five focus values, image 7 is the second thickness at the second
// focus.
bool ImageSeries(TSimulation& sim, bool planeWaves, QString& error)
{
    if (!sim.mMicroscope) {
        error = QStringLiteral("The simulation has no microscope");
        return false;
    }
    const TSimulationRunControl& run = sim.mRunControl;
    const int w = sim.mSamplingWidth, h = sim.mSamplingHeight;
    // A series whose files cannot be had is over too.
    auto idle = [&run] {
        if (run.log)
            run.log(QStringLiteral("IDLE"));
    };
    TResultFileReader reader;
    if (!reader.Open(sim.ResultFilePath(QStringLiteral(".mout")), sim.ResultExpectation(), true, error)) {
        idle();
        return false;
    }
    if (!reader.IsComplex()) {
        error = QStringLiteral("The exit-wave file does not hold complex waves");
        return false;
    }
    const std::vector<float> thicknesses = sim.OutputThicknesses();
    const std::vector<float> focusValues = sim.FocusValues();
    // Extra waves in the file are accepted, too few are refused. The test stands before
    // CreateResultFile, so a refusal leaves the output file alone.
    if (reader.ItemCount() < int(thicknesses.size())) {
        error = QStringLiteral("The exit-wave file holds %1 waves, %2 thicknesses are asked for")
                    .arg(reader.ItemCount())
                    .arg(thicknesses.size());
        return false;
    }
    QFile file(sim.ResultFilePath(planeWaves ? QStringLiteral(".hout") : QStringLiteral(".iout")));
    const TResultFileHeader header = sim.ResultHeader(w, h, planeWaves);
    if (!CreateResultFile(file, header, error)) {
        idle();
        return false;
    }
    const int total = int(thicknesses.size() * focusValues.size());
    int done = 0;
    // An active phase plate stays centred on the beam: each image is averaged
    // over the tilts of the divergence disc (one tilt without divergence).
    // Image-plane waves take the plate centred, without tilts.
    const TPhasePlate* plate = sim.mMicroscope->phasePlate.get();
    // The plate is laid out on the specimen's reciprocal axes, so without a specimen it is treated
    // as switched off.
    const bool plateActive = plate && plate->active && sim.mSpecimen;
    const bool tiltAveraged = !planeWaves && plateActive;
    TArray centredPlate(1, 1, TArray::kComplex);
    // With zero tilt the plate is the same for every thickness, so it is made once before the
    // loop.
    if (planeWaves && plateActive &&
        !SimulationPhasePlate(w, h, sim.mSpecimen->aStar, sim.mSpecimen->bStar, sim.mSpecimen->GetCellAngle(), *plate,
                              0, 0, centredPlate)) {
        error = QStringLiteral("Failed to allocate requested memory");
        return false;
    }
    // The same count goes to IncoherentSamples and CalculateTiltAveragedImage and must match in
    // both; the log counts the samples really drawn.
    const int plateTilts = sim.mMicroscope->divergence > 0.0f ? 7 : 1;
    std::vector<TIncoherentSample> tilts;
    if (tiltAveraged) {
        // One focus sample draws nothing.
        tilts = IncoherentSamples(plateTilts, 1, sim.mMicroscope->divergence, sim.LensModel(0).lambda,
                                  sim.mMicroscope->focusSpread, sim.mSpecimen->GetCellAngle(), sim.mSpecimen->aStar,
                                  sim.mSpecimen->bStar);
    }
    auto log = [&run](const QString& line) {
        if (run.log)
            run.log(line);
    };
    if (planeWaves)
        log(QStringLiteral("Calculating Image Plane XWF"));
    TArray wave(1, 1, TArray::kComplex), image(1, 1, TArray::kReal);
    TBeamList beams;
    for (std::size_t j = 0; j < thicknesses.size(); ++j) {
        // The live thickness, and the live focus in the inner loop, follow the picture being
        // calculated.
        sim.mLiveThickness = thicknesses[j];
        log(QStringLiteral("Reading File..."));
        // An unreadable wave ends the series: skipping it would shift every later image.
        if (!reader.ReadItem(int(j), wave, error))
            return false;
        log(QStringLiteral("-IMAGE- FFT on the WaveFunction.."));
        // From here on wave holds the spectrum. All focus values of this thickness share it, so
        // three thicknesses at five focus values need three of these transforms, not fifteen.
        wave.FFT();
        log(QStringLiteral("Image# %1 (%2): Sorting Reflections").arg(done + 1).arg(total));
        // The plate acts in reciprocal space, so it is multiplied in after the FFT, and before
        // SelectBeams so that the beams carry it.
        if (planeWaves && plateActive)
            wave *= centredPlate;
        // Beams are chosen once per thickness, with the lens at the first focus, and reused for
        // the others. FocusValues() must therefore return at least one value.
        SelectBeams(wave, sim.LensModel(focusValues.front()), beams);
        for (float focus : focusValues) {
            // Stop is looked at before each image; images already appended stay in the file.
            if (run.stop && run.stop->load()) {
                error = QStringLiteral("Calculation Canceled");
                return false;
            }
            sim.mLiveFocus = focus;
            const TLensModel lens = sim.LensModel(focus);
            ++done;
            const QString step = planeWaves ? QStringLiteral("IMAGE: Calc. image #%1 of %2").arg(done).arg(total)
                                            : QStringLiteral("Calculating: image # %1 of %2...").arg(done).arg(total);
            log(step);
            // The beam count and the tenths of the beams are told by the
            // image waves of the beams and by the one-thread (Alt) non-linear sum.
            const bool beamWave = planeWaves || sim.mStrongCentralBeam;
            const bool counted = !tiltAveraged && (beamWave || !gConcurrentSimulation.load());
            const int n = beams.Count();
            if (counted)
                log(QStringLiteral("Calc. Image %1 of %2 (%3 beams)").arg(done).arg(total).arg(n));
            // The bound of 1000 also keeps n / 10 above zero, without which the percentage loops
            // below would not advance.
            const bool longImage = counted && run.log && n > 1000;
            bool ok;
            if (tiltAveraged) {
                // One focus sample: a line per tilt only.
                LogIncoherentSamples(log, int(tilts.size()), 1, false, done, total);
                // Takes the whole spectrum instead of the beam list. The plate has not been
                // multiplied in, because its position differs from tilt to tilt.
                ok = CalculateTiltAveragedImage(sim, wave, focus, plateTilts, 1, tilts, image, error);
            } else if (beamWave) {
                // The image wave comes back as Fourier coefficients and needs the inverse
                // transform below to become a picture; the linear image does not.
                ok = planeWaves ? CalculateImageWaveFromBeams(beams, lens, w, h, image)
                                : FormLinearImage(beams, lens, w, h, image);
                if (ok && planeWaves)
                    image.IFFT(true, false);
                // A line at every tenth of the beams, two blanks before "Percent".
                if (ok && longImage)
                    for (int i = 0; i < n; i += n / 10)
                        run.log(QString::asprintf("IMAGE: image #%d of %d (%d  Percent)", done, total, 100 * i / n));
            } else {
                // A line after each first beam at a tenth of the beams, its percentage rounded.
                std::function<void(int, int)> tenths;
                // Stays an empty function for short or uncounted images, so FormNonLinearImage has
                // to accept one.
                if (longImage)
                    tenths = [&run, done, total, next = 0](int first, int count) mutable {
                        // next survives between calls, so a jump in first is caught up without
                        // repeating a line. With 1205 beams and first at 300, the lines for 0, 10
                        // and 20 percent are written.
                        for (; next < first; next += count / 10)
                            run.log(QString::asprintf("IMAGE: image #%d of %d (%d Percent)", done, total,
                                                      RoundToInt(100.0 * next / count)));
                    };
                ok = FormNonLinearImage(beams, lens, w, h, image, run.threads, run.stop, error, tenths);
            }
            if (!ok) {
                // A step that fails without a text of its own is reported as an allocation
                // failure.
                if (error.isEmpty())
                    error = QStringLiteral("Failed to allocate requested memory");
                return false;
            }
            if (!AppendResultItem(file, image, error))
                return false;
            sim.ReportProgress(planeWaves ? "Calculating Image-Plane Wave Functions" : "Calculating Images(s)", done,
                               total);
        }
    }
    idle();
    return true;
}

} // namespace TSimulationImagesHelpers

bool TSimulation::CalculateImages(QString& error)
{
    if (!TSimulationImagesHelpers::ImageSeries(*this, false, error))
        return false;
    // Set only once the full series is written, and ORed in so that the flags of other results
    // survive. The cast is needed because | yields an int.
    mCalculationState = static_cast<std::int16_t>(mCalculationState | kStateImages);
    return true;
}

bool TSimulation::CalculateImagePlaneWaves(QString& error)
{
    if (!TSimulationImagesHelpers::ImageSeries(*this, true, error))
        return false;
    // The flag for ".hout" is separate from the one for ".iout", so one series does not mark the
    // other as calculated.
    mCalculationState = static_cast<std::int16_t>(mCalculationState | kStateImagePlaneWaves);
    return true;
}
