/*
 * Keeps the atoms of a specimen tied to a smaller set of basis atoms through symmetry operators
 * during a refinement. PrepareSymmetryRun must come first: it records for each specimen atom which
 * basis atom and operator produce it, and builds one projector per basis atom. After that,
 * ShiftAtSite limits trial moves, RegenerateFromBasis carries basis atoms over to the specimen,
 * and SymmetriseFromSpecimen goes the other way by averaging. The recorded operators are indices
 * into the engine's list, so that list must not change during a run.
 */
#include "refinement/RefinementSymmetry.h"

#include <algorithm>
#include <cmath>

#include "core/Matrix4.h"
#include "core/Rounding.h"
#include "crystal/model/CCrystal.h"
#include "refinement/StructureRefinement.h"
#include "simulation/engine/TSpecimen.h"

namespace refinement_symmetry {

// The engine's operators, or the identity alone.
std::vector<T4x4> OperatorsOf(const StructureRefinement& e)
{
    // The count is clamped to the list's length, so a stale or negative count cannot run past the
    // end.
    std::vector<T4x4> ops(e.mSymmetryOperators.begin(),
                          e.mSymmetryOperators.begin() +
                              std::clamp<int>(e.mNumSymmetryOperators, 0, int(e.mSymmetryOperators.size())));
    if (ops.empty()) {
        T4x4 identity{};
        for (int i = 0; i < 4; ++i)
            identity[std::size_t(i)][std::size_t(i)] = 1.0;
        ops.push_back(identity);
    }
    return ops;
}

void Image(const T4x4& R, const TAtom& atom, double out[3])
{
    // The upper three rows hold the rotation and, in column 3, the translation, both in fractions
    // of the cell. An operator that maps x to 0.5 - x takes 0.1 to 0.4. The result is not folded
    // back into the cell.
    const double p[3] = {atom.x, atom.y, atom.z};
    for (std::size_t r = 0; r < 3; ++r)
        out[r] = R[r][0] * p[0] + R[r][1] * p[1] + R[r][2] * p[2] + R[r][3];
}

// q and p are one site (across cell faces): within 0.01 A along every axis.
bool SameSite(const double q[3], const double p[3], const double cell[3])
{
    for (int r = 0; r < 3; ++r) {
        double d = q[r] - p[r];
        // Removing whole cells makes sites on opposite faces meet: 0.999 and 0.001 differ by
        // 0.998, which becomes -0.002, or 0.008 A in a 4 A cell. The negated test below also
        // rejects a NaN coordinate.
        d -= std::round(d);
        if (!(std::fabs(d) * cell[r] < 0.01))
            return false;
    }
    return true;
}

} // namespace refinement_symmetry

bool MatchSymmetryView(StructureRefinement& e, QString& error)
{
    if (!e.mCrystal) {
        error = QStringLiteral("The refinement has no structure");
        return false;
    }
    const bool on = e.mUseSymmetryElements;
    if (bool(e.mCrystal->mSymmetryView) == on)
        return true;
    // The model's marks follow the list, so the switch carries them (and the flags set
    // per atom) onto the atoms of the other view.
    const bool listed = e.mRefinementList.numGroups > 0;
    if (listed)
        e.mCrystal->ApplyAtomGroups(e.mRefinementList);
    QString why;
    if (!e.mCrystal->SwitchSymmetryView(on, &why)) {
        error = why;
        return false;
    }
    // The old groups counted atoms of the other view.
    e.BuildGroupsOfActiveAtoms(listed);
    return true;
}

