// The refinement's working simulation: in-memory potentials and exit waves
// that match the ordinary multislice, one atom's update that matches a full
// recomputation (projected and three-dimensional), images and exit-wave
// pictures that match the document's results, trials undone by revert, a
// stop that leaves it usable, and a source document that is never touched.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include "LiveFixtures.h"
#include "core/Alerts.h"
#include "SpecimenFixtures.h"
#include "image/PixelDataType.h"
#include "image/TImage.h"
#include "stack/TArray3D.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/refinement/TRefinementSimulation.h"

namespace {

using live_fixtures::LiveFixture;
using live_fixtures::RelativeDifference;

// The wave back in real space.
TArray RealSpace(const TArray& reciprocal)
{
    TArray w(reciprocal);
    w.IFFT(true, true);
    return w;
}

TArray Flipped(const TArray& a)
{
    TArray f(a);
    f.FlipVertically();
    return f;
}

// SrTiO3 [001] (a = 3.905 A, 32 x 32 samples) with its document results: three
// whole-cell thicknesses and two focus values; one slice per cell, two
// sub-slices, or two slices of the three-dimensional potential.
struct SrTiO3Run {
    specimen_fixtures::TLoadedCrystal source;
    std::unique_ptr<TSpecimen> specimen;
    TMicroscope microscope;
    QTemporaryDir dir;
    std::unique_ptr<TSimulation> sim;
    TResultFileContents waves, images;

    SrTiO3Run(bool linear, int slices, bool threeD)
    {
        SetFFTPlanningRigor(FFTRigor::Estimate);
        source = specimen_fixtures::LoadCrystal(specimen_fixtures::ReadEngineFixture("SrTiO3.at"));
        TStructureFileRecord& record = *source.record;
        record.gMax = 2;
        record.slicesPerCell = std::int16_t(slices);
        record.subSlicing = slices > 1 ? 1 : 0;
        record.threeDPotential = threeD ? 1 : 0;
        record.thicknessStart = 2 * 3.905;
        record.thicknessEnd = 6 * 3.905;
        record.thicknessIncrement = 2 * 3.905;
        specimen = std::make_unique<TSpecimen>(source.crystal.get(), record);
        microscope.focus = -400;
        microscope.focusEnd = -600;
        microscope.focusIncrement = -200;
        sim = std::make_unique<TSimulation>(nullptr, specimen.get(), &microscope, kStateParameters, linear, false);
        sim->SetDocumentPath(dir.filePath("sto.at"));
        sim->mRunControl.threads = 2;
    }

    bool Run(QString& error)
    {
        bool handled = false;
        return sim->RunCommand('calc', &handled, error) &&
               ReadResultFileItems(sim->ResultFilePath(".mout"), waves, error) &&
               ReadResultFileItems(sim->ResultFilePath(".iout"), images, error);
    }
};

// Largest difference of two slice lists, relative to the largest value of b.
double SlicesDifference(const std::vector<TArray>& a, const std::vector<TArray>& b)
{
    if (a.size() != b.size() || a.empty())
        return 1e9;
    double worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, RelativeDifference(a[i], b[i]));
    return worst;
}

double VolumeDifference(const TArray3D& a, const TArray3D& b)
{
    if (a.FloatCount() != b.FloatCount())
        return 1e9;
    double diff = 0, peak = 0;
    for (std::int64_t i = 0; i < a.FloatCount(); ++i) {
        diff = std::max(diff, double(std::abs(a.Data()[i] - b.Data()[i])));
        peak = std::max(peak, double(std::abs(b.Data()[i])));
    }
    return diff / std::max(peak, 1e-30);
}

// The potentials of a fresh refinement simulation whose specimen has the given atoms.
std::vector<TArray> FullPotentials(const TSimulation& source, const TSpecimen& atoms,
                                   std::unique_ptr<TArray3D>* volume = nullptr)
{
    TRefinementSimulation full(source);
    for (int i = 0; i < atoms.atomCount; ++i) {
        TAtom& a = full.Specimen().atoms[i];
        const TAtom& b = atoms.atoms[i];
        a.x = b.x;
        a.y = b.y;
        a.z = b.z;
        a.b = b.b;
        a.occupancy = b.occupancy;
    }
    QString error;
    EXPECT_TRUE(full.InitialisePotentials(error)) << error.toStdString();
    if (volume && full.Volume())
        *volume = std::make_unique<TArray3D>(*full.Volume());
    return full.SlicePotentials();
}

