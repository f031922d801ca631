// The structure refinement run and its trial moves: a displaced column is
// found again against an image of the true structure, a rejected move is
// undone exactly, schedules and images that cannot work are refused with a
// message, and the Metropolis rule and the shift amplitude follow their laws.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>
#include <thread>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "StructureRefinementFixtures.h"
#include "core/numerics/Random.h"
#include "crystal/model/CCrystal.h"
#include "refinement/StructureRefinementDocument.h"
#include "refinement/StructureRefinementRun.h"
#include "simulation/engine/TSimulationDocument.h"

using StructureRefinementRun = structure_refinement_fixtures::FreshRefinementTest;
using StructureRefinementMoves = structure_refinement_fixtures::FreshRefinementTest;
using StructureRefinementDocument = structure_refinement_fixtures::FreshRefinementTest;
using StructureRefinementEnergy = structure_refinement_fixtures::FreshRefinementTest;

namespace {

using structure_refinement_fixtures::ImageOf;
using structure_refinement_fixtures::OpenTwoColumns;

// Registers an experimental image for one test and clears the register after it.
struct RunTestExperiment {
    std::unique_ptr<TImage> image;
    explicit RunTestExperiment(std::unique_ptr<TImage> im) : image(std::move(im))
    {
        RegisterExperimentalImage(image.get(), QStringLiteral("Experiment-target"));
    }
    ~RunTestExperiment() { RegisterExperimentalImage(nullptr, QString()); }
};

// The two-column structure with its first column at x = 0.25 (1.5 A), its
// image registered as the experiment.
std::unique_ptr<RunTestExperiment> TwoColumnExperiment(const QTemporaryDir& dir, QString& error)
{
    auto truth = OpenTwoColumns(dir, 0.25, error);
    std::unique_ptr<TImage> target = truth ? ImageOf(*truth, error) : nullptr;
    return target ? std::make_unique<RunTestExperiment>(std::move(target)) : nullptr;
}

// The structure to refine: that column 0.18 A off, alone in the one group
// of active atoms, free in x and y.
std::unique_ptr<StructureRefinement> DisplacedColumn(const QTemporaryDir& dir, QString& error)
{
    auto e = OpenTwoColumns(dir, 0.25 + 0.18 / 6.0, error);
    if (!e)
        return nullptr;
    SetActiveAtomsInRect(*e, 0.2f, 0.0f, 0.4f, 1.0f);
    e->mRefinementFlags = 3;
    if (e->BuildGroupsOfActiveAtoms() != 1) {
        error = QStringLiteral("the displaced column is not one group");
        return nullptr;
    }
    return e;
}

TEST_F(StructureRefinementRun, DisplacedColumnReturnsToItsTruePosition)
{
    QTemporaryDir dir;
    QString error;
    // Target: the first column at x = 0.25 (1.5 A); the refinement starts 0.18 A off.
    const auto experiment = TwoColumnExperiment(dir, error);
    ASSERT_TRUE(experiment) << error.toStdString();
    // By chi-square and by cross-correlation, whose merit 1 - XCF changes a thousand
    // times less for the same shift: its temperatures are lower by as much.
    struct Row {
        int method;
        float start, end;
        double stop;
    };
    for (const Row& row : {Row{1, 0.1f, 1e-4f, 1e-4}, Row{0, 1e-4f, 1e-7f, 1e-8}}) {
        SCOPED_TRACE(row.method);
        auto e = DisplacedColumn(dir, error);
        ASSERT_TRUE(e) << error.toStdString();
        e->mRandomSeed = 4711;
        e->mAnnealing.fittingMethod = row.method;
        e->mAnnealing.startTemperature = row.start;
        e->mAnnealing.endTemperature = row.end;
        e->mAnnealing.maxAmplitude = 0.2f;
        e->mAnnealing.numAttemptsPerTemp = 20;
        e->mCutoffImageMatchingEnergy = row.stop;
        QStringList log;
        e->mLogSink = [&log](const QString& line) { log << line; };
        ASSERT_TRUE(RunStructureRefinement(*e, error)) << error.toStdString();

        const TAtom& moved = e->mSpecimen->atoms[0];
        const double dx = (moved.x - 0.25) * 6.0, dy = (moved.y - 0.5) * 6.0;
        EXPECT_LT(std::hypot(dx, dy), 0.05) << "x " << moved.x << " y " << moved.y;
        EXPECT_DOUBLE_EQ(e->mSpecimen->atoms[1].x, 0.75);  // not refined
        EXPECT_TRUE(log.join(QString()).contains(QStringLiteral("*** Finished")));
        ASSERT_TRUE(e->mFinalImage);
        EXPECT_EQ(e->mFinalImage->GetName(), QStringLiteral("Final Image at the end of Refinement"));
        EXPECT_FALSE(e->mExperimentalImage);  // the working copy is dropped
    }
}

TEST_F(StructureRefinementRun, StartingOnTheTargetFinishesWithoutTrials)
{
    QTemporaryDir dir;
    QString error;
    auto e = OpenTwoColumns(dir, 0.25, error);
    ASSERT_TRUE(e) << error.toStdString();
    auto target = ImageOf(*e, error);
    ASSERT_TRUE(target);
    RunTestExperiment experiment(std::move(target));
    ASSERT_EQ(e->BuildGroupsOfActiveAtoms(), 2);
    QStringList log;
    e->mLogSink = [&log](const QString& line) { log << line; };
    ASSERT_TRUE(RunStructureRefinement(*e, error)) << error.toStdString();
    const QString text = log.join(QString());
    EXPECT_FALSE(text.contains(QStringLiteral("Loop #")));
    EXPECT_TRUE(text.contains(QStringLiteral("*** Finished")));
    EXPECT_DOUBLE_EQ(e->mSpecimen->atoms[0].x, 0.25);
}

TEST_F(StructureRefinementRun, RefusesWhatCannotRun)
{
    QTemporaryDir dir;
    QString error;
    auto e = OpenTwoColumns(dir, 0.25, error);
    ASSERT_TRUE(e) << error.toStdString();
    ASSERT_EQ(e->BuildGroupsOfActiveAtoms(), 2);

    // Without an experimental image.
    RegisterExperimentalImage(nullptr, QString());
    EXPECT_FALSE(RunStructureRefinement(*e, error));
    EXPECT_EQ(error, QStringLiteral("You haven't loaded an experimental image"));

    // 0.4 A wider than the cell passes the size check, 0.5 A does not.
    auto image = ImageOf(*e, error);
    ASSERT_TRUE(image);
    const float w = float(image->Width());
    image->SetScale(6.5f / w, 6.0f / float(image->Height()));
    RunTestExperiment experiment(std::move(image));
    EXPECT_FALSE(RunStructureRefinement(*e, error));
    EXPECT_EQ(error, QStringLiteral("The dimensions do not match. Simulated Image: 6.0x6.0 A, Experimental Image: "
                                    "6.5x6.0 A"));
    experiment.image->SetScale(6.4f / w, 6.0f / float(experiment.image->Height()));
    e->mCutoffImageMatchingEnergy = 1e9;  // finishes at once
    EXPECT_TRUE(RunStructureRefinement(*e, error)) << error.toStdString();

    // Without a microscope there is no wavelength: the initial exit wave
    // cannot be formed, and the message names that step.
    TMicroscope* const microscope = e->mSimulation->mMicroscope;
    e->mSimulation->mMicroscope = nullptr;
    EXPECT_FALSE(RunStructureRefinement(*e, error));
    e->mSimulation->mMicroscope = microscope;
    EXPECT_TRUE(error.startsWith(QStringLiteral("Error calculating the initial Exit Wave: "))) << error.toStdString();

    // A potential that cannot be sampled: the message carries the simulation's own.
    const float gMax = e->mSimulation->Specimen().gMax;
    e->mSimulation->Specimen().gMax = 0.0f;
    EXPECT_FALSE(RunStructureRefinement(*e, error));
    e->mSimulation->Specimen().gMax = gMax;
    EXPECT_TRUE(error.startsWith(
        QStringLiteral("Error calculating the initial potential: An Error occurred while calculating the Potential")))
        << error.toStdString();

    experiment.image->SetCalibrationUnit(kUnitPixels);
    EXPECT_FALSE(RunStructureRefinement(*e, error));
    EXPECT_EQ(error, QStringLiteral("The Image has not been calibrated. Please calibrate first"));
}

TEST_F(StructureRefinementRun, SchedulesThatCannotCoolAreRefused)
{
    struct Row {
        float start, end, factor;
        int attempts;
        const char* message;
    };
    const float nan = std::nanf("");
    const Row rows[] = {
        {0.1f, 0.1f, 0.9f, 10, "The start temperature must be above the end temperature"},
        {0.1f, 0.0f, 0.9f, 10, "The end temperature must be a number above 0"},
        {nan, 0.001f, 0.9f, 10, "The end temperature must be a number above 0"},
        {0.1f, nan, 0.9f, 10, "The end temperature must be a number above 0"},
        {0.1f, 0.001f, 1.0f, 10, "The temperature factor must lie between 0 and 1"},
        {0.1f, 0.001f, 0.0f, 10, "The temperature factor must lie between 0 and 1"},
        {0.1f, 0.001f, 0.9f, 0, "The number of attempts per temperature must be at least 1"},
    };
    for (const Row& r : rows) {
        TAnnealingParameters p;
        p.startTemperature = r.start;
        p.endTemperature = r.end;
        p.deltaTemperature = r.factor;
        p.numAttemptsPerTemp = r.attempts;
        QString error;
        EXPECT_FALSE(ValidateAnnealingSchedule(p, error)) << r.message;
        EXPECT_EQ(error.toStdString(), std::string(r.message));
    }
    QString error;
    EXPECT_TRUE(ValidateAnnealingSchedule(TAnnealingParameters{}, error));
}

TEST_F(StructureRefinementMoves, RejectedMoveRestoresTheExactValues)
{
    QTemporaryDir dir;
    QString error;
    auto e = OpenTwoColumns(dir, 0.25, error);
    ASSERT_TRUE(e) << error.toStdString();
    e->mRefinementFlags = 0x1F;  // x, y, z, B, occupancy
    ASSERT_EQ(e->BuildGroupsOfActiveAtoms(), 2);
    TAtom& atom = e->mSpecimen->atoms[0];
    atom.b = 0.1;
    atom.occupancy = 0.05;
    atom.x = 0.99;
    const TAtom before = atom;
    ASSERT_TRUE(e->mSimulation->InitialisePotentials(error)) << error.toStdString();

    // B and occupancy clamp at 0, x wraps: subtracting the shift would not come back.
    TTrialShift shift;
    shift.dx = 0.05f;
    shift.dDebyeWaller = -0.2f;
    shift.dOccupancy = -0.1f;
    QStringList log;
    e->mLogSink = [&log](const QString& line) { log << line; };
    ASSERT_TRUE(ApplyShiftToGroup(*e, 0, shift));
    EXPECT_EQ(log, QStringList{QStringLiteral("Number of atoms in the group is: 1\n")});
    EXPECT_DOUBLE_EQ(atom.b, 0.0);
    EXPECT_DOUBLE_EQ(atom.occupancy, 0.0);
    EXPECT_NEAR(atom.x, 0.04, 1e-6);
    ASSERT_TRUE(UpdateTrialPotential(*e, 0, error)) << error.toStdString();
    UndoShiftOfGroup(*e, 0, shift);
    EXPECT_EQ(atom.x, before.x);
    EXPECT_EQ(atom.y, before.y);
    EXPECT_EQ(atom.z, before.z);
    EXPECT_EQ(atom.b, before.b);
    EXPECT_EQ(atom.occupancy, before.occupancy);

    // A group naming an atom outside the structure moves nothing.
    e->mRefinementList.groups[1].atomIndex[0] = 7;
    const TAtom second = e->mSpecimen->atoms[1];
    EXPECT_FALSE(ApplyShiftToGroup(*e, 1, shift));
    EXPECT_EQ(e->mSpecimen->atoms[1].x, second.x);
}

TEST_F(StructureRefinementMoves, ShiftAmplitudeFallsToAFifthAtTheEndTemperature)
{
    QTemporaryDir dir;
    QString error;
    auto e = OpenTwoColumns(dir, 0.25, error);
    ASSERT_TRUE(e) << error.toStdString();
    e->mRefinementFlags = 1;  // x alone: a uniform shift in +-A
    ASSERT_EQ(e->BuildGroupsOfActiveAtoms(), 2);
    e->mAnnealing.maxAmplitude = 0.5f;
    SeedRan1(99);
    for (float t : {e->mAnnealing.startTemperature, e->mAnnealing.endTemperature}) {
        e->mAnnealing.temperature = t;
        double largest = 0;
        for (int i = 0; i < 4000; ++i) {
            const TTrialShift s = CreateRandomShift(*e, 0);
            EXPECT_EQ(s.dy, 0.0f);
            largest = std::max(largest, std::abs(double(s.dx)) * 6.0);
        }
        const double amplitude = t == e->mAnnealing.startTemperature ? 0.5 : 0.1;
        EXPECT_LE(largest, amplitude + 1e-6);
        EXPECT_GT(largest, 0.98 * amplitude);
    }
}

TEST_F(StructureRefinementMoves, MetropolisAcceptsWorseFitsAtTheBoltzmannRate)
{
    // exp(-d/T) > u for u uniform in (0, 1): probability exp(-d/T).
    SeedRan1(12345);
    const float d = 0.05f, T = 0.1f;
    int accepted = 0;
    const int n = 100000;
    for (int i = 0; i < n; ++i)
        accepted += std::exp(-d / T) > RandomFloat() ? 1 : 0;
    EXPECT_NEAR(double(accepted) / n, std::exp(-0.5), 0.005);
}

TEST_F(StructureRefinementRun, RollingAverageAndLine)
{
    TRollingAverage r;
    for (int i = 1; i <= 20; ++i)
        r.Add(i);
    EXPECT_EQ(r.count, 15);
    EXPECT_DOUBLE_EQ(r.values[0], 20.0);
    EXPECT_DOUBLE_EQ(r.Mean(), 13.0);  // 6..20
    double intercept = 0, slope = 0;
    const double line[] = {3.0, 5.0, 7.0, 9.0};
    FitStraightLine(line, 4, &intercept, &slope);
    EXPECT_DOUBLE_EQ(slope, 2.0);
    EXPECT_DOUBLE_EQ(intercept, 3.0);
}

// A value typed for a requested minimisation serves the next request too, but
// the minimisations between cycles keep the run's own constant: the starting
// one, raised at every second of them.
TEST_F(StructureRefinementRun, TypedForceConstantLeavesTheRunsOwn)
{
    StructureRefinement e;
    e.mStartingForceConstant = 10.0;
    e.mDeltaForceConstant = 5.0;
    e.mDeltaForceCycleIncrease = 2;
    TRunForceConstants force(e);
    EXPECT_DOUBLE_EQ(force.Requested(0.0), 10.0);  // nothing typed yet: the starting value
    EXPECT_DOUBLE_EQ(force.Requested(25.0), 25.0);
    EXPECT_DOUBLE_EQ(force.run, 10.0);
    force.CycleMinimised(e);
    EXPECT_DOUBLE_EQ(force.run, 10.0);
    force.CycleMinimised(e);
    EXPECT_DOUBLE_EQ(force.run, 15.0);
    EXPECT_DOUBLE_EQ(force.Requested(0.0), 25.0);  // the last value typed
    EXPECT_DOUBLE_EQ(force.run, 15.0);

    e.mDeltaForceCycleIncrease = 0;  // never raised
    TRunForceConstants fixed(e);
    for (int i = 0; i < 4; ++i)
        fixed.CycleMinimised(e);
    EXPECT_DOUBLE_EQ(fixed.run, 10.0);
}

} // namespace

