// Structure refinement with the crystal's symmetry: a gold atom in P4 and its
// three copies. A shift of the independent atom moves every copy by its
// operator (positions and structure factors worked out in the test from the
// four operators of P4), an undo restores them exactly, and a refinement that
// starts with the independent atom displaced brings all four back.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <array>
#include <complex>
#include <vector>

#include "StructureRefinementFixtures.h"
#include "crystal/model/CCrystal.h"
#include "refinement/RefinementSymmetry.h"
#include "refinement/StructureRefinementRun.h"

using StructureRefinementSymmetry = structure_refinement_fixtures::FreshRefinementTest;

namespace structure_refinement_symmetry_test {

using structure_refinement_fixtures::FourFoldCell;

std::unique_ptr<StructureRefinement> OpenFourFold(const QTemporaryDir& dir, double x0, double y0, QString& error)
{
    return structure_refinement_fixtures::OpenCellText(dir, QStringLiteral("fourfold.at"), FourFoldCell(x0, y0), error);
}

// The four images of (x, y) under x,y / -x,-y / -y,x / y,-x, in the cell.
std::vector<std::array<double, 2>> FourImages(double x, double y)
{
    auto w = [](double v) { return v - std::floor(v); };
    return {{w(x), w(y)}, {w(-x), w(-y)}, {w(-y), w(x)}, {w(y), w(-x)}};
}

std::complex<double> StructureFactor(const std::vector<std::array<double, 2>>& sites, int h, int k)
{
    std::complex<double> f = 0;
    for (const auto& s : sites)
        f += std::polar(1.0, 2 * M_PI * (h * s[0] + k * s[1]));
    return f;
}

std::vector<std::array<double, 2>> SpecimenSites(const StructureRefinement& e)
{
    std::vector<std::array<double, 2>> out;
    for (int i = 0; i < e.mSpecimen->atomCount; ++i)
        out.push_back({e.mSpecimen->atoms[i].x, e.mSpecimen->atoms[i].y});
    return out;
}

// Each expected site has one specimen atom within tol (fractional, across faces).
void ExpectSameSites(const std::vector<std::array<double, 2>>& got, const std::vector<std::array<double, 2>>& want,
                     double tol)
{
    ASSERT_EQ(got.size(), want.size());
    for (const auto& w : want) {
        bool found = false;
        for (const auto& g : got) {
            double dx = g[0] - w[0], dy = g[1] - w[1];
            dx -= std::round(dx);
            dy -= std::round(dy);
            found = found || (std::fabs(dx) < tol && std::fabs(dy) < tol);
        }
        EXPECT_TRUE(found) << "no atom at " << w[0] << ", " << w[1];
    }
}

TEST_F(StructureRefinementSymmetry, ShiftOfTheIndependentAtomMovesEveryCopyByItsOperator)
{
    QTemporaryDir dir;
    QString error;
    auto e = OpenFourFold(dir, 0.25, 0.1, error);
    ASSERT_TRUE(e) << error.toStdString();
    ASSERT_EQ(e->mSpecimen->atomCount, 4);
    EXPECT_EQ(e->mNumSymmetryOperators, 4);
    e->mUseSymmetryElements = true;
    e->mRefinementFlags = 3;
    ASSERT_EQ(e->BuildGroupsOfActiveAtoms(), 1);
    ASSERT_EQ(e->mBasisAtoms.size(), 1u);
    EXPECT_EQ(e->mRefinementList.groups[0].atomIndex, std::vector<int>{0});
    ASSERT_TRUE(PrepareSymmetryRun(*e, error)) << error.toStdString();
    for (const TSymmetryCopy& c : e->mSymmetryCopies)
        EXPECT_EQ(c.basis, 0);
    const std::vector<std::array<double, 2>> before = SpecimenSites(*e);

    TTrialShift shift;
    shift.dx = 0.02f;
    shift.dy = -0.015f;
    e->mGroupAtomsBeforeShift.clear();
    ASSERT_TRUE(ApplyShiftToGroup(*e, 0, shift));
    const double x = e->mBasisAtoms[0].x, y = e->mBasisAtoms[0].y;
    EXPECT_NEAR(x, 0.25 + 0.02, 1e-6);
    EXPECT_NEAR(y, 0.1 - 0.015, 1e-6);
    const auto want = FourImages(x, y);
    ExpectSameSites(SpecimenSites(*e), want, 1e-9);
    // Structure factors of the moved specimen against the four operators applied here,
    // and the four-fold rotation keeps |F(h,k)| = |F(-k,h)|.
    for (const auto& hk : {std::array<int, 2>{1, 0}, {2, 1}, {3, -2}, {1, 4}}) {
        const std::complex<double> got = StructureFactor(SpecimenSites(*e), hk[0], hk[1]);
        EXPECT_NEAR(std::abs(got - StructureFactor(want, hk[0], hk[1])), 0.0, 1e-9) << hk[0] << " " << hk[1];
        EXPECT_NEAR(std::abs(got), std::abs(StructureFactor(SpecimenSites(*e), -hk[1], hk[0])), 1e-9);
    }
    // A structure factor that the shift changes: the copies did move.
    EXPECT_GT(std::abs(StructureFactor(SpecimenSites(*e), 2, 1) - StructureFactor(before, 2, 1)), 0.05);

    UndoShiftOfGroup(*e, 0, shift);
    const auto after = SpecimenSites(*e);
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i][0], before[i][0]) << i;
        EXPECT_EQ(after[i][1], before[i][1]) << i;
    }
}

