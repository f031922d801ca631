/*
 * Runs the trials of a structure refinement on a private copy of a simulation: change an atom,
 * update the potentials, propagate the electron wave and form an image. InitialisePotentials must
 * come first, since it sets the accepted potentials and atoms that each trial is measured against.
 * UpdatePotentialForAtom then makes a trial, which AcceptPotential turns into the new baseline or
 * RevertPotential undoes. Pending flags tell Multislice when the propagator or the phase gratings
 * are out of date, and a version number of the wave tells CalculateImage when its selected beams
 * are. The wave may be held in real or reciprocal space, as its flag records.
 */
#include "simulation/engine/refinement/TRefinementSimulation.h"

#include <cmath>

#include "core/Alerts.h"
#include "core/Rounding.h"
#include "image/FFTPlans.h"
#include "image/PixelDataType.h"
#include "image/TImage.h"
#include "simulation/engine/LensModel.h"
#include "simulation/engine/Multislice.h"
#include "simulation/engine/MultisliceStep.h"
#include "core/platform/ParallelBlocks.h"
#include "simulation/engine/Potential3D.h"
#include "simulation/engine/PotentialDriver.h"
#include "simulation/engine/ProjectedPotential.h"
#include "simulation/engine/SimulationImaging.h"
#include "simulation/engine/TSpecimen.h"
#include "stack/TArray3D.h"

namespace RefinementSimulationHelpers {

// The comparison is exact on purpose: an unchanged atom yields identical numbers each time, and
// any difference at all must send the trial to the full calculation.
bool SameAtom(const TPotentialAtom& p, const TPotentialAtom& q)
{
    return p.type == q.type && p.atomicNumber == q.atomicNumber && p.x == q.x && p.y == q.y && p.z == q.z &&
           p.B == q.B && p.occupancy == q.occupancy;
}

// True when the lists differ at most in atom `except`.
bool OthersUnchanged(const std::vector<TPotentialAtom>& now, const std::vector<TPotentialAtom>& accepted, int except)
{
    // With different lengths the indices no longer name the same atoms.
    if (now.size() != accepted.size())
        return false;
    for (std::size_t i = 0; i < now.size(); ++i)
        if (int(i) != except && !SameAtom(now[i], accepted[i]))
            return false;
    return true;
}

// A volume of the given size, or null with a message.
std::unique_ptr<TArray3D> NewVolume(int nx, int ny, int nz, QString& error)
{
    if (!CheckVolumeFits(nx, ny, nz, error))
        return nullptr;
    try {
        return std::make_unique<TArray3D>(nx, ny, nz, TArray3D::kComplex);
    } catch (const char* text) {
        // The volume's constructor reports failure by throwing a text; it is turned into a message
        // here so that callers need to check just for null.
        error = QStringLiteral("The 3D potential of %1 x %2 x %3 samples: %4")
                    .arg(nx)
                    .arg(ny)
                    .arg(nz)
                    .arg(QString::fromLatin1(text));
        return nullptr;
    }
}

bool SameSize(const TArray3D& a, const TArray3D& b)
{
    return a.Nx() == b.Nx() && a.Ny() == b.Ny() && a.Nz() == b.Nz();
}

} // namespace RefinementSimulationHelpers

TRefinementSimulation::TRefinementSimulation(const TSimulation& source) : TSimulation(source)
{
    // The copy owns its specimen and microscope; the source's document keeps its own.
    mCalculationState = source.CalculationState();
    mThickness = mThicknessStart;
    mFocus = mFocusStart;
    mStoreAmplitudes = false;
    // Gives RestoreParameters a valid microscope even before the first SaveParameters.
    if (mMicroscope)
        fSavedMicroscope = *mMicroscope;
}

TRefinementSimulation::~TRefinementSimulation() = default;