namespace {

TEST_F(StructureRefinementDocument, RefinedStructureBecomesAnUnsavedDocument)
{
    QTemporaryDir dir;
    QString error;
    auto e = structure_refinement_fixtures::OpenTwoColumns(dir, 0.25, error);
    ASSERT_TRUE(e) << error.toStdString();
    e->mSpecimen->atoms[0].x = 0.2625;  // as a refinement would leave it
    auto doc = MakeRefinedDocument(*e, error);
    ASSERT_TRUE(doc) << error.toStdString();
    EXPECT_EQ(doc->title, QStringLiteral("Refined-columns.at"));
    EXPECT_TRUE(doc->path.isEmpty());
    EXPECT_TRUE(doc->modified);
    ASSERT_TRUE(doc->Specimen());
    ASSERT_EQ(doc->Specimen()->atomCount, 2);
    EXPECT_NEAR(doc->Specimen()->atoms[0].x, 0.2625, 1e-6);
    EXPECT_NEAR(doc->Specimen()->a, 6.0, 1e-6);

    StructureRefinement empty;
    EXPECT_FALSE(MakeRefinedDocument(empty, error));
    EXPECT_EQ(error, QStringLiteral("The refinement has no structure"));
}

} // namespace

namespace {

// eps ((r0/r)^12 - 2 (r0/r)^6): the pair energy written out.
double RunTestPairEnergy(double r, double r0, double eps)
{
    const double u = std::pow(r0 / r, 6.0);
    return eps * (u * u - 2.0 * u);
}

TEST_F(StructureRefinementEnergy, BondTableSetsTheVetoEnergyAndTheRelaxedDistance)
{
    QTemporaryDir dir;
    QString error;
    auto e = structure_refinement_fixtures::OpenTwoColumns(dir, 0.25, error);  // columns 3 A apart
    ASSERT_TRUE(e) << error.toStdString();
    e->mChemicalBondData.numberOfBonds = 1;
    e->mChemicalBondData.bonds[0] = {79, 79, 2.9f, 0.8f, true, true};
    e->mRefinementFlags = 1;
    ASSERT_EQ(e->BuildGroupsOfActiveAtoms(), 2);

    // The trial energy change of a move towards the other column.
    TTrialShift shift;
    shift.dx = float(1.2 / 6.0);
    ASSERT_TRUE(ApplyShiftToGroup(*e, 0, shift));
    e->mTrialGroup = 0;
    e->mTrialShift = shift;
    const double r = (0.75 - e->mSpecimen->atoms[0].x) * 6.0;
    const double r0 = double(2.9f), eps = double(0.8f);  // the table holds single precision
    EXPECT_NEAR(GroupBondEnergyChange(*e), RunTestPairEnergy(r, r0, eps) - RunTestPairEnergy(3.0, r0, eps), 1e-9);
    EXPECT_GT(GroupBondEnergyChange(*e), e->mMaxAllowedChangeInLenardJonesPotential);  // vetoed
    EXPECT_NEAR(StructureBondEnergy(*e), RunTestPairEnergy(r, r0, eps), 1e-9);
    UndoShiftOfGroup(*e, 0, shift);

    // Relaxation by the bond table: the pair settles at its optimum distance.
    e->mBondingPotentialType = 0;
    QStringList log;
    e->mLogSink = [&log](const QString& line) { log << line; };
    MinimizeMolecularEnergy(*e, 0.0);
    const double relaxed = (e->mSpecimen->atoms[1].x - e->mSpecimen->atoms[0].x) * 6.0;
    EXPECT_NEAR(relaxed, 2.9, 0.01);
    EXPECT_FALSE(log.isEmpty());
}

// The two columns with a chemical table of `bonds` entries (0 or 1), the first `bond`.
std::unique_ptr<StructureRefinement> TwoColumnsWithBond(const QTemporaryDir& dir, int bonds, const TChemicalBond& bond)
{
    QString error;
    auto e = structure_refinement_fixtures::OpenTwoColumns(dir, 0.25, error);
    EXPECT_TRUE(e) << error.toStdString();
    if (e) {
        e->mChemicalBondData.numberOfBonds = std::int16_t(bonds);
        e->mChemicalBondData.bonds[0] = bond;
    }
    return e;
}

// The pair energy is the table's: its epsilon, its distance in projection for a
// 2d bond, and nothing for a pair the table does not name. The second column
// sits 1 A deeper, so a bond measured in space sees sqrt(10) A.
TEST_F(StructureRefinementEnergy, PairEnergyFollowsTheChemicalTable)
{
    struct Case {
        const char* what;
        int bonds;
        std::int16_t z1, z2;
        float r0, eps;
        bool use3D;
        double expected;
    };
    const double r3D = std::sqrt(10.0);
    const Case cases[] = {
        {"2d bond at its optimum", 1, 79, 79, 3.0f, 0.5f, false, -0.5},
        {"2d bond, other epsilon", 1, 79, 79, 3.0f, 2.0f, false, -2.0},
        {"3d bond sees the depth", 1, 79, 79, 3.0f, 0.5f, true, RunTestPairEnergy(r3D, 3.0, 0.5)},
        {"3d bond at its optimum", 1, 79, 79, float(r3D), 1.25f, true, -1.25},
        {"no table", 0, 79, 79, 3.0f, 0.5f, true, 0.0},
        {"another pair only", 1, 79, 8, 3.0f, 0.5f, false, 0.0},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto e = TwoColumnsWithBond(dir, c.bonds, {c.z1, c.z2, c.r0, c.eps, c.use3D, true});
        ASSERT_TRUE(e);
        e->mSpecimen->atoms[1].z = 0.5;  // c = 2 A
        for (int type : {0, 2}) {  // the pair part of both potentials that have one
            e->mBondingPotentialType = type;
            EXPECT_NEAR(StructureBondEnergy(*e), c.expected, 1e-6) << "potential " << type;
        }
    }
}

// The refinement's own specimen (the one its simulation hands a script) relaxes by
// pairs with the chemical table as the refinement holds it at the call: the first
// entry of the pair, its weight the well depth, the distance measured in space
// whatever the entry's 2d switch; no forces, so the run stops at once and the columns
// stay. A copy of the specimen is a plain one again.
TEST_F(StructureRefinementEnergy, PairRunOfTheRefinementSpecimenLeavesItsAtoms)
{
    QTemporaryDir dir;
    auto e = TwoColumnsWithBond(dir, 3, {79, 8, 2.0f, 3.0f, true, true});
    ASSERT_TRUE(e);
    e->mChemicalBondData.bonds[1] = {79, 79, 2.9f, 0.8f, false, true};
    e->mChemicalBondData.bonds[2] = {79, 79, 3.5f, 5.0f, true, true};
    TSpecimen& specimen = *e->mSpecimen;
    ASSERT_EQ(e->mSimulation->mSpecimen, &specimen);
    specimen.atoms[1].z = 0.5;  // c = 2 A: the columns sqrt(10) A apart in space
    const TAtom first = specimen.atoms[0], second = specimen.atoms[1];
    for (float weight : {0.8f, 0.3f}) {
        e->mChemicalBondData.bonds[1].weight = weight;
        const double expected = RunTestPairEnergy(std::sqrt(10.0), double(2.9f), double(weight));
        QStringList lines;
        const TOptimiserResult r = specimen.OptimizeLennardJones([&](const QString& l) { lines << l; });
        EXPECT_EQ(lines, QStringList({QString::asprintf("%5d%15.5f\n", 0, expected),
                                      QString::asprintf("%5d%15.5f\n", 1, expected)}));
        EXPECT_NEAR(r.energy, expected, 1e-9);
    }
    EXPECT_NEAR(specimen.atoms[0].x, first.x, 1e-12);
    EXPECT_NEAR(specimen.atoms[1].x, second.x, 1e-12);
    EXPECT_NEAR(specimen.atoms[1].z, second.z, 1e-12);

    TSpecimen copy(specimen);
    EXPECT_FALSE(copy.refinementBondTable);
}

// The block-wise relaxation holds its blocks apart with the carbon interlayer
// pair (sigma 3.412 A, epsilon 0.00239 eV) between atoms of different blocks
// within 10 A, whatever the chemical table says. 242 carbons 4 A apart on a
// grid (no Tersoff bonds) form the blocks 2, 60, 60, 60 and 60; the first
// line of the protocol is that energy at the start.
TEST_F(StructureRefinementEnergy, BlockRelaxationUsesTheCarbonInterlayerPair)
{
    constexpr int kAtoms = 242, kColumns = 11;
    QByteArray atoms;
    for (int i = 0; i < kAtoms; ++i)
        atoms += "1 C " + QByteArray::number((i % kColumns) * 4.0 / 60.0 + 0.01, 'f', 6) + ' ' +
                 QByteArray::number((i / kColumns) * 4.0 / 100.0 + 0.01, 'f', 6) + " 0 0.5 1.0\n";
    const QByteArray cell = "Carbon grid\n1\n60.000000 100.000000 4.000000 90.000000 90.000000 90.000000\n2.5 0\n0 0 1\n"
                            "1 1 0 0 0\n" + QByteArray::number(kAtoms) + " 1\n" + atoms +
                            "CM300 0.6 20 0.2\n300\n0 0\n20\nNO\n-400\n2.0 0\n 0 0 0 0\nx,y,z\n";
    QTemporaryDir dir;
    QString error;
    auto e = structure_refinement_fixtures::OpenCellText(dir, QStringLiteral("grid.at"), cell, error);
    ASSERT_TRUE(e) << error.toStdString();
    ASSERT_EQ(e->mSpecimen->atomCount, kAtoms);
    e->mChemicalBondData.numberOfBonds = 1;
    e->mChemicalBondData.bonds[0] = {6, 6, 1.42f, 1.0f, true, true};  // not what holds blocks apart
    e->mBondingPotentialType = 2;
    std::vector<double> xyz;
    for (int i = 0; i < kAtoms; ++i) {
        const TAtom& a = e->mSpecimen->atoms[i];
        double v[4] = {a.x, a.y, a.z, 0.0};
        e->mSpecimen->FractionalToCartesian(v);
        xyz.insert(xyz.end(), v, v + 3);
    }
    const auto block = [](int i) { return i < 2 ? 0 : 1 + (i - 2) / 60; };
    const double sigma = 3.412, eps = 0.00239;
    double expected = 0.0;
    for (int i = 0; i < kAtoms; ++i)
        for (int j = i + 1; j < kAtoms; ++j) {
            const double dx = xyz[3 * j] - xyz[3 * i], dy = xyz[3 * j + 1] - xyz[3 * i + 1],
                         dz = xyz[3 * j + 2] - xyz[3 * i + 2];
            const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
            if (block(i) == block(j) || r >= 10.0)
                continue;
            const double u = std::pow(sigma / r, 6.0);
            expected += 4.0 * eps * (u * u - u);
        }
    QStringList log;
    e->mLogSink = [&log](const QString& line) { log << line; };
    MinimizeMolecularEnergy(*e, 10.0);
    ASSERT_FALSE(log.isEmpty());
    const QStringList first = log.front().simplified().split(QLatin1Char(' '));
    ASSERT_EQ(first.size(), 2) << log.front().toStdString();
    EXPECT_EQ(first[0], QStringLiteral("0"));
    EXPECT_NEAR(first[1].toDouble(), expected, 1e-5);
    EXPECT_LT(expected, -0.01);  // the blocks do attract
}

// The minimisation relaxes in space. A single element takes the first entry for
// every pair, or the default pair (sigma 2.644 A) without a table.
TEST_F(StructureRefinementEnergy, MinimisationOfOneElementUsesTheFirstEntryOrTheDefaultPair)
{
    struct Case {
        const char* what;
        int bonds;
        std::int16_t z2;
        double expected;
    };
    const Case cases[] = {
        {"no table", 0, 79, 2.644 * std::pow(2.0, 1.0 / 6.0)},
        {"first entry, whatever its pair", 1, 8, 3.3},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto e = TwoColumnsWithBond(dir, c.bonds, {79, c.z2, 3.3f, 0.5f, false, true});
        ASSERT_TRUE(e);
        e->mBondingPotentialType = 0;
        e->mLogSink = [](const QString&) {};
        MinimizeMolecularEnergy(*e, 0.0);
        const TAtom* a = e->mSpecimen->atoms;
        const double dx = (a[1].x - a[0].x) * 6.0, dy = (a[1].y - a[0].y) * 6.0, dz = (a[1].z - a[0].z) * 2.0;
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), c.expected, 0.01);
    }
}

} // namespace

