// The refinement crystal's data: construction from a crystal, atom types of the
// basis, expansion into the unit cell and the cell matrices.
#include "crystal/model/CCrystal.h"

#include "core/Rounding.h"
#include "core/TObjectList.h"
#include "crystal/model/CellGeometry.h"
#include "crystal/model/TCrystal.h"

#include <cmath>
#include <cstring>
#include <new>
#include <utility>

namespace {

void SetIdentity(double m[4][4])
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m[i][j] = i == j ? 1.0 : 0.0;
}

// The cell geometry of the model's own constants, for the shared formulas.
TCellGeometry GeometryOf(const double cell[6])
{
    TCellGeometry g;
    g.a = cell[0];
    g.b = cell[1];
    g.c = cell[2];
    g.alpha = cell[3];
    g.beta = cell[4];
    g.gamma = cell[5];
    UpdateCellGeometry(g);
    return g;
}

} // namespace

CCrystal::CCrystal(QWidget* widget, const TIntRect& rect, TCrystal* crystal, TRefinementCrystalLink* refinement)
    : mStructureRefinement(refinement), mWidget(widget), mCrystal(crystal), mModelRect(rect)
{
    Construct(crystal);
}

CCrystal::CCrystal(TCrystal* crystal, TRefinementCrystalLink* refinement)
    : mStructureRefinement(refinement), mCrystal(crystal), mModelRect{0, 0, 256, 256}
{
    Construct(crystal);
}

// The order matters: AssignAtomTypes reorders the basis, so it must run before
// GenerateUnitCellAtoms records basis indices in the cell atoms. The single identity operator
// yields at most one cell atom per basis atom, so a capacity of n is enough here. A null crystal
// gives an empty model whose arrays still hold one element.
void CCrystal::Construct(TCrystal* crystal)
{
    const int n = crystal ? std::max(0, crystal->atomCount) : 0;
    mNumberOfAtoms = mNumberOfBasisAtoms = mNumberOfCellAtoms = mAtomCapacity = n;
    if (crystal) {
        const double cell[6] = {crystal->a, crystal->b, crystal->c, crystal->alpha, crystal->beta, crystal->gamma};
        std::memcpy(mCell, cell, sizeof cell);
    }
    // A failed allocation stops with the alert rather than escaping as an exception.
    mBasisAtoms = new (std::nothrow) TAtom[std::size_t(std::max(1, n))];
    if (!mBasisAtoms)
        CrystalOutOfMemory("CCrystal");
    for (int i = 0; i < n; ++i) {
        mBasisAtoms[i] = crystal->atoms[i];
        mBasisAtoms[i].refineFlags = 7;
    }
    mOperators = new (std::nothrow) double[kMaxOperators][4][4];
    if (!mOperators)
        CrystalOutOfMemory("CCrystal");
    for (int i = 0; i < kMaxOperators; ++i)
        SetIdentity(mOperators[i]);
    mNumberOfOperators = 1;
    mViewDirection = {0, 0, 1, 0};
    AssignAtomTypes();
    mUnitCellAtoms = new (std::nothrow) TAtom[std::size_t(std::max(1, mAtomCapacity))];
    if (!mUnitCellAtoms)
        CrystalOutOfMemory("CCrystal");
    GenerateUnitCellAtoms();
    for (int i = 0; i < mNumberOfAtoms; ++i)
        mUnitCellAtoms[i].refineFlags = 7;
    SetIdentity(mOrientation);
    SetIdentity(mSpecimenMatrix);
    SetIdentity(mSpecimenMatrixT);
    SetNumberOfUnitCells(1, 1, 1);
    ComputeCartesianMatrix();
    ComputeMetricTensor();
    mModelWidth = std::int16_t(mModelRect.right - mModelRect.left);
    mModelHeight = std::int16_t(mModelRect.bottom - mModelRect.top);
    fZoom = 1.0f;
    CalculateViewMatrix(mViewDirection);
    // The orientation keeps the alignment just made, so that the first rotation
    // turns the view from where it is instead of jumping back to the cell frame.
    BuildModel();
}

CCrystal::~CCrystal()
{
    // Both pointers may name the same array, which must then be freed only once.
    if (mBasisAtoms != mUnitCellAtoms)
        delete[] mBasisAtoms;
    delete[] mUnitCellAtoms;
    delete[] mDisplayAtoms;
    delete[] mOperators;
}

// Numbers the distinct pairs of element and b from 1 in order of appearance, then sorts the basis
// by that number. For example Ti, O, Ti with equal b for both Ti get 1, 2, 1 and end up as Ti, Ti,
// O. Elements are compared by pointer, not by text. Indices into the basis taken before this call
// no longer hold after it.
void CCrystal::AssignAtomTypes()
{
    const int n = mNumberOfBasisAtoms;
    if (n <= 0)
        return;
    int types = 1;
    mBasisAtoms[0].type = 1;
    for (int i = 1; i < n; ++i) {
        TAtom& atom = mBasisAtoms[i];
        // An atom without an element keeps the type it was copied with.
        if (!atom.element)
            continue;
        int found = 0;
        for (int j = 0; j < i && !found; ++j)
            if (mBasisAtoms[j].element == atom.element && mBasisAtoms[j].b == atom.b && mBasisAtoms[j].type > 0 &&
                mBasisAtoms[j].type <= types)
                found = mBasisAtoms[j].type;
        atom.type = found ? found : ++types;
    }
    if (types < 2)
        return;
    for (int gap = n / 2; gap > 0; gap /= 2)
        for (int i = gap; i < n; ++i)
            for (int j = i - gap; j >= 0 && mBasisAtoms[j].type > mBasisAtoms[j + gap].type; j -= gap)
                std::swap(mBasisAtoms[j], mBasisAtoms[j + gap]);
}