bool TRefinementSimulation::InitialisePotentials(QString& error)
{
    // Cleared before the calculation, so that a failure finds no older potentials to return to. An
    // empty fAccepted is also how the trial methods see that nothing has been initialised.
    fAccepted.clear();
    fAcceptedAtoms.clear();
    fSavedVolume.reset();
    QString why;
    if (!CalculateNewPotential(why)) {
        const QString text = QStringLiteral("An Error occurred while calculating the Potential");
        // The reason is appended unless it is the general text itself, which would then appear
        // twice.
        error = why.isEmpty() || why == text ? text : text + QStringLiteral(": ") + why;
        // The program's log: a refinement's simulation has no log hook (it would
        // carry every trial's printouts).
        AppendLineToLog("Idle");
        return false;
    }
    // There is a volume just for a complete cell; the projected route leaves it null.
    if (fVolume) {
        try {
            fSavedVolume = std::make_unique<TArray3D>(*fVolume);
        } catch (const char*) {
            error = QStringLiteral("Not enough memory for a copy of the 3D potential");
            return false;
        }
    }
    // Reached once everything has succeeded, so the slices, the atoms and the saved volume
    // describe the same structure.
    fAccepted = fSlices;
    fAcceptedAtoms = fTrialAtoms;
    // Replaces the whole state, so any flag for a wave or an image from earlier potentials is
    // dropped.
    mCalculationState = kStateParameters | kStatePotentials;
    return true;
}

bool TRefinementSimulation::CalculateVolumePotential(const TPotentialModel& model, QString& error)
{
    TPotentialRequest request;
    if (!SamplePotentials(request, error))
        return false;
    const int n = std::max(1, request.thicknessSlices);
    const int depth = AdjustedVolumeDepth(request.depth, n);
    // The volume is reused from trial to trial while the sampling stays the same, which spares a
    // large allocation.
    if (!fVolume || fVolume->Nx() != request.width || fVolume->Ny() != request.height || fVolume->Nz() != depth) {
        fVolume = RefinementSimulationHelpers::NewVolume(request.width, request.height, depth, error);
        if (!fVolume)
            return false;
    }
    TPotentialRunControl control;
    control.threads = mRunControl.threads;
    control.stop = mRunControl.stop;
    // The slices are cut after the volume has succeeded, so a stopped calculation does not reach
    // fSlices.
    return Calculate3DPotential(model, *fVolume, control, error) && SlicesFromVolume(error);
}

// Cuts fVolume into mThicknessSlices slices, at least one. The list is completed locally and then
// moved in, so a failure leaves fSlices as it was. The caller must mark the transmission functions
// as pending.
bool TRefinementSimulation::SlicesFromVolume(QString& error)
{
    TPotentialResult result;
    if (!fVolume || !SlicePotentialsOfVolume(*fVolume, std::max(1, mThicknessSlices), false, result, error))
        return false;
    std::vector<TArray> slices;
    slices.reserve(result.slices.size());
    for (const auto& s : result.slices)
        slices.push_back(*s);
    fSlices = std::move(slices);
    return true;
}

void TRefinementSimulation::UseAcceptedPotentials()
{
    // After a failed trial the accepted potentials are the current ones again.
    if (fAccepted.empty())
        return;
    fSlices = fAccepted;
    fTrialAtoms = fAcceptedAtoms;
    // Samples are copied just between volumes of equal size.
    if (fVolume && fSavedVolume && RefinementSimulationHelpers::SameSize(*fVolume, *fSavedVolume))
        *fVolume = *fSavedVolume;
    // The phase gratings may still come from the failed or rejected trial.
    fTransmissionPending = true;
}