bool PrepareSymmetryRun(StructureRefinement& e, QString& error)
{
    using namespace refinement_symmetry;
    if (!e.mSpecimen || !e.mCrystal) {
        error = QStringLiteral("The refinement has no structure");
        return false;
    }
    if (e.mBasisAtoms.empty()) {
        error = QStringLiteral("The asymmetric unit of the structure is empty");
        return false;
    }
    const std::vector<T4x4> ops = OperatorsOf(e);
    const double cell[3] = {e.mSpecimen->a, e.mSpecimen->b, e.mSpecimen->c};
    const int n = e.mSpecimen->atomCount;
    // Starts every atom as unmatched, with a negative basis. An atom that no operator reaches
    // stays so, and RegenerateFromBasis then leaves it where it is.
    e.mSymmetryCopies.assign(std::size_t(std::max(0, n)), TSymmetryCopy{});
    for (int i = 0; i < n; ++i) {
        const TAtom& atom = e.mSpecimen->atoms[i];
        TSymmetryCopy& copy = e.mSymmetryCopies[std::size_t(i)];
        for (int b = 0; b < int(e.mBasisAtoms.size()) && copy.basis < 0; ++b) {
            const TAtom& independent = e.mBasisAtoms[std::size_t(b)];
            // Both fields must be exactly equal. Occupancy is not compared, yet a matched atom
            // later takes over that of its basis atom.
            if (independent.atomicNumber != atom.atomicNumber || independent.b != atom.b)
                continue;
            // The search ends at the first hit. On a special position several operators lead to
            // the same site, and the lowest index is the one recorded.
            for (int k = 0; k < int(ops.size()) && copy.basis < 0; ++k) {
                double q[3];
                Image(ops[std::size_t(k)], independent, q);
                const double p[3] = {atom.x, atom.y, atom.z};
                if (SameSite(q, p, cell)) {
                    copy.basis = b;
                    copy.op = k;
                }
            }
        }
    }
    // Site rotations of every basis atom (its image under them is itself).
    e.mSiteProjectors.assign(e.mBasisAtoms.size(), std::array<double, 9>{});
    for (std::size_t b = 0; b < e.mBasisAtoms.size(); ++b) {
        const TAtom& independent = e.mBasisAtoms[b];
        std::array<double, 9>& P = e.mSiteProjectors[b];
        int count = 0;
        // Averaging the rotations that leave the site in place gives a projector onto the moves
        // the site allows. For an atom on a mirror that maps x to -x, the identity and the mirror
        // average to diag(0, 1, 1), so movement along x drops out.
        for (const T4x4& R : ops) {
            double q[3];
            Image(R, independent, q);
            const double p[3] = {independent.x, independent.y, independent.z};
            if (!SameSite(q, p, cell))
                continue;
            ++count;
            for (std::size_t r = 0; r < 3; ++r)
                for (std::size_t c = 0; c < 3; ++c)
                    P[r * 3 + c] += R[r][c];
        }
        for (double& v : P)
            v /= std::max(1, count);
    }
    // Matches may be off by almost 0.01 A, so the specimen is first moved onto the exact images.
    RegenerateFromBasis(e);
    e.mSavedBasisAtoms = e.mBasisAtoms;
    return true;
}

TTrialShift ShiftAtSite(const StructureRefinement& e, int b, const TTrialShift& shift)
{
    if (b < 0 || b >= int(e.mSiteProjectors.size()))
        return shift;
    const std::array<double, 9>& P = e.mSiteProjectors[std::size_t(b)];
    const double d[3] = {shift.dx, shift.dy, shift.dz};
    // Copying first keeps the other members of the shift; only the three displacements are
    // projected. An index without a projector returns the shift unchanged.
    TTrialShift out = shift;
    out.dx = float(P[0] * d[0] + P[1] * d[1] + P[2] * d[2]);
    out.dy = float(P[3] * d[0] + P[4] * d[1] + P[5] * d[2]);
    out.dz = float(P[6] * d[0] + P[7] * d[1] + P[8] * d[2]);
    return out;
}

void RegenerateFromBasis(StructureRefinement& e)
{
    using namespace refinement_symmetry;
    if (!e.mSpecimen)
        return;
    const std::vector<T4x4> ops = OperatorsOf(e);
    const int n = std::min<int>(e.mSpecimen->atomCount, int(e.mSymmetryCopies.size()));
    for (int i = 0; i < n; ++i) {
        const TSymmetryCopy& copy = e.mSymmetryCopies[std::size_t(i)];
        if (copy.basis < 0 || copy.basis >= int(e.mBasisAtoms.size()) || copy.op < 0 || copy.op >= int(ops.size()))
            continue;
        const TAtom& independent = e.mBasisAtoms[std::size_t(copy.basis)];
        double q[3];
        Image(ops[std::size_t(copy.op)], independent, q);
        TAtom& atom = e.mSpecimen->atoms[i];
        atom.x = FractionalPart(q[0]);
        atom.y = FractionalPart(q[1]);
        atom.z = FractionalPart(q[2]);
        atom.b = independent.b;
        atom.occupancy = independent.occupancy;
    }
}

