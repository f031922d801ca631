// The refinement crystal's symmetry: operators of a space group carried into
// the specimen's frame, the asymmetric unit the refinement moves, the view
// that shows it, and the refresh after a run.
#include "crystal/model/CCrystal.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "core/Alerts.h"
#include "core/Matrix4.h"
#include "core/Rounding.h"
#include "crystal/model/SpaceGroups.h"
#include "crystal/model/TCrystal.h"

namespace refinement_crystal_symmetry {

// Fallback text that goes through the same parser as a table line, so ReadSpaceGroup needs no
// special case after a failed read.
constexpr char kP1Line[] = "1 0 1 1 0 0";

// Rounds through float and turns anything smaller than 1e-5 into plain 0, which removes the
// residue of matrix products: 0.9999999999 becomes 1 and 6e-17 becomes 0.
double Single(double v)
{
    const double r = double(float(v));
    return std::fabs(r) < 1e-5 ? 0.0 : r;
}

// Fractional part in single precision, kept inside [0, 1).
double WrappedSingle(double v)
{
    double r = double(float(FractionalPart(v)));
    // The cast to float can round up to the excluded end: 0.99999999 becomes 1.0, and this step
    // brings it back to 0.
    if (r >= 1.0)
        r -= 1.0;
    // Values just under 1, such as 0.99998, are not folded to 0, so a comparison of positions has
    // to treat both ends of the range as neighbours, as IsSymmetryImage does.
    return std::fabs(r) < 1e-5 ? 0.0 : r;
}

// With count 0 the search finds nothing and returns false, which is how SetSymmetryOperators comes
// to keep its first operator without a special case.
bool Held(const double (*ops)[4][4], int count, const double p[4][4], double tolerance)
{
    for (int i = 0; i < count; ++i)
        if (OperatorsEqual(ops[i], p, tolerance))
            return true;
    return false;
}

// A caller that takes the message tells the user itself.
void Report(QString* message, const QString& text)
{
    // A later report replaces an earlier one in message, so after several failures the caller
    // holds the last text.
    if (message)
        *message = text;
    else
        ShowAlert(text);
}

} // namespace refinement_crystal_symmetry

// Takes over the 3x3 part alone and keeps an identity border, whatever the caller's fourth row and
// column hold. The 3x3 part must be invertible, since the stored result is built from its inverse.
void CCrystal::SetSpecimenMatrix(const double specimen[4][4])
{
    SetIdentityMatrix4(mSpecimenMatrix);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            mSpecimenMatrix[i][j] = specimen[i][j];
    double inverse[4][4];
    InvertMatrix4(mSpecimenMatrix, inverse);
    // This is the transposed inverse, not the plain transpose. It carries fractional coordinates
    // over when the rows of the specimen matrix define the new axes: diag(2, 1, 1) gives diag(0.5,
    // 1, 1), because a point halfway along the old a axis lies a quarter of the way along one
    // twice as long.
    TransposeMatrix4(inverse, mSpecimenMatrixT);
}

// Rewrites op in place. With M = mSpecimenMatrixT the rotation becomes M·R·inverse(M) and the
// translation M·t, wrapped into one cell, so SetSpecimenMatrix has to run first. For M = diag(0.5,
// 1, 1) a translation of 0.5 along a becomes 0.25.
void CCrystal::TransformOperatorToSpecimen(double op[4][4]) const
{
    using namespace refinement_crystal_symmetry;
    double inverse[4][4], mr[4][4], r[4][4], rotation[4][4];
    // The identity border keeps the translation out of the 4x4 products; it is carried over
    // separately below.
    SetIdentityMatrix4(rotation);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            rotation[i][j] = op[i][j];
    InvertMatrix4(mSpecimenMatrixT, inverse);
    // MultiplyMatrix4 takes its destination first, whereas InvertMatrix4 and TransposeMatrix4 take
    // it last.
    MultiplyMatrix4(mr, mSpecimenMatrixT, rotation);
    MultiplyMatrix4(r, mr, inverse);
    double t[3];
    // All three components are computed before op is written, because the next loop overwrites the
    // fourth column they are read from.
    for (int i = 0; i < 3; ++i)
        t[i] = mSpecimenMatrixT[i][0] * op[0][3] + mSpecimenMatrixT[i][1] * op[1][3] + mSpecimenMatrixT[i][2] * op[2][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            op[i][j] = Single(r[i][j]);
        op[i][3] = WrappedSingle(t[i]);
    }
    op[3][0] = op[3][1] = op[3][2] = 0.0;
    op[3][3] = 1.0;
}

