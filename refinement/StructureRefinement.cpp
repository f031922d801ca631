/*
 * Gives a refinement engine its structure and settings, turns the atoms to refine into groups a
 * run can move, and writes the refined structure out. TakeSimulation brings in a structure: it
 * copies the simulation, points mSpecimen into that copy, builds the crystal model on it and reads
 * the source crystal's operators. CopyRetainedSettings has to come after it, because it compares
 * the file name set there. BuildGroupsOfActiveAtoms then works on the crystal model, and Save
 * takes the basis atoms and operators held by the engine when symmetry is in use.
 */
#include "refinement/StructureRefinement.h"
#include "refinement/StructureRefinementRun.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

#include "crystal/model/CCrystal.h"
#include "crystal/model/SymmetryOperators.h"
#include "crystal/model/TCrystal.h"
#include "image/TImage.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/refinement/TRefinementSimulation.h"

std::unique_ptr<StructureRefinement> gRefinementSettings;
// Read while an engine is being constructed, so a later change does not reach engines that already
// exist.
TAnnealingParameters gDefaultAnnealingParameters;

namespace structure_refinement_record {
std::int32_t gDefaultSeed = 0;
}

// Engines already made keep their mRandomSeed, and a copied engine takes the seed of its source,
// not this one.
void SetStructureRefinementDefaultSeed(std::int32_t seed)
{
    structure_refinement_record::gDefaultSeed = seed;
}

void InitAnnealingParameters(TAnnealingParameters& p)
{
    p = TAnnealingParameters{};
}

void CopyAnnealingParameters(TAnnealingParameters& destination, const TAnnealingParameters& source)
{
    destination = source;
}

namespace structure_refinement_record {

std::unique_ptr<TImage> CopyOf(const std::unique_ptr<TImage>& image)
{
    return image ? std::make_unique<TImage>(*image) : nullptr;
}

} // namespace structure_refinement_record

StructureRefinement::StructureRefinement()
{
    mAnnealing = gDefaultAnnealingParameters;
    mRandomSeed = structure_refinement_record::gDefaultSeed;
}

// The order matters: TakeSimulation sets mStructureFileName, which CopyRetainedSettings compares,
// and it also clears the group list and sets mRefineAllAtoms. Run the other way round, it would
// wipe the retained choices. When no retained settings match, the defaults assigned first remain.
StructureRefinement::StructureRefinement(const TSimulation& simulation)
{
    mAnnealing = gDefaultAnnealingParameters;
    mRandomSeed = structure_refinement_record::gDefaultSeed;
    TakeSimulation(simulation);
    CopyRetainedSettings();
}

