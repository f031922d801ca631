// Space-group operators and atoms carried into a new unit cell, against cases
// worked by hand and against python3-gemmi's operations of the same groups
// conjugated here with exact fractions (skipped where gemmi is not installed),
// and the ".at" export read back by the structure-file reader.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <set>

#include "analysis/symmetry/SpaceGroupTransform.h"
#include "crystal/model/AtFile.h"
#include "crystal/model/TCrystal.h"
#include "crystal/model/TStructureFileRecord.h"

namespace space_group_transform_test {

struct TSite {
    const char* element;
    double x, y, z, b;
};

std::unique_ptr<TCrystal> CrystalOf(const char* group, double a, double b, double c, double gamma,
                                    const std::vector<TSite>& sites, const char* operators = "x,y,z")
{
    QByteArray t = "test crystal\n";
    t += group;
    t += "\n";
    t += QByteArray::number(a, 'f', 6) + " " + QByteArray::number(b, 'f', 6) + " " + QByteArray::number(c, 'f', 6)
         + " 90 90 " + QByteArray::number(gamma, 'f', 6) + "\n2.0 0\n0 0 1\n";
    const int ops = int(QByteArray(operators).count('\n')) + 1;
    t += QByteArray::number(ops) + " 1 0 0 0\n";
    t += QByteArray::number(int(sites.size())) + " " + QByteArray::number(int(sites.size())) + "\n";
    int type = 1;
    for (const TSite& s : sites)
        t += QByteArray::number(type++) + " " + s.element + " " + QByteArray::number(s.x, 'f', 6) + " "
             + QByteArray::number(s.y, 'f', 6) + " " + QByteArray::number(s.z, 'f', 6) + " "
             + QByteArray::number(s.b, 'f', 6) + " 1.0\n";
    t += "CM300 0.6 20 0.2 0 0 0 0 0 0 0 0 0 0.01 0 0 0.01\n300\n0 0\n100\nNO\n-600\n2 0\n 0 0 0 0\n";
    t += operators;
    t += "\n";
    TStructureFileRecord rec(t, 0);
    EXPECT_TRUE(rec.readOk);
    return std::make_unique<TCrystal>(&rec);
}

const double kIdentity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
const double kNoShift[3] = {0, 0, 0};

std::vector<std::string> Texts(const TOperatorList& list)
{
    std::vector<std::string> v;
    for (int i = 0; i < list.count; ++i)
        v.push_back(list.texts[i]);
    return v;
}

// An operator as whole numbers: the rotation and 24 times the translation mod 24.
std::string Canonical(const double op[4][4])
{
    std::string s;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            s += std::to_string(int(std::lround(op[i][j] * 24))) + " ";
        s += std::to_string(int(((std::lround(op[i][3] * 24) % 24) + 24) % 24)) + ";";
    }
    return s;
}

std::set<std::string> CanonicalSet(const TOperatorList& list)
{
    std::set<std::string> s;
    for (int i = 0; i < list.count; ++i)
        s.insert(Canonical(list.ops[i]));
    return s;
}

// gemmi's operations of a group (standard setting) carried into the cell T
// with origin o, with exact fractions; empty when gemmi cannot be run.
const char* const kGemmiScript = R"PY(
import sys, gemmi
from fractions import Fraction as F
def inv(m):
    a,b,c=m[0];d,e,f=m[1];g,h,i=m[2]
    det=a*(e*i-f*h)-b*(d*i-f*g)+c*(d*h-e*g)
    return [[(e*i-f*h)/det,(c*h-b*i)/det,(b*f-c*e)/det],[(f*g-d*i)/det,(a*i-c*g)/det,(c*d-a*f)/det],[(d*h-e*g)/det,(b*g-a*h)/det,(a*e-b*d)/det]], det