// Turns one table line into the full operator list: parse the generators, carry them into the
// specimen's frame, close them into a group, then reduce the atoms. A bad table or a failed
// closure falls back to a single identity operator and returns false, but the crystal is still set
// up for that fallback.
bool CCrystal::ReadSpaceGroup(short number, std::uint8_t settingChoice, const double specimen[4][4], QString* message)
{
    using namespace refinement_crystal_symmetry;
    mSettingChoice = settingChoice;
    bool ok = true;
    std::string line;
    // A number below 1 is treated as a missing line without consulting the table.
    const TSpaceGroupTableStatus status =
        number >= 1 ? ReadSpaceGroupTableLine(number, line) : TSpaceGroupTableStatus::LineMissing;
    if (status == TSpaceGroupTableStatus::ResourceMissing) {
        Report(message, QStringLiteral("Unable to find resource file 'spacegroups.txt' Using Group # 1 !"));
        line = kP1Line;
        ok = false;
    } else if (status != TSpaceGroupTableStatus::Ok) {
        Report(message, QStringLiteral("Unable to read file 'spacegroups.txt' Using Group # 1 !"));
        line = kP1Line;
        ok = false;
    }
    TSpaceGroupLine parsed;
    if (!ParseSpaceGroupLine(line.c_str(), settingChoice != 0, parsed)) {
        Report(message, QStringLiteral("Unable to read file 'spacegroups.txt' Using Group # 1 !"));
        ParseSpaceGroupLine(kP1Line, false, parsed);
        ok = false;
    }
    // Taken from the line actually in use, so after a fallback it describes the fallback line and
    // not the requested group.
    mSecondSettingFlag = parsed.hasSecondSetting ? 1 : 0;

    // Must come before the generators are transformed, which reads mSpecimenMatrixT.
    SetSpecimenMatrix(specimen);

    // Slot 0 has to hold the identity, because the closure starts from a count of 1; the unused
    // slots hold it too.
    for (int i = 0; i < kMaxOperators; ++i)
        SetIdentityOperator(mOperators[i]);
    mNumberOfOperators = 1;
    for (int g = 0; g < parsed.generatorCount; ++g)
        TransformOperatorToSpecimen(parsed.generators[g]);
    int count = 1;
    // Looser than the crystal's own closure: the operators are rounded to single precision.
    const char* why = nullptr;
    if (!CloseSpaceGroup(mOperators, count, parsed.generators, parsed.generatorCount, parsed.centrosymmetric, 0.01,
                         0.001, &why)) {
        Report(message,
               QStringLiteral("The operators of space group %1 do not close in the cell of the specimen: "
                              "the refinement uses the whole cell")
                   .arg(number));
        // Whatever the failed closure left in the list is cleared, so a partial group cannot reach
        // the reduction.
        for (int i = 0; i < kMaxOperators; ++i)
            SetIdentityOperator(mOperators[i]);
        count = 1;
        ok = false;
    }
    mNumberOfOperators = count;
    // The single-operator case leaves before the refinement object is looked at, so it also works
    // while that pointer is null.
    if (count == 1) {
        ReduceToAsymmetricUnit();
        return ok;
    }
    if (!mStructureRefinement) {
        Report(message, QStringLiteral("The Instance Variable mStructureRefinement has not been defined"));
        return false;
    }
    mStructureRefinement->SetSymmetryOperatorList(mOperators, mNumberOfOperators);
    ReduceToAsymmetricUnit();
    return ok;
}