// The run on a worker thread as the window runs it: its log file of
// accepted moves beside the structure's file (header, lines counted from 1,
// the fit of each shown refresh), the reports carrying the compared image
// and the atoms, and a minimisation asked for from the window with the
// force constant entered there.
TEST_F(StructureRefinementRun, LogFileReportsAndARequestedMinimisation)
{
    QTemporaryDir dir;
    QString error;
    const auto experiment = TwoColumnExperiment(dir, error);
    ASSERT_TRUE(experiment) << error.toStdString();
    auto e = DisplacedColumn(dir, error);
    ASSERT_TRUE(e) << error.toStdString();
    e->mRandomSeed = 4711;
    e->mAnnealing.maxAmplitude = 0.2f;
    e->mAnnealing.numAttemptsPerTemp = 5;
    e->mCutoffImageMatchingEnergy = 1e-4;
    e->mCreateLogFile = true;
    e->mIncludeBondDistances = true;
    e->mBondingPotentialType = 2;
    QStringList log;
    std::vector<TStructureRefinementProgress> reports;
    StructureRefinement* engine = e.get();
    e->mLogSink = [&log](const QString& line) { log << line; };
    e->mProgressSink = [&reports, engine](const TStructureRefinementProgress& p) {
        if (reports.empty()) {
            engine->mRequestedForceConstant = 25.0;
            engine->mMinimisationRequested = true;
        }
        reports.push_back(p);
    };
    bool ok = false;
    std::thread([&] { ok = RunStructureRefinement(*engine, error); }).join();
    ASSERT_TRUE(ok) << error.toStdString();
    ASSERT_FALSE(reports.empty());
    EXPECT_FALSE(e->mMinimisationRequested.load());
    EXPECT_TRUE(log.join(QString()).contains(
        QStringLiteral("Performing Molecular Energy Minimization. Force Constant = 25.00")));

    // Every refresh carries its picture; the loop reports do not.
    for (const TStructureRefinementProgress& p : reports) {
        EXPECT_EQ(p.runStamp, e->mRunStamp);
        if (p.image) {
            ASSERT_TRUE(p.atoms);
            EXPECT_EQ(int(p.atoms->size()), e->mSpecimen->atomCount);
            EXPECT_EQ(p.image->Width(), experiment->image->Width());
        }
    }
    const QString path = dir.filePath(QStringLiteral("columns_%1.log").arg(e->mRunStamp));
    EXPECT_EQ(reports.back().logFile, path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[0], QByteArray("SuccessIndex\t#Successful-Tries\tChi-Square"));
    for (int i = 1; i + 1 < lines.size(); ++i) {
        const QList<QByteArray> columns = lines[i].split('\t');
        ASSERT_EQ(columns.size(), 3) << lines[i].toStdString();
        EXPECT_EQ(columns[0].toInt(), i);
        EXPECT_GE(columns[1].toInt(), 1);
        EXPECT_TRUE(std::isfinite(columns[2].toDouble()));
    }
    EXPECT_TRUE(lines.back().isEmpty());
}

