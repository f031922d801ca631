// Making crystals: the default cell, from a structure file, from a list of
// Cartesian atoms, from another crystal's unit cell, and copies; with the
// operator block, the atom types and the out-of-memory stop they share.
#include <QString>
#include "core/WidgetSeams.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <map>
#include <new>
#include <numeric>
#include <vector>

#include "core/Alerts.h"
#include "core/Matrix4.h"
#include "core/platform/LargeTables.h"
#include "crystal/model/BondList.h"
#include "crystal/model/CCrystal.h"
#include "crystal/model/CellGeometry.h"
#include "crystal/model/SpaceGroups.h"
#include "crystal/model/TCoordinationShape.h"
#include "crystal/model/TCrystal.h"
#include "crystal/model/TStructureFileRecord.h"

namespace {

constexpr double kRadiansPerDegree = 1.5707963267948966 / 90.0;
// Unit-cell atoms a crystal may hold (basis x operators); larger cells are refused.
constexpr std::int64_t kMaxUnitCellAtoms = 20'000'000;

// The settings live in a function-local static, built on the first call and shared by all crystals
// of the process. The pointer stays null until SetStructureFileMicroscope stores a record.
std::unique_ptr<TStructureFileRecord>& LastStructureFileSettings()
{
    static std::unique_ptr<TStructureFileRecord> settings;
    return settings;
}

// The angles must already be in radians when this runs. The six values are plain copies of the
// moment: a later change of an angle does not reach them until this is called again.
void SetTrigonometry(TCrystal& x)
{
    x.cosAlpha = std::cos(x.alpha);
    x.cosBeta = std::cos(x.beta);
    x.cosGamma = std::cos(x.gamma);
    x.sinAlpha = std::sin(x.alpha);
    x.sinBeta = std::sin(x.beta);
    x.sinGamma = std::sin(x.gamma);
}

// Compacts atoms[0, n) in place over the atoms that repeat an earlier kept one
// (same element, |dx|, |dy|, |dz| <= 1e-7) and returns how many are kept. The
// kept atoms are hashed by boxes 1e-5 wide along each axis: a repeat lies in the
// atom's own box or, next to a face, in the neighbouring one. (Sorted by x
// alone, a supercell's whole planes of one x were searched for every atom.)
int DropRepeatedBasisAtoms(TAtom* atoms, int n)
{
    if (!atoms || n < 2)
        return std::max(0, n);
    constexpr double kSame = 1e-7, kBox = 1e-5;
    // Far or non-finite coordinates share end boxes: the exact test decides.
    const auto boxOf = [](double v) {
        const double b = std::floor(v / kBox);
        // The range test comes before the cast because converting an out-of-range double to an
        // integer is undefined. NaN fails both comparisons and then b > 0, so it lands in box 2.
        // Negative boxes wrap to large unsigned values, which is harmless since boxes are only
        // compared for equality and hashed.
        return b > -9e18 && b < 9e18 ? std::uint64_t(std::int64_t(b)) : std::uint64_t(b > 0 ? 1 : 2);
    };
    // The table size is the smallest power of two that is at least 2n and at least 16, so buckets
    // stay at most half as many as slots: n = 1000 stops at bits = 11, 2048 buckets. A power of
    // two is required because the mask picks the bucket.
    int bits = 4;
    while (bits < 31 && (std::int64_t(1) << bits) < 2 * std::int64_t(n))
        ++bits;
    const std::uint64_t mask = (std::uint64_t(1) << bits) - 1;
    const auto bucketOf = [mask](std::uint64_t bx, std::uint64_t by, std::uint64_t bz) {
        // Each axis gets its own odd multiplier so that swapped coordinates hash differently. The
        // shift folds high bits into the low ones, the only bits the mask keeps. Two boxes sharing
        // a bucket cost time but not correctness, as the exact test follows.
        const std::uint64_t h = bx * 0x9E3779B97F4A7C15ull ^ by * 0xC2B2AE3D27D4EB4Full ^ bz * 0x165667B19E3779F9ull;
        return std::size_t((h ^ (h >> 29)) & mask);
    };
    // head and next form one linked chain per bucket, holding slots of the compacted array rather
    // than original indices. A value of -1 ends a chain.
    TLargeVector<int> head(std::size_t(mask) + 1, -1); // per bucket the latest kept slot
    TLargeVector<int> next(static_cast<std::size_t>(n), -1);
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        const TAtom& atom = atoms[i];
        const double p[3] = {atom.x, atom.y, atom.z};
        // Per axis the boxes of the ends of twice the tolerance (no rounding
        // carries a partner beyond them); the window is far narrower than a box.
        std::uint64_t boxes[3][2];
        int count[3];
        for (int a = 0; a < 3; ++a) {
            // Example: 0.25 lies on a box face. Its window runs from 0.2499998 to 0.2500002, which
            // gives boxes 24999 and 25000, so both are searched. A coordinate well inside a box
            // gives one box, and an atom needs at most 2 x 2 x 2 = 8 lookups.
            boxes[a][0] = boxOf(p[a] - 2 * kSame);
            boxes[a][1] = boxOf(p[a] + 2 * kSame);
            count[a] = boxes[a][1] == boxes[a][0] ? 1 : 2;
        }
        bool repeat = false;
        for (int u = 0; u < count[0] && !repeat; ++u)
            for (int v = 0; v < count[1] && !repeat; ++v)
                for (int w = 0; w < count[2] && !repeat; ++w)
                    for (int s = head[bucketOf(boxes[0][u], boxes[1][v], boxes[2][w])]; s >= 0 && !repeat;
                         s = next[std::size_t(s)]) {
                        // The comparison is with kept atoms alone, so closeness does not chain.
                        // With x = 0, 0.8e-7 and 1.6e-7 and all else equal, the second atom is
                        // dropped against the first, while the third is kept because it is more
                        // than 1e-7 from the first. A NaN coordinate makes the test false, so such
                        // an atom is kept.
                        const TAtom& k = atoms[s];
                        repeat = k.x >= atom.x - kSame && k.x <= atom.x + kSame &&
                                 k.atomicNumber == atom.atomicNumber && std::fabs(k.y - atom.y) <= kSame &&
                                 std::fabs(k.z - atom.z) <= kSame;
                    }
        if (repeat)
            continue;
        // The shape pointer is handed over explicitly and cleared in the old slot, so that two
        // slots of the block do not end up holding the same shape.
        if (kept != i) {
            atoms[kept] = atoms[i];
            atoms[kept].shape = atoms[i].shape;
            atoms[i].shape = nullptr;
        }
        // A kept atom is filed under its own box alone; the widened window on the searching side
        // is what finds it from a neighbouring box. The reference atom still points at slot i,
        // whose coordinates the move left in place.
        const std::size_t bucket = bucketOf(boxOf(atom.x), boxOf(atom.y), boxOf(atom.z));
        next[std::size_t(kept)] = head[bucket];
        head[bucket] = kept++;
    }
    return kept;
}

} // namespace