// The members are listed by hand, so a new setting keeps its in-class default in every copy until
// it is added here. The simulation, specimen and crystal pointers start null, and mLifeToken is a
// fresh token, so a holder of the source's token never mistakes the copy for the source.
StructureRefinement::StructureRefinement(const StructureRefinement& o)
{
    mIncludeImageComparison = o.mIncludeImageComparison;
    mIncludeBondDistances = o.mIncludeBondDistances;
    mCalculateBondStrengths = o.mCalculateBondStrengths;
    mIncludeBondValenceSum = o.mIncludeBondValenceSum;
    mUseSymmetryElements = o.mUseSymmetryElements;
    mSourceSpaceGroup = o.mSourceSpaceGroup;
    mSourceHexagonal = o.mSourceHexagonal;
    mModifyOneByOne = o.mModifyOneByOne;
    mActiveBondStrengths = o.mActiveBondStrengths;
    mRunEnergyMinimization = o.mRunEnergyMinimization;
    mUseStartingSparseImage = o.mUseStartingSparseImage;
    mRecalculateSparseImage = o.mRecalculateSparseImage;
    mBondValenceWeight = o.mBondValenceWeight;
    mImageComparisonWeight = o.mImageComparisonWeight;
    mCutoffImageMatchingEnergy = o.mCutoffImageMatchingEnergy;
    mComparisonRect = o.mComparisonRect;
    mTimeBetweenFrames = o.mTimeBetweenFrames;
    mActiveElementNumber = o.mActiveElementNumber;
    // Derived from the copied list rather than from o.mNumActiveElements, so that count and list
    // agree in the copy.
    mNumActiveElements = int(mActiveElementNumber.size());
    mRefineAllAtoms = o.mRefineAllAtoms;
    mRefinementList = o.mRefinementList;
    mRefinementFlags = o.mRefinementFlags;
    mBondStrengthList = o.mBondStrengthList;
    mAnnealing = o.mAnnealing;
    mChemicalBondData = o.mChemicalBondData;
    // The count bounds walks over a fixed array of kMaxChemicalBonds entries, so it is forced into
    // 0..20: 25 becomes 20 and -1 becomes 0.
    mChemicalBondData.numberOfBonds =
        std::int16_t(std::clamp<int>(o.mChemicalBondData.numberOfBonds, 0, kMaxChemicalBonds));
    mSparseImage = o.mSparseImage;
    mSmoothImage = o.mSmoothImage;
    electronCount = o.electronCount;
    mFrequencyCutoff = o.mFrequencyCutoff;
    mBondingPotentialType = o.mBondingPotentialType;
    mUseTershoffPotential = o.mUseTershoffPotential;
    mMaxAllowedChangeInTershoffPotential = o.mMaxAllowedChangeInTershoffPotential;
    mMaxAllowedChangeInLenardJonesPotential = o.mMaxAllowedChangeInLenardJonesPotential;
    mMaxAllowedChangeInPairPotential = o.mMaxAllowedChangeInPairPotential;
    mMaxAllowedChangeInBondValenceSum = o.mMaxAllowedChangeInBondValenceSum;
    mStartingForceConstant = o.mStartingForceConstant;
    mDeltaForceConstant = o.mDeltaForceConstant;
    mDeltaForceCycleIncrease = o.mDeltaForceCycleIncrease;
    mUseLocalImageMatch = o.mUseLocalImageMatch;
    mLocalAreaSide = o.mLocalAreaSide;
    mRunMolecularEnergyMinimization = o.mRunMolecularEnergyMinimization;
    mNumAlowedSuccessiveIncreaseInRunningAverage = o.mNumAlowedSuccessiveIncreaseInRunningAverage;
    mNumMaximumCycles = o.mNumMaximumCycles;
    useRefineTagGroups = o.useRefineTagGroups;
    keepAtLeastOneBond = o.keepAtLeastOneBond;
    numBondsToMaintain = o.numBondsToMaintain;
    maxBondDistance = o.maxBondDistance;
    mStructureFileName = o.mStructureFileName;
    mRandomSeed = o.mRandomSeed;
}

StructureRefinement::~StructureRefinement()
{
    // The crystal model points back at the specimen the simulation owns.
    mCrystal.reset();
    mSimulation.reset();
}