// With local matching and no new sparse image per step, only the rectangle
// around the moved atom is counted again: its share of the electrons by area
// lands inside it, and the accepted sparse image is kept outside it.
TEST_F(StructureRefinementMoves, LocalSparseImageRecountsOnlyTheRectangle)
{
    QTemporaryDir dir;
    QString error;
    auto e = OpenTwoColumns(dir, 0.25, error);
    ASSERT_TRUE(e) << error.toStdString();
    auto experimental = ImageOf(*e, error);
    ASSERT_TRUE(experimental) << error.toStdString();
    ASSERT_TRUE(e->mSimulation->InitialisePotentials(error)) << error.toStdString();
    ASSERT_TRUE(e->mSimulation->CalculateInitialExitWaveFunction(error)) << error.toStdString();
    e->mRefinementFlags = 3;
    ASSERT_EQ(e->BuildGroupsOfActiveAtoms(), 2);
    const int W = experimental->Width(), H = experimental->Height();
    e->mExperimentalSampling = experimental->XScale();
    e->mSparseImage = true;
    e->mUseLocalImageMatch = true;
    e->mRecalculateSparseImage = false;
    e->electronCount = 50000;
    e->mLocalMatchLimit = std::numeric_limits<double>::infinity();
    auto kept = std::make_unique<TImage>(W, H, kPixelFloat32);
    for (int i = 0; i < W * H; ++i)
        kept->GetData()[i] = 7.0f;
    e->mCurrentSparseImage = std::move(kept);
    e->mExperimentalImage = std::move(experimental);

    TImage trial(W, H, kPixelFloat32);
    trial.SetScale(e->mExperimentalSampling, e->mExperimentalSampling);
    trial.SetCalibrationUnit(kUnitAngstrom);
    TImage display(trial);
    const TIntRect local{4, 6, 20, 30};  // left, top, right, bottom
    ASSERT_TRUE(AcceptNewStructure(*e, trial, display, &local));
    ASSERT_TRUE(e->mCurrentSparseImage);
    const TImage& now = *e->mCurrentSparseImage;
    ASSERT_EQ(now.Width(), W);
    double inside = 0.0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const float v = now.GetData()[y * W + x];
            if (x >= local.left && x < local.right && y >= local.top && y < local.bottom)
                inside += v;
            else
                ASSERT_EQ(v, 7.0f) << x << "," << y;
        }
    const double share = 16.0 * 24.0 / (double(W) * H);
    EXPECT_EQ(inside, double(std::lround(50000 * share)));
}