// Calculates the whole potential from the specimen as it stands, as a volume cut into slices for a
// complete cell and as a list of projected slices otherwise. On failure the accepted potentials
// are current again, but the specimen's atoms are left to the caller.
bool TRefinementSimulation::CalculateNewPotential(QString& error)
{
    auto fail = [&](const QString& message) {
        error = message.isEmpty() ? QStringLiteral("An Error occurred while calculating the Potential") : message;
        UseAcceptedPotentials();
        return false;
    };
    if (!mSpecimen)
        return fail(QStringLiteral("The simulation has no specimen"));
    const TPotentialModel model = MakePotentialModel(*mSpecimen, mMicroscope);
    if (mSpecimen->completeCell) {
        QString why;
        if (!CalculateVolumePotential(model, why))
            return fail(why);
    } else {
        // Without volumes, UpdatePotentialForAtom knows that it may take the projected route.
        fVolume.reset();
        fSavedVolume.reset();
        std::vector<std::shared_ptr<const TArray>> list;
        TPotentialRunControl control;
        control.threads = mRunControl.threads;
        control.stop = mRunControl.stop;
        QString why;
        if (!CalculatePotentialList(list, control, why) || list.empty())
            return fail(why);
        std::vector<TArray> slices;
        slices.reserve(list.size());
        for (const auto& s : list) {
            slices.push_back(*s);
            // The later change of a single atom is a complex array and is added to these slices.
            slices.back().ToComplex();
        }
        fSlices = std::move(slices);
    }
    // Remembers which atoms these potentials belong to; AcceptPotential makes them the baseline.
    fTrialAtoms = model.atoms;
    fTransmissionPending = true;
    fPropagatorPending = true;  // the sampling may have changed with the specimen
    return true;
}

// Applies the change on top of the atom's present values in the specimen and brings the potentials
// up to date. All checks come before the first write, so a refused change alters nothing. On
// success the specimen keeps the trial values until RevertPotential takes them back.
bool TRefinementSimulation::UpdatePotentialForAtom(const TAtomChange& change, QString& error)
{
    if (fAccepted.empty() || !mSpecimen) {
        error = QStringLiteral("The potentials have not been calculated");
        return false;
    }
    const int i = change.atom;
    if (i < 0 || i >= mSpecimen->atomCount || !mSpecimen->atoms) {
        error = QStringLiteral("Atom %1 is not in the unit cell of %2 atoms").arg(i + 1).arg(mSpecimen->atomCount);
        return false;
    }
    TAtom& atom = mSpecimen->atoms[i];
    const double x = atom.x + change.dx, y = atom.y + change.dy, z = atom.z + change.dz;
    const double B = atom.b + change.dB, occupancy = atom.occupancy + change.dOccupancy;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || !std::isfinite(B) || !std::isfinite(occupancy)) {
        error = QStringLiteral("The change of atom %1 is not a number").arg(i + 1);
        return false;
    }
    // For example, a factor of 0.5 with a change of -0.6 would become -0.1 and is refused rather
    // than clamped, so the caller knows that the trial did not take place.
    if (B < 0.0) {
        error = QStringLiteral("The change would give atom %1 a negative Debye-Waller factor (%2)").arg(i + 1).arg(B);
        return false;
    }
    if (occupancy < 0.0 || occupancy > 1.0) {
        error = QStringLiteral("The change would give atom %1 the occupancy %2, outside 0 to 1")
                    .arg(i + 1)
                    .arg(occupancy);
        return false;
    }
    const TAtom old = atom;
    // A failed trial leaves the atom as it was, with the accepted potentials.
    auto putBack = [&] {
        atom.x = old.x;
        atom.y = old.y;
        atom.z = old.z;
        atom.b = old.b;
        atom.occupancy = old.occupancy;
    };
    atom.x = x;
    atom.y = y;
    atom.z = z;
    atom.b = B;
    atom.occupancy = occupancy;

    TPotentialModel model = MakePotentialModel(*mSpecimen, mMicroscope);
    // The quick update needs a baseline of the same form: a saved volume of equal size, or exactly
    // one projected slice. A list of several slices goes through the full calculation.
    const bool volume = fVolume && fSavedVolume && mSpecimen->completeCell &&
                        RefinementSimulationHelpers::SameSize(*fVolume, *fSavedVolume);
    const bool projected = !fVolume && !mSpecimen->completeCell && fAccepted.size() == 1;
    // The quick update accounts for atom i alone. If another atom also differs from the accepted
    // ones, for instance after a trial that was neither accepted nor reverted, its change would be
    // missed, so everything is calculated anew.
    if ((!volume && !projected) || !RefinementSimulationHelpers::OthersUnchanged(model.atoms, fAcceptedAtoms, i)) {
        if (CalculateNewPotential(error))
            return true;
        // CalculateNewPotential has already brought back the accepted potentials; the atom's
        // values are what is left to restore.
        putBack();
        return false;
    }

    // The potential is linear in the atoms: the old term with negative
    // occupancy and the new one give the change in one pass.
    std::vector<TPotentialAtom> atoms = model.atoms;
    // The old term is taken from the accepted atoms, not from `old`, because the saved potentials
    // contain that one. For a full atom moved from x = 0.10 to 0.12, the pass holds occupancy -1
    // at 0.10 and +1 at 0.12, and adding it to the saved potential moves the atom.
    TPotentialAtom before = fAcceptedAtoms[std::size_t(i)];
    before.occupancy = -before.occupancy;
    model.atoms = {before, atoms[std::size_t(i)]};
    TPotentialRunControl control;
    control.threads = mRunControl.threads;
    control.stop = mRunControl.stop;
    QString why;
    bool ok;
    if (volume) {
        // Work volume kept between trials and remade when the size changes.
        if (!fVolumeChange || !RefinementSimulationHelpers::SameSize(*fVolumeChange, *fSavedVolume))
            fVolumeChange = RefinementSimulationHelpers::NewVolume(fSavedVolume->Nx(), fSavedVolume->Ny(),
                                                                   fSavedVolume->Nz(), why);
        ok = fVolumeChange && Calculate3DPotential(model, *fVolumeChange, control, why);
        // Starts from the saved volume rather than the current one, so an earlier trial of this
        // atom that was not accepted leaves no trace.
        if (ok) {
            *fVolume = *fSavedVolume;
            *fVolume += *fVolumeChange;
            ok = SlicesFromVolume(why);
        }
    } else {
        const TArray& saved = fAccepted.front();
        if (!fAtomChange || fAtomChange->Width() != saved.Width() || fAtomChange->Height() != saved.Height())
            fAtomChange = std::make_unique<TArray>(saved.Width(), saved.Height(), TArray::kComplex);
        ok = fAtomChange->HasData() && CalculateProjectedPotential(model, *fAtomChange, control, why);
        if (ok) {
            // A copy is changed, because the accepted slice must survive until the trial is
            // accepted.
            TArray updated(saved);
            updated += *fAtomChange;
            fSlices.assign(1, std::move(updated));
        }
    }
    if (!ok) {
        error = why.isEmpty() ? QStringLiteral("An Error occurred while calculating the Potential") : why;
        putBack();
        UseAcceptedPotentials();
        return false;
    }
    // The full list, since model.atoms now holds just the two terms of the difference.
    fTrialAtoms = std::move(atoms);
    fTransmissionPending = true;
    return true;
}