TEST(RefinementSimulation, ExitWaveMatchesTheMultisliceAndTrialsAreUndone)
{
    LiveFixture f(true);  // two 2 A slices per 4 A cell
    QString error;
    ASSERT_TRUE(f.Run(error)) << error.toStdString();
    const TArray& plain = f.waves.items[0];  // the 8 A exit wave of the ordinary run

    TRefinementSimulation r(*f.sim);
    EXPECT_NE(&r.Specimen(), f.specimen.get());
    ASSERT_TRUE(r.InitialisePotentials(error)) << error.toStdString();
    EXPECT_EQ(r.SlicesPerCell(), int(f.sim->Potentials().slices.size()));
    r.mThickness = 8.0f;
    ASSERT_TRUE(r.CalculateInitialExitWaveFunction(error)) << error.toStdString();
    EXPECT_LT(RelativeDifference(RealSpace(*r.Wave()), plain), 1e-4);
    const TArray first(*r.SavedWave());

    // A trial: one atom moved in the refinement's own specimen.
    ASSERT_GT(r.Specimen().atomCount, 0);
    const double x0 = r.Specimen().atoms[0].x;
    r.Specimen().atoms[0].x = x0 + 0.13;
    ASSERT_TRUE(r.CalculateNewPotential(error)) << error.toStdString();
    ASSERT_TRUE(r.CalculateNewExitWaveFunction(error));
    EXPECT_GT(RelativeDifference(*r.Wave(), first), 1e-3);
    EXPECT_DOUBLE_EQ(f.specimen->atoms[0].x, x0);  // the source keeps its structure

    // Refused: the accepted potentials give the first wave again.
    r.RevertPotential();
    r.Specimen().atoms[0].x = x0;
    ASSERT_TRUE(r.CalculateNewExitWaveFunction(error));
    EXPECT_LT(RelativeDifference(*r.Wave(), first), 1e-6);
    // A second initial wave keeps the first saved one.
    r.mThickness = 4.0f;
    ASSERT_TRUE(r.CalculateInitialExitWaveFunction(error));
    EXPECT_LT(RelativeDifference(*r.SavedWave(), first), 1e-7);

    // Accepted: the moved atom's potentials stay after a revert.
    r.Specimen().atoms[0].x = x0 + 0.13;
    ASSERT_TRUE(r.CalculateNewPotential(error));
    r.AcceptPotential();
    r.RevertPotential();
    r.mThickness = 8.0f;
    ASSERT_TRUE(r.CalculateNewExitWaveFunction(error));
    EXPECT_GT(RelativeDifference(*r.Wave(), first), 1e-3);
}