def mul(p,q): return [[sum(p[i][k]*q[k][j] for k in range(3)) for j in range(3)] for i in range(3)]
for case in sys.stdin.read().split('|'):
    if not case.strip(): continue
    n, t, o = case.split(':')
    T=[[F(x) for x in r.split(',')] for r in t.split(';')]
    o=[F(x) for x in o.split(',')]
    Ti, det = inv(T)
    X=[[Ti[j][i] for j in range(3)] for i in range(3)]
    Y,_=inv(X)
    k=abs(det).numerator//abs(det).denominator if abs(det)>=1 else 1
    shifts=set()
    for i in range(k):
        for j in range(k):
            for l in range(k):
                shifts.add(tuple((X[r][0]*i+X[r][1]*j+X[r][2]*l)%1 for r in range(3)))
    out=set()
    for op in gemmi.find_spacegroup_by_number(int(n)).operations():
        R=[[F(v,24) for v in row] for row in op.rot]
        tr=[F(v,24) for v in op.tran]
        Rn=mul(mul(X,R),Y)
        s=[tr[i]+sum((R[i][j]-(1 if i==j else 0))*o[j] for j in range(3)) for i in range(3)]
        tn=[sum(X[i][j]*s[j] for j in range(3)) for i in range(3)]
        for sh in shifts:
            out.add(';'.join(' '.join(str(int(Rn[i][j]*24)) for j in range(3))+' '+str(int(((tn[i]+sh[i])%1)*24)) for i in range(3))+';')
    print(n+'|'+'#'.join(sorted(out)))
)PY";

std::map<std::string, std::set<std::string>> GemmiOperations(const std::vector<std::string>& cases)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(kGemmiScript)});
    if (!python.waitForStarted(10000))
        return {};
    std::string input;
    for (const std::string& c : cases)
        input += c + "|";
    python.write(input.c_str());
    python.closeWriteChannel();
    if (!python.waitForFinished(120000) || python.exitCode() != 0)
        return {};
    std::map<std::string, std::set<std::string>> result;
    int index = 0;
    for (const QByteArray& line : python.readAllStandardOutput().split('\n')) {
        const int bar = line.indexOf('|');
        if (bar < 0)
            continue;
        std::set<std::string> ops;
        for (const QByteArray& op : line.mid(bar + 1).split('#'))
            if (!op.isEmpty())
                ops.insert(op.toStdString());
        result[cases[std::size_t(index++)]] = ops;
    }
    return result;
}

} // namespace space_group_transform_test

using namespace space_group_transform_test;

