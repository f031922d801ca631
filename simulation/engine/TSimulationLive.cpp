// Live recalculation on a simulation copy: the exit wave of one picture is
// read once; focus and lens changes reform the image from its beams, thickness
// and tilt changes rerun the multislice from slice potentials read once.
#include <algorithm>
#include <cmath>

#include "core/Rounding.h"
#include "microscope/PhasePlateImage.h"
#include "microscope/TMicroscope.h"
#include "simulation/engine/LensModel.h"
#include "simulation/engine/LiveArrays.h"
#include "simulation/engine/SimulationResultFile.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/ThreadedFFTPlans.h"

namespace TSimulationLiveHelpers {

// Forward transform of a complex array on the live threads (unnormalised).
void Forward(TArray& a, int threads)
{
    // An FFTW plan made for aligned memory must not run on an array with another alignment. Such
    // an array, or a plan that could not be had, falls back to the array's own FFT.
    fftwf_plan plan = fftwf_alignment_of(a.Data()) == 0 ? ThreadedFFTPlan(a.Width(), a.Height(), -1, threads) : nullptr;
    if (plan)
        a.FFTWithPlan(plan);
    else
        a.FFT();
}

// Zeroes every coefficient beyond `radius` (1/A) on the oblique grid of the cell.
void LimitToRadius(TArray& spectrum, const TSpecimen& s, double radius)
{
    const int w = spectrum.Width(), h = spectrum.Height();
    const double r2 = radius * radius;
    // The bounds cover negative and positive frequencies for even and odd sizes: 4 gives -2 to 1,
    // 5 gives -2 to 2.
    for (int i = -h / 2; i < h - h / 2; ++i) {
        for (int j = -w / 2; j < w - w / 2; ++j) {
            const double gx = j * s.aStar, gy = i * s.bStar;
            // Squared length of g by the law of cosines, as a* and b* need not be perpendicular. A
            // coefficient exactly on the radius is kept.
            if (r2 < gx * gx + gy * gy + 2.0 * gx * gy * s.cosGammaStar) {
                float* p = spectrum.AtWrapped(j, i);
                p[0] = p[1] = 0.0f;
            }
        }
    }
    // The values were changed through raw pointers, so anything the array has cached about them is
    // stale.
    spectrum.ResetCaches();
}

// Whole slices of a thickness; none below half a slice, where the wave is the incident one.
int SlicesFor(float thickness, float sliceThickness)
{
    // With 2 A slices, 7.4 A gives 3.7 and so 4 slices, while 0.9 A gives 0.45 and so none. The
    // slice thickness must be positive; RecalculateLiveWave checks that before calling.
    return std::max(0, RoundToInt(double(thickness) / double(sliceThickness)));
}

} // namespace TSimulationLiveHelpers

bool TSimulation::PrepareLiveImage(QString& error)
{
    return PrepareLiveImage(TLiveSource{}, error);
}