TEST(RefinementSimulation, StopLeavesItUsableAndParametersRestore)
{
    LiveFixture f(true);
    QString error;
    TRefinementSimulation r(*f.sim);
    ASSERT_TRUE(r.InitialisePotentials(error)) << error.toStdString();
    r.mThickness = 8.0f;
    ASSERT_TRUE(r.CalculateNewExitWaveFunction(error));
    const TArray before(*r.Wave());

    std::atomic<bool> stop{true};
    r.mRunControl.stop = &stop;
    EXPECT_FALSE(r.CalculateNewExitWaveFunction(error));
    EXPECT_EQ(r.Wave(), nullptr);  // the work arrays went with the stop
    stop = false;
    ASSERT_TRUE(r.CalculateNewExitWaveFunction(error)) << error.toStdString();
    EXPECT_LT(RelativeDifference(*r.Wave(), before), 1e-6);

    // Zero thickness: the initial wave runs no slice and is the plane wave, whose
    // transform is W x H at the origin and 0 elsewhere.
    r.mThickness = 0.0f;
    ASSERT_TRUE(r.CalculateInitialExitWaveFunction(error));
    const TArray spectrum(*r.Wave());
    const double samples = double(spectrum.Width()) * spectrum.Height();
    EXPECT_NEAR(spectrum.Data()[0] / samples, 1.0, 1e-5);
    for (int i = 1; i < spectrum.Count(); ++i)
        ASSERT_NEAR(std::hypot(spectrum.Data()[2 * i], spectrum.Data()[2 * i + 1]) / samples, 0.0, 1e-5) << i;
    // A new wave runs one slice instead, and the thickness becomes that slice
    // (as a start thickness of 0 of the parameter refinement gives); both forms.
    const float slice = r.mSliceThickness;
    ASSERT_GT(slice, 0.0f);
    r.mThickness = slice;
    ASSERT_TRUE(r.CalculateNewExitWaveFunction(error));
    const TArray one(*r.Wave());
    EXPECT_GT(RelativeDifference(one, spectrum), 1e-3) << "one slice is not the plane wave";
    TImage oneImage(one.Width(), one.Height(), kPixelComplex32);
    ASSERT_TRUE(r.CalculateNewExitWaveFunction(oneImage, kExitWaveComplex, error));
    for (const float under : {0.0f, 0.4f * slice}) {
        r.mThickness = under;
        ASSERT_TRUE(r.CalculateNewExitWaveFunction(error)) << error.toStdString();
        EXPECT_LT(RelativeDifference(*r.Wave(), one), 1e-6) << under;
        EXPECT_EQ(r.mThickness, slice) << under;
        r.mThickness = under;
        TImage image(one.Width(), one.Height(), kPixelComplex32);
        ASSERT_TRUE(r.CalculateNewExitWaveFunction(image, kExitWaveComplex, error))
            << error.toStdString();
        EXPECT_LT(RelativeDifference(*image.GetArray(), *oneImage.GetArray()), 1e-6) << under;
        EXPECT_EQ(r.mThickness, slice) << under;
    }

    // Tilt, thickness, focus and microscope come back exactly.
    r.mThickness = 8.0f;
    r.SaveParameters();
    const double tilt[4] = {r.mLaueCircle[0], r.mLaueCircle[1], r.mLaueCircle[2], r.mLaueCircle[3]};
    const float focus = r.mMicroscope->focus;
    r.mLaueCircle[0] = 0.25;
    r.mLaueCircle[1] = -0.5;
    r.mThickness = 12.0f;
    r.mMicroscope->focus = focus + 55.0f;
    ASSERT_TRUE(r.CalculateNewExitWaveFunction(error));
    EXPECT_GT(RelativeDifference(*r.Wave(), before), 1e-3);
    r.RestoreParameters();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(r.mLaueCircle[i], tilt[i]);
    EXPECT_EQ(r.mThickness, 8.0f);
    EXPECT_EQ(r.mMicroscope->focus, focus);
    ASSERT_TRUE(r.CalculateNewExitWaveFunction(error));
    EXPECT_LT(RelativeDifference(*r.Wave(), before), 1e-6);  // the propagator was made again
}

TEST(RefinementSimulation, NeverTouchesTheDocument)
{
    QString error;
    auto doc = TSimulationDocument::Open(QStringLiteral(QUOREL_SOURCE_DIR "/tests/simulation/engine/data/SrTiO3.at"),
                                         error);
    ASSERT_TRUE(doc) << error.toStdString();
    TSpecimen* specimen = doc->Specimen();
    TSimulation* sim = doc->Simulation();
    {
        TRefinementSimulation r(*sim);
        EXPECT_EQ(r.mDocument, nullptr);
        EXPECT_NE(r.mSpecimen, specimen);
        ASSERT_TRUE(r.InitialisePotentials(error)) << error.toStdString();
    }
    // The document's own specimen is still its simulation's, and usable.
    EXPECT_EQ(doc->Specimen(), specimen);
    EXPECT_EQ(sim->mSpecimen, specimen);
    EXPECT_EQ(specimen->simulation, sim);
    EXPECT_GT(specimen->atomCount, 0);
}

struct UpdateCase {
    const char* name;
    int slices;
    bool threeD;
};

