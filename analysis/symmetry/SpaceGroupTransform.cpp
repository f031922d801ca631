/*
 * Re-expresses a crystal's operators and atoms in a new cell and writes the result as text. The
 * constructor copies the crystal into an old and a new set, which start equal. Convert stores the
 * axes and origin, then runs TransformOperators, whose X, axis lengths and operators
 * TransformAtoms needs, so that order is fixed. SwitchSpaceGroup replaces the old operators and
 * old cell atoms only; the new set follows at the next Convert. ExportText reads the current new
 * set and changes nothing.
 */
#include "analysis/symmetry/SpaceGroupTransform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Matrix4.h"
#include "core/Rounding.h"
#include "crystal/model/TCrystal.h"

namespace space_group_transform {

const char kGroupOneLine[] = "1 0 1 1 0 0";

// Into [0, 1) in single precision; within 0.001 of a whole cell it is 0.
float Wrapped(double v)
{
    // Rounding can leave a zero translation as 0.99999; snapping it to 0 gives equal operators
    // equal texts, which Append depends on.
    const float w = float(FractionalPart(v));
    return w < 0.001f || w > 0.999f ? 0.0f : w;
}

// The output must not be the same array as the input: out[0] is written before the later rows read
// p[0].
void Apply(const double op[4][4], const double p[3], double out[3])
{
    for (int i = 0; i < 3; ++i)
        out[i] = op[i][0] * p[0] + op[i][1] * p[1] + op[i][2] * p[2] + op[i][3];
}

// Uses the upper left 3 x 3 block; the translation column plays no part.
double Determinant3(const double m[4][4])
{
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
           + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// Adds an operator unless its text is already listed, so two matrices that format alike count as
// one and the first is kept. When the list is full, further operators are dropped without a
// message.
void Append(TOperatorList& list, double op[4][4])
{
    if (list.count >= kMaxSymmetryOperators)
        return;
    char text[kOperatorTextSize];
    FormatSymmetryOperator(text, op);
    for (int i = 0; i < list.count; ++i)
        if (std::strcmp(list.texts[i], text) == 0)
            return;
    CopyMatrix4(list.ops[list.count], op);
    std::memcpy(list.texts[list.count], text, kOperatorTextSize);
    ++list.count;
}

// Two null names match; a null and a non-null name do not.
bool SameElement(const char* a, const char* b) { return a == b || (a && b && std::strcmp(a, b) == 0); }

} // namespace space_group_transform

using namespace space_group_transform;

TSpaceGroupTransform::TSpaceGroupTransform(const TCrystal& crystal)
{
    crystalName = QString::fromLatin1(crystal.name);
    a = float(crystal.a);
    b = float(crystal.b);
    c = float(crystal.c);
    alpha = float(crystal.alpha);
    beta = float(crystal.beta);
    gamma = float(crystal.gamma);
    atomTypeCount = crystal.atomTypeCount;
    crystalSpaceGroup = spaceGroup = crystal.spaceGroup;
    crystalSetting = secondSetting = crystal.spaceGroupSetting;
    newA = a;
    newB = b;
    newC = c;
    SetIdentityMatrix4(T);
    SetIdentityMatrix4(X);
    // There is at least one operator even when the crystal lists none, and the count never exceeds
    // the fixed arrays.
    oldOperators.count = std::clamp(crystal.operatorCount, 1, int(kMaxSymmetryOperators));
    for (int k = 0; k < oldOperators.count; ++k) {
        if (crystal.operators)
            CopyMatrix4(oldOperators.ops[k], crystal.operators[k]);
        else
            SetIdentityMatrix4(oldOperators.ops[k]);
        std::memcpy(oldOperators.texts[k], crystal.operatorTexts[k], kOperatorTextSize);
        // The copy takes the full buffer, so the last byte is set to end the text for readers that
        // look for a terminator.
        oldOperators.texts[k][kOperatorTextSize - 1] = '\0';
    }
    // With T and X as identity and the new lengths equal to the old, the new set is a valid copy
    // of the crystal before any Convert.
    newOperators = oldOperators;
    if (crystal.basisAtoms)
        oldBasis.assign(crystal.basisAtoms, crystal.basisAtoms + std::max(0, crystal.basisAtomCount));
    newBasis = oldBasis;
    if (crystal.atoms)
        oldCellAtoms.assign(crystal.atoms, crystal.atoms + std::max(0, crystal.atomCount));
    newCellAtoms = oldCellAtoms;
}

float TSpaceGroupTransform::AxisLength(double u, double v, double w) const
{
    const float ca = std::cos(alpha), cb = std::cos(beta), cg = std::cos(gamma);
    // Squared length from the old cell's metric, with angles in radians. For a = b = 4 at right
    // angles, u = v = 1 and w = 0 give 32, a length of 5.657.
    const float s = float(u * u * a * a + v * v * b * b + w * w * c * c + 2 * u * v * a * b * cg
                          + 2 * u * w * a * c * cb + 2 * v * w * b * c * ca);
    return std::sqrt(std::max(0.0f, s));
}

void TSpaceGroupTransform::NewCellAngles(double* alphaOut, double* betaOut, double* gammaOut) const
{
    // Dot products of the new axes in the old metric.
    const double ca = std::cos(double(alpha)), cb = std::cos(double(beta)), cg = std::cos(double(gamma));
    // Metric tensor of the old cell: row i of T times G times row j of T is the dot product of new
    // axes i and j. In a cubic cell, the rows (1, 0, 0) and (1, 1, 0) give a cosine of 0.7071, so
    // 45 degrees.
    const double G[3][3] = {{double(a) * a, double(a) * b * cg, double(a) * c * cb},
                            {double(a) * b * cg, double(b) * b, double(b) * c * ca},
                            {double(a) * c * cb, double(b) * c * ca, double(c) * c}};
    auto dot = [&](int i, int j) {
        double s = 0.0;
        for (int p = 0; p < 3; ++p)
            for (int q = 0; q < 3; ++q)
                s += T[i][p] * G[p][q] * T[j][q];
        return s;
    };
    auto angle = [&](int i, int j) {
        const double n = std::sqrt(dot(i, i) * dot(j, j));
        // The clamp keeps a cosine that rounding pushed just past 1 from making acos return NaN.
        // An axis of zero length gives 90 instead of a division by zero.
        return n > 0.0 ? std::acos(std::clamp(dot(i, j) / n, -1.0, 1.0)) * 180.0 / M_PI : 90.0;
    };
    *alphaOut = angle(1, 2);
    *betaOut = angle(0, 2);
    *gammaOut = angle(0, 1);
}

bool TSpaceGroupTransform::IsNewAtom(const std::vector<TAtom>& atoms, const char* element, const double p[3],
                                     double bFactor, int count, float la, float lb, float lc) const
{
    const float x = float(p[0]), y = float(p[1]), z = float(p[2]);
    for (int i = 0; i < count && i < int(atoms.size()); ++i) {
        const TAtom& t = atoms[std::size_t(i)];
        // B must match exactly. Atoms of different elements or B values may share a position, so a
        // mixed site keeps all its kinds; occupancy is not compared.
        if (!SameElement(t.element, element) || t.b != bFactor)
            continue;
        // The nearest image across the cell edges.
        auto gap = [](float d) { return std::fabs(d - std::nearbyint(d)); };
        // The fractional gap times the axis length is a distance in Å, tested axis by axis. For x
        // = 0.99 and 0.01 the gap is 0.02: on a 4 Å axis that is 0.08, the same atom, on a 6 Å
        // axis 0.12, a new one.
        if (gap(float(t.x) - x) * la < 0.1f && gap(float(t.y) - y) * lb < 0.1f && gap(float(t.z) - z) * lc < 0.1f)
            return false;
    }
    return true;
}

void TSpaceGroupTransform::SwitchSpaceGroup(int number, bool second, QString* alert)
{
    spaceGroup = number;
    secondSetting = second ? 1 : 0;
    std::string line;
    // A number outside the range never reaches the table reader and is handled like a missing
    // line.
    const TSpaceGroupTableStatus status =
        number >= 1 && number <= kSpaceGroupCount ? ReadSpaceGroupTableLine(number, line) : TSpaceGroupTableStatus::LineMissing;
    if (status == TSpaceGroupTableStatus::ResourceMissing) {
        if (alert)
            *alert = QStringLiteral("Unable to find resource file 'spacegroups.txt' Using Group # 1 !");
        line = kGroupOneLine;
    } else if (status == TSpaceGroupTableStatus::LineMissing) {
        if (alert)
            *alert = QStringLiteral("Unable to read file 'spacegroups.txt' Using Group # 1 !");
        line = kGroupOneLine;
    }
    auto table = std::make_unique<TSpaceGroupOperators>();
    std::string error;
    // A line that was read but cannot be decoded also ends in group 1, rebuilt from the built-in
    // line in its first setting.
    if (!BuildSpaceGroupOperators(line.c_str(), second, *table, &error)) {
        if (alert)
            *alert = QString("Space group %1: %2 Using Group # 1 !").arg(number).arg(QString::fromStdString(error));
        BuildSpaceGroupOperators(kGroupOneLine, false, *table);
    }
    // Set only when the second setting was asked for and the built table reports one.
    alternativeSetting = table->secondSetting && second;
    oldOperators.count = std::clamp(table->count, 1, int(kMaxSymmetryOperators));
    for (int k = 0; k < oldOperators.count; ++k) {
        CopyMatrix4(oldOperators.ops[k], table->ops[k]);
        std::memcpy(oldOperators.texts[k], table->texts[k], kOperatorTextSize);
    }
    // The old basis stays as it was; its cell atoms are expanded again with the operators just
    // copied.
    RegenerateOldAtoms();
}

bool TSpaceGroupTransform::Convert(const double Tin[3][3], const double o[3], QString* error)
{
    // Built in a local matrix so that a rejected input leaves T and everything derived from it
    // untouched.
    double t[4][4];
    SetIdentityMatrix4(t);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            t[i][j] = Tin[i][j];
    const double det = Determinant3(t);
    // The finite test is needed because a NaN determinant would pass the size comparison.
    if (!std::isfinite(det) || std::fabs(det) < 1e-6) {
        if (error)
            *error = QStringLiteral("The transformation matrix is singular: the new axes must be independent.");
        return false;
    }
    CopyMatrix4(T, t);
    origin[0] = o[0];
    origin[1] = o[1];
    origin[2] = o[2];
    origin[3] = 0.0;
    TransformOperators();
    TransformAtoms();
    return true;
}

void TSpaceGroupTransform::TransformOperators()
{
    double inverse[4][4], Y[4][4];
    // X carries old coordinates to new ones and Y carries them back. Doubling the a axis, T =
    // diag(2, 1, 1), gives X = diag(0.5, 1, 1), so x = 0.5 becomes 0.25.
    InvertMatrix4(T, inverse);
    TransposeMatrix4(inverse, X);
    InvertMatrix4(X, Y);
    newA = AxisLength(T[0][0], T[0][1], T[0][2]);
    newB = AxisLength(T[1][0], T[1][1], T[1][2]);
    newC = AxisLength(T[2][0], T[2][1], T[2][2]);

    // The old lattice translations inside a larger new cell: X n for whole n,
    // taken into the new cell (index |det T| of the old lattice in the new one).
    addedTranslations.clear();
    // The rounded determinant is the number of old cells in the new one, held between 1 and 12. A
    // new cell no larger than the old gets 1, which leaves the zero translation alone and skips
    // the search below.
    const int index = std::clamp(RoundToInt(std::fabs(Determinant3(T))), 1, 12);
    addedTranslations.push_back({0.0, 0.0, 0.0});
    // Searches whole-number steps until index distinct translations are found. For the rows (1, 1,
    // 0), (-1, 1, 0), (0, 0, 1) the index is 2, and the step (0, 1, 0) gives (0.5, 0.5, 0), a C
    // centring.
    for (int i = 0; i < index && int(addedTranslations.size()) < index; ++i)
        for (int j = 0; j < index && int(addedTranslations.size()) < index; ++j)
            for (int k = 0; k < index && int(addedTranslations.size()) < index; ++k) {
                std::array<double, 3> tr;
                for (int r = 0; r < 3; ++r)
                    tr[std::size_t(r)] = FractionalPart(X[r][0] * i + X[r][1] * j + X[r][2] * k);
                const bool known = std::any_of(addedTranslations.begin(), addedTranslations.end(), [&](const auto& e) {
                    for (int r = 0; r < 3; ++r) {
                        const double d = e[std::size_t(r)] - tr[std::size_t(r)];
                        // Compared modulo whole cells, so 0.9999999999 and 0 are the same
                        // translation.
                        if (std::fabs(d - std::nearbyint(d)) > 1e-6)
                            return false;
                    }
                    return true;
                });
                if (!known)
                    addedTranslations.push_back(tr);
            }

    newOperators.count = 0;
    for (int n = 0; n < oldOperators.count; ++n) {
        const double(&R)[4][4] = oldOperators.ops[n];
        double RY[4][4], op[4][4];
        double rotation[4][4];
        // The rotation is multiplied without its translation, which is worked out separately below
        // because it also depends on the origin.
        SetIdentityMatrix4(rotation);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                rotation[i][j] = R[i][j];
        MultiplyMatrix4(RY, rotation, Y);
        MultiplyMatrix4(op, X, RY);
        // t' = X (t + (R - I) o)
        double shifted[3];
        for (int i = 0; i < 3; ++i) {
            // Starts from t - o and adds R o, which equals t + (R - I) o. For an inversion through
            // the old origin and o = (0.25, 0, 0) this gives -0.5, wrapped to 0.5 when the axes
            // are unchanged.
            shifted[i] = R[i][3] - origin[i];
            for (int j = 0; j < 3; ++j)
                shifted[i] += R[i][j] * origin[j];
        }
        for (int i = 0; i < 3; ++i) {
            double v = 0.0;
            for (int j = 0; j < 3; ++j)
                v += X[i][j] * shifted[j];
            op[i][3] = double(Wrapped(v));
        }
        // Restores an exact last row, whatever rounding the inversions and products left there.
        op[3][0] = op[3][1] = op[3][2] = 0.0;
        op[3][3] = 1.0;
        // The first translation is zero, so the plain operator comes before its centred copies.
        // Copies that coincide are removed by Append; so are old centred operators in a smaller
        // primitive cell, where the centring becomes a whole translation and wraps to 0.
        for (const auto& tr : addedTranslations) {
            double centred[4][4];
            CopyMatrix4(centred, op);
            for (int i = 0; i < 3; ++i)
                centred[i][3] = double(Wrapped(op[i][3] + tr[std::size_t(i)]));
            Append(newOperators, centred);
        }
    }
}

void TSpaceGroupTransform::TransformAtoms()
{
    newBasis = oldBasis;
    newCellAtoms.clear();
    newCellAtoms.reserve(std::size_t(newOperators.count) * oldBasis.size());
    for (std::size_t i = 0; i < oldBasis.size(); ++i) {
        const TAtom& atom = oldBasis[i];
        // The origin is subtracted in old coordinates, before X is applied; the other order would
        // need the origin in the new cell.
        const double d[3] = {atom.x - origin[0], atom.y - origin[1], atom.z - origin[2]};
        double xNew[3];
        for (int r = 0; r < 3; ++r)
            xNew[r] = X[r][0] * d[0] + X[r][1] * d[1] + X[r][2] * d[2];
        newBasis[i].x = FractionalPart(xNew[0]);
        newBasis[i].y = FractionalPart(xNew[1]);
        newBasis[i].z = FractionalPart(xNew[2]);
        for (int n = 0; n < newOperators.count; ++n) {
            double p[3];
            // The operators act on the unwrapped position; that changes the result by whole cells
            // at most, which the wrap after it removes.
            Apply(newOperators.ops[n], xNew, p);
            for (double& v : p)
                v = FractionalPart(v);
            // An atom on a symmetry element is produced by several operators, and the first copy
            // is kept. The new axis lengths are passed so that the 0.1 Å limit holds in the new
            // cell.
            if (IsNewAtom(newCellAtoms, atom.element, p, atom.b, int(newCellAtoms.size()), newA, newB, newC)) {
                TAtom made = atom;
                made.x = p[0];
                made.y = p[1];
                made.z = p[2];
                newCellAtoms.push_back(made);
            }
        }
    }
}

void TSpaceGroupTransform::RegenerateOldAtoms()
{
    oldCellAtoms.clear();
    oldCellAtoms.reserve(std::size_t(oldOperators.count) * oldBasis.size());
    for (const TAtom& atom : oldBasis) {
        const float x = float(atom.x), y = float(atom.y), z = float(atom.z);
        for (int n = 0; n < oldOperators.count; ++n) {
            const double(&op)[4][4] = oldOperators.ops[n];
            double p[3];
            // Unlike TransformAtoms, this works in single precision and snaps coordinates within
            // 0.001 of a cell edge to 0.
            for (int r = 0; r < 3; ++r)
                p[r] = double(Wrapped(double(float(op[r][0] * x + op[r][1] * y + op[r][2] * z + op[r][3]))));
            // The old axis lengths belong here, as these positions are fractions of the old cell.
            if (IsNewAtom(oldCellAtoms, atom.element, p, atom.b, int(oldCellAtoms.size()), a, b, c)) {
                TAtom made = atom;
                made.x = p[0];
                made.y = p[1];
                made.z = p[2];
                oldCellAtoms.push_back(made);
            }
        }
    }
}

QByteArray TSpaceGroupTransform::ExportText(const TTransformExportSettings& s) const
{
    QByteArray out;
    auto line = [&out](const QString& text) {
        out += text.toLatin1();
        out += '\n';
    };
    // The new cell's own angles: 90, 90, 90 written for every cell would give a
    // slanted cell the wrong shape when the file is read back.
    double al = 90, be = 90, ga = 90;
    NewCellAngles(&al, &be, &ga);
    line(QStringLiteral("Transformed Data Set"));
    line(QString::asprintf("%hd", std::int16_t(spaceGroup)));
    // Lengths are taken from T, as the angles are, so the six cell values describe the same axes.
    line(QString::asprintf("%f %f %f %f %f %f", double(AxisLength(T[0][0], T[0][1], T[0][2])),
                           double(AxisLength(T[1][0], T[1][1], T[1][2])), double(AxisLength(T[2][0], T[2][1], T[2][2])),
                           al, be, ga));
    line(QString::asprintf("%f", 2.0));
    line(QString::asprintf("%d %d %d", 0, 0, 1));
    // This count must equal the number of operator lines written further down, just as the next
    // count must equal the number of atom lines.
    line(QString::asprintf("%d %d", newOperators.count, 1));
    line(QString::asprintf("%d %d", int(newBasis.size()), atomTypeCount));
    // An atom without an element name is written as Cu, which keeps the number of fields in the
    // line.
    for (const TAtom& t : newBasis)
        line(QString::asprintf("%d %s %f %f %f %f %f", int(t.type), t.element ? t.element : "Cu", t.x, t.y, t.z, t.b,
                               t.occupancy));
    // One word: the reader splits the line at blanks.
    QString name = s.microscopeName.simplified();
    // simplified() has already trimmed the ends and reduced inner white space to single blanks, so
    // "My  Scope" becomes "My_Scope".
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    if (name.isEmpty())
        name = QStringLiteral("Microscope");
    line(QString::asprintf("%s %f %f %f %f %f %f %f", name.toLatin1().constData(), s.csMillimetres, s.focusSpread,
                           s.divergenceMrad, 0.0, 0.0, 0.0, 0.0));
    line(QString::asprintf("%f", s.voltage));
    line(QString::asprintf("%f %f", 0.0, 0.0));
    line(QString::asprintf("%f", 100.0));
    line(QStringLiteral("NO"));
    line(QString::asprintf("%f", -600.0));
    // The format holds a line break, so this one call writes two lines of the file.
    line(QString::asprintf("%f\n %f %f %f %f", 0.7, 0.0, 0.0, 0.0, 0.0));
    for (int k = 0; k < newOperators.count; ++k)
        line(QString::fromLatin1(newOperators.texts[k]));
    line(QStringLiteral("1"));
    line(QString::asprintf("%f %f %f", 0.0, 0.0, 0.0));
    line(QStringLiteral("1"));
    line(QStringLiteral("0"));
    return out;
}
