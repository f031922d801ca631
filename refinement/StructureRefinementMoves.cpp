// One trial of the structure refinement: random shift of a group, potential
// update, simulated image, image match, Metropolis rule and energy vetoes.
#include "refinement/StructureRefinementRun.h"
#include "refinement/RefinementSymmetry.h"

#include <algorithm>
#include <cmath>

#include "analysis/comparison/ComparisonMeasures.h"
#include "analysis/comparison/ExperimentalImages.h"
#include "analysis/comparison/ImageComparison.h"
#include "core/Rounding.h"
#include "core/numerics/Random.h"
#include "image/PixelDataType.h"
#include "image/SparseImage.h"
#include "image/TImage.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/refinement/TRefinementSimulation.h"

namespace structure_refinement_moves {

// Folds a fractional coordinate back by one cell at most: -0.03 becomes 0.97 and 1.02 becomes
// 0.02, while exactly 0.0 and 1.0 stay. A shift of more than a whole cell would still end outside.
double WrapOnce(double v)
{
    if (v < 0.0)
        return v + 1.0;
    if (v > 1.0)
        return v - 1.0;
    return v;
}

// Adds the parts of the shift that the atom's flag bits allow: 1, 2 and 4 for x, y and z, 8 for
// the Debye-Waller value, 16 for the occupancy. Flags 5, for example, move x and z and leave the
// rest alone.
void ApplyToAtom(TAtom& atom, std::uint8_t flags, const TTrialShift& s)
{
    if (flags & 1)
        atom.x = WrapOnce(atom.x + double(s.dx));
    if (flags & 2)
        atom.y = WrapOnce(atom.y + double(s.dy));
    if (flags & 4)
        atom.z = WrapOnce(atom.z + double(s.dz));
    if (flags & 8)
        atom.b = std::max(0.0, atom.b + double(s.dDebyeWaller));
    // Only the lower end is clamped, so an occupancy may grow past 1; UpdateTrialPotential then
    // has a fallback.
    if (flags & 16)
        atom.occupancy = std::max(0.0, atom.occupancy + double(s.dOccupancy));
}

// Guards the unchecked indexing in the functions that shift or restore a group. The group must
// exist, have at least one atom, hold an index and a flag for each of them, and point only at
// atoms inside the array being moved.
bool GroupIsValid(const StructureRefinement& e, int g)
{
    if (!e.mSpecimen || g < 0 || g >= e.mRefinementList.numGroups || g >= int(e.mRefinementList.groups.size()))
        return false;
    const TRefinementGroup& group = e.mRefinementList.groups[std::size_t(g)];
    if (group.numInGroup < 1 || int(group.atomIndex.size()) < group.numInGroup ||
        int(group.refinementFlag.size()) < group.numInGroup)
        return false;
    // Symmetry mode moves the basis atoms; otherwise the specimen's.
    const int limit = e.mUseSymmetryElements ? int(e.mBasisAtoms.size()) : e.mSpecimen->atomCount;
    for (int k = 0; k < group.numInGroup; ++k)
        if (group.atomIndex[std::size_t(k)] < 0 || group.atomIndex[std::size_t(k)] >= limit)
            return false;
    return true;
}

// The index refers to the basis atoms in symmetry mode and to the specimen's atoms otherwise, the
// same choice GroupIsValid makes for its limit. The index is not checked here.
TAtom& MovedAtom(StructureRefinement& e, int index)
{
    return e.mUseSymmetryElements ? e.mBasisAtoms[std::size_t(index)] : e.mSpecimen->atoms[index];
}

// Writes the simulation of the current structure into trial by the comparison type.
bool Simulate(StructureRefinement& e, TImage& trial, bool testStop, QString& error,
              TRefinementStep* failed = nullptr)
{
    TRefinementSimulation& sim = *e.mSimulation;
    bool ok;
    // Set before each stage runs, so that after a false return it names the stage that was under
    // way.
    if (failed)
        *failed = TRefinementStep::ExitWave;
    if (e.mAnnealing.imageComparisonType == 1) {
        ok = sim.CalculateNewExitWaveFunction(error);
        // A stop request between wave function and image ends the trial early. The result is false
        // although error was not set, so callers can't rely on a message.
        if (ok && testStop && e.mStopRequested.load())
            return false;
        if (ok && failed)
            *failed = TRefinementStep::Image;
        ok = ok && sim.CalculateImage(trial, error);
    } else {
        // Types 2, 3 and 4 become modes 0, 1 and 2; the clamp sends anything lower to 0 and
        // anything higher to 2. Here the wave function call fills trial directly, without a
        // separate image step.
        const int mode = std::clamp(e.mAnnealing.imageComparisonType - 2, 0, 2);
        ok = sim.CalculateNewExitWaveFunction(trial, ExitWaveMode(mode), error);
    }
    if (ok) {
        // The simulated cell: a x b in Angstrom over the sampling.
        trial.SetScale(float(e.mSpecimen->a) / float(trial.Width()), float(e.mSpecimen->b) / float(trial.Height()));
        trial.SetCalibrationUnit(kUnitAngstrom);
    }
    return ok;
}

// The sparse (electron-counting) form of the copy: amplitudes are counted as
// intensities; the rounded electron count in both the first and later trials.
std::unique_ptr<TImage> SparseOf(const StructureRefinement& e, const TImage& copy, double electrons)
{
    const bool amplitude = e.mAnnealing.imageComparisonType == 2;
    // Works on its own copy because the squaring below would otherwise change the caller's image.
    TImage source(copy);
    if (amplitude && source.GetArray())
        source.GetArray()->Sqr();
    // Drawn from the run's generator: a run with a seed repeats its sparse images.
    const std::uint32_t seed = 1u + std::uint32_t(Ran1() * 2147483646.0);
    std::unique_ptr<TImage> sparse(CreateSparseImage(source, RoundToInt(electrons), 100.0, e.mThreads, false, seed));
    if (!sparse)
        return nullptr;
    sparse->SetScale(copy.XScale(), copy.YScale());
    sparse->SetCalibrationUnit(copy.GetCalibrationUnit());
    // Back from counts to amplitudes, so that the sparse image is comparable with an amplitude
    // image again.
    if (amplitude && sparse->GetArray())
        sparse->GetArray()->Sqrt();
    return sparse;
}

// Only the local rectangle around the moved group is counted again: its share
// of the electrons (by area) drawn over the cut, pasted into a copy of the
// accepted sparse image. Null when the rectangle or the kept image do not fit.
std::unique_ptr<TImage> LocalSparseOf(const StructureRefinement& e, const TImage& copy, const TIntRect& r)
{
    const TImage* kept = e.mCurrentSparseImage.get();
    const int w = r.right - r.left, h = r.bottom - r.top;
    // The kept image must match the new copy in size and in being real or complex, and the
    // rectangle must lie wholly inside, since the paste below writes into the same pixel
    // positions.
    if (!kept || kept->Width() != copy.Width() || kept->Height() != copy.Height() ||
        kept->IsComplex() != copy.IsComplex() || w < 1 || h < 1 || r.left < 0 || r.top < 0 ||
        r.right > copy.Width() || r.bottom > copy.Height())
        return nullptr;
    TImage cut(w, h, copy.IsComplex() ? kPixelComplex32 : kPixelFloat32);
    if (!cut.HasPixels())
        return nullptr;
    const TIntRect whole{0, 0, w, h};
    copy.CopyRegionTo(&r, &cut, &whole, 1.0f);
    cut.SetScale(copy.XScale(), copy.YScale());
    // A 64 x 64 cut from a 256 x 256 image has 4096 / 65536 = 1/16 of the area, so with 160000
    // electrons it is given 10000. This keeps the dose per pixel equal to that of the
    // surroundings.
    const double share = double(w) * h / (double(copy.Width()) * copy.Height());
    std::unique_ptr<TImage> part = SparseOf(e, cut, e.electronCount * share);
    if (!part || part->IsComplex() != kept->IsComplex())
        return nullptr;
    // The accepted image itself stays untouched, because the trial may still be rejected.
    auto sparse = std::make_unique<TImage>(*kept);
    part->CopyRegionTo(&whole, sparse.get(), &r, 1.0f);
    return sparse;
}

// The trial image as compared: resampled to the experimental sampling and size,
// optionally made sparse and smoothed. The sparse form before smoothing goes to candidate.
// A saved starting sparse image stands for the structure the run starts from: only the
// evaluation of that structure takes it, never a trial (which would then match unseen).
std::unique_ptr<TImage> ComparedCopy(StructureRefinement& e, const TImage& trial, std::unique_ptr<TImage>* candidate,
                                     QString& why, const TIntRect* localRect = nullptr, bool startingStructure = false)
{
    auto copy = std::make_unique<TImage>(trial);
    if (e.mExperimentalSampling > 0.0f && !copy->AdjustSampling(e.mExperimentalSampling, &why))
        return nullptr;
    const TImage& exp = *e.mExperimentalImage;
    if (copy->Width() != exp.Width() || copy->Height() != exp.Height()) {
        // A pixel more or less from rounding the resampled size.
        if (!AdjustImageSize(copy, exp.Width(), exp.Height(), why))
            return nullptr;
        copy->SetScale(exp.XScale(), exp.YScale());
    }
    if (e.mSparseImage) {
        std::unique_ptr<TImage> sparse;
        // The saved image is used only while no sparse image has been accepted yet; once
        // mCurrentSparseImage is set, a later evaluation draws a new one.
        if (startingStructure && e.mUseStartingSparseImage && e.mStartingSparseImage && !e.mCurrentSparseImage)
            sparse = std::make_unique<TImage>(*e.mStartingSparseImage);
        else if (e.mUseLocalImageMatch && localRect && !e.mRecalculateSparseImage)
            sparse = LocalSparseOf(e, *copy, *localRect);
        // Reached for a full count and also when the local count returned null, so a rectangle
        // that doesn't fit costs time but doesn't fail the trial.
        if (!sparse)
            sparse = SparseOf(e, *copy, e.electronCount);
        if (!sparse)
            return nullptr;
        // Taken before the filter on purpose: later local trials paste raw counts into this image
        // and then smooth the whole. Keeping the smoothed form would filter the surroundings again
        // with every accepted trial.
        if (candidate)
            *candidate = std::make_unique<TImage>(*sparse);
        if (e.mSmoothImage)
            sparse->AnnularLowPassFilter(float(e.mFrequencyCutoff), 0);
        copy = std::move(sparse);
    }
    return copy;
}

} // namespace structure_refinement_moves