// The pointer stays owned by the static holder and is valid until the next
// SetStructureFileMicroscope call. It is null when nothing has been stored.
const TStructureFileRecord* StructureFileMicroscope() { return LastStructureFileSettings().get(); }

void SetStructureFileMicroscope(const TStructureFileRecord* record)
{
    // A clone is stored, so the caller keeps its record, and null clears the settings. The clone
    // is finished before the old settings are released, so the currently stored record may itself
    // be passed in.
    LastStructureFileSettings() = record ? record->CloneSettings() : nullptr;
}

TCrystalInfo::TCrystalInfo(const char* text) : TObjectInfo(text) { SetKind(1); }

[[noreturn]] void CrystalOutOfMemory(const char* className)
{
    // std::exit does not unwind the stack, so destructors of the callers' local objects do not run
    // and a half-built crystal is simply abandoned.
    ShowAlert(QStringLiteral("Assertion Failure in %1. We ran out of memory").arg(QLatin1String(className)));
    // A failure status: the run did not end normally.
    std::exit(EXIT_FAILURE);
}

void TCrystal::CheckCrystalAllocation(const TCrystal*, const void* block)
{
    // The null test only has meaning for blocks from new (std::nothrow). A plain new throws on
    // failure and would not get here.
    if (!block)
        CrystalOutOfMemory();
}

// ---------------------------------------------------------------- shared steps

void TCrystal::CommonStart()
{
    SetType('crys');
    fZoom = 1.0f;
    showPolyhedra = false;
    showBonds = false;
    drawUnitCellOutline = true;
    modelStyle = 0;
    displayMode = 0;
    viewWidget = nullptr;
    elementAtoms = nullptr;
    atomRadiusFactor = 0.5f;
    viewOffsetX = viewOffsetY = 0.0f;
    SetIdentityMatrix4(orientation);
}

// The block is sized for the maximum number of operators, so changing operatorCount later needs no
// new allocation. Every matrix is reset to the identity even when the block already exists, so a
// second call wipes parsed operators while leaving their texts and the count as they were. Call it
// before setting operators.
void TCrystal::AllocateOperators()
{
    if (!operators) {
        operators = new (std::nothrow) double[kMaxSymmetryOperators][4][4];
        CheckCrystalAllocation(this, operators);
    }
    for (int k = 0; k < kMaxSymmetryOperators; ++k)
        SetIdentityOperator(operators[k]);
}

void TCrystal::SetIdentityOperatorOnly()
{
    if (!operators)
        AllocateOperators();
    operatorCount = 1;
    SetOperatorText(0, "x,y,z");
}

