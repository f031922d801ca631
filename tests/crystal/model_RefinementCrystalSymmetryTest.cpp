// The refinement crystal's symmetry and marks: space-group operators carried
// into a re-cut cell map the cut structure onto itself, the asymmetric unit,
// the symmetry view and its debug file, and the marks that become the
// refinement's groups (selection, user and automatic groups, column spread,
// tags), against counts and positions worked out by hand.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/Rounding.h"
#include "crystal/model/CCrystal.h"
#include "crystal/model/SpaceGroups.h"
#include "crystal/model/TCrystal.h"
#include "support/TestSupport.h"
#include "tests/crystal/RefinementCrystalFixtures.h"

namespace refinement_crystal_symmetry_test {

// The engine's side, as plain fields.
class Link : public TRefinementCrystalLink {
public:
    bool IsActiveElement(int z) const override
    {
        for (int e : active)
            if (e == z)
                return true;
        return false;
    }
    void SetActiveElementList(const std::vector<int>& list) override { active = list; }
    TRefinementList& RefinementGroups() override { return groups; }
    bool MoveCloseAtomsTogether() const override { return close; }
    float ColumnSpreadDistance() const override { return spread; }
    void SetSymmetryOperatorList(const double (*ops)[4][4], int count) override { operatorCount = count; }
    void SetBasisAtomList(const TAtom* atoms, int count) override { basis.assign(atoms, atoms + count); }
    const std::vector<TAtom>& BasisAtomList() const override { return basis; }
    void SetSuggestedTag(int tag) override { suggested = tag; }