// Makes the current trial the baseline of the next ones. The specimen needs no change, as it
// already holds the trial's values. Without a saved volume of equal size no volume is copied, and
// later trials of a complete cell take the full calculation.
void TRefinementSimulation::AcceptPotential()
{
    fAccepted = fSlices;
    fAcceptedAtoms = fTrialAtoms;
    if (fVolume && fSavedVolume && RefinementSimulationHelpers::SameSize(*fVolume, *fSavedVolume))
        *fSavedVolume = *fVolume;
}

// Undoes all trials since the last AcceptPotential, or since InitialisePotentials. The waves are
// not touched; RestoreExitWave is there for them.
void TRefinementSimulation::RevertPotential()
{
    if (fAccepted.empty())
        return;
    UseAcceptedPotentials();
    // The specimen's atoms go back with the potentials they made.
    if (mSpecimen && mSpecimen->atoms && mSpecimen->atomCount == int(fAcceptedAtoms.size())) {
        for (int i = 0; i < mSpecimen->atomCount; ++i) {
            // Entry i of the list is taken to be atom i of the unit cell, which is why the counts
            // must agree before anything is written.
            const TPotentialAtom& a = fAcceptedAtoms[std::size_t(i)];
            TAtom& atom = mSpecimen->atoms[i];
            atom.x = a.x;
            atom.y = a.y;
            atom.z = a.z;
            atom.b = a.B;
            atom.occupancy = a.occupancy;
        }
    }
}