// The text is parsed into a local matrix first, so a rejected text, a bad index or null leaves the
// slot's old text and matrix together and unchanged. A text must be shorter than kOperatorTextSize
// to leave room for its terminator. operatorCount is not touched; the caller sets it.
bool TCrystal::SetOperatorText(int index, const char* text)
{
    if (index < 0 || index >= kMaxSymmetryOperators || !text)
        return false;
    if (!operators)
        AllocateOperators();
    double m[4][4];
    if (std::strlen(text) >= std::size_t(kOperatorTextSize) || !ParseSymmetryOperator(text, m))
        return false;
    std::snprintf(operatorTexts[index], kOperatorTextSize, "%s", text);
    CopyMatrix4(operators[index], m);
    return true;
}

void TCrystal::AllocateUnitCell()
{
    // The basis and operatorCount must be final before this runs, since their product fixes the
    // capacity. It is formed in 64 bits: 250,000 basis atoms with 96 operators want 24,000,000 and
    // are refused, whereas an accepted count always fits the 32-bit capacity. An operator count
    // below one is treated as one.
    const std::int64_t wanted = std::int64_t(std::max(0, basisAtomCount)) * std::max(1, operatorCount);
    if (wanted > kMaxUnitCellAtoms) {
        ShowAlert(QString("The unit cell would hold %1 atoms (%2 basis atoms with %3 symmetry operators); at most "
                          "%4 are supported.")
                      .arg(wanted).arg(basisAtomCount).arg(operatorCount).arg(kMaxUnitCellAtoms));
        // On refusal the crystal is left with an empty unit cell and zero capacity, while its
        // basis and operators stay. Construction carries on from there.
        ReplaceUnitCellAtoms(nullptr, 0);
        unitCellCapacity = 0;
        unitCellAtomCount = generatedAtomCount = 0;
        return;
    }
    TAtom* block = nullptr;
    if (wanted > 0) {
        block = new (std::nothrow) TAtom[static_cast<std::size_t>(wanted)];
        CheckCrystalAllocation(this, block);
    }
    // The new block is installed with a count of zero; GenerateUnitCellAtoms is called afterwards
    // by the constructors that expand a basis.
    ReplaceUnitCellAtoms(block, 0);
    unitCellCapacity = static_cast<std::int32_t>(wanted);
    unitCellAtomCount = generatedAtomCount = 0;
}

void TCrystal::SortBasisByAtomicNumber()
{
    if (!basisAtoms || basisAtomCount < 2)
        return;
    // Stable by an index of the keys; the records then move once each.
    const int n = basisAtomCount;
    // The keys are copied out so that sorting compares small integers instead of whole atom
    // records. The same pass notices an already ordered basis, which then returns without moving
    // anything.
    std::vector<std::int16_t> z(static_cast<std::size_t>(n));
    bool sorted = true;
    for (int i = 0; i < n; ++i) {
        z[std::size_t(i)] = basisAtoms[i].atomicNumber;
        sorted = sorted && (i == 0 || z[std::size_t(i - 1)] <= z[std::size_t(i)]);
    }
    if (sorted)
        return;
    std::vector<int> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    // The sort rearranges old indices: atomic numbers 8, 6, 8, 1 give the order 3, 1, 0, 2. The
    // two atoms with number 8 keep their relative order because the sort is stable.
    std::stable_sort(order.begin(), order.end(), [&](int p, int q) { return z[std::size_t(p)] < z[std::size_t(q)]; });
    ReorderAtoms(basisAtoms, n, order.data());
}

void TCrystal::SortBasisByType()
{
    if (basisAtoms && basisAtomCount > 1)
        SortAtomsByType(basisAtoms, basisAtomCount);
}