float RandomFloat()
{
    return float(Ran1());
}

// Draws a shift but moves nothing. Positions come out as fractions of the cell, and an invalid
// group gets the default shift. The flags of the group's first atom decide what is drawn;
// ApplyToAtom later applies each atom's own flags to it.
TTrialShift CreateRandomShift(StructureRefinement& e, int g)
{
    TTrialShift s;
    if (!structure_refinement_moves::GroupIsValid(e, g))
        return s;
    const std::uint8_t flags = e.mRefinementList.groups[std::size_t(g)].refinementFlag.front();
    const TAnnealingParameters& a = e.mAnnealing;
    const double span = double(a.startTemperature) - double(a.endTemperature);
    // The amplitude shrinks linearly with temperature from maxAmplitude at the start to a fifth of
    // it at the end. With start 10, end 2 and temperature 6 the factor is 0.2 + 0.8 * 4 / 8 = 0.6.
    // Without a positive span it stays at 0.2.
    const double amplitude =
        double(a.maxAmplitude) * (0.2 + 0.8 * (span > 0 ? (double(a.temperature) - a.endTemperature) / span : 0.0));
    const double cell[3] = {e.mSpecimen->a, e.mSpecimen->b, e.mSpecimen->c};
    float* axis[3] = {&s.dx, &s.dy, &s.dz};
    // Uniform between minus and plus the amplitude, then divided by the cell length to turn a
    // distance into a fraction.
    auto oneAxis = [&](int k) { *axis[k] = float((amplitude - UniformRandom(2.0 * amplitude)) / cell[k]); };
    // Up to 0.2 either way, whatever the temperature; only the position shifts cool down.
    auto smallChange = [] { return float(0.2 - UniformRandom(0.4)); };
    if (e.mModifyOneByOne) {
        int listed[5], count = 0;
        for (int k = 0; k < 5; ++k)
            if (flags & (1u << k))
                listed[count++] = k;
        if (count == 0)
            return s;
        // Each flagged parameter is equally likely. Flags 9 list {0, 3}; a draw of 1.4 truncates
        // to 1 and picks 3, the Debye-Waller value. The min keeps a draw equal to count inside the
        // list.
        const int pick = listed[std::min(count - 1, int(UniformRandom(count)))];
        if (pick < 3)
            oneAxis(pick);
        else if (pick == 3)
            s.dDebyeWaller = smallChange();
        else
            s.dOccupancy = smallChange();
        return s;
    }
    int axes[3], n = 0;
    for (int k = 0; k < 3; ++k)
        if (flags & (1u << k))
            axes[n++] = k;
    if (n == 1) {
        oneAxis(axes[0]);
    } else if (n >= 2) {
        // Several axes are drawn together as one displacement in Cartesian space and converted
        // afterwards, so its length follows the amplitude and not the cell's proportions.
        double v[4] = {0, 0, 0, 0};
        if (n == 2)
            RandomDisplacement2D(amplitude, &v[axes[0]], &v[axes[1]]);
        else
            RandomDisplacement3D(amplitude, &v[0], &v[1], &v[2]);
        e.mSpecimen->CartesianToFractional(v);
        // In an oblique cell the conversion can give a component along an axis that is not
        // flagged; it is dropped here.
        for (int k = 0; k < 3; ++k)
            *axis[k] = (flags & (1u << k)) ? float(v[k]) : 0.0f;
    }
    if (flags & 8)
        s.dDebyeWaller = smallChange();
    if (flags & 16)
        s.dOccupancy = smallChange();
    return s;
}