int TRefinementSimulation::SliceCountForThickness() const
{
    // Written as a negation so that a slice thickness that is not a number is caught along with
    // zero and negative ones.
    if (!(mSliceThickness > 0.0f))
        return 0;
    // A thickness of 25 with slices of 1.95 gives 12.8 and so 13 slices; a negative thickness
    // gives none.
    return std::max(0, RoundToInt(double(mThickness) / double(mSliceThickness)));
}

// Changes mThickness when the rounding gives no slice: a thickness of 0.5 with slices of 2 rounds
// to 0, so one slice is run and the thickness becomes 2.
int TRefinementSimulation::NewWaveSliceCount()
{
    const int n = SliceCountForThickness();
    if (n > 0)
        return n;
    // A new wave is never the incident one: one slice, and the thickness says so.
    mThickness = mSliceThickness;
    return 1;
}

// Leaves no half-finished array behind after a stop or a failure. With the wave gone
// CalculateImage refuses to run, the raised version retires the beams kept from it, and the next
// Multislice builds everything again from fSlices.
void TRefinementSimulation::DropWorkArrays()
{
    fPropagator.reset();
    fWave.reset();
    ++fWaveVersion;
    fTransmission.clear();
    fTransmissionPending = true;
    fPropagatorPending = true;
}

void TRefinementSimulation::TakeWavelength()
{
    if (!mMicroscope)
        return;
    float sigma = 0.0f;
    // Brings the wavelength in line with the microscope's present voltage. The second result is
    // not kept.
    ElectronWavelengthAndSigma(mMicroscope->voltage, &mWavelength, &sigma);
}

// Sends a plane wave through the given number of slices and leaves the exit wave in real space;
// callers that need it in reciprocal space transform it afterwards. Zero slices leave the incident
// wave. The potentials must exist, while the propagator and phase gratings are renewed here when
// they are out of date.
bool TRefinementSimulation::Multislice(int slices, QString& error)
{
    if (fSlices.empty()) {
        error = QStringLiteral("The potentials have not been calculated");
        return false;
    }
    const TMultisliceSetup setup = MultisliceSetup();
    const int w = fSlices.front().Width(), h = fSlices.front().Height();
    // Arrays dropped by a stop, or never made, are made here.
    if (!fPropagator || fPropagatorPending) {
        auto p = std::make_unique<TArray>(1, 1, TArray::kComplex);
        // The size comes from the potentials in use, which the propagator must match sample by
        // sample.
        TMultisliceSetup s = setup;
        s.width = w;
        s.height = h;
        if (!CalculatePropagator(s, *p, true, error))
            return false;
        // Moved in after success, so a failure leaves the flag set and the next call tries again.
        fPropagator = std::move(p);
        fPropagatorPending = false;
    }
    if (fTransmissionPending || fTransmission.size() != fSlices.size()) {
        // Works on a copy because the gratings are made in place, and fSlices must keep the
        // potentials for AcceptPotential.
        std::vector<TArray> t = fSlices;
        const bool done = RunParallelBlocks(int(t.size()), mRunControl.threads, [&](int i) {
            MakePhaseGrating(t[std::size_t(i)], setup.sigma, setup.sliceThickness, setup.absorption);
        }, mRunControl.stop);
        if (!done) {
            DropWorkArrays();
            error = QStringLiteral("Calculation Canceled");
            return false;
        }
        fTransmission = std::move(t);
        fTransmissionPending = false;
    }
    // Raised before the wave is touched, so beams selected from the previous wave cannot pass as
    // current even if a later step fails.
    ++fWaveVersion;
    if (!fWave || fWave->Width() != w || fWave->Height() != h)
        fWave = std::make_unique<TArray>(w, h, TArray::kComplex);
    if (!fWave->HasData()) {
        error = QStringLiteral("Not enough memory for a wave of %1 x %2").arg(w).arg(h);
        DropWorkArrays();
        return false;
    }
    *fWave = std::complex<float>(1.0f, 0.0f);
    // The wave now holds the uniform incident wave of amplitude 1 in real space.
    fWaveReciprocal = false;
    TMultisliceStep step;
    if (!step.Prepare(w, h, error)) {
        DropWorkArrays();
        return false;
    }
    for (int s = 0; s < slices; ++s) {
        // Checked before each slice, so a stop takes effect within one slice's work.
        if (mRunControl.stop && mRunControl.stop->load()) {
            DropWorkArrays();
            error = QStringLiteral("Calculation Canceled");
            return false;
        }
        // The gratings repeat through the thickness: with 3 of them, 7 slices use 0, 1, 2, 0, 1,
        // 2, 0.
        if (!step.Run(fWave->Data(), fTransmission[std::size_t(s) % fTransmission.size()].Data(), fPropagator->Data(),
                      mRunControl.threads)) {
            DropWorkArrays();
            error = QStringLiteral("No Fourier transform plan for %1 x %2").arg(w).arg(h);
            return false;
        }
    }
    // The steps wrote through the raw pointer, so anything the array had cached about its contents
    // is out of date.
    fWave->ResetCaches();
    return true;
}