TEST(SpaceGroupTransform, CellChangesWorkedByHand)
{
    // Identity: the operators as formatted, the basis wrapped into the cell.
    auto p2 = CrystalOf("3", 4, 5, 6, 90, {{"Cu", -0.25, 1.5, 0.0, 0.5}});
    TSpaceGroupTransform same(*p2);
    QString error;
    ASSERT_TRUE(same.Convert(kIdentity, kNoShift, &error));
    EXPECT_EQ(Texts(same.newOperators), (std::vector<std::string>{"x,y,z", "-x,y,-z"}));
    EXPECT_NEAR(same.newBasis[0].x, 0.75, 1e-9);
    EXPECT_NEAR(same.newBasis[0].y, 0.5, 1e-9);
    // a and b swapped.
    TSpaceGroupTransform swap(*p2);
    const double swapAB[3][3] = {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}};
    ASSERT_TRUE(swap.Convert(swapAB, kNoShift, &error));
    EXPECT_EQ(Texts(swap.newOperators), (std::vector<std::string>{"x,y,z", "x,-y,-z"}));
    EXPECT_FLOAT_EQ(swap.newA, 5.0f);
    // P-1 with the origin at (1/4, 0, 0).
    auto p1bar = CrystalOf("2", 4, 4, 4, 90, {{"Cu", 0.25, 0.1, 0.2, 0.5}});
    TSpaceGroupTransform shifted(*p1bar);
    const double quarter[3] = {0.25, 0, 0};
    ASSERT_TRUE(shifted.Convert(kIdentity, quarter, &error));
    EXPECT_EQ(Texts(shifted.newOperators)[1], "-x+1/2,-y,-z");
    EXPECT_NEAR(shifted.newBasis[0].x, 0.0, 1e-9);
    EXPECT_NEAR(shifted.newBasis[0].y, 0.1, 1e-9);
    // P1 with a doubled: the old lattice translation (1/2, 0, 0) is kept, so
    // the new cell holds both atoms.
    auto p1 = CrystalOf("1", 3, 4, 5, 90, {{"Cu", 0.5, 0, 0, 0.5}});
    TSpaceGroupTransform doubled(*p1);
    const double twoA[3][3] = {{2, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    ASSERT_TRUE(doubled.Convert(twoA, kNoShift, &error));
    EXPECT_NEAR(doubled.newBasis[0].x, 0.25, 1e-9);
    EXPECT_FLOAT_EQ(doubled.newA, 6.0f);
    ASSERT_EQ(doubled.newCellAtoms.size(), 2u);
    EXPECT_NEAR(doubled.newCellAtoms[1].x, 0.75, 1e-6);
    // A singular matrix is refused and changes nothing.
    const double flat[3][3] = {{1, 0, 0}, {2, 0, 0}, {0, 0, 1}};
    EXPECT_FALSE(doubled.Convert(flat, kNoShift, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FLOAT_EQ(doubled.newA, 6.0f);
}

TEST(SpaceGroupTransform, AtomsAcrossTheCellEdgeAreOne)
{
    auto p1 = CrystalOf("1", 10, 10, 10, 90, {{"Cu", 0.9995, 0.2, 0.3, 0.5}});
    TSpaceGroupTransform t(*p1);
    std::vector<TAtom> atoms(1);
    atoms[0] = p1->basisAtoms[0];
    const double atZero[3] = {0.0, 0.2, 0.3};
    EXPECT_FALSE(t.IsNewAtom(atoms, atoms[0].element, atZero, 0.5, 1, 10, 10, 10));
    // Another B is another atom; so is one 0.2 Å away.
    EXPECT_TRUE(t.IsNewAtom(atoms, atoms[0].element, atZero, 0.6, 1, 10, 10, 10));
    const double away[3] = {0.02, 0.2, 0.3};
    EXPECT_TRUE(t.IsNewAtom(atoms, atoms[0].element, away, 0.5, 1, 10, 10, 10));
}

TEST(SpaceGroupTransform, SwitchedGroupsHaveTheirOperatorCounts)
{
    auto p1 = CrystalOf("1", 5, 5, 5, 90, {{"Cu", 0.1, 0.2, 0.3, 0.5}});
    struct TCase {
        int group;
        bool second;
        int count;
    };
    const TCase cases[] = {{174, false, 6}, {187, false, 12}, {190, false, 12}, {225, false, 192},
                           {146, false, 9}, {146, true, 3},   {228, false, 192}, {228, true, 192}};
    for (const TCase& c : cases) {
        TSpaceGroupTransform t(*p1);
        QString alert;
        t.SwitchSpaceGroup(c.group, c.second, &alert);
        EXPECT_TRUE(alert.isEmpty()) << c.group;
        EXPECT_EQ(t.oldOperators.count, c.count) << c.group << " second " << c.second;
        // The crystal's own reading of the table gives the same operators.
        if (!c.second) {
            auto same = CrystalOf(std::to_string(c.group).c_str(), 5, 5, 5, c.group >= 143 && c.group <= 194 ? 120 : 90,
                                  {{"Cu", 0.1, 0.2, 0.3, 0.5}});
            TOperatorList fromCrystal;
            fromCrystal.count = same->operatorCount;
            for (int i = 0; i < same->operatorCount; ++i)
                for (int r = 0; r < 4; ++r)
                    for (int col = 0; col < 4; ++col)
                        fromCrystal.ops[i][r][col] = same->operators[i][r][col];
            EXPECT_EQ(CanonicalSet(fromCrystal), CanonicalSet(t.oldOperators)) << c.group;
        }
    }
    auto r3 = CrystalOf("1", 5, 5, 5, 90, {{"Cu", 0.1, 0.2, 0.3, 0.5}});
    TSpaceGroupTransform rhombohedral(*r3);
    rhombohedral.SwitchSpaceGroup(146, true, nullptr);
    EXPECT_EQ(Texts(rhombohedral.oldOperators), (std::vector<std::string>{"x,y,z", "z,x,y", "y,z,x"}));
    // A number outside the table falls back to P1 with the program's message.
    TSpaceGroupTransform bad(*p1);
    QString alert;
    bad.SwitchSpaceGroup(231, false, &alert);
    EXPECT_EQ(alert, QStringLiteral("Unable to read file 'spacegroups.txt' Using Group # 1 !"));
    EXPECT_EQ(bad.oldOperators.count, 1);
}

TEST(SpaceGroupTransform, AgreesWithGemmiOperationsInNewCells)
{
    struct TCase {
        int group;
        double T[3][3];
        double o[3];
        const char* gemmi;
    };
    const TCase cases[] = {
        {14, {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}, {0, 0, 0}, "14:0,0,1;0,1,0;-1,0,0:0,0,0"},
        {62, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, {0.25, 0, 0}, "62:0,1,0;0,0,1;1,0,0:1/4,0,0"},
        {225, {{0, 0.5, 0.5}, {0.5, 0, 0.5}, {0.5, 0.5, 0}}, {0, 0, 0}, "225:0,1/2,1/2;1/2,0,1/2;1/2,1/2,0:0,0,0"},
        {194, {{1, 0, 0}, {1, 2, 0}, {0, 0, 1}}, {0, 0, 0}, "194:1,0,0;1,2,0;0,0,1:0,0,0"},
        {139, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0.5, 0.25}, "139:1,0,0;0,1,0;0,0,1:0,1/2,1/4"},
        {2, {{2, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0}, "2:2,0,0;0,1,0;0,0,1:0,0,0"},
    };
    std::vector<std::string> inputs;
    for (const TCase& c : cases)
        inputs.push_back(c.gemmi);
    const auto expected = GemmiOperations(inputs);
    if (expected.empty())
        GTEST_SKIP() << "python3-gemmi is not installed: the independent operations are skipped";
    auto crystal = CrystalOf("1", 5, 6, 7, 90, {{"Cu", 0.1, 0.2, 0.3, 0.5}});
    for (const TCase& c : cases) {
        TSpaceGroupTransform t(*crystal);
        t.SwitchSpaceGroup(c.group, false, nullptr);
        QString error;
        ASSERT_TRUE(t.Convert(c.T, c.o, &error)) << c.group;
        const auto it = expected.find(c.gemmi);
        ASSERT_NE(it, expected.end()) << c.gemmi;
        EXPECT_EQ(CanonicalSet(t.newOperators), it->second) << c.gemmi;
    }
}

TEST(SpaceGroupTransform, EveryTableGroupMatchesGemmi)
{
    // The table's standard settings (unique axis b, origin choice 1,
    // hexagonal axes) are gemmi's first setting of each number.
    std::vector<std::string> inputs;
    for (int n = 1; n <= 230; ++n)
        inputs.push_back(std::to_string(n) + ":1,0,0;0,1,0;0,0,1:0,0,0");
    const auto expected = GemmiOperations(inputs);
    if (expected.empty())
        GTEST_SKIP() << "python3-gemmi is not installed: the independent operations are skipped";
    auto crystal = CrystalOf("1", 5, 6, 7, 90, {{"Cu", 0.1, 0.2, 0.3, 0.5}});
    for (int n = 1; n <= 230; ++n) {
        TSpaceGroupTransform t(*crystal);
        t.SwitchSpaceGroup(n, false, nullptr);
        EXPECT_EQ(CanonicalSet(t.oldOperators), expected.at(inputs[std::size_t(n - 1)])) << n;
    }
}

TEST(SpaceGroupTransform, ExportReadsBackWithTheNewCell)
{
    auto mono = CrystalOf("1", 4, 5, 6, 90, {{"Cu", 0.1, 0.2, 0.3, 0.5}, {"O", 0.6, 0.5, 0.25, 0.7}});
    TSpaceGroupTransform t(*mono);
    t.SwitchSpaceGroup(14, false, nullptr);
    // a' = a + b: the new gamma is atan(5/4) from a', b.
    const double T[3][3] = {{1, 1, 0}, {0, 1, 0}, {0, 0, 1}};
    QString error;
    ASSERT_TRUE(t.Convert(T, kNoShift, &error));
    TTransformExportSettings settings;
    settings.microscopeName = QStringLiteral("my scope");
    const QByteArray text = t.ExportText(settings);
    TStructureFileRecord rec(text, 0);
    ASSERT_TRUE(rec.readOk) << text.constData();
    EXPECT_EQ(QString::fromLatin1(rec.title), QStringLiteral("Transformed Data Set"));
    EXPECT_NEAR(rec.a, std::hypot(4.0, 5.0), 1e-4);
    EXPECT_NEAR(rec.gamma, std::atan2(4.0, 5.0) * 180.0 / M_PI, 1e-3);
    EXPECT_NEAR(rec.alpha, 90.0, 1e-4);
    EXPECT_EQ(rec.numberOfAtoms, 2);
    EXPECT_EQ(rec.numberOfOperators, t.newOperators.count);
    EXPECT_EQ(QString::fromLatin1(rec.operators[1]), QString::fromLatin1(t.newOperators.texts[1]));
}