// Moves the group's atoms and saves their former values in mGroupAtomsBeforeShift.
// UndoShiftOfGroup, UpdateTrialPotential and the bond checks read that one buffer, so it must run
// before them, and only the latest shift can be undone.
bool ApplyShiftToGroup(StructureRefinement& e, int g, const TTrialShift& shift)
{
    if (!structure_refinement_moves::GroupIsValid(e, g))
        return false;
    const TRefinementGroup& group = e.mRefinementList.groups[std::size_t(g)];
    if (!e.mUseSymmetryElements)
        RefinementLog(e, QString::asprintf("Number of atoms in the group is: %d\n", group.numInGroup));
    e.mGroupAtomsBeforeShift.clear();
    for (int k = 0; k < group.numInGroup; ++k) {
        const int index = group.atomIndex[std::size_t(k)];
        TAtom& atom = structure_refinement_moves::MovedAtom(e, index);
        e.mGroupAtomsBeforeShift.push_back(atom);
        // In symmetry mode the common shift is first converted for the atom's own site by
        // ShiftAtSite; the flags are applied to the result.
        structure_refinement_moves::ApplyToAtom(atom, group.refinementFlag[std::size_t(k)],
                                                e.mUseSymmetryElements ? ShiftAtSite(e, index, shift) : shift);
    }
    // The copies follow their basis atoms by the operators.
    if (e.mUseSymmetryElements)
        RegenerateFromBasis(e);
    return true;
}