class RefinementAtomUpdate : public ::testing::TestWithParam<UpdateCase> {};

TEST_P(RefinementAtomUpdate, MatchesAFullRecomputationAndUndoes)
{
    const UpdateCase c = GetParam();
    SrTiO3Run f(true, c.slices, c.threeD);
    QString error;
    TRefinementSimulation r(*f.sim);
    ASSERT_TRUE(r.InitialisePotentials(error)) << error.toStdString();
    EXPECT_EQ(r.IsVolumeMode(), c.threeD);
    ASSERT_GE(r.Specimen().atomCount, 5);  // Sr, Ti and three O
    const std::vector<TArray> initial = r.SlicePotentials();
    const TSpecimen& s = r.Specimen();

    // A trial: atom 1 moved in x and z.
    const double x1 = s.atoms[1].x, z1 = s.atoms[1].z;
    ASSERT_TRUE(r.UpdatePotentialForAtom(TAtomChange{1, 0.031, 0.0, 0.07, 0.0, 0.0}, error)) << error.toStdString();
    EXPECT_DOUBLE_EQ(s.atoms[1].x, x1 + 0.031);
    std::unique_ptr<TArray3D> fullVolume;
    std::vector<TArray> full = FullPotentials(*f.sim, s, &fullVolume);
    EXPECT_GT(SlicesDifference(full, initial), 1e-3);  // the move shows
    EXPECT_LT(SlicesDifference(r.SlicePotentials(), full), 2e-5);
    if (c.threeD) {
        ASSERT_NE(r.Volume(), nullptr);
        ASSERT_NE(fullVolume, nullptr);
        EXPECT_LT(VolumeDifference(*r.Volume(), *fullVolume), 2e-5);
    }

    // Refused: the accepted potentials and the atom come back exactly.
    r.RevertPotential();
    EXPECT_DOUBLE_EQ(s.atoms[1].x, x1);
    EXPECT_DOUBLE_EQ(s.atoms[1].z, z1);
    EXPECT_EQ(SlicesDifference(r.SlicePotentials(), initial), 0.0);

    // Accepted, then a second atom's Debye-Waller factor and occupancy on top.
    ASSERT_TRUE(r.UpdatePotentialForAtom(TAtomChange{1, 0.031, 0.0, 0.07, 0.0, 0.0}, error));
    r.AcceptPotential();
    ASSERT_TRUE(r.UpdatePotentialForAtom(TAtomChange{0, 0.0, -0.02, 0.0, 0.35, -0.25}, error)) << error.toStdString();
    full = FullPotentials(*f.sim, s);
    EXPECT_LT(SlicesDifference(r.SlicePotentials(), full), 2e-5);
    r.RevertPotential();
    EXPECT_LT(SlicesDifference(r.SlicePotentials(), FullPotentials(*f.sim, s)), 2e-5);
    EXPECT_GT(SlicesDifference(r.SlicePotentials(), initial), 1e-3);  // the accepted move stays
    const std::vector<TArray> accepted = r.SlicePotentials();

    // An atom changed behind its back: the update still matches the structure,
    // and the whole recomputation it takes is a trial that can be refused.
    const double y3 = s.atoms[3].y;
    r.Specimen().atoms[3].y += 0.05;
    ASSERT_TRUE(r.UpdatePotentialForAtom(TAtomChange{2, 0.01, 0.0, 0.0, 0.0, 0.0}, error));
    EXPECT_LT(SlicesDifference(r.SlicePotentials(), FullPotentials(*f.sim, s)), 2e-5);
    r.RevertPotential();
    EXPECT_EQ(SlicesDifference(r.SlicePotentials(), accepted), 0.0);
    EXPECT_DOUBLE_EQ(s.atoms[3].y, y3);
}

INSTANTIATE_TEST_SUITE_P(Modes, RefinementAtomUpdate,
                         ::testing::Values(UpdateCase{"OneSlice", 1, false}, UpdateCase{"TwoSubSlices", 2, false},
                                           UpdateCase{"Volume", 2, true}),
                         [](const ::testing::TestParamInfo<UpdateCase>& info) { return info.param.name; });