// The type tables and elementAtoms are rebuilt from scratch, so pointers into the old ones are
// dead after this call. The basis itself may be reordered by type, so indices into basisAtoms held
// from before may no longer match. An empty basis leaves null tables and a count of zero.
void TCrystal::BuildAtomTypes()
{
    delete elementAtoms;
    elementAtoms = nullptr;
    delete[] atomTypeNumbers;
    atomTypeNumbers = nullptr;
    delete[] atomTypeSymbols;
    atomTypeSymbols = nullptr;
    atomTypeCount = 0;
    if (!basisAtoms || basisAtomCount < 1)
        return;
    const int types = AssignAtomTypes(basisAtoms, basisAtomCount);
    if (types > 1)
        SortBasisByType();
    atomTypeCount = types;
    atomTypeNumbers = new short[atomTypeCount];
    atomTypeSymbols = new char[atomTypeCount][8];
    std::fill(atomTypeNumbers, atomTypeNumbers + atomTypeCount, short(0));
    for (int t = 0; t < atomTypeCount; ++t)
        atomTypeSymbols[t][0] = '\0';
    // A run is a stretch of neighbouring atoms with one atomic number: 6, 6, 8, 6 makes three
    // runs. The filling loop below uses the same test as this count, so r cannot pass the end of
    // the array. An element whose atoms are not adjacent gets one entry per run.
    int runs = 0;
    for (int i = 0; i < basisAtomCount; ++i)
        if (i == 0 || basisAtoms[i].atomicNumber != basisAtoms[i - 1].atomicNumber)
            ++runs;
    elementAtoms = new TAtomArray(runs);
    int r = 0;
    for (int i = 0; i < basisAtomCount; ++i) {
        const TAtom& atom = basisAtoms[i];
        if (i == 0 || atom.atomicNumber != basisAtoms[i - 1].atomicNumber)
            elementAtoms->atoms[r++] = atom;
        // Types count from 1 and the tables from 0. The first atom of a type that has an element
        // symbol fills the entry, an empty string marking one still open. The type's number is
        // looked up from that stored symbol, not copied from the atom.
        const int t = atom.type - 1;
        if (t >= 0 && t < atomTypeCount && atomTypeSymbols[t][0] == '\0') {
            std::snprintf(atomTypeSymbols[t], 8, "%s", atom.element ? atom.element : "");
            atomTypeNumbers[t] = static_cast<short>(AtomicNumberFromSymbol(atomTypeSymbols[t]));
        }
    }
}

void TCrystal::AttachInfo()
{
    char text[TObjectInfo::kNameSize];
    std::snprintf(text, sizeof text, "Crystal %s Zone = [%d,%d,%d]", name, int(short(zoneAxis[0])),
                  int(short(zoneAxis[1])), int(short(zoneAxis[2])));
    SetInfo(new TCrystalInfo(text));
}

// Last step of the constructors that start with CommonStart; cell, basis, operators and unit-cell
// atoms must be in place. Angles are converted first, the trigonometry follows from them, and only
// then come the reciprocal cell, the matrices and the model. Pass setTrigonometry false when the
// sines and cosines are already set, since recomputing would replace exact values.
void TCrystal::CommonFinish(bool anglesInDegrees, bool setTrigonometry, bool changed)
{
    if (anglesInDegrees) {
        alpha *= kRadiansPerDegree;
        beta *= kRadiansPerDegree;
        gamma *= kRadiansPerDegree;
    }
    SetIdentityMatrix4(orientation);
    if (setTrigonometry)
        SetTrigonometry(*this);
    const double sectionZ[4] = {0, 0, 1, 0};
    std::memcpy(sectionNormal, sectionZ, sizeof sectionZ);
    CalculateReciprocalCell();
    if (!cellFaces)
        cellFaces = new double[6][18]();
    SetNumberOfUnitCells(cellsA, cellsB, cellsC);
    CalculateCartesianMatrix();
    CalculateMetricTensor();
    // The sizes are stored as short. Without the clamp a width of 40000 would typically turn into
    // -25536.
    drawingWidth = static_cast<short>(std::clamp(drawingRect.width(), 0, 32767));
    drawingHeight = static_cast<short>(std::clamp(drawingRect.height(), 0, 32767));
    fZoom = 1.0f;
    CalculateViewMatrix(zoneAxis);
    BuildModel();
    // Both flags are set after BuildModel, so the constructor's choice is what remains whatever
    // the steps above did to them.
    structureChanged = changed;
    modified = changed;
    // The name is emptied before the info text is made, so the text starts with no name in it. A
    // caller that wants a name has to set it after construction.
    name[0] = '\0';
    AttachInfo();
}

// ---------------------------------------------------------------- constructors

TCrystal::TCrystal()
{
    CommonStart();
    drawingRect = QRect(0, 0, 750, 620);
    a = b = c = 4.0;
    alpha = beta = gamma = 90.0 * kRadiansPerDegree;
    modelExtent[0] = modelExtent[1] = modelExtent[2] = 4.0f;
    basisAtoms = new TAtom[1];
    basisAtomCount = 1;
    basisAtoms[0].SetElement(basisAtoms[0].atomicNumber);
    basisAtoms[0].SetElementStyle();
    AllocateOperators();
    SetIdentityOperatorOnly();
    spaceGroup = 1;
    BuildAtomTypes();
    AllocateUnitCell();
    // Exact values are written instead of calling std::cos, because the cosine of a right angle
    // held as a double comes out near 6e-17 rather than 0. CommonFinish is therefore told not to
    // recompute them.
    cosAlpha = cosBeta = cosGamma = 0.0;
    sinAlpha = sinBeta = sinGamma = 1.0;
    volume = a * b * c;
    GenerateUnitCellAtoms();
    CommonFinish(false, false, true);
}