// Takes back both halves of a trial, the potential and the atoms. The potential is reverted even
// if the group turns out to be invalid.
void UndoShiftOfGroup(StructureRefinement& e, int g, const TTrialShift&)
{
    if (e.mSimulation)
        e.mSimulation->RevertPotential();
    // The saved atoms, not the shift subtracted: clamped values come back exactly.
    if (!structure_refinement_moves::GroupIsValid(e, g))
        return;
    const TRefinementGroup& group = e.mRefinementList.groups[std::size_t(g)];
    const int n = std::min(group.numInGroup, int(e.mGroupAtomsBeforeShift.size()));
    for (int k = 0; k < n; ++k)
        structure_refinement_moves::MovedAtom(e, group.atomIndex[std::size_t(k)]) =
            e.mGroupAtomsBeforeShift[std::size_t(k)];
    if (e.mUseSymmetryElements)
        RegenerateFromBasis(e);
}

// Brings the potential in line with atoms already moved by ApplyShiftToGroup. One moved atom is
// tried as an incremental change; larger groups, symmetry mode and a refused change go to a full
// recalculation. The atoms hold their shifted values on return either way.
bool UpdateTrialPotential(StructureRefinement& e, int g, QString& error)
{
    TRefinementSimulation& sim = *e.mSimulation;
    const TRefinementGroup& group = e.mRefinementList.groups[std::size_t(g)];
    // In symmetry mode every copy moved: the whole potential.
    if (!e.mUseSymmetryElements && group.numInGroup == 1 && e.mGroupAtomsBeforeShift.size() == 1) {
        // The simulation applies the change itself, from the atom as it was.
        const int i = group.atomIndex.front();
        TAtom& atom = e.mSpecimen->atoms[i];
        const TAtom moved = atom;
        const TAtom& old = e.mGroupAtomsBeforeShift.front();
        TAtomChange change;
        change.atom = i;
        // Taken from the stored values, not from the drawn shift, so wrapping and clamping are
        // included: an x going from 0.99 to 0.01 gives -0.98.
        change.dx = moved.x - old.x;
        change.dy = moved.y - old.y;
        change.dz = moved.z - old.z;
        change.dB = moved.b - old.b;
        change.dOccupancy = moved.occupancy - old.occupancy;
        atom = old;
        QString why;
        if (sim.UpdatePotentialForAtom(change, why)) {
            atom = moved;  // exactly the shifted values, not old + difference
            return true;
        }
        atom = moved;  // e.g. an occupancy above 1: the whole potential instead
    }
    return sim.CalculateNewPotential(error);
}

