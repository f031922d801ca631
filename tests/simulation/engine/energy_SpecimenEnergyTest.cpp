// Relaxing a specimen: positions go back into the cell and the relaxed atoms become a
// space-group-1 basis.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "SpecimenFixtures.h"
#include "support/TestSupport.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/energy/MolecularEnergy.h"
#include "simulation/engine/energy/SpecimenEnergy.h"

TEST(SpecimenEnergy, RelaxedSiliconBecomesAP1Basis)
{
    testsupport::AlertRecorder recorder;
    auto source = specimen_fixtures::LoadCrystal(specimen_fixtures::ReadEngineFixture("Si.at"));
    ASSERT_TRUE(source.crystal);
    for (int i = 0; i < 3; ++i)
        source.record->zoneAxis[i] = i == 2 ? 1 : 0;
    TSpecimen specimen(source.crystal.get(), *source.record);
    ASSERT_EQ(specimen.atomCount, 8);  // diamond: 8 atoms in the cubic cell
    // As if the cell still carried its source group: the reset must drop it.
    specimen.spaceGroup = 227;
    specimen.operatorCount = 2;
    std::strcpy(specimen.operatorTexts[0], "-x,-y,-z");

    const TMolecularModel model = MolecularModelOf(specimen);
    ASSERT_EQ(model.Count(), 8);
    // Nearest neighbours sit a sqrt(3)/4 apart in the cell (no periodic images).
    double nearest = 1e9;
    for (int i = 0; i < 8; ++i)
        for (int j = i + 1; j < 8; ++j)
            nearest = std::min(nearest, std::hypot(model.xyz[3 * j] - model.xyz[3 * i], model.xyz[3 * j + 1] - model.xyz[3 * i + 1],
                                                   model.xyz[3 * j + 2] - model.xyz[3 * i + 2]));
    EXPECT_NEAR(nearest, specimen.a * std::sqrt(3.0) / 4.0, 1e-3);
    EXPECT_TRUE(std::isfinite(LennardJonesEnergy(model)));

    QStringList lines;
    const TOptimiserResult r = specimen.OptimizeLennardJones([&](const QString& l) { lines << l; });
    ASSERT_GE(lines.size(), 2);
    // The same pairs as the judged energy, in the shallower well of the pair forces.
    const double first = lines.front().mid(5).trimmed().toDouble();
    EXPECT_NEAR(first, LennardJonesEnergy(model) * kPairForceEpsilon / kLennardJonesEpsilon, 1e-5);
    EXPECT_LE(r.energy, first + 1e-5);
    // The relaxation leaves the basis alone; the reset makes the atoms the basis.
    EXPECT_EQ(specimen.spaceGroup, 227);
    specimen.ResetToP1Basis();
    EXPECT_EQ(specimen.spaceGroup, 1);
    EXPECT_EQ(specimen.operatorCount, 1);
    EXPECT_STREQ(specimen.operatorTexts[0], "x,y,z");
    ASSERT_EQ(specimen.basisAtomCount, specimen.atomCount);
    for (int i = 0; i < specimen.atomCount; ++i) {
        for (double v : {specimen.atoms[i].x, specimen.atoms[i].y, specimen.atoms[i].z}) {
            EXPECT_GE(v, 0.0);
            EXPECT_LT(v, 1.0);
        }
        EXPECT_EQ(specimen.basisAtoms[i].x, specimen.atoms[i].x);
        EXPECT_EQ(specimen.basisAtoms[i].z, specimen.atoms[i].z);
        EXPECT_EQ(specimen.basisAtoms[i].atomicNumber, 14);
    }
}

TEST(SpecimenEnergy, CarbonPairOfASpecimenRelaxesToTheTersoffMinimum)
{
    // Two carbon atoms 1.3 A apart along x in a 10 A cell: far from every other image.
    auto source = specimen_fixtures::LoadCrystal(specimen_fixtures::AtText(
        10, 10, 10, 90, 90, 90, "1", "0 0 1", 2, "1 C 0.40 0.5 0.5 0.5 1.0\n2 C 0.53 0.5 0.5 0.5 1.0\n"));
    ASSERT_TRUE(source.crystal);
    TSpecimen specimen(source.crystal.get(), *source.record);
    ASSERT_EQ(specimen.atomCount, 2);
    const auto distance = [&] {
        const TMolecularModel m = MolecularModelOf(specimen);
        return std::hypot(m.xyz[3] - m.xyz[0], m.xyz[4] - m.xyz[1], m.xyz[5] - m.xyz[2]);
    };
    ASSERT_NEAR(distance(), 1.3, 1e-6);
    std::vector<double> energies;
    const TOptimiserResult r = specimen.OptimizeTersoff(0.0, [&](const QString& line) {
        bool ok = false;
        const double e = line.mid(5).trimmed().toDouble(&ok);
        if (ok)
            energies.push_back(e);
    });
    // A exp(-l1 r) - B exp(-l2 r) of carbon is lowest at 1.447 A (-5.1645 eV).
    EXPECT_NEAR(distance(), 1.447, 2e-3);
    ASSERT_GE(energies.size(), 2u);
    for (size_t i = 1; i < energies.size(); ++i)
        EXPECT_LE(energies[i], energies[i - 1] + 1e-5) << "line " << i;  // printed to 5 decimals
    EXPECT_NEAR(r.energy, -5.1645, 1e-3);
}