void CCrystal::GenerateUnitCellAtoms()
{
    if (mNumberOfBasisAtoms <= 0) {
        mNumberOfAtoms = mNumberOfCellAtoms = 0;
        return;
    }
    // The checks compare each atom with those already placed, which grows with the square of the
    // count. They are skipped for more than 1000 basis atoms under a single operator, and
    // coincident atoms then stay.
    const bool checking = !(mNumberOfOperators == 1 && mNumberOfBasisAtoms > 1000);
    int j = 0;
    for (int i = 0; i < mNumberOfBasisAtoms; ++i) {
        const TAtom& atom = mBasisAtoms[i];
        if (checking && !CheckSiteOccupancy(i, j))
            continue;
        // Images beyond mAtomCapacity are dropped without a message, so the array must be large
        // enough before the operators are applied.
        for (int k = 0; k < mNumberOfOperators && j < mAtomCapacity; ++k) {
            const double (*R)[4] = mOperators[k];
            const double p[3] = {atom.x, atom.y, atom.z};
            double q[3];
            for (int r = 0; r < 3; ++r)
                q[r] = FractionalPart(R[r][0] * p[0] + R[r][1] * p[1] + R[r][2] * p[2] + R[r][3]);
            // Drops the repeated images of an atom on a symmetry element, where several operators
            // lead to the same position.
            if (checking && IsDuplicateAtom(mUnitCellAtoms, atom.element, q[0], q[1], q[2], atom.b, j))
                continue;
            TAtom& out = mUnitCellAtoms[j++];
            out = atom;
            out.x = q[0];
            out.y = q[1];
            out.z = q[2];
            // Refers to the basis order at this moment; reordering the basis requires expanding it
            // again.
            out.sourceIndex = i;
        }
    }
    mNumberOfAtoms = mNumberOfCellAtoms = j;
}

// Differences are scaled by the cell lengths, axis by axis: with a = 4, a shift of 0.0002 counts
// as equal (0.0008) and 0.0003 does not (0.0012). Atoms differing in element or b are kept even at
// one position.
bool CCrystal::IsDuplicateAtom(const TAtom* atoms, const char* element, double x, double y, double z, double b,
                               int n) const
{
    for (int k = 0; k < n; ++k) {
        const TAtom& t = atoms[k];
        if (t.element == element && t.b == b && std::fabs(x - t.x) * mCell[0] < 0.001 &&
            std::fabs(y - t.y) * mCell[1] < 0.001 && std::fabs(z - t.z) * mCell[2] < 0.001)
            return true;
    }
    return false;
}

// Returns true when the site is free. The tolerance is wider than in IsDuplicateAtom and b is
// ignored, so a second atom of the same atomic number within 0.1 on every axis is refused, while a
// different element may share the site. Only the image under the first operator is tested, and a
// refusal leaves out all images of that basis atom.
bool CCrystal::CheckSiteOccupancy(int basisIndex, int n) const
{
    const TAtom& atom = mBasisAtoms[basisIndex];
    const double (*R)[4] = mOperators[0];
    double q[3];
    for (int r = 0; r < 3; ++r)
        q[r] = FractionalPart(R[r][0] * atom.x + R[r][1] * atom.y + R[r][2] * atom.z + R[r][3]);
    for (int k = 0; k < n; ++k) {
        const TAtom& t = mUnitCellAtoms[k];
        if (std::fabs(q[0] - t.x) * mCell[0] < 0.1 && std::fabs(q[1] - t.y) * mCell[1] < 0.1 &&
            std::fabs(q[2] - t.z) * mCell[2] < 0.1 && t.atomicNumber == atom.atomicNumber)
            return false;
    }
    return true;
}

// The matrix is a snapshot of mCell, so it must be computed again whenever the cell constants
// change.
void CCrystal::ComputeCartesianMatrix()
{
    TCellGeometry g = GeometryOf(mCell);
    CalculateCartesianMatrix(g);
    std::memcpy(mCartesianMatrix, g.cartesian, sizeof mCartesianMatrix);
}

// Builds its own geometry from mCell and so does not depend on ComputeCartesianMatrix having run;
// it too must be repeated after a cell change.
void CCrystal::ComputeMetricTensor()
{
    TCellGeometry g = GeometryOf(mCell);
    CalculateMetricTensor(g);
    std::memcpy(mMetricTensor, g.metric, sizeof mMetricTensor);
}
