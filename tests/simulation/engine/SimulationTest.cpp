// The simulation object and the potential driver over a real specimen.
#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "crystal/model/TCrystal.h"
#include "crystal/model/TStructureFileRecord.h"
#include "image/FFTPlans.h"
#include "image/TArray.h"
#include "microscope/TMicroscope.h"
#include "simulation/engine/ExitWaveOutputSettings.h"
#include "simulation/engine/PotentialDriver.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSpecimen.h"

namespace {

// Exercises TSimulation on a small real specimen: its ranges and state bits, copying, and the
// calculation of slice potentials. SpecimenFixture owns the crystal, specimen and microscope that
// a simulation is given by pointer, so it is declared before the simulation in each test.
// CalculatePotentials fills the result read through Potentials(), hands slices to an optional sink
// and updates the state bits. The sink here just notes the address of each slice it receives and
// reports success.
struct RecordingSink : TPotentialSink {
    // Holds addresses, not copies, so the entries are good only while the simulation keeps its
    // slices; the tests use just their number.
    std::vector<const TArray*> written;
    bool WriteSlice(int, int, const TArray& slice, QString&) override
    {
        written.push_back(&slice);
        return true;
    }
};

// A 4 A cubic copper cell cut into two slices, with two copper atoms stacked at z 0 and 1/2.
struct SpecimenFixture {
    TCrystal crystal;
    TStructureFileRecord record;
    std::unique_ptr<TSpecimen> specimen;
    TMicroscope microscope;

    explicit SpecimenFixture(bool stacked)
    {
        record.gMax = 3;
        record.slicesPerCell = 2;
        record.subSlicing = 1;
        record.thicknessStart = 4;
        record.thicknessEnd = 40;
        record.thicknessIncrement = 4;
        // The specimen is built on a pointer to the crystal. As the crystal is declared first, it
        // is destroyed after the specimen.
        specimen = std::make_unique<TSpecimen>(&crystal, record);
        if (stacked && specimen->atomCount >= 1) {
            TAtom* atoms = new TAtom[2];
            // Both atoms are copies of one, so they differ in z alone. At 0 and 0.5 each sits at
            // the start of its half-cell slice, which makes the two slices identical.
            atoms[0] = specimen->atoms[0];
            atoms[1] = specimen->atoms[0];
            atoms[0].z = 0.0;
            atoms[1].z = 0.5;
            specimen->ReplaceUnitCellAtoms(atoms, 2);
        }
    }
};

class SimulationTest : public ::testing::Test {
protected:
    void SetUp() override { SetFFTPlanningRigor(FFTRigor::Estimate); }
};

} // namespace

TEST_F(SimulationTest, FocusRangeTurnsTheIncrementAndCountsValues)
{
    SpecimenFixture f(false);
    TSimulation sim(nullptr, f.specimen.get(), &f.microscope, 15, false, false);
    // The step of -100 points away from the end value, so its sign is turned. From -600 to 0 in
    // steps of 100 there are 600 / 100 + 1 = 7 values.
    sim.SetFocusRange(-600, 0, -100);
    EXPECT_EQ(sim.mFocusIncrement, 100.0f);
    EXPECT_EQ(sim.mNumFocusValues, 7);
    EXPECT_EQ(sim.CalculationState(), 7); // images invalid
    EXPECT_EQ(f.microscope.focusIncrement, 100.0f);
    // Equal ends with a zero step must still count as one focus value.
    sim.SetFocusRange(-600, -600, 0);
    EXPECT_EQ(sim.mNumFocusValues, 1);
    // Thickness-major numbering: image 7 of 3 focus values is focus 1, thickness 2.
    sim.SetFocusRange(-600, -400, 100);
    sim.SetThicknessRange(10, 50, 5);
    EXPECT_EQ(sim.CalculationState() & kStateExitWaves, 0);
    // Numbering starts at 0 and focus runs fastest: 7 = 2 * 3 + 1, so the focus is -600 + 1 * 100
    // = -500 and the thickness 10 + 2 * 5 = 20.
    EXPECT_FLOAT_EQ(sim.GetImageFocus(7), -500);
    EXPECT_FLOAT_EQ(sim.GetImageThickness(7), 20);
}