// The document a structure is opened from closes at once, and the window that shows
// a run keeps a copy of the engine made after it: neither the engine's specimen nor
// the copy may reach for the crystal of that document, yet the copy keeps the four
// operators.
TEST_F(StructureRefinementSymmetry, CopyKeepsTheOperatorsWithoutTheClosedDocument)
{
    QTemporaryDir dir;
    QString error;
    auto e = OpenFourFold(dir, 0.25, 0.1, error);
    ASSERT_TRUE(e) << error.toStdString();
    EXPECT_EQ(e->mSpecimen->sourceCrystal, nullptr);
    ASSERT_EQ(e->mNumSymmetryOperators, 4);
    ASSERT_EQ(e->mSourceOperators.size(), 4u);

    StructureRefinement copy(*e);
    copy.TakeSimulation(*e->mSimulation, &e->mSourceOperators);
    EXPECT_EQ(copy.mSpecimen->sourceCrystal, nullptr);
    EXPECT_EQ(copy.mNumSymmetryOperators, 4);
    EXPECT_EQ(copy.mSourceOperators, e->mSourceOperators);
    // The copy works on its own specimen: the independent atom and its three images.
    copy.mUseSymmetryElements = true;
    ASSERT_EQ(copy.BuildGroupsOfActiveAtoms(), 1);
    ASSERT_TRUE(PrepareSymmetryRun(copy, error)) << error.toStdString();
    ExpectSameSites(SpecimenSites(copy), FourImages(0.25, 0.1), 1e-6);
}

TEST_F(StructureRefinementSymmetry, FlagsSetPerAtomHoldWhenTheRunTurnsSymmetryOn)
{
    // Atoms picked and their flags set in Optimize... on the whole cell; the run then
    // refines the asymmetric unit: the independent atom keeps what its copy was given,
    // not the settings' flags.
    QTemporaryDir dir;
    QString error;
    auto e = OpenFourFold(dir, 0.25, 0.1, error);
    ASSERT_TRUE(e) << error.toStdString();
    e->mRefinementFlags = 3;
    ASSERT_EQ(e->BuildGroupsOfActiveAtoms(), 4);
    EXPECT_FALSE(e->mCrystal->mSymmetryView);
    for (TRefinementGroup& g : e->mRefinementList.groups)
        g.refinementFlag[0] = 0x14;  // z and occupancy
    e->mUseSymmetryElements = true;
    ASSERT_TRUE(MatchSymmetryView(*e, error)) << error.toStdString();
    ASSERT_EQ(e->mRefinementList.numGroups, 1);
    EXPECT_EQ(e->mRefinementList.groups[0].atomIndex, std::vector<int>{0});
    EXPECT_EQ(int(e->mRefinementList.groups[0].refinementFlag[0]), 0x14);
    EXPECT_EQ(int(e->mCrystal->mUnitCellAtoms[0].refineFlags), 0x14);

    // And back: every copy carries the independent atom's flags.
    e->mRefinementList.groups[0].refinementFlag[0] = 0x10;
    e->mUseSymmetryElements = false;
    ASSERT_TRUE(MatchSymmetryView(*e, error)) << error.toStdString();
    ASSERT_EQ(e->mRefinementList.numGroups, 4);
    for (const TRefinementGroup& g : e->mRefinementList.groups)
        EXPECT_EQ(int(g.refinementFlag[0]), 0x10) << g.atomIndex[0];
}