void StructureRefinement::TakeSimulation(const TSimulation& simulation, const std::vector<T4x4>* sourceOperators)
{
    // Made before anything is dropped, so an exception here leaves the engine as it was. The
    // argument is read again below for its path, so it must outlive the resets that follow.
    auto made = std::make_unique<TRefinementSimulation>(simulation);
    mCrystal.reset();
    mFinalImage.reset();
    mBasisAtoms.clear();
    mSavedBasisAtoms.clear();
    mNumBasisAtoms = 0;
    // Group entries are indices into the old model's atoms and mean nothing for the new structure.
    ClearRefinementList();
    mSimulation = std::move(made);
    // A plain pointer into mSimulation: it has to be set again whenever mSimulation is replaced.
    mSpecimen = &mSimulation->Specimen();
    // The specimen dies with this engine's simulation, so the table it reads stays here.
    mSpecimen->refinementBondTable = [this] { return ChemicalBondEntries(*this); };
    mDocumentPath = simulation.mDocumentPath;
    mStructureFileName = QFileInfo(mDocumentPath).fileName();
    mCrystal = std::make_unique<CCrystal>(mSpecimen, this);
    mSymmetryOperators.clear();
    mNumSymmetryOperators = 0;
    mSymmetryCopies.clear();
    // The operators of the crystal the specimen was cut from, in the specimen's frame.
    // They are the crystal's own list rather than its group number read again from the
    // space-group table: a CIF structure brings its operators (and its setting) with it,
    // and for a table group in the crystal's own cell the two give the same operators.
    // The source is alive here (it belongs to the simulation being copied) but not for
    // long: a document opened for the run closes at once. The copy forgets it, so that
    // neither a later copy of this engine nor a window showing its model reads a crystal
    // that is gone.
    std::vector<T4x4> operators;
    // With operators handed in, the space group and the hexagonal flag keep the values this engine
    // already has, for instance those taken over by the copy constructor. Otherwise they start
    // from group 1 and are overwritten below if the specimen still knows its source crystal.
    if (!sourceOperators) {
        mSourceSpaceGroup = 1;
        mSourceHexagonal = false;
    }
    if (sourceOperators) {
        operators = *sourceOperators;
    } else if (const TCrystal* source = mSpecimen->sourceCrystal) {
        mSourceSpaceGroup = source->spaceGroup;
        mSourceHexagonal = source->hexagonalAxes;
        // A null operator table gives an empty list, and a count above kMaxOperators is cut to it,
        // which also keeps the int16 count passed on below within the crystal's own limit.
        for (int k = 0; source->operators && k < std::min(source->operatorCount, int(CCrystal::kMaxOperators)); ++k) {
            T4x4 op;
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    op[std::size_t(r)][std::size_t(c)] = source->operators[k][r][c];
            operators.push_back(op);
        }
    }
    mSourceOperators = std::move(operators);
    mSpecimen->sourceCrystal = nullptr;
    if (mSourceOperators.size() > 1) {
        // The operators are laid end to end, row by row, 16 doubles each, so element (k, r, c)
        // sits at 16k + 4r + c: operator 2, row 1, column 3 is at 39. That contiguous layout is
        // what lets the pointer below be read as an array of 4x4 matrices. The buffer lives only
        // to the end of this block.
        std::vector<double> flat;
        flat.reserve(mSourceOperators.size() * 16);
        for (const T4x4& op : mSourceOperators)
            for (const auto& row : op)
                flat.insert(flat.end(), row.begin(), row.end());
        mCrystal->SetSymmetryOperators(std::int16_t(mSourceOperators.size()),
                                       reinterpret_cast<const double(*)[4][4]>(flat.data()),
                                       mSpecimen->latticeTransform);
    }
    // Sized for the structure just opened, whatever an earlier one needed.
    mCrystal->SetActiveElements();
    // A new structure starts with all atoms of active elements refined; the constructor may
    // replace this afterwards with the retained choice.
    mRefineAllAtoms = true;
}

bool StructureRefinement::Open(const QString& path, QString& error)
{
    QString why;
    std::unique_ptr<TSimulationDocument> doc = TSimulationDocument::Open(path, why);
    if (!doc || !doc->Simulation()) {
        error = QStringLiteral("Error Reading the input file");
        if (!why.isEmpty())
            error += QStringLiteral(": ") + why;
        // Returning before TakeSimulation is what keeps the engine's present structure after a
        // failed read.
        return false;
    }
    TakeSimulation(*doc->Simulation());
    // The path given here replaces the one TakeSimulation took from the document, so Folder,
    // BaseName and the retained-settings comparison follow the file that was asked for. Retained
    // settings are not applied here; a caller that wants them calls CopyRetainedSettings
    // afterwards.
    mDocumentPath = path;
    mStructureFileName = QFileInfo(path).fileName();
    return true;
}

void StructureRefinement::ClearRefinementList()
{
    mRefinementList = TRefinementList{};
}