// Lower is better for the fits computed here, as the Metropolis rule expects: a cross correlation
// of 0.95 becomes 0.05. A relative entropy that can't be computed gives NaN, which callers test
// with isfinite.
double ImageMatch(const StructureRefinement& e, const TImage& exp, const TImage* sigma, const TImage& sim, int dof)
{
    const TDoubleRect* rect = &e.mComparisonRect;
    switch (e.mAnnealing.fittingMethod) {
    case 0: return 1.0 - double(StatisticalCrossCorrelation(exp, sim, rect, 0));
    case 1: return double(ChiSquareInRect(exp, sim, sigma, rect, dof, e.mAnnealing.complexFittingMethod));
    case 3: {
        double v = 0;
        QString why;
        if (!RelativeEntropy(exp, sim, rect, &v, &why))
            return std::nan("");
        // Scaled by the number of pixels in the whole image, so the annealing temperature has to
        // suit values of that size.
        return v * double(exp.Width()) * double(exp.Height());
    }
    default: return 0.0;
    }
}

double LocalImageMatch(const StructureRefinement& e, const TImage& exp, const TImage& sim, const TIntRect& r)
{
    const double w = std::max(1, exp.Width()), h = std::max(1, exp.Height());
    // Pixel edges become fractions of the image, in the order top, left, bottom, right. A left
    // edge at 128 in a width of 512 is 0.25.
    const TDoubleRect region{r.top / h, r.left / w, r.bottom / h, r.right / w};
    const int dof = 2 * e.mRefinementList.numGroups;
    switch (e.mAnnealing.fittingMethod) {
    case 0: return 1.0 - double(StatisticalCrossCorrelation(exp, sim, &region, 0));
    case 1: return double(ChiSquareInRect(exp, sim, nullptr, &region, dof, e.mAnnealing.complexFittingMethod));
    default: return 0.0;
    }
}