TCrystal::TCrystal(TStructureFileRecord* record) : TCrystal(record, true) {}

// The record is changed: its atoms move into this crystal and its atom count becomes zero, so it
// cannot supply a second crystal with atoms. structureRecord keeps the caller's pointer, while
// ownRecord is a separate clone. A null record gives a cube of edge 4.0 with the identity operator
// and adds no basis atom.
TCrystal::TCrystal(TStructureFileRecord* record, bool rememberMicroscope)
{
    CommonStart();
    drawingRect = QRect(0, 0, 750, 620);
    modelExtent[0] = modelExtent[1] = 20.0f;
    modelExtent[2] = 1.0f;
    AllocateOperators();
    SetIdentityOperatorOnly();
    spaceGroup = 1;
    if (record) {
        spaceGroupSetting = record->spaceGroupSetting ? 1 : 0;
        hexagonalAxes = record->hexagonalAxes;
        structureRecord = record;
        ownRecord = record->CloneSettings();
        a = record->a;
        b = record->b;
        c = record->c;
        alpha = record->alpha * kRadiansPerDegree;
        beta = record->beta * kRadiansPerDegree;
        gamma = record->gamma * kRadiansPerDegree;

        // Basis: an atom repeating an earlier one (same element, position within 1e-7) is dropped.
        // The record's atoms become the basis where they stand (the record gives them up
        // anyway), compacted over the repeats.
        TAtomArray* taken = record->TakeAtoms();
        // The smaller of the array's size and the record's stated count is used, so a count that
        // is too large does not read past the array. Missing atoms or negative counts give zero.
        const int n = taken ? std::max(0, std::min(taken->count, record->numberOfAtoms)) : 0;
        record->numberOfAtoms = 0;
        basisAtoms = nullptr;
        if (n > 0) {
            // The block is detached before the emptied TAtomArray is deleted, so it now belongs to
            // this crystal, whose destructor frees it with delete[].
            basisAtoms = taken->atoms;
            taken->atoms = nullptr;
            taken->count = 0;
        }
        delete taken;
        basisAtomCount = DropRepeatedBasisAtoms(basisAtoms, n);
        SortBasisByAtomicNumber();
        BuildAtomTypes();

        operatorCount = std::clamp<int>(record->numberOfOperators, 1, kMaxSymmetryOperators);
        spaceGroup = std::clamp<std::int16_t>(record->spaceGroup, 1, std::int16_t(kSpaceGroupCount));
        // A space group above 1 with exactly one listed operator is handed to ReadSpaceGroup. In
        // the other cases the record's own operator texts are used, even if the space group number
        // would suggest different ones.
        if (spaceGroup > 1 && record->numberOfOperators == 1) {
            ReadSpaceGroup(spaceGroup);
        } else {
            for (int k = 0; k < operatorCount; ++k) {
                char text[kOperatorTextSize];
                // The text is copied at full field width and the last byte forced to zero, so a
                // field filled without a terminator still ends inside the buffer.
                std::memcpy(text, record->operators[k], kOperatorTextSize);
                text[kOperatorTextSize - 1] = '\0';
                if (!SetOperatorText(k, text)) {
                    ShowAlert(QString("Symmetry operator # %1 (\"%2\") is not understood; the identity is used.")
                                  .arg(k + 1).arg(QString::fromLatin1(text)));
                    // SetOperatorText leaves the slot alone on failure, so matrix and text are
                    // both set here to keep them in agreement. The operator count is not reduced:
                    // a rejected operator still occupies its place as an identity.
                    SetIdentityOperator(operators[k]);
                    std::snprintf(operatorTexts[k], kOperatorTextSize, "x,y,z");
                }
            }
        }
        if (rememberMicroscope)
            SetStructureFileMicroscope(record);
    } else {
        a = b = c = 4.0;
        alpha = beta = gamma = 90.0 * kRadiansPerDegree;
    }
    // This has to wait until both branches have settled the basis and the operators, whose product
    // sizes the block. GenerateUnitCellAtoms then comes after the allocation.
    AllocateUnitCell();
    SetTrigonometry(*this);
    GenerateUnitCellAtoms();
    CommonFinish(false, true, false);
}

