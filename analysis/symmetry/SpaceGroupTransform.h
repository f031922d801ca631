#pragma once
// A crystal's symmetry operators and atoms expressed in a new unit cell. T has
// the new axes a', b', c' as its rows in the old axes (X' = T X); o is the new
// origin in old fractional coordinates. Operators (R, t) become
// R' = X R Y and t' = X (t + (R - I) o) with X = (T^-1)^T and Y = X^-1, atoms
// x' = X (x - o). The old operators can be replaced by those of any of the
// 230 space groups (decoded by the crystal's own table reader), so the basis
// can be read in another group first. The crystal is never changed: the
// transform copies what it needs when it is made.
//
// Fixed here: atoms are compared across the cell edges (0.9995 and 0 are one
// position); a new cell larger than the old one gets the old lattice
// translations it contains as centring translations, so no atom is lost; the
// exported cell carries the angles of the new axes.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include <QByteArray>
#include <QString>

#include "crystal/model/SpaceGroups.h"
#include "crystal/model/TAtom.h"

class TCrystal;

struct TOperatorList {
    int count = 0;
    double ops[kMaxSymmetryOperators][4][4];
    char texts[kMaxSymmetryOperators][kOperatorTextSize];
};

// What the ".at" export writes besides the transformed set.
struct TTransformExportSettings {
    QString microscopeName = QStringLiteral("CM300");
    double csMillimetres = 0.6;
    double focusSpread = 20.0;      // Å
    double divergenceMrad = 0.15;
    double voltage = 300.0;          // kV
};

class TSpaceGroupTransform {
public:
    explicit TSpaceGroupTransform(const TCrystal& crystal);

    // Replaces the old operators by the group's (setting: the second setting
    // where the table has one) and expands the old basis with them. A group
    // outside 1..230 or a table that cannot be read uses group 1 and gives the
    // program's message in alert.
    void SwitchSpaceGroup(int number, bool secondSetting, QString* alert);
    // T (rows = new axes) and the origin shift; false with a message for a
    // singular T (nothing changed).
    bool Convert(const double T[3][3], const double origin[3], QString* error);

    // The length of u a + v b + w c in the crystal's cell (single precision).
    float AxisLength(double u, double v, double w) const;
    // The new cell's angles (degrees) from the rows of T in the old metric.
    void NewCellAngles(double* alpha, double* beta, double* gamma) const;
    // Whether no atom of the first count of atoms has the element and lies
    // within 0.1 Å along each axis (across cell edges) with the same B.
    bool IsNewAtom(const std::vector<TAtom>& atoms, const char* element, const double p[3], double b, int count,
                   float la, float lb, float lc) const;

    // The ".at" text of the new set ("Transformed Data Set").
    QByteArray ExportText(const TTransformExportSettings& settings) const;

    // Copies of the crystal.
    QString crystalName;
    float a = 0, b = 0, c = 0;             // Å
    float alpha = 0, beta = 0, gamma = 0;  // radians
    int atomTypeCount = 0;
    int crystalSpaceGroup = 1;
    std::uint8_t crystalSetting = 0;

    // Transform state.
    TOperatorList oldOperators, newOperators;
    std::vector<TAtom> oldBasis, newBasis, oldCellAtoms, newCellAtoms;
    double T[4][4];
    double X[4][4];
    double origin[4] = {0, 0, 0, 0};
    float newA = 0, newB = 0, newC = 0;
    int spaceGroup = 1;
    std::uint8_t secondSetting = 0;
    bool alternativeSetting = false;
    // The centring translations a larger new cell added (fractional, new cell).
    std::vector<std::array<double, 3>> addedTranslations;

private:
    void TransformOperators();
    void TransformAtoms();
    void RegenerateOldAtoms();
};