// Takes a finished operator list, not generators: it drops duplicates but adds neither products
// nor an identity, so the caller must supply the complete group.
bool CCrystal::SetSymmetryOperators(short count, const double operators[][4][4], const double specimen[4][4],
                                    QString* message)
{
    using namespace refinement_crystal_symmetry;
    // Tested before any member changes, so a refused call leaves the earlier symmetry in place.
    if (!mStructureRefinement) {
        Report(message, QStringLiteral("The Instance Variable mStructureRefinement has not been set"));
        return false;
    }
    // A count of 0 or less is raised to 1, so operators must hold at least one entry; entries
    // beyond kMaxOperators are ignored.
    count = std::int16_t(std::clamp<int>(count, 1, kMaxOperators));
    SetSpecimenMatrix(specimen);
    for (int i = 0; i < kMaxOperators; ++i)
        SetIdentityOperator(mOperators[i]);
    int n = 0;
    for (int k = 0; k < count; ++k) {
        double op[4][4];
        std::memcpy(op, operators[k], sizeof op);
        // The wrap in this call is what makes duplicates visible. If the specimen's a axis is half
        // the cell's, x doubles: translations of 0 and 0.5 become 0 and 1, both wrap to 0, and the
        // second is dropped.
        TransformOperatorToSpecimen(op);
        // Operators that differ by a whole cell of the specimen are one operator here.
        if (!Held(mOperators, n, op, 0.001))
            std::memcpy(mOperators[n++], op, sizeof op);
    }
    mNumberOfOperators = std::max(1, n);
    // A lone operator is passed on with count 0, although mNumberOfOperators stays 1 in this
    // class.
    if (mNumberOfOperators > 1)
        mStructureRefinement->SetSymmetryOperatorList(mOperators, mNumberOfOperators);
    else
        mStructureRefinement->SetSymmetryOperatorList(mOperators, 0);
    ReduceToAsymmetricUnit();
    return true;
}

// Keeps the first atom of each set of equivalent ones, so the order of the cell decides which atom
// represents its copies. With four operators, eight atoms in general positions reduce to two. The
// refinement is not told here; SwitchSymmetryView hands the list over.
void CCrystal::ReduceToAsymmetricUnit()
{
    // The source's whole cell, also when the view shows the asymmetric unit.
    const TAtom* cell = mUnitCellAtoms;
    int n = mNumberOfAtoms;
    if (mSymmetryView && mCrystal) {
        cell = mCrystal->atoms;
        n = mCrystal->atomCount;
    }
    // At least one element is allocated, so an empty cell still gives a non-null basis, which
    // SwitchSymmetryView insists on. If allocation fails, the previous basis stays.
    TAtom* basis = new (std::nothrow) TAtom[std::size_t(std::max(1, n))];
    if (!basis)
        return;
    int count = 0;
    // One operator: every atom is its own, also two sharing a site.
    for (int i = 0; i < n && mNumberOfOperators <= 1; ++i)
        basis[count++] = cell[i];
    for (int i = 0; i < n && mNumberOfOperators > 1; ++i) {
        const TAtom& atom = cell[i];
        bool equivalent = false;
        // Comparing with the atoms already kept is enough, because the operators form a group: an
        // image of a dropped atom is also an image of the one kept for it.
        for (int b = 0; b < count && !equivalent; ++b)
            equivalent = IsSymmetryImage(basis[b], atom);
        if (!equivalent)
            basis[count++] = atom;
    }
    // The basis may be the cell array itself, which is then still in use and must not be freed
    // here.
    if (mBasisAtoms != mUnitCellAtoms)
        delete[] mBasisAtoms;
    mBasisAtoms = basis;
    mNumberOfBasisAtoms = count;
}

// Tests whether some operator moves the first atom onto the second, allowing for whole-cell
// shifts.
bool CCrystal::IsSymmetryImage(const TAtom& independent, const TAtom& atom) const
{
    // The b values must be exactly equal, so atoms related by position but differing there stay
    // independent.
    if (independent.atomicNumber != atom.atomicNumber || independent.b != atom.b)
        return false;
    const double p[3] = {independent.x, independent.y, independent.z};
    const double q[3] = {atom.x, atom.y, atom.z};
    for (int k = 0; k < mNumberOfOperators; ++k) {
        const double (*R)[4] = mOperators[k];
        bool match = true;
        for (int r = 0; r < 3 && match; ++r) {
            // With 0.999 against 0.001 the difference is 0.998; subtracting the nearest integer
            // leaves -0.002, the true gap across the cell face.
            double d = FractionalPart(R[r][0] * p[0] + R[r][1] * p[1] + R[r][2] * p[2] + R[r][3]) -
                       FractionalPart(q[r]);
            // Images on either side of a cell face are one site.
            d -= std::round(d);
            // Scaling by mCell turns the fraction into a length, so the tolerance does not grow
            // with the cell: at 5 the fraction may differ by less than 0.002. The limit applies
            // per axis, not to the distance.
            match = std::fabs(d) * mCell[r] < 0.01;
        }
        if (match)
            return true;
    }
    return false;
}