// The crystal takes over the array, which must come from new[] and must not be freed or reused by
// the caller. Its coordinates are overwritten in place, from Cartesian to fractions of the new
// cell.
TCrystal::TCrystal(TAtom* cartesianAtoms, int count)
{
    CommonStart();
    count = cartesianAtoms ? std::max(0, count) : 0;
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    for (int i = 0; i < count; ++i) {
        const float p[3] = {float(cartesianAtoms[i].x), float(cartesianAtoms[i].y), float(cartesianAtoms[i].z)};
        for (int k = 0; k < 3; ++k) {
            lo[k] = i == 0 ? p[k] : std::min(lo[k], p[k]);
            hi[k] = i == 0 ? p[k] : std::max(hi[k], p[k]);
        }
    }
    // A margin of 2.0 is left on each side of the atoms. With x from 1 to 5 the origin is -1 and a
    // is 8, so the end atoms land at 0.25 and 0.75. A single atom gets a cube of edge 4 with
    // itself at 0.5, and no division by zero can arise from a flat or empty set.
    const double origin[3] = {lo[0] - 2.0, lo[1] - 2.0, lo[2] - 2.0};
    a = (hi[0] + 2.0) - origin[0];
    b = (hi[1] + 2.0) - origin[1];
    c = (hi[2] + 2.0) - origin[2];
    alpha = beta = gamma = 90.0 * kRadiansPerDegree;
    for (int i = 0; i < count; ++i) {
        TAtom& atom = cartesianAtoms[i];
        atom.x = (atom.x - origin[0]) / a;
        atom.y = (atom.y - origin[1]) / b;
        atom.z = (atom.z - origin[2]) / c;
        atom.SetElement(atom.atomicNumber);
        atom.ApplyElementTables();
    }
    basisAtomCount = count;
    basisAtoms = count > 0 ? cartesianAtoms : nullptr;
    // With no usable atoms basisAtoms stays null, so the destructor would not free the array
    // passed in; it is released here instead. Deleting null does nothing.
    if (count == 0)
        delete[] cartesianAtoms;
    modelExtent[0] = float(a);
    modelExtent[1] = float(b);
    modelExtent[2] = float(c);
    AllocateOperators();
    SetIdentityOperatorOnly();
    spaceGroup = 1;
    SortBasisByAtomicNumber();
    BuildAtomTypes();
    AllocateUnitCell();
    cosAlpha = cosBeta = cosGamma = 0.0;
    sinAlpha = sinBeta = sinGamma = 1.0;
    volume = a * b * c;
    GenerateUnitCellAtoms();
    CommonFinish(false, false, true);
}

namespace crystal_construction {
// A new block holding copies of n atoms (null for none); running out of memory ends as the constructors do.
TAtom* CopiedAtomBlock(const TCrystal* owner, const TAtom* from, int n)
{
    if (n <= 0 || !from)
        return nullptr;
    TAtom* block = new (std::nothrow) TAtom[static_cast<std::size_t>(n)];
    TCrystal::CheckCrystalAllocation(owner, block);
    for (int i = 0; i < n; ++i)
        block[i] = from[i];
    return block;
}
} // namespace crystal_construction

using crystal_construction::CopiedAtomBlock;

TCrystal::TCrystal(const TCrystal& source, QWidget* widget)
{
    CommonStart();
    useElectronScatteringParameters = source.useElectronScatteringParameters;
    use5ParameterXRayFit = source.use5ParameterXRayFit;
    a = source.a;
    b = source.b;
    c = source.c;
    alpha = source.alpha;
    beta = source.beta;
    gamma = source.gamma;
    modelExtent[0] = float(a);
    modelExtent[1] = float(b);
    modelExtent[2] = float(c);
    const int n = std::max(0, source.atomCount);
    basisAtomCount = n;
    basisAtoms = CopiedAtomBlock(this, source.atoms, n);
    AllocateOperators();
    SetIdentityOperatorOnly();
    spaceGroup = 1;
    // Only the basis copy is sorted. The unit-cell copy made below keeps the source's order, so
    // the same index may mean different atoms in the two arrays.
    SortBasisByAtomicNumber();
    BuildAtomTypes();
    // The unit cell is the source's, as it stands: no expansion.
    ReplaceUnitCellAtoms(CopiedAtomBlock(this, source.atoms, n), n);
    unitCellCapacity = n;
    unitCellAtomCount = generatedAtomCount = n;
    shortestDistance = source.shortestDistance;

    const QRect shown = WidgetRect(widget);
    // QRect built from two corner points includes both, so this fallback is 641 wide and 481 high.
    // It is used when the widget gives an empty rectangle.
    drawingRect = shown.isEmpty() ? QRect(QPoint(0, 0), QPoint(640, 480)) : shown;
    CommonFinish(false, true, false);
    displayMode = 0;
}