// Unlike the later waves, this one may have zero slices and is then the incident wave.
bool TRefinementSimulation::CalculateInitialExitWaveFunction(QString& error)
{
    TakeWavelength();
    if (!Multislice(SliceCountForThickness(), error))
        return false;
    ForwardFFTOfBuffer(fWave->Data(), fWave->Width(), fWave->Height());
    ++fWaveVersion;
    fWave->ResetCaches();
    fWaveReciprocal = true;
    // Just the first wave is stored here, so that RestoreExitWave has something to return to;
    // later ones replace it through SaveExitWave.
    if (!fSavedWave) {
        fSavedWave = std::make_unique<TArray>(*fWave);
        fSavedWaveReciprocal = true;
    }
    return true;
}

bool TRefinementSimulation::CalculateNewExitWaveFunction(QString& error)
{
    TakeWavelength();
    if (!Multislice(NewWaveSliceCount(), error))
        return false;
    ForwardFFTOfBuffer(fWave->Data(), fWave->Width(), fWave->Height());
    // The same buffer now holds the transform, so it counts as a new wave for the beam selection.
    ++fWaveVersion;
    fWave->ResetCaches();
    fWaveReciprocal = true;
    return true;
}

bool TRefinementSimulation::CheckImageSize(const TImage& image, QString& error) const
{
    // The size of the potentials decides once they exist, since the wave is made to that size;
    // before that the sampling settings stand in.
    const int w = fSlices.empty() ? mSamplingWidth : fSlices.front().Width();
    const int h = fSlices.empty() ? mSamplingHeight : fSlices.front().Height();
    if (!image.HasPixels() || image.Width() != w || image.Height() != h) {
        error = QStringLiteral("The image (%1 x %2) does not have the size of the simulation (%3 x %4)")
                    .arg(image.HasPixels() ? image.Width() : 0)
                    .arg(image.HasPixels() ? image.Height() : 0)
                    .arg(w)
                    .arg(h);
        return false;
    }
    return true;
}

// Expects data of the image's size, which CheckImageSize has established before. The type passed
// must match the array: complex for the full wave, real for an amplitude, a phase or an intensity.
bool TRefinementSimulation::WriteIntoImage(TImage& image, const TArray& data, bool complex) const
{
    image.SetData(data.Data(), complex ? kPixelComplex32 : kPixelFloat32);
    image.SetCellAngle(mSpecimen ? mSpecimen->GetCellAngle() : 90.0f);
    image.FlipVertical();
    return true;
}

// Writes the wave into the image in real space and leaves fWave untransformed as well. A following
// CalculateImage sees that from the flag and transforms it then.
bool TRefinementSimulation::CalculateNewExitWaveFunction(TImage& image, ExitWaveMode mode, QString& error)
{
    if (mode != kExitWaveAmplitude && mode != kExitWavePhase && mode != kExitWaveComplex) {
        error = QStringLiteral("Unknown exit-wave mode %1").arg(int(mode));
        return false;
    }
    if (!CheckImageSize(image, error))
        return false;
    TakeWavelength();
    if (!Multislice(NewWaveSliceCount(), error))
        return false;
    // The amplitude or phase is taken from a copy, because fWave is still needed whole for
    // imaging.
    TArray out(*fWave);
    if (mode == kExitWaveAmplitude)
        out.Modulus(false);
    else if (mode == kExitWavePhase)
        out.Phase(false);
    return WriteIntoImage(image, out, mode == kExitWaveComplex);
}