TEST_F(SimulationTest, CellAnglesSnapToRightAndHexagonalAngles)
{
    SpecimenFixture f(false);
    TSimulation sim(f.specimen.get());
    // The specimen keeps radians and the getters return degrees. An angle 0.0005 degrees off 120
    // or 90 must come back exact, while 100 degrees passes through with just conversion error.
    f.specimen->alpha = 119.9995 * M_PI / 180;
    f.specimen->beta = 89.9995 * M_PI / 180;
    EXPECT_EQ(sim.GetCellAlpha(), 120.0f);
    EXPECT_EQ(sim.GetCellBeta(), 90.0f);
    f.specimen->alpha = 100 * M_PI / 180;
    EXPECT_NEAR(sim.GetCellAlpha(), 100.0f, 1e-4);
}

// A bare simulation over a specimen shows its exit waves unlimited, limit at its g-max.
TEST_F(SimulationTest, SimulationFromASpecimenResetsTheExitWaveLimit)
{
    SpecimenFixture f(false);
    // These settings are global, so they are first set to values the constructor has to change;
    // otherwise the checks could pass on defaults.
    ExitWaveOutputSettings().bandLimited = true;
    ExitWaveOutputSettings().bandLimit = 0.25f;
    TSimulation sim(f.specimen.get());
    EXPECT_FALSE(ExitWaveOutputSettings().bandLimited);
    EXPECT_EQ(ExitWaveOutputSettings().bandLimit, sim.mGMax);
    EXPECT_GT(sim.mGMax, 0.25f);
}

TEST_F(SimulationTest, CopyOwnsItsModelsAndHasNoDocument)
{
    SpecimenFixture f(false);
    auto sim = std::make_unique<TSimulation>(nullptr, f.specimen.get(), &f.microscope, 3, true, true);
    std::unique_ptr<TSimulation> copy(sim->Clone());
    EXPECT_NE(copy->mSpecimen, f.specimen.get());
    EXPECT_NE(copy->mMicroscope, &f.microscope);
    // The source was built with its last two arguments true, yet both flags read false in the
    // copy.
    EXPECT_FALSE(copy->mLayered);
    EXPECT_FALSE(copy->mStoreAmplitudes);
    EXPECT_EQ(copy->mDocument, nullptr);
    // The copy goes first, then the source. Reading the specimen afterwards shows that neither
    // deleted it and that its back pointer was cleared.
    copy.reset();
    sim.reset();
    // The document's specimen outlives both simulations.
    EXPECT_EQ(f.specimen->simulation, nullptr);
    EXPECT_GT(f.specimen->c, 0.0);
}

TEST_F(SimulationTest, PotentialModelTakesTheMicroscopeVoltage)
{
    SpecimenFixture f(false);
    f.microscope.SetVoltage(200);
    const TPotentialModel model = MakePotentialModel(*f.specimen, &f.microscope);
    float lambda, sigma;
    ElectronWavelengthAndSigma(200, &lambda, &sigma);
    EXPECT_EQ(model.voltage, 200.0f);
    // Exact equality holds because the expected wavelength comes from the same function at the
    // same voltage.
    EXPECT_EQ(model.wavelength, lambda);
}

TEST_F(SimulationTest, IdenticalSlicesAreComputedOnceAndShared)
{
    SpecimenFixture f(true);
    TSimulation sim(nullptr, f.specimen.get(), &f.microscope, 1, false, false);
    RecordingSink sink;
    QString error;
    ASSERT_TRUE(sim.CalculatePotentials(TPotentialRunControl{}, &sink, error)) << error.toStdString();
    const TPotentialResult& r = sim.Potentials();
    ASSERT_EQ(r.slices.size(), 2u);
    EXPECT_EQ(r.distinctSlices, 1);
    // Both entries point to one array, so changing a slice in place would change the other as
    // well. The sink is still called once per slice, twice in all.
    EXPECT_EQ(r.slices[0].get(), r.slices[1].get());
    EXPECT_EQ(sink.written.size(), 2u);
    EXPECT_EQ(sim.CalculationState() & kStatePotentials, kStatePotentials);
}