// The space group, the hexagonal flag and the random seed are not taken over; they stay this
// engine's own.
bool StructureRefinement::CopyRetainedSettings()
{
    const StructureRefinement* g = gRefinementSettings.get();
    // Only the file name is compared, not its folder. An empty name matches nothing, so an engine
    // without a structure neither gives nor receives settings.
    if (!g || g == this || g->mStructureFileName.isEmpty() || g->mStructureFileName != mStructureFileName)
        return false;
    mUseTershoffPotential = g->mUseTershoffPotential;
    mSparseImage = g->mSparseImage;
    mSmoothImage = g->mSmoothImage;
    mUseLocalImageMatch = g->mUseLocalImageMatch;
    mUseStartingSparseImage = g->mUseStartingSparseImage;
    mRecalculateSparseImage = g->mRecalculateSparseImage;
    electronCount = g->electronCount;
    mLocalAreaSide = g->mLocalAreaSide;
    mFrequencyCutoff = g->mFrequencyCutoff;
    mChemicalBondData = g->mChemicalBondData;
    mActiveBondStrengths = g->mActiveBondStrengths;
    mCalculateBondStrengths = g->mCalculateBondStrengths;
    // The list takes the retained length, whatever this engine had room for.
    mActiveElementNumber = g->mActiveElementNumber;
    mNumActiveElements = int(mActiveElementNumber.size());
    mAnnealing = g->mAnnealing;
    // The list holds atom indices, which is why it is taken only for a structure of the same name.
    // If it has groups, UsesListedAtomFlags becomes true for this engine as well.
    mRefinementList = g->mRefinementList;
    mBondStrengthList = g->mBondStrengthList;
    mRefineAllAtoms = g->mRefineAllAtoms;
    mShowFinalStructure = g->mShowFinalStructure;
    mIncludeImageComparison = g->mIncludeImageComparison;
    mIncludeBondDistances = g->mIncludeBondDistances;
    mIncludeBondValenceSum = g->mIncludeBondValenceSum;
    mUseSymmetryElements = g->mUseSymmetryElements;
    mModifyOneByOne = g->mModifyOneByOne;
    mRunEnergyMinimization = g->mRunEnergyMinimization;
    mImageComparisonWeight = g->mImageComparisonWeight;
    mMaxAllowedChangeInBondValenceSum = g->mMaxAllowedChangeInBondValenceSum;
    mMaxAllowedChangeInTershoffPotential = g->mMaxAllowedChangeInTershoffPotential;
    mMaxAllowedChangeInLenardJonesPotential = g->mMaxAllowedChangeInLenardJonesPotential;
    mMaxAllowedChangeInPairPotential = g->mMaxAllowedChangeInPairPotential;
    mCutoffImageMatchingEnergy = g->mCutoffImageMatchingEnergy;
    mRunMolecularEnergyMinimization = g->mRunMolecularEnergyMinimization;
    mNumMaximumCycles = g->mNumMaximumCycles;
    mNumAlowedSuccessiveIncreaseInRunningAverage = g->mNumAlowedSuccessiveIncreaseInRunningAverage;
    mStartingForceConstant = g->mStartingForceConstant;
    mDeltaForceConstant = g->mDeltaForceConstant;
    mDeltaForceCycleIncrease = g->mDeltaForceCycleIncrease;
    mBondingPotentialType = g->mBondingPotentialType;
    mTimeBetweenFrames = g->mTimeBetweenFrames;
    mComparisonRect = g->mComparisonRect;
    return true;
}

bool StructureRefinement::IsActiveElement(int atomicNumber) const
{
    // Both members are public and can get out of step, so the search stops at the shorter of the
    // two. With no active elements the result is false.
    const int n = std::min(mNumActiveElements, int(mActiveElementNumber.size()));
    return std::find(mActiveElementNumber.begin(), mActiveElementNumber.begin() + n, atomicNumber) !=
           mActiveElementNumber.begin() + n;
}

void StructureRefinement::SetImageArea(float top, float left, float bottom, float right)
{
    // NaN would pass through std::clamp unchanged, so anything not finite becomes 0, infinity
    // included. Finite values are clamped: 1.5 becomes 1.
    auto unit = [](float v) { return std::isfinite(v) ? std::clamp(double(v), 0.0, 1.0) : 0.0; };
    double t = unit(top), l = unit(left), b = unit(bottom), r = unit(right);
    // Edges given in reverse are swapped rather than rejected: top 0.75 with bottom 0.25 is stored
    // as 0.25 to 0.75.
    if (b < t)
        std::swap(t, b);
    if (r < l)
        std::swap(l, r);
    mComparisonRect = TDoubleRect{t, l, b, r};
}

void StructureRefinement::SetComparisonMethod(const QString& text)
{
    const QString s = text.toLower();
    if (s.contains(QLatin1Char('c')))
        mAnnealing.fittingMethod = 1;
    else if (s.contains(QLatin1Char('x')))
        mAnnealing.fittingMethod = 0;
}

void StructureRefinement::SetComparisonObject(const QString& text)
{
    const QString s = text.toLower();
    if (s.contains(QLatin1Char('a')))
        mAnnealing.imageComparisonType = 2;
    else if (s.contains(QLatin1Char('p')))
        mAnnealing.imageComparisonType = 3;
    else if (s.contains(QLatin1Char('c')))
        mAnnealing.imageComparisonType = 4;
    else if (s.contains(QLatin1Char('i')))
        mAnnealing.imageComparisonType = 1;
}

// The letter r has to be tested first because "real" also contains an a. "Amplitude and phase" has
// no r and so selects 1. Text with neither letter leaves the method as it was.
void StructureRefinement::SetComplexFittingMethod(const QString& text)
{
    const QString s = text.toLower();
    if (s.contains(QLatin1Char('r')))
        mAnnealing.complexFittingMethod = 0;
    else if (s.contains(QLatin1Char('a')))
        mAnnealing.complexFittingMethod = 1;
}