TCrystal::TCrystal(const CCrystal& refined)
{
    // The refined atoms as a P1 crystal of the same cell; the view sets the drawing rectangle.
    CommonStart();
    a = refined.mCell[0];
    b = refined.mCell[1];
    c = refined.mCell[2];
    alpha = refined.mCell[3];
    beta = refined.mCell[4];
    gamma = refined.mCell[5];
    // The refined cell's angles are used unconverted and so must be in radians. The trigonometry
    // is set here, ahead of the reciprocal cell and the atom generation, which is why CommonFinish
    // is told to skip it.
    SetTrigonometry(*this);
    const int n = refined.mUnitCellAtoms ? std::max(0, refined.mNumberOfAtoms) : 0;
    basisAtomCount = n;
    basisAtoms = CopiedAtomBlock(this, refined.mUnitCellAtoms, n);
    SortBasisByAtomicNumber();
    BuildAtomTypes();
    AllocateOperators();
    SetIdentityOperatorOnly();
    spaceGroup = 1;
    CalculateReciprocalCell();
    AllocateUnitCell();
    GenerateUnitCellAtoms();
    modelExtent[0] = float(a);
    modelExtent[1] = float(b);
    modelExtent[2] = float(c);
    CommonFinish(false, false, true);
}

// This copy skips CommonStart and CommonFinish: view, matrices and flags are taken over as they
// stand, while blocks owned through pointers are allocated afresh. A new member that must survive
// cloning has to be added here by hand.
TCrystal::TCrystal(const TCrystal& source) : TCrystalObject(source)
{
    SetType(source.fKind);
    spaceGroupSetting = source.spaceGroupSetting;
    hexagonalAxes = source.hexagonalAxes;
    secondOrigin = source.secondOrigin;
    centrosymmetric = source.centrosymmetric;
    showPlane = source.showPlane;
    hideAtomsBelowPlane = source.hideAtomsBelowPlane;
    hideAtomsAbovePlane = source.hideAtomsAbovePlane;
    std::memcpy(planeIndices, source.planeIndices, sizeof planeIndices);
    planeVertexCount = source.planeVertexCount;
    planeOffset = source.planeOffset;
    std::memcpy(planeOffsetIndices, source.planeOffsetIndices, sizeof planeOffsetIndices);
    planeOpacity = source.planeOpacity;
    planeColor = source.planeColor;
    std::memcpy(planeVertices, source.planeVertices, sizeof planeVertices);
    std::memcpy(planeCentre, source.planeCentre, sizeof planeCentre);
    showPolyhedra = source.showPolyhedra;
    drawLabels = source.drawLabels;
    drawUnitCellOutline = source.drawUnitCellOutline;
    showBonds = source.showBonds;
    showNeighbourBonds = source.showNeighbourBonds;
    drawOrigin = source.drawOrigin;
    textColor = source.textColor;
    useElectronScatteringParameters = source.useElectronScatteringParameters;
    use5ParameterXRayFit = source.use5ParameterXRayFit;
    modelStyle = source.modelStyle;
    displayMode = source.displayMode;
    std::memcpy(zoneAxis, source.zoneAxis, sizeof zoneAxis);
    CopyCellFrom(source);
    cellsA = source.cellsA; cellsB = source.cellsB; cellsC = source.cellsC;
    std::copy(source.modelExtent, source.modelExtent + 3, modelExtent);
    measureMode = source.measureMode;
    atomRadiusFactor = source.atomRadiusFactor;
    magnification = source.magnification;
    perspective = source.perspective;
    std::memcpy(sectionNormal, source.sectionNormal, sizeof sectionNormal);
    std::memcpy(sectionOffset, source.sectionOffset, sizeof sectionOffset);
    std::memcpy(sectionCellMin, source.sectionCellMin, sizeof sectionCellMin);
    std::memcpy(sectionCellMax, source.sectionCellMax, sizeof sectionCellMax);
    crossSectionMode = source.crossSectionMode;
    zoneViewFlag = source.zoneViewFlag;
    spaceGroup = source.spaceGroup;
    expandedCell = source.expandedCell;
    fZoom = source.fZoom;
    drawingRect = source.drawingRect;
    drawingWidth = source.drawingWidth;
    drawingHeight = source.drawingHeight;
    scale = source.scale;
    inverseScale = source.inverseScale;
    viewOffsetX = source.viewOffsetX;
    viewOffsetY = source.viewOffsetY;
    viewOffsetZ = source.viewOffsetZ;
    std::memcpy(screenOffset, source.screenOffset, sizeof screenOffset);
    std::memcpy(name, source.name, sizeof name);
    CopyMatrix4(viewMatrix, source.viewMatrix);
    CopyMatrix4(orientation, source.orientation);
    CopyMatrix4(cartesianMatrix, source.cartesianMatrix);
    CopyMatrix4(metricTensor, source.metricTensor);
    shortestDistance = source.shortestDistance;
    structureChanged = source.structureChanged;
    modified = source.modified;
    if (source.ownRecord)
        ownRecord = source.ownRecord->CloneSettings();
    filePath = source.filePath;

    cellFaces = new double[6][18]();

    basisAtomCount = std::max(0, source.basisAtomCount);
    basisAtoms = basisAtomCount > 0 ? new (std::nothrow) TAtom[static_cast<std::size_t>(basisAtomCount)] : nullptr;
    if (basisAtomCount > 0)
        CheckCrystalAllocation(this, basisAtoms);
    for (int i = 0; i < basisAtomCount; ++i) {
        basisAtoms[i] = source.basisAtoms[i];
        // The state is cleared in both atom arrays, so an atom highlighted in the source does not
        // start highlighted in the copy.
        basisAtoms[i].state = 0;
    }

    AllocateOperators();
    operatorCount = std::clamp(source.operatorCount, 1, int(kMaxSymmetryOperators));
    for (int k = 0; k < operatorCount; ++k) {
        std::memcpy(operatorTexts[k], source.operatorTexts[k], kOperatorTextSize);
        if (source.operators)
            CopyMatrix4(operators[k], source.operators[k]);
    }

    const int cellAtoms = std::max(0, source.atomCount);
    // The capacity is the larger of a full expansion and twice the present atoms: 4 operators with
    // 10 basis atoms and 40 cell atoms give max(40, 80) = 80. The cell is copied, not regenerated,
    // so atoms changed by hand in the source are kept.
    const std::int64_t capacity =
        std::max<std::int64_t>(std::int64_t(operatorCount) * basisAtomCount, 2 * std::int64_t(cellAtoms));
    TAtom* cell = capacity > 0 ? new (std::nothrow) TAtom[static_cast<std::size_t>(capacity)] : nullptr;
    if (capacity > 0)
        CheckCrystalAllocation(this, cell);
    for (int i = 0; i < cellAtoms; ++i) {
        cell[i] = source.atoms[i];
        cell[i].state = 0;
        // The copy's polyhedra follow the copy's view, not the source's.
        if (source.atoms[i].shape && (cell[i].shape = CopyCoordinationShape(source.atoms[i].shape)))
            cell[i].shape->crystal = this;
    }
    hasPolyhedra = source.hasPolyhedra;
    for (const auto& style : source.polyhedraStyles) {
        polyhedraStyles.push_back(std::make_unique<TCoordinationShape>(*style));
        polyhedraStyles.back()->crystal = this;
    }
    ReplaceUnitCellAtoms(cell, cellAtoms);
    unitCellCapacity = static_cast<std::int32_t>(capacity);
    unitCellAtomCount = generatedAtomCount = cellAtoms;

    projectedAtomCapacity = std::max(source.projectedAtomCapacity, source.projectedAtomCount);
    if (projectedAtomCapacity > 0) {
        TProjectedAtom* drawn = new (std::nothrow) TProjectedAtom[static_cast<std::size_t>(projectedAtomCapacity)];
        CheckCrystalAllocation(this, drawn);
        ReplaceProjectedAtoms(drawn, 0);
    }

    // Types, info text, bonds and model are made only for a crystal with a basis; an empty one
    // stays without them.
    if (basisAtomCount > 0) {
        BuildAtomTypes();
        SetInfo(new TCrystalInfo(source.GetInfo() ? source.GetInfo()->GetName() : ""));
        std::memcpy(viewDirection, zoneAxis, sizeof viewDirection);
        // Each bond entry is copied, so the two lists can be changed or freed independently. The
        // flag is set even for an empty list, which stops ComputeBonds from searching again; if
        // the source had not searched yet, the copy does so on its first ComputeBonds call.
        if (source.bondsComputed) {
            TBondList* from = source.bonds;
            for (int i = 0; i < CountBonds(from); ++i)
                AddBond(bonds, new TBondData(*GetBond(from, i)));
            bondsComputed = true;
        }
        BuildModel();
        // A cross-section is built after the model, from the normal and extents copied above, and
        // only when the copied type says the source was one.
        if (GetType() == 'xsec')
            BuildCrossSection(sectionNormal, modelExtent[0], modelExtent[1]);
    }
}

// The caller owns the new crystal and has to delete it.
TCrystal* TCrystal::Clone() { return new TCrystal(*this); }

TCrystal::~TCrystal()
{
    // Listeners are told first, while the members are still intact, and the list is then emptied
    // so that nothing later in the teardown can call them again.
    NotifyChange(TCrystalChange::Destroyed);
    fChangeListeners.clear();
    delete[] basisAtoms;
    basisAtoms = nullptr;
    delete[] operators;
    operators = nullptr;
    // The lattice's destructor looks back at this pointer, so it is cleared first.
    delete std::exchange(reciprocalLattice, nullptr);
    // The plane object and the scattering-factor arrays belong to code that is not
    // part of this library; nothing here creates them.
    delete elementAtoms;
    elementAtoms = nullptr;
    delete[] cellFaces;
    cellFaces = nullptr;
    DestroyWidget(viewWidget);
    viewWidget = nullptr;
}