// Finds which stored exit wave belongs to the source, reads it, transforms it and collects its
// beams. Until the wave has been read, a failure leaves mLive empty, and the recalculation methods
// then answer that nothing was prepared.
bool TSimulation::PrepareLiveImage(const TLiveSource& source, QString& error)
{
    FreeLiveArrays();
    if (!mMicroscope || !mSpecimen) {
        error = QStringLiteral("The simulation has no specimen or microscope");
        return false;
    }
    if (mSamplingWidth <= 0 || mSamplingHeight <= 0) {
        error = QStringLiteral("The simulation has no sampling");
        return false;
    }
    const std::vector<float> thicknesses = OutputThicknesses();
    const std::vector<float> focusValues = FocusValues();
    int item = 0;
    if (source.kind == kRecordImage) {
        // At least 1, because it divides the image number below even when there are no focus
        // values.
        const int nf = std::max<int>(1, int(focusValues.size()));
        const int total = int(thicknesses.size()) * nf;
        if (source.index < 1 || source.index > total) {
            error = QStringLiteral("Image %1 is not in the series of %2 images").arg(source.index).arg(total);
            return false;
        }
        // Image numbers start at 1 and focus runs fastest. With four focus values, image 10 gives
        // 9 % 4 = 1, the second focus, and 9 / 4 = 2, the third thickness.
        mLiveFocus = focusValues.empty() ? mMicroscope->focus : focusValues[std::size_t((source.index - 1) % nf)];
        // RecalculateLiveImage reads the focus back from the microscope, so without this the first
        // recalculation would show another focus than the chosen image.
        mMicroscope->focus = mLiveFocus;
        item = (source.index - 1) / nf;
        mLiveThickness = thicknesses[std::size_t(item)];
    } else if (source.kind == kRecordExitWave) {
        mLiveThickness = source.thickness;
        // Rounding absorbs float error in the thickness: start 50, increment 25 and thickness 100
        // give item 2. Without an increment only item 0 exists.
        item = mThicknessIncrement > 0
                   ? RoundToInt(double(source.thickness - mThicknessStart) / double(mThicknessIncrement))
                   : 0;
        if (item < 0 || item >= int(thicknesses.size())) {
            error = QStringLiteral("The exit wave at %1 A is not among the output thicknesses")
                        .arg(double(source.thickness), 0, 'f', 1);
            return false;
        }
        mLiveFocus = mMicroscope->focus;
    } else {
        mLiveFocus = mMicroscope->focus;
        mLiveThickness = thicknesses.empty() ? 0.0f : thicknesses.front();
    }

    auto live = std::make_shared<TLiveArrays>();
    live->kind = source.kind;
    live->index = source.index;
    live->mode = source.mode;
    // Threads and stop flag are taken over here and used by the later recalculations; a change in
    // the run control counts only after preparing again.
    live->threads = mRunControl.threads;
    live->stop = mRunControl.stop;
    TResultFileReader reader;
    QString why;
    if (!reader.Open(ResultFilePath(QStringLiteral(".mout")), ResultExpectation(), true, why)) {
        error = QStringLiteral("Unable to open the exit wavefunction File\n") + why;
        return false;
    }
    if (!reader.IsComplex() || !reader.ReadItem(item, live->wave, why)) {
        error = QStringLiteral("Unable to open the exit wavefunction File\n") +
                (why.isEmpty() ? QStringLiteral("The file does not hold complex waves") : why);
        return false;
    }
    // The wave itself stays in real space for the exit-wave pictures; the beams are taken from
    // this transformed copy.
    TArray spectrum(live->wave);
    live->spectrum.Swap(spectrum);
    TSimulationLiveHelpers::Forward(live->spectrum, live->threads);
    // Must be set before the next calls, which both work on mLive.
    mLive = live;
    CollectImageBeams();
    // One slice per cell: its phase grating is made now, so no thickness or tilt
    // change needs the potential file again. A file missing now is told at the
    // first such change; focus and lens changes do without it.
    if (!mLayered && mThicknessSlices <= 1) {
        // This message is dropped on purpose: multislice stays null after a failure, so
        // RecalculateLiveWave tries again and reports the error then.
        QString later;
        PrepareLiveMultislice(later);
    }
    return true;
}

int TSimulation::CollectImageBeams()
{
    if (!mLive)
        return 0;
    return CollectImageBeams(mLive->spectrum, mLive->beams, &mLive->phasePlate);
}