    std::vector<int> active;
    TRefinementList groups;
    bool close = false;
    float spread = 0.0f;
    int operatorCount = 0;
    std::vector<TAtom> basis;
    int suggested = -1;
};

class Recording : public CCrystal {
public:
    using CCrystal::CCrystal;
    void ShowMessage(const char* text) override { messages.emplace_back(text); }
    std::vector<std::string> messages;
};

using Site = refinement_crystal_fixtures::SiteLine;

std::unique_ptr<TCrystal> Cell(double a, double b, double c, const std::vector<Site>& sites)
{
    return refinement_crystal_fixtures::SourceCrystal(a, b, c, 90, 90, 90, sites);
}

const double kIdentity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

// Widget rectangle of one pixel around every drawn copy of unit-cell atom k.
TIntRect RectAround(const CCrystal& m, int k)
{
    TIntRect r{100000, 100000, -100000, -100000};
    for (int i = 0; i < m.mNumberOfDisplayAtoms; ++i) {
        const TProjectedAtom& d = m.mDisplayAtoms[i];
        if (d.index != k)
            continue;
        const int x = m.mModelRect.left + int(d.screenX), y = m.mModelRect.top + m.mModelHeight - int(d.screenY);
        r.left = std::min(r.left, x - 1);
        r.right = std::max(r.right, x + 1);
        r.top = std::min(r.top, y - 1);
        r.bottom = std::max(r.bottom, y + 1);
    }
    return r;
}

TEST(RefinementCrystalSymmetry, SpaceGroupsCloseToTheirOrders)
{
    // Orders of the point groups times the centring, as in the tables of crystallography.
    const struct {
        short number;
        int order;
    } groups[] = {{1, 1}, {2, 2}, {14, 4}, {62, 8}, {123, 16}, {194, 24}, {221, 48}, {225, 192}};
    auto cell = Cell(4, 4, 4, {{14, 0.1, 0.2, 0.3, 0.5}});
    testsupport::AlertRecorder alerts;
    for (const auto& g : groups) {
        Link link;
        Recording m(cell.get(), &link);
        EXPECT_TRUE(m.ReadSpaceGroup(g.number, 0, kIdentity)) << g.number;
        EXPECT_EQ(m.mNumberOfOperators, g.order) << g.number;
        EXPECT_EQ(link.operatorCount, g.order > 1 ? g.order : 0) << g.number;
        EXPECT_TRUE(m.messages.empty()) << g.number;
        EXPECT_TRUE(alerts.Alerts().isEmpty()) << g.number;
        // Every product of two operators is one of them (a group, within the tolerance).
        for (int i = 0; i < m.mNumberOfOperators; i += 7)
            for (int j = 0; j < m.mNumberOfOperators; j += 5) {
                double p[4][4];
                MultiplyOperators(m.mOperators[i], m.mOperators[j], p);
                bool held = false;
                for (int k = 0; k < m.mNumberOfOperators && !held; ++k)
                    held = OperatorsEqual(p, m.mOperators[k], 0.01);
                EXPECT_TRUE(held) << g.number << " " << i << " " << j;
            }
    }
    // No group 0 and no group 231: P1 with the message, the model goes on.
    for (short bad : {short(0), short(231)}) {
        Link link;
        Recording m(cell.get(), &link);
        alerts.Clear();
        EXPECT_FALSE(m.ReadSpaceGroup(bad, 0, kIdentity));
        EXPECT_EQ(m.mNumberOfOperators, 1);
        ASSERT_EQ(alerts.Alerts().size(), 1);
        EXPECT_EQ(alerts.Alerts()[0], "Unable to read file 'spacegroups.txt' Using Group # 1 !");
        // A caller that takes the message is the one that tells it.
        alerts.Clear();
        QString told;
        EXPECT_FALSE(m.ReadSpaceGroup(bad, 0, kIdentity, &told));
        EXPECT_EQ(told, QStringLiteral("Unable to read file 'spacegroups.txt' Using Group # 1 !"));
        EXPECT_TRUE(alerts.Alerts().isEmpty());
    }
    // Several operators and no engine: said, nothing reduced.
    Recording lone(cell.get(), nullptr);
    EXPECT_FALSE(lone.ReadSpaceGroup(2, 0, kIdentity));
    ASSERT_FALSE(alerts.Alerts().isEmpty());
    EXPECT_EQ(alerts.Alerts().back(), "The Instance Variable mStructureRefinement has not been defined");
}

// The engine gives the model the operators of the crystal its specimen was
// cut from; for a group of the table in the crystal's own cell they are the
// ones reading the group gives, and the engine holds them too.
TEST(RefinementCrystalSymmetry, ParentOperatorsAreTheTableGroupInTheCrystalsCell)
{
    auto cell = Cell(4, 4, 4, {{14, 0.1, 0.2, 0.3, 0.5}});
    testsupport::AlertRecorder alerts;
    for (short number : {short(14), short(123), short(194), short(227)}) {
        TCrystal parent;
        parent.ReadSpaceGroup(number);
        ASSERT_GT(parent.operatorCount, 1) << number;
        Link fromTable, fromParent;
        Recording read(cell.get(), &fromTable), given(cell.get(), &fromParent);
        ASSERT_TRUE(read.ReadSpaceGroup(number, 0, kIdentity)) << number;
        ASSERT_TRUE(given.SetSymmetryOperators(std::int16_t(parent.operatorCount), parent.operators, kIdentity))
            << number;
        EXPECT_EQ(given.mNumberOfOperators, read.mNumberOfOperators) << number;
        EXPECT_EQ(fromParent.operatorCount, given.mNumberOfOperators) << number;
        for (int i = 0; i < given.mNumberOfOperators; ++i) {
            bool held = false;
            for (int k = 0; k < read.mNumberOfOperators && !held; ++k)
                held = OperatorsEqual(given.mOperators[i], read.mOperators[k], 0.01);
            EXPECT_TRUE(held) << number << " operator " << i;
        }
    }
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('|').toStdString();
}

TEST(RefinementCrystalSymmetry, SecondSettingOnlyWhenAskedFor)
{
    // Fd-3m offers a second origin: the operator sets differ only when it is chosen.
    auto cell = Cell(8, 8, 8, {{14, 0.125, 0.125, 0.125, 0.5}});
    Link l1, l2;
    Recording first(cell.get(), &l1), second(cell.get(), &l2);
    ASSERT_TRUE(first.ReadSpaceGroup(227, 0, kIdentity));
    ASSERT_TRUE(second.ReadSpaceGroup(227, 1, kIdentity));
    EXPECT_EQ(first.mSecondSettingFlag, 1);
    EXPECT_EQ(first.mNumberOfOperators, 192);
    EXPECT_EQ(second.mNumberOfOperators, 192);
    int differing = 0;
    for (int i = 0; i < 192; ++i) {
        bool held = false;
        for (int k = 0; k < 192 && !held; ++k)
            held = OperatorsEqual(first.mOperators[i], second.mOperators[k], 0.001);
        differing += held ? 0 : 1;
    }
    EXPECT_GT(differing, 0);
}

TEST(RefinementCrystalSymmetry, OperatorsInARecutCellMapTheCutStructureOntoItself)
{
    // P4/mmm parent a = 4 A with atoms at general and special positions; the specimen is
    // the sqrt(2) x sqrt(2) cell with rows (1,-1,0), (1,1,0), (0,0,1).
    const double T[4][4] = {{1, -1, 0, 0}, {1, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    Link parentLink;
    auto parentCell = Cell(4, 4, 3, {{29, 0.2, 0.1, 0.3, 0.5}});
    Recording parent(parentCell.get(), &parentLink);
    ASSERT_TRUE(parent.ReadSpaceGroup(123, 0, kIdentity));
    // All images of the parent's atom inside the parent cell, then in the new frame
    // p' = (T^-1)^T p, two parent cells deep so the new cell is covered.
    std::vector<Site> cut;
    for (int k = 0; k < parent.mNumberOfOperators; ++k) {
        const double (*R)[4] = parent.mOperators[k];
        double q[3];
        for (int r = 0; r < 3; ++r)
            q[r] = FractionalPart(R[r][0] * 0.2 + R[r][1] * 0.1 + R[r][2] * 0.3 + R[r][3]);
        for (int i = -2; i <= 2; ++i)
            for (int j = -2; j <= 2; ++j) {
                const double X = q[0] + i, Y = q[1] + j;
                // Inverse transpose of T's 3x3 block: rows (1/2,-1/2,0), (1/2,1/2,0).
                const double u = 0.5 * X - 0.5 * Y, v = 0.5 * X + 0.5 * Y;
                if (u < -1e-9 || u >= 1 - 1e-9 || v < -1e-9 || v >= 1 - 1e-9)
                    continue;
                bool seen = false;
                for (const Site& s : cut)
                    seen = seen || (std::fabs(s.x - u) < 1e-6 && std::fabs(s.y - v) < 1e-6 && std::fabs(s.zf - q[2]) < 1e-6);
                if (!seen)
                    cut.push_back({29, u, v, q[2], 0.5});
            }
    }
    ASSERT_EQ(cut.size(), 32u);  // 16 images, the new cell twice the area
    auto specimen = Cell(4 * std::sqrt(2.0), 4 * std::sqrt(2.0), 3, cut);
    Link link;
    Recording m(specimen.get(), &link);
    ASSERT_TRUE(m.ReadSpaceGroup(123, 0, T));
    EXPECT_EQ(m.mNumberOfOperators, 16);
    for (int k = 0; k < m.mNumberOfOperators; ++k) {
        const double (*R)[4] = m.mOperators[k];
        for (const Site& s : cut) {
            double q[3];
            for (int r = 0; r < 3; ++r)
                q[r] = FractionalPart(R[r][0] * s.x + R[r][1] * s.y + R[r][2] * s.zf + R[r][3]);
            bool found = false;
            for (const Site& t : cut) {
                double d = 0;
                for (int r = 0; r < 3; ++r) {
                    double e = q[r] - (r == 0 ? t.x : r == 1 ? t.y : t.zf);
                    e -= std::round(e);
                    d = std::max(d, std::fabs(e));
                }
                found = found || d < 1e-5;
            }
            EXPECT_TRUE(found) << "operator " << k;
        }
    }
    // The 16 operators leave two independent atoms: the two parent cells of the new one.
    EXPECT_EQ(m.mNumberOfBasisAtoms, 2);
}

TEST(RefinementCrystalSymmetry, AsymmetricUnitKeepsOneAtomPerSetOfEquivalentAtoms)
{
    // P-1: (x, y, z) and (-x, -y, -z). Same element and B: one stays; another B: both.
    const struct {
        double secondB;
        int basis;
    } rows[] = {{0.5, 1}, {0.7, 2}};
    for (const auto& row : rows) {
        auto cell = Cell(5, 6, 7, {{14, 0.2, 0.3, 0.4, 0.5}, {14, 0.8 + 0.001, 0.7, 0.6, row.secondB}});
        Link link;
        Recording m(cell.get(), &link);
        ASSERT_TRUE(m.ReadSpaceGroup(2, 0, kIdentity));
        EXPECT_EQ(m.mNumberOfBasisAtoms, row.basis) << row.secondB;
        // The unit cell is unchanged until the view switches.
        EXPECT_EQ(m.mNumberOfAtoms, 2);
    }
    // 0.02 A off the image: a separate atom.
    auto apart = Cell(5, 6, 7, {{14, 0.2, 0.3, 0.4, 0.5}, {14, 0.8 + 0.004, 0.7, 0.6, 0.5}});
    Link link;
    Recording m(apart.get(), &link);
    ASSERT_TRUE(m.ReadSpaceGroup(2, 0, kIdentity));
    EXPECT_EQ(m.mNumberOfBasisAtoms, 2);
    // P1 keeps every atom, also two on one site.
    auto shared = Cell(5, 6, 7, {{14, 0.2, 0.3, 0.4, 0.5}, {14, 0.2, 0.3, 0.4, 0.5}});
    Recording p1(shared.get(), &link);
    ASSERT_TRUE(p1.ReadSpaceGroup(1, 0, kIdentity));
    EXPECT_EQ(p1.mNumberOfBasisAtoms, p1.mNumberOfAtoms);
}

TEST(RefinementCrystalSymmetry, ViewSwitchesBetweenTheAsymmetricUnitAndTheWholeCell)
{
    auto cell = Cell(5, 5, 5, {{14, 0.2, 0.3, 0.4, 0.5}, {14, 0.8, 0.7, 0.6, 0.5}, {8, 0.5, 0.5, 0.5, 0.5}});
    Link link;
    Recording m(cell.get(), &link);
    ASSERT_TRUE(m.ReadSpaceGroup(2, 0, kIdentity));
    ASSERT_TRUE(m.SwitchSymmetryView(true));
    EXPECT_EQ(m.mNumberOfAtoms, 2);
    ASSERT_EQ(link.basis.size(), 2u);
    EXPECT_EQ(link.basis[0].atomicNumber, m.mUnitCellAtoms[0].atomicNumber);
    // A refinement moves the asymmetric atoms; switching off shows the source again.
    m.mUnitCellAtoms[0].x = 0.25;
    ASSERT_TRUE(m.SwitchSymmetryView(false));
    EXPECT_EQ(m.mNumberOfAtoms, 3);
    EXPECT_TRUE(link.basis.empty());
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(m.mUnitCellAtoms[i].x, cell->atoms[i].x) << i;
        EXPECT_EQ(m.mUnitCellAtoms[i].refineFlags, 7);
    }
    // Refreshed in the symmetry view: the whole refined cell is drawn (with its copies on
    // the far faces), the model keeps the engine's asymmetric atoms.
    ASSERT_TRUE(m.SwitchSymmetryView(true));
    cell->atoms[1].x = 0.75;
    link.basis[0].x = 0.21;
    m.RefreshFromRefinement();
    int drawnSecond = 0;
    for (int i = 0; i < m.mNumberOfDisplayAtoms; ++i)
        drawnSecond += std::fabs(m.mDisplayAtoms[i].atom.x - 0.75) < 1e-9 ? 1 : 0;
    EXPECT_EQ(drawnSecond, 1);
    EXPECT_EQ(m.mNumberOfDisplayAtoms, 3);
    EXPECT_EQ(m.mNumberOfAtoms, 2);
    EXPECT_DOUBLE_EQ(m.mUnitCellAtoms[0].x, 0.21);

    // No engine: the view switch says so.
    testsupport::AlertRecorder alerts;
    Recording lone(cell.get(), nullptr);
    EXPECT_FALSE(lone.SwitchSymmetryView(true));
    ASSERT_FALSE(alerts.Alerts().isEmpty());
    EXPECT_EQ(alerts.Alerts().back(), "The Instance Variable mStructureRefinement has not been defined");
}

TEST(RefinementCrystalSymmetry, FlagsSetPerAtomSurviveTheViewSwitch)
{
    // P-1: the two silicon atoms are one independent atom and its inverted copy.
    auto cell = Cell(5, 5, 5, {{14, 0.2, 0.3, 0.4, 0.5}, {14, 0.8, 0.7, 0.6, 0.5}, {8, 0.5, 0.5, 0.5, 0.5}});
    Link link;
    Recording m(cell.get(), &link);
    ASSERT_TRUE(m.ReadSpaceGroup(2, 0, kIdentity));
    // Whole cell: the copy picked and told to move in x alone (as Optimize... leaves it).
    m.mUnitCellAtoms[1].state = 1;
    m.mUnitCellAtoms[1].refinementGroup = 0;
    m.mUnitCellAtoms[1].refineFlags = 1;
    m.mUnitCellAtoms[2].refineFlags = 0x18;  // oxygen: B and occupancy only
    ASSERT_TRUE(m.SwitchSymmetryView(true));
    ASSERT_EQ(m.mNumberOfAtoms, 2);
    const int si = m.mUnitCellAtoms[0].atomicNumber == 14 ? 0 : 1, o = 1 - si;
    EXPECT_EQ(m.mUnitCellAtoms[si].refineFlags, 1);
    EXPECT_EQ(m.mUnitCellAtoms[si].state, 1);
    EXPECT_EQ(m.mUnitCellAtoms[o].refineFlags, 0x18);
    EXPECT_EQ(m.mUnitCellAtoms[o].state, 0);
    // The drawn atoms show the carried marks.
    for (int i = 0; i < m.mNumberOfDisplayAtoms; ++i)
        if (m.mDisplayAtoms[i].index == si)
            EXPECT_EQ(m.mDisplayAtoms[i].state, 1);

    // Changed in the asymmetric unit, then back to the whole cell: every copy has them.
    m.mUnitCellAtoms[si].refineFlags = 6;
    ASSERT_TRUE(m.SwitchSymmetryView(false));
    ASSERT_EQ(m.mNumberOfAtoms, 3);
    EXPECT_EQ(m.mUnitCellAtoms[0].refineFlags, 6);
    EXPECT_EQ(m.mUnitCellAtoms[1].refineFlags, 6);
    EXPECT_EQ(m.mUnitCellAtoms[0].state, 1);
    EXPECT_EQ(m.mUnitCellAtoms[1].state, 1);
    EXPECT_EQ(m.mUnitCellAtoms[2].refineFlags, 0x18);
    // Switching to the view already shown keeps every mark as it is.
    m.mUnitCellAtoms[2].refineFlags = 2;
    ASSERT_TRUE(m.SwitchSymmetryView(false));
    EXPECT_EQ(m.mUnitCellAtoms[2].refineFlags, 2);
}

TEST(RefinementCrystalSymmetry, DebugFileListsBasisAtomsThenOperators)
{
    auto cell = Cell(5, 5, 5, {{14, 0, 0, 0, 0.5}});
    Link link;
    Recording m(cell.get(), &link);
    ASSERT_TRUE(m.ReadSpaceGroup(2, 0, kIdentity));
    QTemporaryDir dir;
    QString written;
    ASSERT_TRUE(m.WriteSymmetryDebugFile(dir.path(), &written));
    EXPECT_EQ(written, dir.filePath(QStringLiteral("Symmops.debug")));
    QFile f(written);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("1 Si 0.000000 0.000000 0.000000 0.500000 1.000000\nx,y,z\n-x,-y,-z\n"));
    // Without a folder: the user's data folder, never the current one.
    QTemporaryDir home;
    const QByteArray old = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    ASSERT_TRUE(m.WriteSymmetryDebugFile(QString(), &written));
    if (old.isEmpty())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", old);
    EXPECT_TRUE(written.startsWith(home.path())) << written.toStdString();
    // A folder that cannot be made: false, nothing written.
    EXPECT_FALSE(m.WriteSymmetryDebugFile(QStringLiteral("/proc/no-such-folder"), &written));
}

// Four silicon atoms and one oxygen in a row along x; all silicon active.
struct MarksFixture {
    std::unique_ptr<TCrystal> cell = Cell(20, 4, 4,
                                          {{14, 0.1, 0.5, 0.5, 0.5, "12"},
                                           {14, 0.3, 0.5, 0.5, 0.5, "3"},
                                           {14, 0.5, 0.5, 0.5, 0.5, "7"},
                                           {14, 0.7, 0.5, 0.5, 0.5, "7a"},
                                           {14, 0.9, 0.5, 0.5, 0.5, "Ab"},
                                           {8, 0.6, 0.5, 0.5, 0.5, "7"}});
    Link link;
    Recording m{cell.get(), &link};
    MarksFixture() { link.active = {14}; }
    int Index(double x) const
    {
        for (int k = 0; k < m.mNumberOfAtoms; ++k)
            if (std::fabs(m.mUnitCellAtoms[k].x - x) < 1e-9)
                return k;
        return -1;
    }
};

TEST(RefinementCrystalMarks, GroupsComeInTheOrderAutomaticThenUser)
{
    MarksFixture f;
    CCrystal& m = f.m;
    const int a = f.Index(0.1), b = f.Index(0.3), c = f.Index(0.5), d = f.Index(0.7), e = f.Index(0.9);
    m.GroupAtomsInRect(RectAround(m, a));
    m.GroupAtomsInRect(RectAround(m, b));
    // Three selected alone, the already grouped atom skipped by the rectangle.
    TIntRect wide = RectAround(m, b);
    const TIntRect right = RectAround(m, e);
    wide.right = right.right;
    m.SelectAtomsInRect(wide);
    EXPECT_EQ(m.mUnitCellAtoms[b].refinementGroup, 2);
    EXPECT_EQ(m.mMarksChanged, 1);
    // The oxygen between them is no active element.
    EXPECT_EQ(m.mUnitCellAtoms[f.Index(0.6)].state, 0);
    TRefinementList list;
    ASSERT_TRUE(m.BuildAtomGroups(list));
    ASSERT_EQ(list.numGroups, 5);
    for (int g = 0; g < 5; ++g) {
        ASSERT_EQ(list.groups[g].numInGroup, 1) << g;
        EXPECT_EQ(list.groups[g].refinementFlag[0], 7);
    }
    // Positions 0-2: the atoms selected alone (automatic groups 100-102, in drawing
    // order); then the user groups 1 and 2.
    std::vector<int> alone = {list.groups[0].atomIndex[0], list.groups[1].atomIndex[0], list.groups[2].atomIndex[0]};
    std::sort(alone.begin(), alone.end());
    std::vector<int> want = {c, d, e};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(alone, want);
    EXPECT_EQ(list.groups[3].atomIndex[0], a);
    EXPECT_EQ(list.groups[4].atomIndex[0], b);
    for (int g = 0; g < 3; ++g)
        EXPECT_EQ(m.mUnitCellAtoms[list.groups[g].atomIndex[0]].refinementGroup, 100 + g);
    // Built again: the same list (automatic groups are formed anew).
    TRefinementList again;
    ASSERT_TRUE(m.BuildAtomGroups(again));
    EXPECT_EQ(again.numGroups, 5);

    // Groups back onto the marks: sizes 3, 1, 2 give the numbers 1, 0, 2.
    TRefinementList sized;
    sized.groups = {{3, {a, b, c}, {7, 7, 7}}, {1, {d}, {3}}, {2, {e, a}, {1, 1}}};
    sized.numGroups = 3;
    m.ApplyAtomGroups(sized);
    EXPECT_EQ(m.mUnitCellAtoms[b].refinementGroup, 1);
    EXPECT_EQ(m.mUnitCellAtoms[d].refinementGroup, 0);
    EXPECT_EQ(m.mUnitCellAtoms[d].refineFlags, 3);
    EXPECT_EQ(m.mUnitCellAtoms[e].refinementGroup, 2);
    EXPECT_EQ(m.mNextGroup, 3);
}

TEST(RefinementCrystalMarks, CloseAtomsInTheProjectionMoveTogether)
{
    // Two atoms 0.5 A apart in the a-b plane but 3 A apart along c: one automatic group.
    auto cell = Cell(10, 10, 4, {{14, 0.30, 0.5, 0.1, 0.5}, {14, 0.35, 0.5, 0.85, 0.5}, {14, 0.8, 0.5, 0.1, 0.5}});
    Link link;
    link.active = {14};
    link.close = true;
    link.spread = 1.0f;
    Recording m(cell.get(), &link);
    m.SelectAtomsInRect(RectAround(m, 0));
    m.SelectAtomsInRect(RectAround(m, 2));
    TRefinementList list;
    ASSERT_TRUE(m.BuildAtomGroups(list));
    ASSERT_EQ(list.numGroups, 2);
    const int pair = list.groups[0].numInGroup == 2 ? 0 : 1;
    EXPECT_EQ(list.groups[pair].atomIndex, (std::vector<int>{0, 1}));
    EXPECT_EQ(list.groups[1 - pair].atomIndex, (std::vector<int>{2}));
    // Switched off: the unselected neighbour stays out.
    link.close = false;
    m.DeselectAllAtoms();
    m.SelectAtomsInRect(RectAround(m, 0));
    ASSERT_TRUE(m.BuildAtomGroups(list));
    ASSERT_EQ(list.numGroups, 1);
    EXPECT_EQ(list.groups[0].atomIndex, (std::vector<int>{0}));
}

TEST(RefinementCrystalMarks, TagsSelectAndGroupByTheNumberInTheLabel)
{
    MarksFixture f;
    CCrystal& m = f.m;
    EXPECT_TRUE(m.HasTag(7));
    EXPECT_TRUE(m.HasTag(12));
    EXPECT_FALSE(m.HasTag(8));
    ASSERT_TRUE(m.FindSmallestTag());
    EXPECT_EQ(m.mSmallestTag, 3);
    EXPECT_EQ(f.link.suggested, 3);
    // A tag selection takes the atom labelled 7 (not "7a", not the inactive oxygen)
    // whatever its group; the rectangle group after it is group 1.
    m.GroupAtomsInRect(RectAround(m, f.Index(0.5)));
    m.SelectAtomsByTag(7);
    EXPECT_EQ(m.mUnitCellAtoms[f.Index(0.5)].refinementGroup, 0);
    EXPECT_EQ(m.mUnitCellAtoms[f.Index(0.7)].state, 0);
    EXPECT_EQ(m.mUnitCellAtoms[f.Index(0.6)].state, 0);
    m.DeselectAllAtoms();
    m.SelectAtomsByTag(7);
    m.GroupAtomsInRect(RectAround(m, f.Index(0.1)));
    EXPECT_EQ(m.mUnitCellAtoms[f.Index(0.1)].refinementGroup, 1);
    m.GroupAtomsByTag(3);
    EXPECT_EQ(m.mUnitCellAtoms[f.Index(0.3)].refinementGroup, 2);
}

TEST(RefinementCrystalMarks, ExclusionDeselectionAndRefusals)
{
    testsupport::AlertRecorder alerts;
    MarksFixture f;
    CCrystal& m = f.m;
    const int a = f.Index(0.1);
    QPoint at(RectAround(m, a).left + 1, RectAround(m, a).top + 1);
    m.ExcludeAtomAt(&at);
    EXPECT_EQ(m.mUnitCellAtoms[a].state, 3);
    f.link.groups.numGroups = 1;
    f.link.groups.groups.resize(1);
    m.DeselectAllAtoms();
    EXPECT_EQ(m.mUnitCellAtoms[a].state, 0);
    EXPECT_EQ(m.mUnitCellAtoms[a].refinementGroup, -1);
    EXPECT_EQ(f.link.groups.numGroups, 0);
    EXPECT_EQ(m.mMarksChanged, 0);
    // The add-atom tool on an inactive element.
    const int o = f.Index(0.6);
    QPoint oxygen(RectAround(m, o).left + 1, RectAround(m, o).top + 1);
    m.SelectAtomAt(&oxygen);
    ASSERT_FALSE(alerts.Alerts().isEmpty());
    EXPECT_EQ(alerts.Alerts().back(), "Atom type is not an active element");
    QPoint silicon(RectAround(m, a).left + 1, RectAround(m, a).top + 1);
    m.SelectAtomAt(&silicon);
    EXPECT_EQ(m.mUnitCellAtoms[a].state, 1);
    // More user groups than the numbering has room for: refused, not read as automatic.
    m.mNextGroup = 101;
    TRefinementList list;
    EXPECT_FALSE(m.BuildAtomGroups(list));
    EXPECT_EQ(list.numGroups, 0);
    EXPECT_EQ(alerts.Alerts().back(), "More than 99 groups of atoms cannot be refined");
    // No engine: every marking operation says so and marks nothing.
    Recording lone(f.cell.get(), nullptr);
    lone.SelectAtomsInRect(TIntRect{-10000, -10000, 10000, 10000});
    EXPECT_EQ(alerts.Alerts().back(), "The StrucureRefinement Instance not Set");
    EXPECT_EQ(lone.mUnitCellAtoms[0].state, 0);
    lone.DeselectAllAtoms();
    EXPECT_EQ(alerts.Alerts().back(), "The StructureRefinement Instance not Set");
    EXPECT_TRUE(lone.messages.empty());
}

TEST(RefinementCrystalMarks, ActiveElementsFollowTheBasisOrder)
{
    MarksFixture f;
    f.link.active.clear();
    f.m.SetActiveElements();
    EXPECT_EQ(f.link.active, (std::vector<int>{14, 8}));
}

} // namespace refinement_crystal_symmetry_test