// The direct route writes real intensities into the image's own pixels, so a complex image has to
// go through a result array.
bool TRefinementSimulation::FormsImageDirectly(const TImage& image) const
{
    return mStrongCentralBeam && !image.IsComplex();
}

// Forms an image from the current exit wave, at the refinement's focus and with the present
// microscope. Changing the focus or the lens needs no new wave. `statistics` and `copy` take
// effect on the direct route alone.
bool TRefinementSimulation::CalculateImage(TImage& image, QString& error, bool statistics, float* copy)
{
    if (!fWave || !fWave->HasData()) {
        error = QStringLiteral("There is no exit wave to form an image from");
        return false;
    }
    if (!mMicroscope) {
        error = QStringLiteral("The simulation has no microscope");
        return false;
    }
    if (!CheckImageSize(image, error))
        return false;
    // Done once per wave; the flag keeps a second image from transforming it again.
    if (!fWaveReciprocal) {
        ForwardFFTOfBuffer(fWave->Data(), fWave->Width(), fWave->Height());
        ++fWaveVersion;
        fWave->ResetCaches();
        fWaveReciprocal = true;
    }
    // The selection reads the wave, the aperture, the grid and the smallest
    // intensity; a phase plate in the beam is made anew for every image.
    const TLensModel selecting = LensModel(mMicroscope->focus);
    const auto sameSelection = [](const TLensModel& a, const TLensModel& b) {
        return a.apertureInner == b.apertureInner && a.apertureOuter == b.apertureOuter &&
               a.apertureH == b.apertureH && a.apertureK == b.apertureK && a.minimumIntensity == b.minimumIntensity &&
               a.grid.aStar == b.grid.aStar && a.grid.bStar == b.grid.bStar &&
               a.grid.cosGammaStar == b.grid.cosGammaStar && a.grid.sinGammaStar == b.grid.sinGammaStar;
    };
    const bool plate = mMicroscope->phasePlate && mMicroscope->phasePlate->active;
    // The focus is not part of the comparison, so a trial that changes nothing but the focus
    // reuses the beams. A new wave, another aperture or another grid selects them again, and an
    // active phase plate does so for each image.
    if (!fBeamsKept || plate || fBeamsWaveVersion != fWaveVersion || !sameSelection(fBeamsLens, selecting)) {
        // Cleared before collecting, so an interrupted selection is not taken for a valid one.
        fBeamsKept = false;
        CollectImageBeams(*fWave, fBeams);
        fBeamsKept = !plate;
        fBeamsWaveVersion = fWaveVersion;
        fBeamsLens = selecting;
    }
    const TBeamList& beams = fBeams;
    if (mRunControl.stop && mRunControl.stop->load()) {
        error = QStringLiteral("Calculation Canceled");
        return false;
    }
    TakeWavelength();
    const TLensModel lens = LensModel(mFocus);
    const int w = fWave->Width(), h = fWave->Height();
    if (FormsImageDirectly(image)) {
        // Straight into the image, rows in the flipped order, through the kept
        // wave: no copy, no flip pass and nothing allocated after the first.
        if (!fImageWork)
            fImageWork = std::make_unique<TLinearImageWork>();
        if (!FormLinearImageInto(beams, lens, w, h, *fImageWork, image.GetData(), true, mRunControl.threads,
                                 copy)) {
            error = QStringLiteral("Failed to allocate requested memory");
            return false;
        }
        // The pixels were written through the raw pointer, past anything the array caches.
        image.GetArray()->ResetCaches();
        // The rows are already in flipped order, and flipping mirrors the cell: an angle of 120
        // degrees becomes 60.
        image.SetCellAngle(180.0f - (mSpecimen ? mSpecimen->GetCellAngle() : 90.0f));
        if (statistics)
            image.ComputeStatistics();
        return true;
    }
    TArray result(1, 1, TArray::kReal);
    // The linear form serves a strong central beam. The non-linear one also takes the stop flag
    // and reports its own error, while a linear failure gets the general text below.
    const bool ok = mStrongCentralBeam
                        ? FormLinearImage(beams, lens, w, h, result, mRunControl.threads)
                        : FormNonLinearImage(beams, lens, w, h, result, mRunControl.threads, mRunControl.stop, error);
    if (!ok) {
        if (error.isEmpty())
            error = QStringLiteral("Failed to allocate requested memory");
        return false;
    }
    return WriteIntoImage(image, result, false);
}