// Leaves the given spectrum untouched, since the phase plate is multiplied into a copy. The plate
// is handed over through keptPlate if the caller wants it, and the number of beams is returned.
int TSimulation::CollectImageBeams(const TArray& spectrum, TBeamList& beams,
                                   std::unique_ptr<TArray>* keptPlate) const
{
    // Cleared first, so that an early return or a plate switched off since the last call does not
    // leave the old plate behind.
    if (keptPlate)
        keptPlate->reset();
    if (!mMicroscope || !mSpecimen) {
        beams = TBeamList{};
        return 0;
    }
    const TArray* source = &spectrum;
    TArray withPlate(1, 1, TArray::kComplex);
    std::unique_ptr<TArray> plate;
    // A plate that is switched off stays out of the beam.
    if (mMicroscope->phasePlate && mMicroscope->phasePlate->active) {
        plate = CreatePhasePlateImage(spectrum.Width(), spectrum.Height(), float(mSpecimen->aStar),
                                      float(mSpecimen->bStar), mSpecimen->GetCellAngle(), *mMicroscope->phasePlate);
        if (plate) {
            // Brings the plate into the element order of the spectrum, because the product below
            // is taken element by element.
            plate->ConvertToReciprocalSpaceStorage();
            TArray copy(spectrum);
            withPlate.Swap(copy);
            withPlate *= *plate;
            source = &withPlate;
        }
    }
    SelectBeams(*source, LensModel(mMicroscope->focus), beams);
    if (keptPlate)
        *keptPlate = std::move(plate);
    return beams.Count();
}

// Reforms the picture from the stored spectrum without running the multislice. A mode outside the
// image range succeeds and changes nothing; on failure the previous result stays.
bool TSimulation::RecalculateLiveImage(int mode, QString& error)
{
    if (!mLive) {
        error = QStringLiteral("The live image was not prepared");
        return false;
    }
    if (mode < kLiveImage || mode > kLiveImageWavePhase)
        return true;
    TLiveArrays& live = *mLive;
    // The microscope is the source of the focus, so callers set it there before calling.
    mLiveFocus = mMicroscope->focus;
    // The aperture, threshold or phase plate may have changed with the lens.
    CollectImageBeams();
    const TLensModel lens = LensModel(mLiveFocus);
    TArray out(1, 1, TArray::kReal);
    bool ok;
    if (mode == kLiveImage) {
        ok = mStrongCentralBeam
                 ? FormLinearImage(live.beams, lens, mSamplingWidth, mSamplingHeight, out)
                 : FormNonLinearImage(live.beams, lens, mSamplingWidth, mSamplingHeight, out, live.threads,
                                      live.stop, error);
    } else {
        ok = CalculateImageWaveFromBeams(live.beams, lens, mSamplingWidth, mSamplingHeight, out);
        if (ok) {
            out.IFFT(true, false);  // the beams carry 1/(w h) already
            // A mode that matches none of these three leaves the wave complex.
            if (mode == kLiveImageWaveIntensity)
                out.ModulusSquared(false);
            else if (mode == kLiveImageWaveAmplitude)
                out.Modulus(false);
            else if (mode == kLiveImageWavePhase)
                out.Phase(false);
        }
    }
    if (!ok) {
        if (error.isEmpty())
            error = QStringLiteral("Failed to allocate requested memory");
        return false;
    }
    live.result.Swap(out);
    live.mode = mode;
    return true;
}

bool TSimulation::RecalculateLiveWaveForTilt(int mode, QString& error)
{
    if (!mLive) {
        error = QStringLiteral("The live image was not prepared");
        return false;
    }
    // An existing multislice only needs its tilt changed and keeps its phase gratings. If there is
    // none yet, RecalculateLiveWave builds it from MultisliceSetup().
    if (mLive->multislice && !mLive->multislice->SetTilt(mLaueCircle[0], mLaueCircle[1], error))
        return false;
    return RecalculateLiveWave(mode, error);
}