// Expects the new atoms to be in mUnitCellAtoms already, with mNumberOfAtoms set, while
// mSymmetryView still has its old value; leaving is a copy of the atoms shown before.
void CCrystal::CarryMarksAcrossSymmetryView(bool on, const std::vector<TAtom>& leaving)
{
    auto take = [](TAtom& to, const TAtom& from) {
        to.state = from.state;
        to.refinementGroup = from.refinementGroup;
        to.refineFlags = from.refineFlags;
    };
    const int n = int(leaving.size());
    // The view does not change, so both lists are in the same order and the marks go across by
    // index.
    if (bool(mSymmetryView) == on) {
        for (int i = 0; i < std::min(n, mNumberOfAtoms); ++i)
            take(mUnitCellAtoms[i], leaving[std::size_t(i)]);
        return;
    }
    for (int i = 0; i < mNumberOfAtoms; ++i) {
        TAtom& atom = mUnitCellAtoms[i];
        const TAtom* from = nullptr;
        for (int j = 0; j < n; ++j) {
            const TAtom& other = leaving[std::size_t(j)];
            // Entering the asymmetric unit: the copies in the cell, a picked one first.
            // Leaving it: the independent atom of which this atom is a copy.
            if (on ? !IsSymmetryImage(atom, other) : !IsSymmetryImage(other, atom))
                continue;
            // On entering, the first copy found is held until one with state 1 turns up: for
            // states 0, 0, 1 the third wins and ends the search. On leaving, the first match is
            // final.
            if (!from || (on && from->state != 1 && other.state == 1))
                from = &other;
            if (!on || from->state == 1)
                break;
        }
        // An atom without a counterpart keeps the state and group it was loaded with.
        if (from)
            take(atom, *from);
        else
            atom.refineFlags = 7;
    }
}

// Does not preserve contents: when the array is replaced the old atoms are gone, so callers copy
// what they need beforehand and refill it afterwards.
bool CCrystal::GrowUnitCellAtoms(long long needed)
{
    if (mAtomCapacity >= needed)
        return true;
    // This bound also keeps the conversion of needed to int below from overflowing.
    if (needed > (1LL << 28))
        return false;
    // Allocated before the old array is freed, so a failure leaves the atoms and the capacity as
    // they were.
    TAtom* cell = new (std::nothrow) TAtom[std::size_t(needed)];
    if (!cell)
        return false;
    delete[] mUnitCellAtoms;
    mUnitCellAtoms = cell;
    mAtomCapacity = int(needed);
    return true;
}

bool CCrystal::SwitchSymmetryView(bool on, QString* message)
{
    using namespace refinement_crystal_symmetry;
    // Every check before anything changes: a refused switch leaves the view as it was.
    if (on) {
        if (!mBasisAtoms) {
            Report(message, QStringLiteral("Memory error in 'CCrystal::SwitchSymmetryView'"));
            return false;
        }
        if (!mStructureRefinement) {
            Report(message, QStringLiteral("The Instance Variable mStructureRefinement has not been defined"));
            return false;
        }
        // A real copy is needed, because GrowUnitCellAtoms may free the array and the loop below
        // overwrites it.
        const std::vector<TAtom> leaving(mUnitCellAtoms, mUnitCellAtoms + std::max(0, mNumberOfAtoms));
        // Reserves room for the whole cell, not just the atoms copied in: 4 operators and 2 basis
        // atoms ask for 8 places. The product is formed in 64 bits.
        if (!GrowUnitCellAtoms(std::max<long long>(1, (long long)mNumberOfOperators * mNumberOfBasisAtoms))) {
            Report(message, QStringLiteral("Assertion Failure in CCrystal. We ran out of memory"));
            return false;
        }
        for (int i = 0; i < mNumberOfBasisAtoms; ++i)
            mUnitCellAtoms[i] = mBasisAtoms[i];
        mNumberOfAtoms = mNumberOfBasisAtoms;
        // Flags set per atom stay with the atom and its copies.
        CarryMarksAcrossSymmetryView(true, leaving);
        mStructureRefinement->SetBasisAtomList(mBasisAtoms, mNumberOfBasisAtoms);
        // Keyboard state exists only in a GUI application, so the cast keeps console runs away
        // from the query. Holding Alt writes the dump, and its failure does not stop the switch.
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
            (QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier))
            WriteSymmetryDebugFile();
    } else {
        if (mStructureRefinement)
            mStructureRefinement->SetBasisAtomList(nullptr, 0);
        const int n = mCrystal ? std::max(0, mCrystal->atomCount) : 0;
        const std::vector<TAtom> leaving(mUnitCellAtoms, mUnitCellAtoms + std::max(0, mNumberOfAtoms));
        if (!GrowUnitCellAtoms(n)) {
            Report(message, QStringLiteral("Assertion Failure in CCrystal. We ran out of memory"));
            return false;
        }
        for (int i = 0; i < n; ++i)
            mUnitCellAtoms[i] = mCrystal->atoms[i];
        mNumberOfAtoms = mNumberOfCellAtoms = n;
        CarryMarksAcrossSymmetryView(false, leaving);
    }
    // Set after the marks are carried, since CarryMarksAcrossSymmetryView compares the old value
    // with the new one.
    mSymmetryView = on ? 1 : 0;
    mViewDirection = {0, 0, 1, 0};
    SetIdentityMatrix4(mOrientation);
    // The block and the zoom come before CalculateViewMatrix, whose fit uses both; BuildModel
    // comes last because it projects with the finished matrix.
    SetNumberOfUnitCells(1, 1, 1);
    fZoom = 1.0f;
    CalculateViewMatrix(mViewDirection);
    BuildModel();
    return true;
}