TEST_F(SimulationTest, SlicesHoldOnlyTheirOwnAtoms)
{
    SpecimenFixture f(false); // one atom at z = 0: the second slice is empty
    TSimulation sim(nullptr, f.specimen.get(), &f.microscope, 1, false, false);
    QString error;
    ASSERT_TRUE(sim.CalculatePotentials(TPotentialRunControl{}, nullptr, error)) << error.toStdString();
    const TPotentialResult& r = sim.Potentials();
    ASSERT_EQ(r.slices.size(), 2u);
    EXPECT_GT(r.slices[0]->GetNorm(), 0.0);
    EXPECT_EQ(r.slices[1]->GetNorm(), 0.0);
}

// A slice's buffer may come from earlier arrays with other contents: the
// potentials, the empty slice's zeros included, are the same bytes as on
// clean memory.
TEST_F(SimulationTest, SlicesDoNotDependOnWhatTheirMemoryHeldBefore)
{
    SpecimenFixture f(false); // one atom at z = 0: the second slice is empty
    TSimulation sim(nullptr, f.specimen.get(), &f.microscope, 2, false, false);
    QString error;
    ASSERT_TRUE(sim.CalculatePotentials(TPotentialRunControl{}, nullptr, error)) << error.toStdString();
    // Copies by value, since the second calculation replaces the slices that Potentials() returns.
    std::vector<TArray> clean;
    for (const auto& slice : sim.Potentials().slices)
        clean.push_back(*slice);
    ASSERT_EQ(clean.size(), 2u);
    const int w = clean[0].Width(), h = clean[0].Height();
    {
        // Freed arrays of the slice size, full of NaN, for the next slices to be handed.
        std::vector<TArray> dirty;
        // Four arrays for two slices raise the chance that the allocator hands one back. They are
        // freed at the end of this block, right before the recalculation, and NaN would spread
        // through any sum that picked it up.
        for (int i = 0; i < 4; ++i) {
            dirty.emplace_back(w, h, TArray::kComplex);
            std::fill_n(dirty.back().Data(), dirty.back().FloatCount(), std::nanf(""));
        }
    }
    ASSERT_TRUE(sim.CalculatePotentials(TPotentialRunControl{}, nullptr, error)) << error.toStdString();
    const auto& again = sim.Potentials().slices;
    ASSERT_EQ(again.size(), 2u);
    // Comparing bytes is stricter than comparing floats: it also tells -0 from 0.
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ(std::memcmp(again[i]->Data(), clean[i].Data(), std::size_t(clean[i].Bytes())), 0) << "slice " << i;
    EXPECT_EQ(again[1]->GetNorm(), 0.0);
}

TEST_F(SimulationTest, StoppedCalculationLeavesNoValidResult)
{
    SpecimenFixture f(false);
    TSimulation sim(nullptr, f.specimen.get(), &f.microscope, 3, false, false);
    // Set before the call, so the run is cancelled at its first check and no slice may reach the
    // sink.
    std::atomic<bool> stop{true};
    TPotentialRunControl control;
    control.stop = &stop;
    RecordingSink sink;
    QString error;
    EXPECT_FALSE(sim.CalculatePotentials(control, &sink, error));
    EXPECT_EQ(error, "Calculation Canceled");
    EXPECT_TRUE(sink.written.empty());
    EXPECT_TRUE(sim.Potentials().slices.empty());
    EXPECT_EQ(sim.CalculationState() & kStatePotentials, 0);
}

TEST_F(SimulationTest, VolumeDepthIsAWholeNumberOfPlanesPerSlice)
{
    // 64 planes over 3 slices give 21 whole planes each, hence 63. With 128 slices the depth rises
    // to 128 so that each has one plane, and 64 over 4 already divides evenly.
    EXPECT_EQ(AdjustedVolumeDepth(64, 3), 63);
    EXPECT_EQ(AdjustedVolumeDepth(64, 128), 128);
    EXPECT_EQ(AdjustedVolumeDepth(64, 4), 64);
}