// Character i sets bit i, so the leftmost character is the lowest bit: "11100" gives 1 + 2 + 4 =
// 7, and "00011" gives 8 + 16 = 24. Characters after the fifth are ignored, and positions missing
// from a short text are off, so an empty text clears all flags.
void StructureRefinement::SetRefinementParameters(const QString& text)
{
    std::uint8_t flags = 0;
    for (int i = 0; i < std::min(5, int(text.size())); ++i)
        if (text.at(i) == QLatin1Char('1'))
            flags = std::uint8_t(flags | (1u << i));
    mRefinementFlags = flags;
}

int StructureRefinement::BuildGroupsOfActiveAtoms(bool keepAtomFlags)
{
    // Cleared first, so that each early return of 0 also leaves an empty list and no groups of an
    // earlier call survive.
    ClearRefinementList();
    if (!mCrystal || !mSpecimen)
        return 0;
    CCrystal& c = *mCrystal;
    // The view is switched before the atoms are counted, because the switch changes which atoms
    // the model holds. If it fails, no groups are made.
    if (bool(c.mSymmetryView) != mUseSymmetryElements && !c.SwitchSymmetryView(mUseSymmetryElements))
        return 0;
    // In the symmetry view the model's atoms are the asymmetric unit the moves act on.
    const int n = mUseSymmetryElements ? std::min<int>(c.mNumberOfAtoms, int(mBasisAtoms.size()))
                                       : std::min(c.mNumberOfAtoms, mSpecimen->atomCount);
    for (int i = 0; i < n; ++i) {
        TAtom& atom = c.mUnitCellAtoms[i];
        // Atoms in state 3 and atoms that already belong to a refinement group are left as they
        // are. Since atom is a reference, the state test below sees what MarkAtom has just done.
        if (mRefineAllAtoms && IsActiveElement(atom.atomicNumber) && atom.state != 3 && atom.refinementGroup < 1)
            c.MarkAtom(i, 1, 0);
        // With keepAtomFlags the flags chosen atom by atom survive; otherwise the common flags
        // overwrite them. This happens before the groups are built from these atoms.
        if (atom.state == 1 && !keepAtomFlags)
            atom.refineFlags = mRefinementFlags;
    }
    // Built in a local list and moved over only at the end, so a failed build does not leave half
    // a list in the engine.
    TRefinementList list;
    if (!c.BuildAtomGroups(list))
        return 0;
    for (TRefinementGroup& g : list.groups) {
        // Walks backwards so that an erase shifts only entries already checked. atomIndex and
        // refinementFlag run in parallel and must lose the same position: with n = 5, indices 2,
        // 9, 4 become 2, 4 and the flag of 9 goes too.
        for (std::size_t k = g.atomIndex.size(); k-- > 0;)
            if (g.atomIndex[k] >= n) {
                g.atomIndex.erase(g.atomIndex.begin() + std::ptrdiff_t(k));
                g.refinementFlag.erase(g.refinementFlag.begin() + std::ptrdiff_t(k));
            }
        g.numInGroup = int(g.atomIndex.size());
    }
    // A group that lost all its atoms would give a run nothing to move. The test relies on
    // numInGroup having been recounted in the loop above.
    list.groups.erase(std::remove_if(list.groups.begin(), list.groups.end(),
                                     [](const TRefinementGroup& g) { return g.numInGroup == 0; }),
                      list.groups.end());
    list.numGroups = int(list.groups.size());
    mRefinementList = std::move(list);
    return mRefinementList.numGroups;
}

void StructureRefinement::SetActiveElementList(const std::vector<int>& atomicNumbers)
{
    mActiveElementNumber = atomicNumbers;
    mNumActiveElements = int(mActiveElementNumber.size());
}

void StructureRefinement::SetSymmetryOperatorList(const double (*operators)[4][4], int count)
{
    // A negative count is treated as zero; the list is then emptied and the operators pointer is
    // not read.
    mSymmetryOperators.assign(std::size_t(std::max(0, count)), T4x4{});
    for (int k = 0; k < count; ++k)
        for (std::size_t r = 0; r < 4; ++r)
            for (std::size_t c = 0; c < 4; ++c)
                mSymmetryOperators[std::size_t(k)][r][c] = operators[k][r][c];
    mNumSymmetryOperators = int(mSymmetryOperators.size());
}