// Stores a copy together with the space it is in, because the samples alone do not tell real from
// reciprocal. Without a current wave the earlier copy stays.
void TRefinementSimulation::SaveExitWave()
{
    if (!fWave)
        return;
    fSavedWave = std::make_unique<TArray>(*fWave);
    fSavedWaveReciprocal = fWaveReciprocal;
}

void TRefinementSimulation::RestoreExitWave()
{
    if (!fSavedWave)
        return;
    // Copied rather than moved, so the same saved wave can be restored after several rejected
    // trials. The raised version makes the next image select its beams again.
    fWave = std::make_unique<TArray>(*fSavedWave);
    ++fWaveVersion;
    fWaveReciprocal = fSavedWaveReciprocal;
}

// Stores the tilt, thickness, focus and microscope in the one slot that RestoreParameters reads,
// replacing what was there. The wave and the potentials are saved separately.
void TRefinementSimulation::SaveParameters()
{
    for (int i = 0; i < 4; ++i)
        fSavedTilt[i] = mLaueCircle[i];
    fSavedThickness = mThickness;
    fSavedFocus = mFocus;
    if (mMicroscope)
        fSavedMicroscope = *mMicroscope;
}

// Writes a snapshot into the caller's object, independent of the slots of SaveParameters and
// SaveExitWave, so several can exist side by side. The wave is copied in full. Potentials and
// atoms are not part of it.
void TRefinementSimulation::KeepState(TKeptState& state) const
{
    for (int i = 0; i < 4; ++i)
        state.tilt[i] = mLaueCircle[i];
    state.thickness = mThickness;
    state.focus = mFocus;
    if (mMicroscope)
        state.microscope = *mMicroscope;
    state.wave = fWave ? std::make_unique<TArray>(*fWave) : nullptr;
    state.waveReciprocal = fWaveReciprocal;
}

void TRefinementSimulation::BringBackState(const TKeptState& state)
{
    bool moved = false;
    for (int i = 0; i < 4; ++i) {
        moved = moved || mLaueCircle[i] != state.tilt[i];
        mLaueCircle[i] = state.tilt[i];
    }
    // The propagator depends on the tilt; when none of the values differs, the present one is kept
    // and its recalculation saved.
    if (moved)
        fPropagatorPending = true;
    mThickness = state.thickness;
    mFocus = state.focus;
    if (mMicroscope)
        *mMicroscope = state.microscope;
    // A snapshot taken without a wave leaves the current one in place.
    if (state.wave) {
        fWave = std::make_unique<TArray>(*state.wave);
        fWave->ResetCaches();
        ++fWaveVersion;
        fWaveReciprocal = state.waveReciprocal;
        // The wave brought back also becomes the saved one, so a later RestoreExitWave returns to
        // this state and not to an older wave.
        SaveExitWave();
    }
}

// Puts back what SaveParameters stored. The exit wave still belongs to the rejected parameters
// until RestoreExitWave or a new calculation replaces it.
void TRefinementSimulation::RestoreParameters()
{
    bool moved = false;
    for (int i = 0; i < 4; ++i) {
        moved = moved || mLaueCircle[i] != fSavedTilt[i];
        mLaueCircle[i] = fSavedTilt[i];
    }
    if (moved)
        fPropagatorPending = true;
    mThickness = fSavedThickness;
    mFocus = fSavedFocus;
    if (mMicroscope)
        *mMicroscope = fSavedMicroscope;
}