TEST_F(StructureRefinementSymmetry, AtomOnTheFourFoldAxisMovesOnlyAlongIt)
{
    // At (1/2, 1/2, 0) every operator of P4 keeps the site: x and y stay, z moves.
    QTemporaryDir dir;
    QString error;
    auto e = OpenFourFold(dir, 0.5, 0.5, error);
    ASSERT_TRUE(e) << error.toStdString();
    ASSERT_EQ(e->mSpecimen->atomCount, 1);
    e->mUseSymmetryElements = true;
    e->mRefinementFlags = 7;
    ASSERT_EQ(e->BuildGroupsOfActiveAtoms(), 1);
    ASSERT_TRUE(PrepareSymmetryRun(*e, error)) << error.toStdString();
    TTrialShift shift;
    shift.dx = 0.02f;
    shift.dy = 0.01f;
    shift.dz = 0.03f;
    ASSERT_TRUE(ApplyShiftToGroup(*e, 0, shift));
    EXPECT_NEAR(e->mSpecimen->atoms[0].x, 0.5, 1e-7);
    EXPECT_NEAR(e->mSpecimen->atoms[0].y, 0.5, 1e-7);
    EXPECT_NEAR(e->mSpecimen->atoms[0].z, 0.03, 1e-7);
}

TEST_F(StructureRefinementSymmetry, RelaxedCopiesComeBackToOneSymmetricStructure)
{
    QTemporaryDir dir;
    QString error;
    auto e = OpenFourFold(dir, 0.25, 0.1, error);
    ASSERT_TRUE(e) << error.toStdString();
    e->mUseSymmetryElements = true;
    ASSERT_EQ(e->BuildGroupsOfActiveAtoms(), 1);
    ASSERT_TRUE(PrepareSymmetryRun(*e, error)) << error.toStdString();
    // Each copy pushed off by a different amount, as a free relaxation would: the basis
    // atom takes the mean of what the copies say, and the copies follow it again.
    const double push[4] = {0.004, -0.002, 0.001, 0.005};
    for (int i = 0; i < 4; ++i)
        e->mSpecimen->atoms[i].z = std::fmod(e->mSpecimen->atoms[i].z + push[i] + 1.0, 1.0);
    SymmetriseFromSpecimen(*e);
    EXPECT_NEAR(e->mBasisAtoms[0].z, 0.002, 1e-9);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(e->mSpecimen->atoms[i].z, 0.002, 1e-9) << i;
}

TEST_F(StructureRefinementSymmetry, DisplacedAtomAndItsCopiesReturnTogether)
{
    QTemporaryDir dir;
    QString error;
    auto truth = OpenFourFold(dir, 0.25, 0.1, error);
    ASSERT_TRUE(truth) << error.toStdString();
    auto target = structure_refinement_fixtures::ImageOf(*truth, error);
    ASSERT_TRUE(target) << error.toStdString();
    RegisterExperimentalImage(target.get(), QStringLiteral("Experiment-target"));

    // The independent atom 0.15 A off along x: every copy is off by its own rotation of it.
    QTemporaryDir other;
    auto e = OpenFourFold(other, 0.25 + 0.15 / 6.0, 0.1, error);
    ASSERT_TRUE(e) << error.toStdString();
    e->mUseSymmetryElements = true;
    e->mRefinementFlags = 3;
    e->mRandomSeed = 4711;
    e->mAnnealing.maxAmplitude = 0.2f;
    e->mAnnealing.numAttemptsPerTemp = 20;
    e->mCutoffImageMatchingEnergy = 1e-4;
    e->mLogSink = [](const QString&) {};
    const bool ran = RunStructureRefinement(*e, error);
    RegisterExperimentalImage(nullptr, QString());
    ASSERT_TRUE(ran) << error.toStdString();
    ASSERT_EQ(e->mRefinementList.numGroups, 1);
    ASSERT_EQ(e->mBasisAtoms.size(), 1u);
    const double dx = (e->mBasisAtoms[0].x - 0.25) * 6.0, dy = (e->mBasisAtoms[0].y - 0.1) * 6.0;
    EXPECT_LT(std::hypot(dx, dy), 0.05) << e->mBasisAtoms[0].x << " " << e->mBasisAtoms[0].y;
    // The copies sit exactly where the operators put the refined atom.
    ExpectSameSites(SpecimenSites(*e), FourImages(e->mBasisAtoms[0].x, e->mBasisAtoms[0].y), 1e-9);
    // The refined cell is drawn; the model keeps the asymmetric unit.
    EXPECT_EQ(e->mCrystal->mNumberOfAtoms, 1);
    EXPECT_DOUBLE_EQ(e->mCrystal->mUnitCellAtoms[0].x, e->mBasisAtoms[0].x);
    EXPECT_TRUE(e->mSavedBasisAtoms.empty());
}