void StructureRefinement::SetBasisAtomList(const TAtom* atoms, int count)
{
    // The atoms must not come from mBasisAtoms itself, since assign may not be given a range of
    // its own vector. A count of zero or less empties the list.
    mBasisAtoms.assign(atoms, atoms + std::max(0, count));
    mNumBasisAtoms = int(mBasisAtoms.size());
}

QString StructureRefinement::Folder() const
{
    // An engine without a document still yields a usable folder, so Save can append a slash and a
    // name to the result in either case.
    if (mDocumentPath.isEmpty())
        return QDir::homePath();
    return QFileInfo(mDocumentPath).absolutePath();
}

QString StructureRefinement::BaseName() const
{
    // Only the last suffix is removed: "NaCl.v2.cif" gives "NaCl.v2".
    const QString name = QFileInfo(mDocumentPath).completeBaseName();
    return name.isEmpty() ? QStringLiteral("Structure") : name;
}

namespace structure_refinement_save {
TStructureSaveQuestion& Question()
{
    // Created at the first call, so a question can be installed even during static initialisation
    // of another source file. All engines share this one.
    static TStructureSaveQuestion question;
    return question;
}
} // namespace structure_refinement_save

// Installing an empty function removes the question; Save with an empty path then fails with a
// message.
void SetStructureSaveQuestion(TStructureSaveQuestion question)
{
    structure_refinement_save::Question() = std::move(question);
}

bool StructureRefinement::Save(const QString& path, QString& error)
{
    // Cleared at the start because a false return with an empty message tells the caller that the
    // user cancelled; each other failure below sets a text.
    error.clear();
    if (!mSimulation || !mSpecimen) {
        error = QStringLiteral("The refinement has no structure");
        return false;
    }
    QString target = path;
    if (target.isEmpty()) {
        const QString proposed = Folder() + QStringLiteral("/Refined-") + BaseName() + QStringLiteral(".at");
        const TStructureSaveQuestion& ask = structure_refinement_save::Question();
        if (!ask) {
            error = QStringLiteral("No file name was given for the refined structure");
            return false;
        }
        if (!ask(proposed, &target) || target.isEmpty())
            return false; // cancelled: nothing to report
    } else if (!target.contains(QLatin1Char('/'))) {
        // Only a bare name is placed in the engine's folder. A path with a slash, even a relative
        // one such as "out/x", is used as given.
        target = Folder() + QLatin1Char('/') + target;
    }
    // This applies to a path chosen in the dialog as well. "x.AT" is kept, "x.cif" becomes "x.at",
    // and whatever follows the last dot counts as the suffix, so "Fe2.5" becomes "Fe2.at".
    const QFileInfo info(target);
    if (info.suffix().compare(QStringLiteral("at"), Qt::CaseInsensitive) != 0)
        target = info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".at");
    // In symmetry-element mode the file keeps the symmetry the refinement kept.
    TSimulation::TExportSymmetry symmetry;
    // All three conditions are needed: with a single operator or no basis atoms there is no
    // symmetry to write, and the exporter gets a null pointer and writes the full cell.
    const bool withSymmetry = mUseSymmetryElements && mNumSymmetryOperators > 1 && !mBasisAtoms.empty();
    if (withSymmetry) {
        symmetry.spaceGroup = mSourceSpaceGroup;
        symmetry.hexagonal = mSourceHexagonal;
        symmetry.atoms = mBasisAtoms;
        // The count and the list are separate public members, so the smaller one bounds the loop.
        const int count = std::min<int>(mNumSymmetryOperators, int(mSymmetryOperators.size()));
        for (int k = 0; k < count; ++k) {
            double op[4][4];
            for (std::size_t r = 0; r < 4; ++r)
                for (std::size_t c = 0; c < 4; ++c)
                    op[r][c] = mSymmetryOperators[std::size_t(k)][r][c];
            symmetry.operators.push_back(FormatSymmetryOperator(op));
        }
    }
    if (!mSimulation->ExportSpecimenStructureFile(target, error, nullptr, withSymmetry ? &symmetry : nullptr)) {
        // The exporter's own message is kept if it gave one; the fallback ensures that a failed
        // write is not taken for a cancelled question.
        if (error.isEmpty())
            error = QStringLiteral("The file '%1' cannot be opened").arg(target);
        return false;
    }
    return true;
}