TEST(SpecimenEnergy, LennardJonesRelaxationUsesTheShallowPairWell)
{
    // Two carbon atoms 1.3 A apart, closer than their optimum (the radius sum): each
    // evaluation is 4 eps [(sigma/r)^12 - (sigma/r)^6], eps = 0.00239 eV, sigma = optimum / 2^(1/6).
    auto source = specimen_fixtures::LoadCrystal(specimen_fixtures::AtText(
        10, 10, 10, 90, 90, 90, "1", "0 0 1", 2, "1 C 0.40 0.5 0.5 0.5 1.0\n2 C 0.53 0.5 0.5 0.5 1.0\n"));
    ASSERT_TRUE(source.crystal);
    TSpecimen specimen(source.crystal.get(), *source.record);
    ASSERT_EQ(specimen.atomCount, 2);
    const TMolecularModel before = MolecularModelOf(specimen);
    const double optimum = before.radius[0] + before.radius[1];
    ASSERT_GT(optimum, 1.5);
    const auto pairEnergy = [&](double r) {
        const double x = std::pow(optimum / r, 6.0) / 2.0;  // (sigma / r)^6
        return 4.0 * 0.00239 * x * (x - 1.0);
    };
    QStringList lines;
    const TOptimiserResult result = specimen.OptimizeLennardJones([&](const QString& l) { lines << l; });
    ASSERT_GE(lines.size(), 2);
    EXPECT_NEAR(lines.front().mid(5).trimmed().toDouble(), pairEnergy(1.3), 1e-5);
    const TMolecularModel after = MolecularModelOf(specimen);
    const double r = std::hypot(after.xyz[3] - after.xyz[0], after.xyz[4] - after.xyz[1], after.xyz[5] - after.xyz[2]);
    EXPECT_NEAR(r, optimum, 0.02);
    EXPECT_NEAR(result.energy, pairEnergy(r), 1e-9);
    EXPECT_NEAR(result.energy, -0.00239, 1e-5);
}

// A specimen a structure refinement drives answers the pair relaxation with the
// refinement's chemical bond table as it stands at the call: that table's energy, no
// forces, so the run stops at once and the atoms stay. Copies are plain specimens.
TEST(SpecimenEnergy, RefinementSpecimenPairRunKeepsItsAtoms)
{
    auto source = specimen_fixtures::LoadCrystal(specimen_fixtures::AtText(
        10, 10, 10, 90, 90, 90, "1", "0 0 1", 2, "1 C 0.40 0.5 0.5 0.5 1.0\n2 O 0.53 0.5 0.5 0.5 1.0\n"));
    ASSERT_TRUE(source.crystal);
    TSpecimen specimen(source.crystal.get(), *source.record);
    ASSERT_EQ(specimen.atomCount, 2);
    double weight = 0.4;
    specimen.refinementBondTable = [&] {
        TBondLengthEntry e;
        e.element1 = "O";
        e.element2 = "C";
        e.distance = 1.2;
        e.epsilon = weight;
        return std::vector<TBondLengthEntry>{e};
    };
    const auto pairEnergy = [&](double r) {
        const double q = std::pow(1.2 / std::pow(2.0, 1.0 / 6.0) / r, 6.0);
        return 4.0 * weight * q * q - 4.0 * weight * q;
    };
    const TMolecularModel before = MolecularModelOf(specimen);
    const double r =
        std::hypot(before.xyz[3] - before.xyz[0], before.xyz[4] - before.xyz[1], before.xyz[5] - before.xyz[2]);
    ASSERT_NEAR(r, 1.3, 1e-6);
    for (double w : {0.4, 0.9}) {
        weight = w;
        QStringList lines;
        const TOptimiserResult result = specimen.OptimizeLennardJones([&](const QString& l) { lines << l; });
        ASSERT_EQ(lines.size(), 2) << "weight " << w;
        EXPECT_EQ(lines[0], QString::asprintf("%5d%15.5f\n", 0, pairEnergy(r)));
        EXPECT_EQ(lines[1], QString::asprintf("%5d%15.5f\n", 1, pairEnergy(r)));
        EXPECT_NEAR(result.energy, pairEnergy(r), 1e-9);
    }
    EXPECT_NEAR(specimen.atoms[0].x, 0.40, 1e-9);
    EXPECT_NEAR(specimen.atoms[1].x, 0.53, 1e-9);

    TSpecimen copy(specimen);
    EXPECT_FALSE(copy.refinementBondTable);
    copy.OptimizeLennardJones([](const QString&) {});
    EXPECT_GT(std::abs(copy.atoms[1].x - 0.53), 1e-3);  // the plain pair forces move it
}
