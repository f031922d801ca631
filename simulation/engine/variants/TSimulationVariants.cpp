// The variant commands of a simulation ('phni', 'ichi', ...) and the
// incoherent image series, which sums images over the exit waves of ".mout".
#include <algorithm>
#include <cmath>
#include <future>
#include <utility>

#include "core/numerics/Random.h"
#include "microscope/TMicroscope.h"
#include "simulation/engine/SimulationImaging.h"
#include "simulation/engine/SimulationResultFile.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/variants/IncoherentImages.h"
#include "simulation/engine/variants/VariantRun.h"

// The potential step and the document save of the calculation commands.
namespace TSimulationCommandsHelpers {
bool PotentialFile(TSimulation& sim, QString& error, std::future<QString>* pendingWrite, bool report);
bool Save(TSimulation& sim, QString& error);
} // namespace TSimulationCommandsHelpers

bool TSimulation::RunVariantCommand(TCommandCode code, QString& error)
{
    if (!mVariantRun)
        mVariantRun = std::make_shared<TVariantRun>();
    TVariantRun& run = *mVariantRun;
    run.code = std::uint32_t(code);
    run.output.Clear();
    run.writtenPath.clear();
    run.bareError = false;
    bool ok = false;
    switch (std::uint32_t(code)) {
    case 'phni': ok = CalculateFrozenPhononImages(run, error); break;
    case 'ichi': ok = CalculateIncoherentImages(run, error); break;
    case 'tilt': ok = CalculateTiltSeries(run, error); break;
    case 'cwpo': ok = CalculateWPOImages(run, error); break;
    case 'indp': ok = CalculateIntegratedPattern(run, error); break;
    default: error = NotAvailableMessage("This calculation"); return false;
    }
    const auto showResults = [&] {
        if (mRunControl.showResults &&
            (!run.output.images.empty() || !run.output.stacks.empty() || !run.writtenPath.isEmpty()))
            mRunControl.showResults(code);
    };
    if (!ok) {
        const bool stopped = mRunControl.stop && mRunControl.stop->load();
        // The incoherent images made before a stop or a failure stay; the
        // tilts a stopped series finished are shown (and stay in its file),
        // and so are the potentials of the frozen-phonon configurations
        // a stop left finished.
        if ((code == 'tilt' || code == 'phni') && stopped)
            showResults();
        else if (code != 'ichi')
            run.output.Clear();
        if (stopped)
            error = QStringLiteral("Calculation Canceled");
        else if (code == 'indp' && !run.bareError)
            error = QStringLiteral("Error calculating the Integrated Diffraction Pattern") +
                    (error.isEmpty() ? QString() : QStringLiteral("\n") + error);
        return false;
    }
    showResults();
    return true;
}

bool TSimulation::CalculateIncoherentImages(TVariantRun& run, QString& error)
{
    const TIncoherentSettings& s = run.incoherent;
    run.output.Clear();
    if (s.beamPoints < 1 || s.focusPoints < 1) {
        error = QStringLiteral("The numbers of sampling points must be at least 1");
        return false;
    }
    if (!mSpecimen || !mMicroscope) {
        error = QStringLiteral("The simulation has no specimen or no microscope");
        return false;
    }
    // Missing steps first, by their state bits: a run that had to make the
    // exit waves stops there, and the images come with the next run.
    // Both steps report as the menu's own calculations do (printouts, log rows).
    if (!(mCalculationState & kStatePotentials)) {
        if (!TSimulationCommandsHelpers::PotentialFile(*this, error, nullptr, mRunControl.report)) {
            error = QStringLiteral("An Error occurred while calculating the Potential") +
                    (error.isEmpty() ? QString() : QStringLiteral(": ") + error);
            return false;
        }
        if (!TSimulationCommandsHelpers::Save(*this, error))
            return false;
    }
    if (!(mCalculationState & kStateExitWaves)) {
        const bool before = std::exchange(mWritePrintout, mRunControl.report);
        const bool made = ComputeExitWaves(error);
        mWritePrintout = before;
        if (!made) {
            error = QStringLiteral("An Error occurred while calculating the Exit Waves") +
                    (error.isEmpty() ? QString() : QStringLiteral(": ") + error);
            return false;
        }
        if (!TSimulationCommandsHelpers::Save(*this, error))
            return false;
        if (mRunControl.log)
            mRunControl.log(QStringLiteral("Exit waves calculated: run the incoherent summation again for the images"));
        return true;
    }

    TResultFileReader reader;
    if (!reader.Open(ResultFilePath(QStringLiteral(".mout")), ResultExpectation(), true, error))
        return false;
    const std::vector<float> thicknesses = OutputThicknesses();
    const std::vector<float> focusValues = FocusValues();
    auto log = [this](const QString& line) {
        if (mRunControl.log)
            mRunControl.log(line);
    };
    // The focus samples draw from Ran1; a seed given for the run restarts it.
    if (s.seed != 0) {
        SeedRan1(std::int32_t(s.seed % 2147483646u) + 1);
        ForgetStoredGaussianDeviates();
    }
    const TLensModel nominal = LensModel(mFocusStart);
    // Every image draws focus samples of its own.
    auto drawSamples = [&] {
        return IncoherentSamples(s.beamPoints, s.focusPoints, mMicroscope->divergence, nominal.lambda,
                                 mMicroscope->focusSpread, mSpecimen->GetCellAngle(), mSpecimen->aStar,
                                 mSpecimen->bStar);
    };
    const int total = int(thicknesses.size() * focusValues.size());
    int done = 0;
    TArray wave(1, 1, TArray::kComplex);
    // Each image is handed over as it is made; a stop keeps those made.
    auto finish = [&](bool ok) {
        log(QStringLiteral("IDLE"));
        return ok;
    };
    // A count left by an earlier run must not swallow this run's first steps.
    StartProgress("Calculating Incoherent Images", total);
    for (std::size_t t = 0; t < thicknesses.size(); ++t) {
        mLiveThickness = thicknesses[t];
        log(QStringLiteral("Reading File..."));
        // A wave that cannot be read skips its thickness; the images are numbered as shown.
        QString why;
        if (!reader.ReadItem(int(t), wave, why)) {
            log(QStringLiteral("The exit wave at %1 A could not be read: %2").arg(double(thicknesses[t])).arg(why));
            continue;
        }
        wave.FFT();
        for (float focus : focusValues) {
            mLiveFocus = focus;
            const std::vector<TIncoherentSample> samples = drawSamples();
            // The samples summed into this image, tilt by tilt; the sums run in parallel.
            LogIncoherentSamples(log, int(samples.size() / std::size_t(s.focusPoints)), s.focusPoints, true, done + 1,
                                 total);
            TVariantImage image;
            if (!CalculateTiltAveragedImage(*this, wave, focus, s.beamPoints, s.focusPoints, samples, image.array,
                                            error))
                return finish(false);
            image.name = QStringLiteral("Image %1").arg(++done);
            image.simulated = true;
            image.repeatX = std::max(1, s.repeatX);
            image.repeatY = std::max(1, s.repeatY);
            {
                const std::lock_guard<std::mutex> hold(run.outputLock);
                run.output.images.push_back(std::move(image));
            }
            if (mRunControl.partialResults)
                mRunControl.partialResults('ichi');
            ReportProgress("Calculating Incoherent Images", done, total);
        }
    }
    return finish(true);
}