bool TSimulation::RecalculateLiveWave(int mode, QString& error)
{
    if (!mLive) {
        error = QStringLiteral("The live image was not prepared");
        return false;
    }
    TLiveArrays& live = *mLive;
    // Written as a negation so that NaN is refused too; the value divides the thickness below.
    if (!(mSliceThickness > 0.0f)) {
        error = QStringLiteral("The slice thickness must be positive");
        return false;
    }
    const TMultisliceControl control{live.threads, live.stop, {}};
    if (!live.multislice && !PrepareLiveMultislice(error))
        return false;
    TArray wave = TArray::Uninitialised(mSamplingWidth, mSamplingHeight, true);
    if (!wave.HasData()) {
        error = QStringLiteral("Failed to allocate requested memory");
        return false;
    }
    // The incident plane wave, amplitude 1 and phase 0 at every sample. The array was allocated
    // uninitialised, so this fill is required.
    wave = std::complex<float>(1.0f, 0.0f);
    // The wave is always propagated from the entrance face, through whole slices: 100 A at 1.96 A
    // per slice gives 51 slices, in fact 99.96 A.
    const int n = TSimulationLiveHelpers::SlicesFor(mLiveThickness, mSliceThickness);
    if (!live.multislice->Propagate(wave, n, {}, control, error))
        return false;
    live.wave.Swap(wave);
    // The spectrum must follow the new wave, or the image modes would go on taking their beams
    // from the previous thickness or tilt.
    TArray spectrum(live.wave);
    live.spectrum.Swap(spectrum);
    TSimulationLiveHelpers::Forward(live.spectrum, live.threads);
    return FormLiveOutput(mode, error);
}

// Needs mLive to be set, which both callers see to, and is called only while there is no
// multislice.
bool TSimulation::PrepareLiveMultislice(QString& error)
{
    TLiveArrays& live = *mLive;
    // Read once; every later thickness or tilt change reuses the phase gratings.
    std::vector<std::shared_ptr<const TArray>> slices;
    QString why;
    bool opened = false;
    // opened tells a file that could not be opened from one that could not be read, which only
    // changes the message.
    if (!CellPotentials(slices, why, &opened)) {
        error = opened ? QStringLiteral("Unable to read the Potential File. Please calculate the projected potential")
                       : QStringLiteral("Unable to Open the Potential File. Please calculate the projected potential");
        return false;
    }
    auto multislice = std::make_unique<TMultislice>();
    if (!multislice->Prepare(MultisliceSetup(), slices, {live.threads, live.stop, {}}, error))
        return false;
    // Handed over only after Prepare succeeded, so a half-prepared multislice is never kept and
    // the next change can try again.
    live.multislice = std::move(multislice);
    return true;
}

bool TSimulation::FormLiveOutput(int mode, QString& error)
{
    if (!mLive) {
        error = QStringLiteral("The live image was not prepared");
        return false;
    }
    TLiveArrays& live = *mLive;
    // Image modes go through the lens; the exit-wave modes below show the wave itself.
    if (mode >= kLiveImage && mode <= kLiveImageWavePhase)
        return RecalculateLiveImage(mode, error);
    if (mode < kLiveExitWaveComplex || mode > kLiveExitWavePhase)
        return true;  // the wave has run; nothing to show for this mode
    // Works on a copy: live.wave stays complex and without the extra limit, so another mode or
    // limit can be shown without a new multislice run.
    TArray out(live.wave);
    const TLiveOutputOptions& o = live.options;
    // Has to come before the modulus or phase is taken, since it filters only complex waves.
    BandLimitExitWave(out, o.limitGMax, o.gMaxLimit);
    if (mode == kLiveExitWaveIntensity)
        out.ModulusSquared(false);
    else if (mode == kLiveExitWaveAmplitude)
        out.Modulus(false);
    else if (mode == kLiveExitWavePhase)
        out.Phase(o.fullCirclePhase);
    live.result.Swap(out);
    live.mode = mode;
    return true;
}

void TSimulation::BandLimitExitWave(TArray& wave, bool limited, float limit) const
{
    // A limit equal to mGMax counts as no extra limit. The specimen is needed for its reciprocal
    // axes.
    if (!limited || limit == mGMax || !mSpecimen || !wave.IsComplex())
        return;
    wave.FFT();
    TSimulationLiveHelpers::LimitToRadius(wave, *mSpecimen, limit);
    // The forward transform is unnormalised, so this inverse is asked to scale; the image waves
    // above pass false because their beams already carry the factor.
    wave.IFFT(true, true);
}

void TSimulation::FreeLiveArrays()
{
    // Gives up this simulation's share only; another holder of the shared pointer keeps the arrays
    // alive.
    mLive.reset();
}