// Saved in symmetry-element mode the file holds the space group, the
// independent atom as refined and the four operators, and it opens as the
// same refinement: one independent atom whose copies stand where the
// operators put it. Without the mode: space group 1 and every atom of the cell.
TEST_F(StructureRefinementSymmetry, SavedStructureKeepsTheSymmetryItWasRefinedWith)
{
    QTemporaryDir dir;
    QString error;
    auto e = OpenFourFold(dir, 0.25, 0.1, error);
    ASSERT_TRUE(e) << error.toStdString();
    e->mUseSymmetryElements = true;
    ASSERT_TRUE(MatchSymmetryView(*e, error)) << error.toStdString();
    ASSERT_EQ(e->mBasisAtoms.size(), 1u);
    e->mBasisAtoms[0].x = 0.3; // as a run left it
    e->mBasisAtoms[0].y = 0.15;
    const auto lines = [](const QString& path) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        return QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'));
    };
    const QString saved = dir.filePath(QStringLiteral("saved.at"));
    ASSERT_TRUE(e->Save(saved, error)) << error.toStdString();
    const QStringList text = lines(saved);
    ASSERT_GT(text.size(), 22);
    EXPECT_EQ(text[1], QStringLiteral("75"));
    EXPECT_TRUE(text[5].startsWith(QStringLiteral("4 "))) << text[5].toStdString();
    EXPECT_TRUE(text[6].startsWith(QStringLiteral("1 "))) << text[6].toStdString();
    EXPECT_TRUE(text[7].contains(QStringLiteral("Au 0.300000 0.150000"))) << text[7].toStdString();

    auto reopened = std::make_unique<StructureRefinement>();
    ASSERT_TRUE(reopened->Open(saved, error)) << error.toStdString();
    EXPECT_EQ(reopened->mNumSymmetryOperators, 4);
    ExpectSameSites(SpecimenSites(*reopened), FourImages(0.3, 0.15), 1e-6);
    reopened->mUseSymmetryElements = true;
    ASSERT_TRUE(MatchSymmetryView(*reopened, error)) << error.toStdString();
    EXPECT_EQ(reopened->mBasisAtoms.size(), 1u);

    e->mUseSymmetryElements = false;
    const QString whole = dir.filePath(QStringLiteral("whole.at"));
    ASSERT_TRUE(e->Save(whole, error)) << error.toStdString();
    const QStringList p1 = lines(whole);
    ASSERT_GT(p1.size(), 7);
    EXPECT_EQ(p1[1], QStringLiteral("1"));
    EXPECT_TRUE(p1[6].startsWith(QStringLiteral("4 "))) << p1[6].toStdString();
    EXPECT_TRUE(p1.contains(QStringLiteral("x,y,z")));
    EXPECT_FALSE(p1.contains(QStringLiteral("-x,-y,z")));
}

// An empty path asks with the default name in the structure's folder; a
// cancelled question writes nothing and reports nothing.
TEST_F(StructureRefinementSymmetry, SaveWithoutAPathAsksForTheFile)
{
    QTemporaryDir dir;
    QString error;
    auto e = OpenFourFold(dir, 0.25, 0.1, error);
    ASSERT_TRUE(e) << error.toStdString();
    QString proposed;
    const QString chosen = dir.filePath(QStringLiteral("chosen.at"));
    SetStructureSaveQuestion([&](const QString& offered, QString* path) {
        proposed = offered;
        *path = chosen;
        return true;
    });
    EXPECT_TRUE(e->Save(QString(), error)) << error.toStdString();
    EXPECT_EQ(proposed, QDir(dir.path()).absolutePath() + QStringLiteral("/Refined-fourfold.at"));
    EXPECT_TRUE(QFile::exists(chosen));
    SetStructureSaveQuestion([](const QString&, QString*) { return false; });
    EXPECT_FALSE(e->Save(QString(), error));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("Refined-fourfold.at"))));
    SetStructureSaveQuestion({});
    EXPECT_FALSE(e->Save(QString(), error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace structure_refinement_symmetry_test