TEST(RefinementSimulation, RefusesChangesItCannotMake)
{
    SrTiO3Run f(true, 1, false);
    QString error;
    TRefinementSimulation r(*f.sim);
    EXPECT_FALSE(r.UpdatePotentialForAtom(TAtomChange{0, 0.1, 0, 0, 0, 0}, error));  // nothing computed yet
    EXPECT_FALSE(error.isEmpty());
    ASSERT_TRUE(r.InitialisePotentials(error)) << error.toStdString();
    const std::vector<TArray> initial = r.SlicePotentials();
    const TAtom before = r.Specimen().atoms[0];
    const TAtomChange bad[] = {
        {-1, 0.1, 0, 0, 0, 0},
        {r.Specimen().atomCount, 0.1, 0, 0, 0, 0},
        {0, 0, 0, 0, -before.b - 0.1, 0},  // negative B
        {0, 0, 0, 0, 0, 0.5},              // occupancy above 1
        {0, 0, 0, 0, 0, -1.5},             // and below 0
        {0, std::nan(""), 0, 0, 0, 0},
    };
    for (const TAtomChange& change : bad) {
        error.clear();
        EXPECT_FALSE(r.UpdatePotentialForAtom(change, error)) << change.atom;
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_EQ(r.Specimen().atoms[0].x, before.x);
    EXPECT_EQ(r.Specimen().atoms[0].b, before.b);
    EXPECT_EQ(r.Specimen().atoms[0].occupancy, before.occupancy);
    EXPECT_EQ(SlicesDifference(r.SlicePotentials(), initial), 0.0);

    // A stopped trial: refused, the atom and the accepted potentials stay.
    std::atomic<bool> stop{true};
    r.mRunControl.stop = &stop;
    EXPECT_FALSE(r.UpdatePotentialForAtom(TAtomChange{0, 0.1, 0, 0, 0, 0}, error));
    EXPECT_EQ(r.Specimen().atoms[0].x, before.x);
    EXPECT_EQ(SlicesDifference(r.SlicePotentials(), initial), 0.0);
    stop = false;
    ASSERT_TRUE(r.UpdatePotentialForAtom(TAtomChange{0, 0.1, 0, 0, 0, 0}, error)) << error.toStdString();
    EXPECT_GT(SlicesDifference(r.SlicePotentials(), initial), 1e-3);
}

QStringList& CollectedLog()
{
    static QStringList log;
    return log;
}

void CollectLog(const QString& text) { CollectedLog() << text; }

TEST(RefinementSimulation, AFailedInitialisationSaysWhy)
{
    SrTiO3Run f(true, 1, false);
    TRefinementSimulation r(*f.sim);  // as the refinements make it: no log hook of its own
    r.Specimen().gMax = 0.0f;  // no sampling can be made
    CollectedLog().clear();
    const TLogHandler before = CurrentLogHandler();
    SetLogHandler(&CollectLog);
    QString error;
    EXPECT_FALSE(r.InitialisePotentials(error));
    SetLogHandler(before);
    EXPECT_TRUE(error.startsWith(QStringLiteral("An Error occurred while calculating the Potential: ")))
        << error.toStdString();
    EXPECT_TRUE(CollectedLog().contains(QStringLiteral("Idle\n"))) << CollectedLog().join('|').toStdString();
    EXPECT_FALSE(r.CalculateNewExitWaveFunction(error));  // nothing to propagate through
}

TEST(RefinementSimulation, ThreeDimensionalExitWaveMatchesTheDocument)
{
    SrTiO3Run f(true, 2, true);
    QString error;
    ASSERT_TRUE(f.Run(error)) << error.toStdString();
    const std::vector<float> thicknesses = f.sim->OutputThicknesses();
    ASSERT_EQ(f.waves.items.size(), thicknesses.size());

    TRefinementSimulation r(*f.sim);
    ASSERT_TRUE(r.InitialisePotentials(error)) << error.toStdString();
    ASSERT_TRUE(r.IsVolumeMode());
    EXPECT_EQ(r.SlicesPerCell(), 2);
    for (std::size_t j : {std::size_t(0), thicknesses.size() - 1}) {
        r.mThickness = thicknesses[j];
        ASSERT_TRUE(r.CalculateNewExitWaveFunction(error)) << error.toStdString();
        EXPECT_LT(RelativeDifference(RealSpace(*r.Wave()), f.waves.items[j]), 1e-4) << thicknesses[j];
    }
}

class RefinementImages : public ::testing::TestWithParam<bool> {};

TEST_P(RefinementImages, MatchTheDocumentsImagesAndWaves)
{
    const bool linear = GetParam();
    SrTiO3Run f(linear, 1, false);
    QString error;
    ASSERT_TRUE(f.Run(error)) << error.toStdString();
    const std::vector<float> thicknesses = f.sim->OutputThicknesses();
    const std::vector<float> focus = f.sim->FocusValues();
    ASSERT_EQ(focus.size(), 2u);
    ASSERT_EQ(f.images.items.size(), thicknesses.size() * focus.size());

    TRefinementSimulation r(*f.sim);
    ASSERT_TRUE(r.InitialisePotentials(error)) << error.toStdString();
    const int w = r.SlicePotentials().front().Width(), h = r.SlicePotentials().front().Height();
    TImage image(w, h, kPixelFloat32);
    const std::size_t j = 1;
    r.mThickness = thicknesses[j];
    ASSERT_TRUE(r.CalculateNewExitWaveFunction(error)) << error.toStdString();
    for (std::size_t i = 0; i < focus.size(); ++i) {
        r.mFocus = focus[i];
        ASSERT_TRUE(r.CalculateImage(image, error)) << error.toStdString();
        ASSERT_FALSE(image.GetArray()->IsComplex());
        EXPECT_LT(RelativeDifference(*image.GetArray(), Flipped(f.images.items[j * focus.size() + i])), 1e-4)
            << "focus " << focus[i];
    }
    const TArray image1(*image.GetArray());

    // The exit wave as a picture: complex, amplitude and phase of the flipped wave.
    const TArray wave = Flipped(f.waves.items[j]);
    ASSERT_TRUE(r.CalculateNewExitWaveFunction(image, kExitWaveComplex, error)) << error.toStdString();
    EXPECT_FALSE(r.WaveIsReciprocal());
    ASSERT_TRUE(image.GetArray()->IsComplex());
    EXPECT_LT(RelativeDifference(*image.GetArray(), wave), 1e-4);
    EXPECT_FLOAT_EQ(image.CellAngle(), 90.0f);
    TArray amplitude(wave), phase(wave);
    amplitude.Modulus(false);
    phase.Phase(false);
    ASSERT_TRUE(r.CalculateNewExitWaveFunction(image, kExitWaveAmplitude, error));
    EXPECT_LT(RelativeDifference(*image.GetArray(), amplitude), 1e-4);
    ASSERT_TRUE(r.CalculateNewExitWaveFunction(image, kExitWavePhase, error));
    EXPECT_LT(RelativeDifference(*image.GetArray(), phase), 2e-4);

    // An image after the picture form (wave in real space) is still the same image.
    ASSERT_TRUE(r.CalculateImage(image, error)) << error.toStdString();
    EXPECT_LT(RelativeDifference(*image.GetArray(), image1), 1e-5);

    // A picture of another size is refused and left as it was.
    TImage small(w / 2, h, kPixelFloat32);
    const TArray before(*small.GetArray());
    error.clear();
    EXPECT_FALSE(r.CalculateImage(small, error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(r.CalculateNewExitWaveFunction(small, kExitWaveComplex, error));
    EXPECT_EQ(RelativeDifference(*small.GetArray(), before), 0.0);

    // The beams of one image serve the next only while the wave and the
    // aperture stay: a new exit wave, then a smaller aperture, each give the
    // image made from scratch.
    r.mThickness = thicknesses[0];
    ASSERT_TRUE(r.CalculateNewExitWaveFunction(error)) << error.toStdString();
    r.mFocus = focus[0];
    ASSERT_TRUE(r.CalculateImage(image, error)) << error.toStdString();
    EXPECT_LT(RelativeDifference(*image.GetArray(), Flipped(f.images.items[0])), 1e-4);
    const TArray wide(*image.GetArray());
    r.mMicroscope->objectiveApertureOuter *= 0.5f;
    ASSERT_TRUE(r.CalculateImage(image, error)) << error.toStdString();
    TRefinementSimulation fresh(*f.sim);
    fresh.mMicroscope->objectiveApertureOuter = r.mMicroscope->objectiveApertureOuter;
    ASSERT_TRUE(fresh.InitialisePotentials(error)) << error.toStdString();
    fresh.mThickness = thicknesses[0];
    fresh.mFocus = focus[0];
    ASSERT_TRUE(fresh.CalculateNewExitWaveFunction(error)) << error.toStdString();
    TImage narrow(w, h, kPixelFloat32);
    ASSERT_TRUE(fresh.CalculateImage(narrow, error)) << error.toStdString();
    EXPECT_LT(RelativeDifference(*image.GetArray(), *narrow.GetArray()), 1e-6);
    EXPECT_GT(RelativeDifference(*image.GetArray(), wide), 1e-3);  // the aperture cut beams
}

INSTANTIATE_TEST_SUITE_P(Imaging, RefinementImages, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Linear" : "NonLinear";
                         });

TEST(RefinementSimulation, TakesTheMicroscopesWavelength)
{
    SrTiO3Run f(true, 1, false);
    QString error;
    TRefinementSimulation r(*f.sim);
    ASSERT_TRUE(r.InitialisePotentials(error));
    r.mMicroscope->voltage = 200.0f;
    r.mWavelength = 0.0f;
    r.mThickness = 8.0f;
    ASSERT_TRUE(r.CalculateNewExitWaveFunction(error));
    // lambda = h / sqrt(2 m0 e V (1 + e V / 2 m0 c^2)) at 200 kV
    const double h = 6.62607015e-34, m0 = 9.1093837015e-31, e = 1.602176634e-19, c = 299792458.0;
    const double V = 200e3;
    const double lambda = h / std::sqrt(2 * m0 * e * V * (1 + e * V / (2 * m0 * c * c))) * 1e10;
    EXPECT_NEAR(r.mWavelength, lambda, 1e-5);
}

} // namespace

// Linear images written in place through the kept work arrays, image after image:
// the pixels, cell angle and statistics of the image written the long way (a
// complex picture of the size is made real, flipped and measured).
TEST(RefinementImages, LinearImageInPlaceEqualsTheImageWrittenAnew)
{
    SrTiO3Run f(true, 1, false);
    QString error;
    TRefinementSimulation r(*f.sim);
    ASSERT_TRUE(r.InitialisePotentials(error)) << error.toStdString();
    const int w = r.SlicePotentials().front().Width(), h = r.SlicePotentials().front().Height();
    r.mThickness = 4 * 3.905f;
    ASSERT_TRUE(r.CalculateNewExitWaveFunction(error)) << error.toStdString();
    TImage kept(w, h, kPixelFloat32);
    int call = 0;
    for (float focus : {-400.0f, -650.0f, -400.0f, 120.0f}) {
        SCOPED_TRACE(testing::Message() << "focus " << focus);
        r.mFocus = focus;
        TImage anew(w, h, kPixelComplex32);
        ASSERT_TRUE(r.CalculateImage(anew, error)) << error.toStdString();
        ASSERT_FALSE(anew.IsComplex());
        const bool statistics = call++ % 2 == 0;
        ASSERT_TRUE(r.CalculateImage(kept, error, statistics)) << error.toStdString();
        ASSERT_FALSE(kept.IsComplex());
        for (int i = 0; i < w * h; ++i)
            ASSERT_EQ(kept.GetData()[i], anew.GetData()[i]) << "pixel " << i;
        EXPECT_EQ(kept.CellAngle(), anew.CellAngle());
        if (statistics) {
            EXPECT_EQ(kept.Minimum(), anew.Minimum());
            EXPECT_EQ(kept.Maximum(), anew.Maximum());
            EXPECT_NEAR(kept.Mean(), anew.Mean(), 1e-12 * std::abs(anew.Mean()));
        }
    }
}