// A Stop pressed between the preparation (interface thread) and the run on a
// worker is kept: the run ends before its first trial, the structure as it was.
TEST_F(StructureRefinementRun, StopAfterPreparationIsKept)
{
    QTemporaryDir dir;
    QString error;
    const auto experiment = TwoColumnExperiment(dir, error);
    ASSERT_TRUE(experiment) << error.toStdString();
    auto e = DisplacedColumn(dir, error);
    ASSERT_TRUE(e) << error.toStdString();
    e->mStopRequested = true;  // a stop left from an earlier run is cleared
    ASSERT_TRUE(PrepareStructureRefinementRun(*e, error)) << error.toStdString();
    EXPECT_FALSE(e->mStopRequested.load());
    const double x = e->mSpecimen->atoms[0].x;
    e->mStopRequested = true;
    QStringList log;
    e->mLogSink = [&log](const QString& line) { log << line; };
    StructureRefinement* engine = e.get();
    std::thread([&] { (void)RunPreparedStructureRefinement(*engine, error); }).join();
    EXPECT_TRUE(e->mStopRequested.load());
    EXPECT_FALSE(log.join(QString()).contains(QStringLiteral("Loop #")));
    EXPECT_EQ(e->mSpecimen->atoms[0].x, x);
}

// The log file gets a line at each refresh of the window (at most once a
// second, the first two always), not at every accepted move; a run without a
// window writes none.
TEST_F(StructureRefinementRun, LogFileFollowsTheWindowRefreshes)
{
    QTemporaryDir dir;
    QString error;
    const auto experiment = TwoColumnExperiment(dir, error);
    ASSERT_TRUE(experiment) << error.toStdString();
    auto e = DisplacedColumn(dir, error);
    ASSERT_TRUE(e) << error.toStdString();
    e->mRandomSeed = 4711;
    e->mAnnealing.maxAmplitude = 0.2f;
    e->mAnnealing.numAttemptsPerTemp = 20;
    e->mCutoffImageMatchingEnergy = 1e-4;
    e->mCreateLogFile = true;
    ASSERT_TRUE(RunStructureRefinement(*e, error)) << error.toStdString();
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.log")}, QDir::Files).isEmpty());

    e = DisplacedColumn(dir, error);
    ASSERT_TRUE(e) << error.toStdString();
    e->mRandomSeed = 4711;
    e->mAnnealing.maxAmplitude = 0.2f;
    e->mAnnealing.numAttemptsPerTemp = 20;
    e->mCutoffImageMatchingEnergy = 1e-4;
    e->mCreateLogFile = true;
    int refreshes = 0;
    e->mProgressSink = [&refreshes](const TStructureRefinementProgress& p) {
        refreshes = std::max(refreshes, p.refreshCount);
    };
    QString log;
    e->mLogSink = [&log](const QString& line) { log += line; };
    ASSERT_TRUE(RunStructureRefinement(*e, error)) << error.toStdString();
    int accepted = 0;
    static const QRegularExpression shifts(QStringLiteral("Number of accepted shifts = (\\d+)"));
    for (auto it = shifts.globalMatch(log); it.hasNext();)
        accepted += it.next().captured(1).toInt();
    ASSERT_GT(accepted, 2);
    ASSERT_GE(refreshes, 2);

    QFile file(dir.filePath(QStringLiteral("columns_%1.log").arg(e->mRunStamp)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.takeFirst(), QByteArray("SuccessIndex\t#Successful-Tries\tChi-Square"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    ASSERT_EQ(lines.size(), refreshes);
    for (int i = 0; i < lines.size(); ++i) {
        const QList<QByteArray> cells = lines[i].split('\t');
        ASSERT_EQ(cells.size(), 3) << lines[i].toStdString();
        EXPECT_EQ(cells[0].toInt(), i + 1);
        EXPECT_GE(cells[1].toInt(), 1);
    }
}

// The bond-energy change limit the veto applies is the one of the potential in use.
TEST_F(StructureRefinementEnergy, BondEnergyChangeLimitFollowsThePotential)
{
    StructureRefinement e;
    e.mMaxAllowedChangeInLenardJonesPotential = 1;
    e.mMaxAllowedChangeInTershoffPotential = 2;
    e.mMaxAllowedChangeInPairPotential = 3;
    for (int type : {0, 1, 2}) {
        e.mBondingPotentialType = type;
        EXPECT_EQ(e.BondEnergyChangeLimit(), double(type + 1));
    }
    e.mBondingPotentialType = 0;
    e.BondEnergyChangeLimit() = 7;
    EXPECT_EQ(e.mMaxAllowedChangeInLenardJonesPotential, 7);
    EXPECT_EQ(e.mMaxAllowedChangeInTershoffPotential, 2);
}

// Sparse images are drawn from the run's seeded generator: two runs with one
// seed accept the same moves and keep the same sparse image, on the calling
// thread (few electrons) and on the parallel path (many).
TEST_F(StructureRefinementRun, SeededRunWithSparseImagesRepeatsItself)
{
    QTemporaryDir dir;
    QString error;
    const auto experiment = TwoColumnExperiment(dir, error);
    ASSERT_TRUE(experiment) << error.toStdString();
    struct Outcome {
        double x = 0, y = 0, fit = 0;
        std::vector<float> sparse;
    };
    auto run = [&dir](double electrons, std::int32_t seed) {
        Outcome o;
        QString why;
        auto e = DisplacedColumn(dir, why);
        EXPECT_TRUE(e) << why.toStdString();
        if (!e)
            return o;
        e->mRandomSeed = seed;
        e->mSparseImage = true;
        e->electronCount = electrons;
        e->mAnnealing.startTemperature = 0.01f;
        e->mAnnealing.endTemperature = 0.001f;
        e->mAnnealing.deltaTemperature = 0.5f;
        e->mAnnealing.numAttemptsPerTemp = 3;
        e->mAnnealing.maxAmplitude = 0.2f;
        e->mNumMaximumCycles = 1;
        e->mCutoffImageMatchingEnergy = 1e-6;
        e->mLogSink = [](const QString&) {};
        EXPECT_TRUE(RunStructureRefinement(*e, why)) << why.toStdString();
        o.x = e->mSpecimen->atoms[0].x;
        o.y = e->mSpecimen->atoms[0].y;
        o.fit = e->mLastAcceptedFit;
        EXPECT_TRUE(e->mCurrentSparseImage);
        if (e->mCurrentSparseImage && e->mCurrentSparseImage->HasPixels()) {
            const TImage& s = *e->mCurrentSparseImage;
            o.sparse.assign(s.GetData(), s.GetData() + std::size_t(s.Width()) * s.Height() * (s.IsComplex() ? 2 : 1));
        }
        return o;
    };
    for (double electrons : {5.0e4, 1.0e6}) {
        SCOPED_TRACE(electrons);
        const Outcome a = run(electrons, 321);
        // The clock the draws once reseeded from has moved on for the second run.
        for (const std::time_t start = std::time(nullptr); std::time(nullptr) == start;)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const Outcome b = run(electrons, 321), c = run(electrons, 322);
        ASSERT_FALSE(a.sparse.empty());
        EXPECT_EQ(a.x, b.x);
        EXPECT_EQ(a.y, b.y);
        EXPECT_EQ(a.fit, b.fit);
        EXPECT_EQ(a.sparse, b.sparse);
        EXPECT_NE(a.sparse, c.sparse);  // the seed, not a constant, decides
        // Every electron lands on a pixel.
        double total = 0.0;
        for (float v : a.sparse)
            total += v;
        EXPECT_NEAR(total, electrons, 0.5);
    }
}