void SymmetriseFromSpecimen(StructureRefinement& e)
{
    using namespace refinement_symmetry;
    if (!e.mSpecimen || e.mBasisAtoms.empty())
        return;
    const std::vector<T4x4> ops = OperatorsOf(e);
    std::vector<double> inverse(ops.size() * 9);
    for (std::size_t k = 0; k < ops.size(); ++k) {
        // Only the rotation goes into the matrix to invert; the translation is subtracted from
        // each atom separately further down.
        double m[4][4], inv[4][4];
        SetIdentityMatrix4(m);
        for (std::size_t r = 0; r < 3; ++r)
            for (std::size_t c = 0; c < 3; ++c)
                m[r][c] = ops[k][r][c];
        InvertMatrix4(m, inv);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                inverse[k * 9 + std::size_t(r * 3 + c)] = inv[r][c];
    }
    std::vector<double> sum(e.mBasisAtoms.size() * 3, 0.0);
    std::vector<int> count(e.mBasisAtoms.size(), 0);
    const int n = std::min<int>(e.mSpecimen->atomCount, int(e.mSymmetryCopies.size()));
    for (int i = 0; i < n; ++i) {
        const TSymmetryCopy& copy = e.mSymmetryCopies[std::size_t(i)];
        if (copy.basis < 0 || copy.basis >= int(e.mBasisAtoms.size()) || copy.op >= int(ops.size()))
            continue;
        const T4x4& R = ops[std::size_t(copy.op)];
        const TAtom& atom = e.mSpecimen->atoms[i];
        // Undoes the operator to see where the basis atom would have to be. With x to 0.5 - x, a
        // basis atom at 0.1 and its copy at 0.42, v is -0.08, the inverse gives 0.08 and d is
        // -0.02. If an identity copy still sits at 0.1, the mean is -0.01: the basis atom goes to
        // 0.09 and the copies to 0.09 and 0.41.
        const double v[3] = {atom.x - R[0][3], atom.y - R[1][3], atom.z - R[2][3]};
        const TAtom& independent = e.mBasisAtoms[std::size_t(copy.basis)];
        const double p[3] = {independent.x, independent.y, independent.z};
        const double* inv = &inverse[std::size_t(copy.op) * 9];
        for (int r = 0; r < 3; ++r) {
            double d = inv[r * 3] * v[0] + inv[r * 3 + 1] * v[1] + inv[r * 3 + 2] * v[2] - p[r];
            d -= std::round(d);  // the nearest image of the basis atom
            sum[std::size_t(copy.basis) * 3 + std::size_t(r)] += d;
        }
        ++count[std::size_t(copy.basis)];
    }
    for (std::size_t b = 0; b < e.mBasisAtoms.size(); ++b) {
        // A basis atom without copies has nothing to average and keeps its position; this also
        // avoids a division by zero.
        if (count[b] == 0)
            continue;
        TAtom& atom = e.mBasisAtoms[b];
        atom.x = FractionalPart(atom.x + sum[b * 3] / count[b]);
        atom.y = FractionalPart(atom.y + sum[b * 3 + 1] / count[b]);
        atom.z = FractionalPart(atom.z + sum[b * 3 + 2] / count[b]);
    }
    RegenerateFromBasis(e);
}

std::vector<int> SpecimenIndicesOfGroup(const StructureRefinement& e, int g)
{
    std::vector<int> out;
    if (g < 0 || g >= int(e.mRefinementList.groups.size()))
        return out;
    const TRefinementGroup& group = e.mRefinementList.groups[std::size_t(g)];
    const int n = std::min<int>(group.numInGroup, int(group.atomIndex.size()));
    // The list's indices mean specimen atoms without symmetry but basis atoms with it. In the
    // second case every copy is collected: for a group holding basis atom 1 and copies with basis
    // 0, 1, 1, 0, the result is 1, 2. This needs the table from PrepareSymmetryRun.
    if (!e.mUseSymmetryElements) {
        out.assign(group.atomIndex.begin(), group.atomIndex.begin() + n);
        return out;
    }
    for (int i = 0; i < int(e.mSymmetryCopies.size()); ++i) {
        const int b = e.mSymmetryCopies[std::size_t(i)].basis;
        if (b >= 0 && std::find(group.atomIndex.begin(), group.atomIndex.begin() + n, b) != group.atomIndex.begin() + n)
            out.push_back(i);
    }
    return out;
}

void FinishRefinementRun(StructureRefinement& e)
{
    // Drops the basis positions that PrepareSymmetryRun stored at the start of the run.
    e.mSavedBasisAtoms.clear();
    if (e.mCrystal)
        e.mCrystal->RefreshFromRefinement();
}