// In the symmetry view the drawing and the atom list part ways: the display is built from the
// whole refined cell, then mUnitCellAtoms goes back to the asymmetric unit with its refined
// values.
void CCrystal::RefreshFromRefinement()
{
    if (!mCrystal)
        return;
    const int sourceCount = std::max(0, mCrystal->atomCount);
    if (!mSymmetryView) {
        const int n = std::min(mNumberOfAtoms, sourceCount);
        for (int i = 0; i < n; ++i)
            mUnitCellAtoms[i] = mCrystal->atoms[i];
        BuildModel();
        return;
    }
    // The drawing shows the whole refined cell: room for it first, drawn atoms included.
    if (!GrowUnitCellAtoms(sourceCount))
        return;
    for (int i = 0; i < sourceCount; ++i)
        mUnitCellAtoms[i] = mCrystal->atoms[i];
    const int asymmetric = mNumberOfAtoms;
    // Raised for the moment because SetNumberOfUnitCells and BuildModel take their atom count from
    // this member; the drawn atoms are copies and outlive the reset below.
    mNumberOfAtoms = sourceCount;
    SetNumberOfUnitCells(mCellsA, mCellsB, mCellsC);
    BuildModel();
    mNumberOfAtoms = asymmetric;
    if (mStructureRefinement) {
        const std::vector<TAtom>& refined = mStructureRefinement->BasisAtomList();
        const int n = std::min<int>(asymmetric, int(refined.size()));
        for (int i = 0; i < n; ++i)
            mUnitCellAtoms[i] = refined[std::size_t(i)];
    }
}

// Builds the text in memory, basis atoms first and operators after them, and writes it in one go.
// An empty folder means the application's data location; written is filled in only on full
// success.
bool CCrystal::WriteSymmetryDebugFile(const QString& folder, QString* written) const
{
    QString where = folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) : folder;
    if (where.isEmpty() || !QDir().mkpath(where))
        return false;
    const QString path = QDir(where).filePath(QStringLiteral("Symmops.debug"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray text;
    for (int i = 0; i < mNumberOfBasisAtoms; ++i) {
        const TAtom& a = mBasisAtoms[i];
        char line[160];
        // The size limit cuts an overlong line short, and it then loses its newline. A null
        // element prints as an empty string.
        std::snprintf(line, sizeof line, "%d %s %f %f %f %f %f\n", int(a.type), a.element ? a.element : "", a.x, a.y,
                      a.z, a.b, a.occupancy);
        text += line;
    }
    for (int k = 0; k < mNumberOfOperators; ++k) {
        double op[4][4];
        std::memcpy(op, mOperators[k], sizeof op);
        text += QByteArray::fromStdString(FormatSymmetryOperator(op)) + '\n';
    }
    if (file.write(text) != text.size())
        return false;
    if (written)
        *written = path;
    return true;
}