// Judges a trial whose atoms and potential are already updated. A rejection restores the bond
// energies only; atoms and potential are put back by UndoShiftOfGroup. display and the accepted
// sparse image change only on acceptance.
bool AcceptNewStructure(StructureRefinement& e, TImage& trial, TImage& display, const TIntRect* localRect)
{
    QString error;
    if (!structure_refinement_moves::Simulate(e, trial, true, error) || e.mStopRequested.load())
        return false;
    std::unique_ptr<TImage> candidate;
    std::unique_ptr<TImage> copy = structure_refinement_moves::ComparedCopy(e, trial, &candidate, error, localRect);
    if (!copy) {
        // The trial is rejected; the reason (a failed resampling) goes to the log.
        if (!error.isEmpty())
            RefinementLog(e, error + QStringLiteral("\n"));
        return false;
    }
    TAnnealingParameters& a = e.mAnnealing;
    const double fit = ImageMatch(e, *e.mExperimentalImage, e.mSigmaImage.get(), *copy,
                                  2 * e.mRefinementList.numGroups);
    e.mTrialFit = fit;
    a.trialEnergy = float(fit);
    if (e.mIncludeBondDistances) {
        e.mPreviousBondEnergy = e.mBondEnergy;
        // Works on mTrialGroup, not on an argument, so that must name the group just shifted. Only
        // this group's energy is recomputed, and the total is carried forward by the difference.
        e.mBondEnergyChange = GroupBondEnergyChange(e);
        e.mBondEnergy = e.mPreviousBondEnergy + e.mBondEnergyChange;
    }
    if (e.mIncludeBondValenceSum) {
        e.mPreviousBondValenceEnergy = e.mBondValenceEnergy;
        // Called for what it stores: the unweighted energy in mBondValenceEnergy. The weighted
        // return value is not needed here.
        RefinementBondValenceEnergy(e);
        e.mBondValenceChange = e.mBondValenceEnergy - e.mPreviousBondValenceEnergy;
    }
    // A fit that is not a number never counts as a match.
    const float d = a.trialEnergy - a.currentEnergy;
    // A better or equal fit passes at once; a worse one passes with probability exp(-d /
    // temperature). For d = 0.01 at temperature 0.02 that is exp(-0.5), about 61 percent.
    bool accepted = std::isfinite(fit) && (d <= 0.0f || std::exp(-d / a.temperature) > RandomFloat());
    // With a local rectangle the local limit replaces the Metropolis verdict instead of adding to
    // it. The vetoes below can only turn an acceptance into a rejection.
    if (e.mUseLocalImageMatch && localRect) {
        e.mLocalMatch = LocalImageMatch(e, *e.mExperimentalImage, *copy, *localRect);
        accepted = std::isfinite(fit) && e.mLocalMatch < e.mLocalMatchLimit;
    }
    if (e.mIncludeBondDistances) {
        // The contact count comes last because it loops over all the specimen's atoms for each
        // moved atom; the short circuit skips it once the trial is already lost.
        accepted = accepted && e.BondEnergyChangeLimit() > e.mBondEnergyChange && TrialKeepsContacts(e);
    }
    if (e.mIncludeBondValenceSum)
        accepted = accepted && e.mMaxAllowedChangeInBondValenceSum >= std::abs(e.mBondValenceChange);
    // The energies were overwritten before the decision, so they must return to the accepted
    // values or the next trial would measure its change from a rejected structure.
    if (!accepted) {
        if (e.mIncludeBondDistances)
            e.mBondEnergy = e.mPreviousBondEnergy;
        if (e.mIncludeBondValenceSum)
            e.mBondValenceEnergy = e.mPreviousBondValenceEnergy;
        return false;
    }
    display = *copy;
    if (candidate)
        e.mCurrentSparseImage = std::move(candidate);
    a.currentEnergy = a.trialEnergy;
    e.mLastAcceptedFit = e.mTrialFit;
    e.mPreviousBondEnergy = e.mBondEnergy;
    e.mPreviousBondValenceEnergy = e.mBondValenceEnergy;
    return true;
}

// Sets the baseline that trials are compared with: full potential, simulation, fit. Unlike a trial
// it ignores stop requests during the simulation and applies no acceptance rule. The fits, display
// and sparse image are written only after every check has passed.
bool EvaluateCurrentStructure(StructureRefinement& e, TImage& trial, TImage& display, QString& error,
                              TRefinementStep* failed)
{
    if (failed)
        *failed = TRefinementStep::Potential;
    if (!e.mSimulation->CalculateNewPotential(error) ||
        !structure_refinement_moves::Simulate(e, trial, false, error, failed))
        return false;
    if (failed)
        *failed = TRefinementStep::Image;
    QString why;
    std::unique_ptr<TImage> sparse;
    std::unique_ptr<TImage> copy = structure_refinement_moves::ComparedCopy(e, trial, &sparse, why, nullptr, true);
    if (!copy) {
        error = QStringLiteral("The simulated image could not be brought to the experimental sampling") +
                (why.isEmpty() ? QString() : QStringLiteral(": ") + why);
        return false;
    }
    const double fit = ImageMatch(e, *e.mExperimentalImage, e.mSigmaImage.get(), *copy,
                                  2 * e.mRefinementList.numGroups);
    if (!std::isfinite(fit)) {
        error = QStringLiteral("The simulated image cannot be compared with the experimental image");
        return false;
    }
    e.mTrialFit = e.mLastAcceptedFit = fit;
    // Both energies get the same value, so the first trial's difference is measured from this
    // structure.
    e.mAnnealing.trialEnergy = e.mAnnealing.currentEnergy = float(fit);
    display = *copy;
    // Its sparse image is the accepted one: local trials paste into it.
    if (sparse)
        e.mCurrentSparseImage = std::move(sparse);
    // The structure as it is now is the accepted one that trials start from.
    e.mSimulation->AcceptPotential();
    return true;
}
