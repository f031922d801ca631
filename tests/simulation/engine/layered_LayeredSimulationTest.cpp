// Layered simulations: the stack of phase gratings read from potential
// files, its stacking sequence and its multislice.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <complex>
#include <limits>
#include <memory>

#include "LiveFixtures.h"
#include "core/Alerts.h"
#include "core/numerics/Random.h"
#include "crystal/model/TCrystal.h"
#include "crystal/model/TStructureFileRecord.h"
#include "microscope/TMicroscope.h"
#include "simulation/engine/SimulationResultFile.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/layered/LayerStacking.h"
#include "simulation/engine/layered/TLayeredSimulation.h"

namespace {

using live_fixtures::RelativeDifference;

// A potential file of one record with a full header.
QString WritePotentialFile(const QString& path, int w, int h, float a, float b, float gamma, float gMax,
                           const TArray& record)
{
    TResultFileHeader header;
    header.width = std::int16_t(w);
    header.height = std::int16_t(h);
    header.complex = record.IsComplex();
    header.a = a;
    header.b = b;
    header.gamma = gamma;
    header.gMax = gMax;
    QFile file(path);
    QString error;
    EXPECT_TRUE(CreateResultFile(file, header, error)) << error.toStdString();
    EXPECT_TRUE(AppendResultItem(file, record, error)) << error.toStdString();
    return path;
}

TLayerList Layers(std::initializer_list<float> thicknesses, std::vector<int> stacking)
{
    TLayerList list;
    for (float t : thicknesses) {
        TLayer layer;
        layer.thickness = t;
        list.layers.push_back(layer);
    }
    list.stacking = std::move(stacking);
    return list;
}

// A layered simulation over its own specimen and microscope in a temporary folder.
struct LayeredFixture {
    TCrystal crystal;
    TStructureFileRecord record;
    std::unique_ptr<TSpecimen> specimen;
    TMicroscope microscope;
    QTemporaryDir dir;
    std::unique_ptr<TLayeredSimulation> sim;

    explicit LayeredFixture(TLayerList layers = {})
    {
        specimen = std::make_unique<TSpecimen>(&crystal, record);
        sim = std::make_unique<TLayeredSimulation>(nullptr, specimen.get(), &microscope, kStateParameters,
                                                   std::move(layers));
        sim->SetDocumentPath(dir.filePath("stack.lay"));
        sim->mSaveAfterCommands = false;
        sim->mRunControl.threads = 2;
    }
    QString Flat(const char* name, int w, int h, float a, float value = 0.0f)
    {
        TArray v(w, h, TArray::kReal);
        v = value;
        return WritePotentialFile(dir.filePath(name), w, h, a, a, 90.0f, 2.0f, v);
    }
    // A potential that scatters: value + peak cos(2 pi (x + 2 y) / w), so the beams
    // (1, 2) and (-1, -2) are excited, and a weaker (1, 0) row by a second term.
    QString Wavy(const char* name, int w, int h, float a, float peak, float value = 0.0f)
    {
        TArray v(w, h, TArray::kReal);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                v.At(x, y)[0] = value + peak * float(std::cos(2 * M_PI * (x / double(w) + 2 * y / double(h))) +
                                                     0.5 * std::cos(2 * M_PI * x / double(w)));
        v.ResetCaches();
        return WritePotentialFile(dir.filePath(name), w, h, a, a, 90.0f, 2.0f, v);
    }
    // Two layers (a scattering one of 2 A and an empty one of 3 A) stacked as given.
    void TwoLayers(std::vector<int> stacking, float secondPeak = 0.0f, float firstPeak = 20.0f)
    {
        QString error;
        ASSERT_TRUE(sim->AddPotentialFile(Wavy("one.pout", 32, 32, 4.0f, firstPeak), error)) << error.toStdString();
        ASSERT_TRUE(sim->AddPotentialFile(Wavy("two.pout", 32, 32, 4.0f, secondPeak), error)) << error.toStdString();
        ASSERT_TRUE(sim->SetLayerThickness(0, 2.0f, error));
        ASSERT_TRUE(sim->SetLayerThickness(1, 3.0f, error));
        ASSERT_TRUE(sim->SetStacking(stacking, nullptr, error)) << error.toStdString();
    }
    TArray ExitWave()
    {
        TResultFileContents waves;
        QString error;
        EXPECT_TRUE(ReadResultFileItems(sim->ResultFilePath(".mout"), waves, error)) << error.toStdString();
        return waves.items.empty() ? TArray(1, 1, TArray::kComplex) : waves.items.back();
    }
    QString Printout()
    {
        QFile file(sim->ResultFilePath(".m_prnt"));
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
    }
};

// |S(h, k)| of a real-space wave, normalised so that a plane wave's central beam is 1.
double BeamAmplitude(const TArray& wave, int h, int k)
{
    TArray s(wave);
    s.FFT();
    const float* c = s.AtWrapped(h, k);
    return std::hypot(double(c[0]), double(c[1])) / double(s.Count());
}

// The mean intensity of a real-space wave in percent.
double IntensityPercent(const TArray& wave)
{
    double sum = 0;
    for (int i = 0; i < wave.FloatCount(); ++i)
        sum += double(wave.Data()[i]) * wave.Data()[i];
    return 100.0 * sum / wave.Count();
}

TEST(LayeredSimulation, TwoIdenticalLayersEqualTheSimulationOfTwiceTheThickness)
{
    // The ordinary simulation: one slice per 4 A cell, exit waves at 4 and 8 A.
    live_fixtures::LiveFixture plain(true);
    plain.record.slicesPerCell = 1;
    plain.record.thicknessStart = 4;
    plain.record.thicknessEnd = 8;
    plain.record.thicknessIncrement = 4;
    plain.sim.reset();  // the simulation lets go of the old specimen before it goes
    plain.specimen = std::make_unique<TSpecimen>(&plain.crystal, plain.record);
    plain.sim = std::make_unique<TSimulation>(nullptr, plain.specimen.get(), &plain.microscope, kStateParameters,
                                              true, false);
    plain.sim->SetDocumentPath(plain.dir.filePath("cell.at"));
    plain.sim->mSaveAfterCommands = false;
    QString error;
    ASSERT_TRUE(plain.Run(error)) << error.toStdString();
    ASSERT_EQ(plain.waves.items.size(), 2u);
    ASSERT_FLOAT_EQ(plain.sim->mSliceThickness, 4.0f);

    // The layered one: that cell's potential as one layer of 4 A, stacked twice.
    LayeredFixture f;
    f.microscope = plain.microscope;
    ASSERT_TRUE(f.sim->AddPotentialFile(plain.sim->ResultFilePath(".pout"), error)) << error.toStdString();
    EXPECT_EQ(f.sim->mSamplingWidth, plain.sim->mSamplingWidth);
    EXPECT_NEAR(f.specimen->c, 3.0, 1e-12);  // a two-dimensional cell
    ASSERT_TRUE(f.sim->SetLayerThickness(0, 4.0f, error));
    bool stale = false;
    ASSERT_TRUE(f.sim->SetStacking({1, 1}, &stale, error)) << error.toStdString();
    EXPECT_TRUE(stale);
    EXPECT_FLOAT_EQ(f.sim->mThicknessEnd, 8.0f);

    bool handled = false;
    ASSERT_TRUE(f.sim->RunCommand('clxw', &handled, error)) << error.toStdString();
    EXPECT_TRUE(handled);
    EXPECT_EQ(f.sim->CalculationState(), kStateParameters | kStatePotentials | kStateExitWaves);
    TResultFileContents layered;
    ASSERT_TRUE(ReadResultFileItems(f.sim->ResultFilePath(".mout"), layered, error)) << error.toStdString();
    ASSERT_EQ(layered.items.size(), 1u);  // the bottom of the stack
    EXPECT_LT(RelativeDifference(layered.items[0], plain.waves.items[1]), 1e-5);
    EXPECT_GT(RelativeDifference(layered.items[0], plain.waves.items[0]), 1e-2);  // not the 4 A wave

    // The in-memory wave is the same wave, in reciprocal space.
    ASSERT_TRUE(f.sim->CalculateNewExitWaveFunction(error)) << error.toStdString();
    TArray back(*f.sim->LastWave());
    back.IFFT(true, true);
    EXPECT_LT(RelativeDifference(back, plain.waves.items[1]), 1e-4);

    // Images follow from the layered exit wave as from any other.
    ASSERT_TRUE(f.sim->RunCommand('clim', &handled, error)) << error.toStdString();
    EXPECT_TRUE(f.sim->CalculationState() & kStateImages);
}

TEST(LayeredSimulation, EmptySpaceKeepsThePlaneWaveAndComplexLayersAreRead)
{
    LayeredFixture f;
    QString error;
    ASSERT_TRUE(f.sim->AddPotentialFile(f.Flat("vacuum.pout", 32, 32, 4.0f), error)) << error.toStdString();
    ASSERT_TRUE(f.sim->SetStacking(std::vector<int>(10, 1), nullptr, error));
    TArray wave(1, 1, TArray::kComplex);
    ASSERT_TRUE(f.sim->ComputeStackWave(wave, error)) << error.toStdString();
    double worst = 0;
    for (int i = 0; i < wave.Count(); ++i)
        worst = std::max(worst, std::abs(std::complex<double>(wave.Data()[2 * i], wave.Data()[2 * i + 1]) - 1.0));
    EXPECT_LT(worst, 1e-5);

    // Mode 0 of a complex record is its real part; mode 1 of a real record its transform.
    TArray c(32, 32, TArray::kComplex);
    for (int i = 0; i < c.Count(); ++i) {
        c.Data()[2 * i] = float(i % 7);
        c.Data()[2 * i + 1] = -1.0f;
    }
    ASSERT_TRUE(f.sim->AddPotentialFile(WritePotentialFile(f.dir.filePath("c.pout"), 32, 32, 4, 4, 90, 2, c), error));
    TArray real(1, 1, TArray::kReal);
    ASSERT_TRUE(f.sim->ReadLayerPotential(1, 0, real, error)) << error.toStdString();
    ASSERT_FALSE(real.IsComplex());
    EXPECT_FLOAT_EQ(real.Data()[13], float(13 % 7));
    ASSERT_TRUE(f.Flat("flat.pout", 32, 32, 4.0f, 2.0f).size());
    ASSERT_TRUE(f.sim->AddPotentialFile(f.dir.filePath("flat.pout"), error));
    TArray spectrum(1, 1, TArray::kReal);
    ASSERT_TRUE(f.sim->ReadLayerPotential(2, 1, spectrum, error)) << error.toStdString();
    ASSERT_TRUE(spectrum.IsComplex());
    EXPECT_NEAR(spectrum.Data()[0], 2.0 * 32 * 32, 1e-2);  // zero frequency: the sum
    EXPECT_NEAR(spectrum.Data()[2], 0.0, 1e-3);
    EXPECT_FALSE(f.sim->ReadLayerPotential(2, 5, spectrum, error));
}

TEST(LayeredSimulation, StackThicknessTextAndSliceCount)
{
    TLayerList list = Layers({2.0f, 3.5f}, {1, 2, 1});
    LayeredFixture f(list);
    EXPECT_FLOAT_EQ(f.sim->GetTotalThickness(), 7.5f);
    EXPECT_FLOAT_EQ(f.sim->mThicknessStart, 7.5f);
    EXPECT_FLOAT_EQ(f.sim->mThicknessEnd, 7.5f);
    EXPECT_FLOAT_EQ(f.sim->mThicknessIncrement, 0.0f);
    EXPECT_EQ(f.sim->mNumOutputSlices, 3);
    EXPECT_EQ(f.sim->GetStackingSequence(), QStringLiteral("1,2,1"));
    EXPECT_EQ(f.sim->StackingPreview(), QStringLiteral("1,2,1"));

    std::vector<int> twenty;
    for (int i = 1; i <= 20; ++i)
        twenty.push_back(i);
    EXPECT_EQ(layer_stacking::StackingPreview(twenty), QStringLiteral("1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,"));
    EXPECT_TRUE(layer_stacking::StackingText(twenty).endsWith(QStringLiteral(",19,20")));

    // An entry left behind by a deleted layer names nothing: it adds no thickness
    // and the stack cannot be computed until the stacking is edited.
    ASSERT_TRUE(f.sim->RemoveLayer(1));
    EXPECT_FLOAT_EQ(f.sim->GetTotalThickness(), 4.0f);
    QString error;
    TArray wave(1, 1, TArray::kComplex);
    EXPECT_FALSE(f.sim->ComputeStackWave(wave, error));
    EXPECT_TRUE(error.contains(QStringLiteral("names layer 2"))) << error.toStdString();
    EXPECT_FALSE(f.sim->SetStacking({1, 2}, nullptr, error));

    // A copy owns its layers.
    std::unique_ptr<TSimulation> copy(f.sim->Clone());
    auto* layered = dynamic_cast<TLayeredSimulation*>(copy.get());
    ASSERT_NE(layered, nullptr);
    EXPECT_TRUE(layered->mLayered);
    ASSERT_TRUE(layered->RemoveLayer(0));
    EXPECT_EQ(f.sim->GetNumberOfLayers(), 1);
}

TEST(LayeredSimulation, StackingOperations)
{
    const TLayerList list = Layers({2.0f, 3.0f, 0.0f}, {});
    QString error;
    struct DepositCase {
        float amount;
        std::size_t copies;
    };
    for (const DepositCase c : {DepositCase{5, 2}, DepositCase{4, 2}, DepositCase{1, 0}, DepositCase{2.5f, 1}}) {
        std::vector<int> s;
        ASSERT_TRUE(layer_stacking::Deposit(s, list, 1, c.amount, error));
        EXPECT_EQ(s.size(), c.copies) << c.amount;
    }
    // A 0 A layer would never fill the amount: refused, not an endless loop.
    std::vector<int> s;
    EXPECT_FALSE(layer_stacking::Deposit(s, list, 3, 5.0f, error));
    EXPECT_FALSE(layer_stacking::Deposit(s, list, 4, 5.0f, error));
    EXPECT_EQ(error, QStringLiteral("Invalid entry. Valid number is 1-3"));
    EXPECT_FALSE(layer_stacking::Deposit(s, list, 1, 0.0f, error));
    EXPECT_TRUE(s.empty());

    struct InsertCase {
        float depth;
        std::vector<int> expected;
    };
    for (const InsertCase& c : {InsertCase{0, {2, 1, 2}}, InsertCase{3, {2, 2, 1}}, InsertCase{6, {2, 2, 1}}}) {
        std::vector<int> t{2, 2};
        ASSERT_TRUE(layer_stacking::Insert(t, list, 1, c.depth, 2.0f, error)) << error.toStdString();
        EXPECT_EQ(t, c.expected) << c.depth;
    }
    std::vector<int> t{2, 2};
    EXPECT_FALSE(layer_stacking::Insert(t, list, 1, 6.5f, 2.0f, error));
    EXPECT_EQ(error, QStringLiteral("Invalid entry. Valid thickness is 0-6.00"));
    EXPECT_FALSE(layer_stacking::Insert(t, list, 3, 0.0f, 2.0f, error));

    // Counts are taken directly, not by a float sum that stalls: a thin layer
    // into a deep amount, or an endless amount, is refused at once.
    const TLayerList thin = Layers({0.01f, 2.0f}, {});
    for (const float amount : {300000.0f, std::numeric_limits<float>::infinity()}) {
        std::vector<int> d;
        EXPECT_FALSE(layer_stacking::Deposit(d, thin, 1, amount, error)) << amount;
        EXPECT_EQ(error, layer_stacking::StackTooDeepMessage());
        std::vector<int> i{2};
        EXPECT_FALSE(layer_stacking::Insert(i, thin, 1, 0.0f, amount, error)) << amount;
        EXPECT_EQ(i, std::vector<int>{2});
    }
    // 300 A of 0.01 A layers: the float sum reaches 300 after 30000 layers
    // (give or take its rounding), which the stack can hold.
    std::vector<int> many;
    ASSERT_TRUE(layer_stacking::Deposit(many, thin, 1, 300.0f, error)) << error.toStdString();
    EXPECT_NEAR(double(many.size()), 30000.0, 30.0);
    // Near the slice limit only what still fits is taken.
    std::vector<int> full(std::size_t(layer_stacking::kMaxStackEntries - 7), 2);
    EXPECT_FALSE(layer_stacking::Deposit(full, thin, 2, 16.5f, error));
    EXPECT_EQ(full.size(), std::size_t(layer_stacking::kMaxStackEntries - 7));
    ASSERT_TRUE(layer_stacking::Deposit(full, thin, 2, 14.5f, error));
    EXPECT_EQ(full.size(), std::size_t(layer_stacking::kMaxStackEntries));
    EXPECT_FALSE(layer_stacking::RepeatFits(full, 1));
    EXPECT_TRUE(layer_stacking::RepeatFits(std::vector<int>(100, 1), 326));
    EXPECT_FALSE(layer_stacking::RepeatFits(std::vector<int>(100, 1), 327));

    std::vector<int> r{1, 2};
    layer_stacking::Repeat(r, 2);
    EXPECT_EQ(r, (std::vector<int>{1, 2, 1, 2, 1, 2}));

    const std::vector<int> parsed = layer_stacking::ParseStacking(QStringLiteral("1,7,2,x,0,-1, 3"), list);
    EXPECT_EQ(parsed, (std::vector<int>{1, 2, 3}));
}

TEST(LayeredSimulation, WholeSequenceDecidesWhatIsStale)
{
    // Layers 1 and 2 of equal thickness: a swap past the fifteenth entry keeps
    // the thickness and the short text, but not the results.
    std::vector<int> before(20, 1);
    before[17] = 2;
    LayeredFixture f(Layers({2.0f, 2.0f}, before));
    f.sim->SetCalculationState(15);
    QString error;
    bool stale = true;
    ASSERT_TRUE(f.sim->SetStacking(before, &stale, error));
    EXPECT_FALSE(stale);
    EXPECT_EQ(f.sim->CalculationState(), 15);

    std::vector<int> after = before;
    std::swap(after[17], after[18]);
    EXPECT_EQ(layer_stacking::StackingPreview(after), layer_stacking::StackingPreview(before));
    ASSERT_TRUE(f.sim->SetStacking(after, &stale, error));
    EXPECT_TRUE(stale);
    EXPECT_EQ(f.sim->CalculationState(), kStateParameters | kStatePotentials);

    // A thickness edit of a layer in use is stale as well; a 0 A layer is refused.
    f.sim->SetCalculationState(15);
    TLayerList edited = f.sim->Layers();
    edited.layers[1].thickness = 2.5f;
    ASSERT_TRUE(f.sim->SetLayers(edited, error));
    EXPECT_EQ(f.sim->CalculationState(), kStateParameters | kStatePotentials);
    EXPECT_FLOAT_EQ(f.sim->mThicknessEnd, 19 * 2.0f + 2.5f);
    edited.layers[0].thickness = 0.0f;
    EXPECT_FALSE(f.sim->SetLayers(edited, error));
    EXPECT_FALSE(f.sim->SetLayerThickness(0, -1.0f, error));
}

TEST(LayeredSimulation, AddedLayersMustShareCellAndSampling)
{
    LayeredFixture f;
    QString error;
    const QString first = f.Flat("first.pout", 16, 16, 5.40f);
    SeedRan1(808);
    const float red = float(Ran1()), green = float(Ran1()), blue = float(Ran1());
    SeedRan1(808);
    ASSERT_TRUE(f.sim->AddPotentialFile(first, error)) << error.toStdString();
    EXPECT_EQ(f.sim->mSamplingWidth, 16);
    EXPECT_NEAR(f.specimen->a, 5.40, 1e-6);
    EXPECT_FLOAT_EQ(f.sim->Layers().layers[0].thickness, kNewLayerThickness);
    // A new layer's colour: red, green and blue each a fresh Ran1 value.
    const TRGBAColor& colour = f.sim->Layers().layers[0].color;
    EXPECT_EQ(colour.red, red);
    EXPECT_EQ(colour.green, green);
    EXPECT_EQ(colour.blue, blue);

    EXPECT_TRUE(f.sim->AddPotentialFile(f.Flat("close.pout", 16, 16, 5.43f), error)) << error.toStdString();
    struct Refused {
        const char* name;
        int size;
        float a;
        const char* message;
    };
    for (const Refused& c : {Refused{"far.pout", 16, 5.60f, "The lattice parameter A of this layer"},
                             Refused{"big.pout", 32, 5.40f, "The Size (32 by 32) of input file"}}) {
        EXPECT_FALSE(f.sim->AddPotentialFile(f.Flat(c.name, c.size, c.size, c.a), error)) << c.name;
        EXPECT_TRUE(error.startsWith(QLatin1String(c.message))) << error.toStdString();
    }
    EXPECT_EQ(f.sim->GetNumberOfLayers(), 2);
    // The accepted layer's cell is the stack's; a refused layer changes nothing.
    EXPECT_EQ(f.sim->mSamplingWidth, 16);
    EXPECT_NEAR(f.specimen->a, 5.43, 1e-6);

    // Files that are not potential files.
    QFile junk(f.dir.filePath("junk.pout"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("MACQUOREL-1 but far too short");
    junk.close();
    EXPECT_FALSE(f.sim->AddPotentialFile(junk.fileName(), error));
    EXPECT_FALSE(f.sim->AddPotentialFile(f.dir.filePath("missing.pout"), error));
    EXPECT_TRUE(error.contains(QStringLiteral("does not exist")));
}

TEST(LayeredSimulation, CommandRules)
{
    LayeredFixture f(Layers({2.0f}, {}));
    bool enabled = true;
    // Parameters set count as potentials present, without the query writing the state.
    ASSERT_TRUE(f.sim->GetCommandStatus('calc', &enabled, nullptr));
    EXPECT_FALSE(enabled);  // no stacking yet
    EXPECT_EQ(f.sim->CalculationState(), kStateParameters);
    ASSERT_TRUE(f.sim->GetCommandStatus('stpg', &enabled, nullptr));
    EXPECT_TRUE(enabled);
    ASSERT_TRUE(f.sim->GetCommandStatus('clpp', &enabled, nullptr));
    EXPECT_FALSE(enabled);
    EXPECT_FALSE(f.sim->GetCommandStatus('xxxx', &enabled, nullptr));

    QString error;
    bool handled = false;
    EXPECT_FALSE(f.sim->RunCommand('clxw', &handled, error));
    EXPECT_TRUE(handled);
    EXPECT_EQ(error, QStringLiteral("No phase-grating sequence has been specified"));
    EXPECT_FALSE(f.sim->CalculationState() & kStateExitWaves);

    LayeredFixture g(Layers({2.0f}, {1}));
    struct StatusCase {
        std::int16_t state;
        TCommandCode code;
        bool on;
    };
    for (const StatusCase& c : {StatusCase{1, 'calc', true}, StatusCase{7, 'clim', true}, StatusCase{15, 'calc', false},
                                StatusCase{3, 'clim', false}, StatusCase{15, 'ipwf', true}, StatusCase{1, 'clxw', true}}) {
        g.sim->SetCalculationState(c.state);
        ASSERT_TRUE(g.sim->GetCommandStatus(c.code, &enabled, nullptr));
        EXPECT_EQ(enabled, c.on) << c.state;
    }
}

} // namespace

#include "simulation/engine/TSimulationDocument.h"

namespace {

TEST(LayeredDocument, OpensSavesAndCopiesItsLayers)
{
    QTemporaryDir dir;
    TArray v(16, 16, TArray::kReal);
    v = 1.0f;
    WritePotentialFile(dir.filePath("a.pout"), 16, 16, 4.5f, 4.5f, 90, 2, v);
    WritePotentialFile(dir.filePath("b.pout"), 16, 16, 4.5f, 4.5f, 90, 2, v);
    TStructureFileRecord rec(true);
    rec.a = rec.b = 4.5f;
    rec.c = 3.0f;
    rec.gMax = 2.0f;
    TLayerList list = Layers({2.0f, 3.5f}, {1, 2, 1});
    list.layers[0].name = dir.filePath("a.pout").toLatin1();
    list.layers[1].name = dir.filePath("b.pout").toLatin1();
    *rec.layers = list;
    QString path = dir.filePath("stack.lay");
    ASSERT_TRUE(WriteLayFile(path, rec));

    QString error;
    std::unique_ptr<TSimulationDocument> doc = TSimulationDocument::Open(path, error);
    ASSERT_TRUE(doc) << error.toStdString();
    EXPECT_TRUE(doc->layered);
    auto* sim = dynamic_cast<TLayeredSimulation*>(doc->Simulation());
    ASSERT_NE(sim, nullptr);
    EXPECT_FLOAT_EQ(sim->mThicknessStart, 7.5f);
    EXPECT_FLOAT_EQ(sim->mThicknessEnd, 7.5f);
    EXPECT_EQ(sim->mNumOutputSlices, 3);
    EXPECT_EQ(sim->mSamplingWidth, 16);  // from the first layer's file

    ASSERT_TRUE(sim->SetStacking({2, 2}, nullptr, error));
    ASSERT_TRUE(doc->Save(error)) << error.toStdString();
    std::unique_ptr<TSimulationDocument> again = TSimulationDocument::Open(path, error);
    ASSERT_TRUE(again) << error.toStdString();
    auto* back = dynamic_cast<TLayeredSimulation*>(again->Simulation());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetStackingSequence(), QStringLiteral("2,2"));
    EXPECT_NEAR(again->Specimen()->a, 4.5, 1e-4);

    // Save As to another suffix writes a ".lay" file whose potentials (the
    // layers) count as computed: state 3, not 1.
    ASSERT_TRUE(again->SaveAs(dir.filePath("copy.txt"), false, error)) << error.toStdString();
    EXPECT_EQ(again->path, dir.filePath("copy.lay"));
    EXPECT_EQ(again->Simulation()->CalculationState(), 3);
    std::unique_ptr<TSimulationDocument> saved = TSimulationDocument::Open(dir.filePath("copy.lay"), error);
    ASSERT_TRUE(saved) << error.toStdString();
    EXPECT_TRUE(saved->layered);
    EXPECT_EQ(saved->calculationState, 3);

    // A copied document has a layered simulation of its own.
    TSimulationDocument copy(*again);
    auto* copied = dynamic_cast<TLayeredSimulation*>(copy.Simulation());
    ASSERT_NE(copied, nullptr);
    ASSERT_TRUE(copied->RemoveLayer(0));
    EXPECT_EQ(back->GetNumberOfLayers(), 2);
    EXPECT_EQ(copied->Layers().stacking, (std::vector<int>{2, 2}));
}

namespace layered_bad_file {
QStringList gAlerts;
void Collect(const QString& text) { gAlerts << text; }
} // namespace layered_bad_file

TEST(LayeredDocument, AnUnreadableFileGivesOneMessageNamingFileAndLine)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("bad.lay");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("A stack\n4.5 4.5\n");  // the cell line ends early
    f.close();
    layered_bad_file::gAlerts.clear();
    SetAlertHandler(&layered_bad_file::Collect);
    QString error;
    EXPECT_FALSE(TSimulationDocument::Open(path, error));
    EXPECT_FALSE(TSimulationDocument::Open(dir.filePath("missing.lay"), error));
    SetAlertHandler(nullptr);
    EXPECT_TRUE(layered_bad_file::gAlerts.isEmpty()) << layered_bad_file::gAlerts.join('\n').toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("missing.lay"))) << error.toStdString();
    QString bad;
    TSimulationDocument::Open(path, bad);
    EXPECT_TRUE(bad.startsWith(QStringLiteral("Error reading the file bad.lay: "))) << bad.toStdString();
    EXPECT_TRUE(bad.contains(QStringLiteral("(line "))) << bad.toStdString();
}

} // namespace

#include <QRegularExpression>
#include <atomic>

#include "simulation/engine/LiveArrays.h"
#include "simulation/engine/LiveImage.h"
#include "simulation/engine/variants/VariantRun.h"

namespace {

TEST(LayeredMultislice, PrintoutListsEverySliceAndTheIntensityLeft)
{
    LayeredFixture f;
    f.TwoLayers({1, 1, 1, 2, 2}, 0.0f, 100.0f);
    EXPECT_FLOAT_EQ(f.sim->mThicknessEnd, 12.0f);
    QStringList log;
    f.sim->mRunControl.log = [&](const QString& line) { log << line; };
    QString error;
    bool handled = false;
    ASSERT_TRUE(f.sim->RunCommand('clxw', &handled, error)) << error.toStdString();

    const QString text = f.Printout();
    EXPECT_TRUE(text.contains("This is output from the multislice calculation for stack"));
    EXPECT_TRUE(text.contains("\n Slice thicknesses are :  2.000000 A  2.000000 A  2.000000 A  3.000000 A  3.000000 A "));
    EXPECT_TRUE(text.contains("\n Single Thickness output at T = 12.00 Angstrom"));
    EXPECT_TRUE(text.contains("\n The A-Axis is divided into 32 intervals"));
    EXPECT_FALSE(text.contains("Following reflections"));  // no amplitudes stored
    EXPECT_FALSE(QFile::exists(f.sim->ResultFilePath(".aout")));
    // One line per slice; the last is the intensity of the exit wave (Parseval).
    const QRegularExpression line("Total Intensity inside Aperture given by Gmax : *([0-9.]+) Perc\\.");
    std::vector<double> values;
    for (auto it = line.globalMatch(text); it.hasNext();)
        values.push_back(it.next().captured(1).toDouble());
    ASSERT_EQ(values.size(), 5u);
    const TArray exit = f.ExitWave();
    const double left = IntensityPercent(exit);
    EXPECT_NEAR(values.back(), left, 2e-4);
    EXPECT_GT(left, 90.0);
    // The total, not the central beam alone.
    const double central = BeamAmplitude(exit, 0, 0);
    EXPECT_LT(100.0 * central * central, left - 5.0);
    for (std::size_t i = 1; i < values.size(); ++i)
        EXPECT_LE(values[i], values[i - 1] + 1e-4);  // no slice adds intensity
    EXPECT_TRUE(log.contains("MSLICE: slice #5 of 5"));
    EXPECT_EQ(log.back(), QStringLiteral("IDLE"));
}

TEST(LayeredMultislice, StoredAmplitudesFileAndPendellosungRule)
{
    LayeredFixture f;
    f.TwoLayers({1, 2, 1}, 10.0f);
    f.sim->mStoreAmplitudes = true;
    f.sim->mReflections = {{1, 2, 0, 0}, {1, 0, 0, 0}};
    bool enabled = false;
    ASSERT_TRUE(f.sim->GetCommandStatus('dppl', &enabled, nullptr));
    EXPECT_TRUE(enabled);
    QString error;
    bool handled = false;
    ASSERT_TRUE(f.sim->RunCommand('clxw', &handled, error)) << error.toStdString();
    EXPECT_TRUE(f.sim->mAmplitudes.entries.empty());  // written, then dropped

    TAmplitudeFile a;
    ASSERT_TRUE(f.sim->ReadBeamAmplitudes(a, error)) << error.toStdString();
    ASSERT_EQ(a.slices, 3);
    ASSERT_EQ(a.ReflectionCount(), 2);
    EXPECT_DOUBLE_EQ(a.Thickness(0), 2.0);
    EXPECT_DOUBLE_EQ(a.Thickness(1), 5.0);
    EXPECT_DOUBLE_EQ(a.Thickness(2), 7.0);
    // The last block on disk: the thickness of each slice's layer.
    QFile raw(f.sim->ResultFilePath(".aout"));
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    ASSERT_EQ(raw.size(), a.FileBytes());
    raw.seek(raw.size() - 12);
    float block[3];
    ASSERT_EQ(raw.read(reinterpret_cast<char*>(block), 12), 12);
    EXPECT_EQ(block[0], 2.0f);
    EXPECT_EQ(block[1], 3.0f);
    EXPECT_EQ(block[2], 2.0f);
    // The amplitudes after the last slice are those of the exit wave.
    const TArray exit = f.ExitWave();
    for (int i = 0; i < 2; ++i) {
        const auto& g = f.sim->mReflections[std::size_t(i)];
        const double expected = BeamAmplitude(exit, int(g[0]), int(g[1]));
        EXPECT_GT(expected, 1e-3);
        EXPECT_NEAR(a.Amplitude(2, i), expected, 1e-5 + 1e-4 * expected) << i;
    }
    EXPECT_TRUE(f.Printout().contains("\n\n Following reflections has been stored:  [1,2,0] [1,0,0]"));
    std::vector<std::uint64_t> shown;
    f.sim->mRunControl.showResults = [&](std::uint64_t c) { shown.push_back(c); };
    ASSERT_TRUE(f.sim->RunCommand('dppl', &handled, error)) << error.toStdString();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), std::uint64_t('dppl'));

    // The rule: an empty stacking or no stored amplitudes disable the plots.
    f.sim->mStoreAmplitudes = false;
    ASSERT_TRUE(f.sim->GetCommandStatus('dppl', &enabled, nullptr));
    EXPECT_FALSE(enabled);
    LayeredFixture empty(Layers({2.0f}, {}));
    empty.sim->mStoreAmplitudes = true;
    ASSERT_TRUE(empty.sim->GetCommandStatus('dppl', &enabled, nullptr));
    EXPECT_FALSE(enabled);

    // A layered file whose last block is no thickness is refused.
    raw.close();
    ASSERT_TRUE(raw.open(QIODevice::ReadWrite));
    raw.seek(raw.size() - 4);
    const float bad = -1.0f;
    raw.write(reinterpret_cast<const char*>(&bad), 4);
    raw.close();
    EXPECT_FALSE(f.sim->ReadBeamAmplitudes(a, error));
    EXPECT_TRUE(error.startsWith("Error Reading the file")) << error.toStdString();
}

TEST(LayeredMultislice, StartWaveFromAResultFile)
{
    // The stack 1,2 run twice from the first exit wave is the stack 1,2,1,2.
    LayeredFixture once;
    once.TwoLayers({1, 2}, 10.0f);
    QString error;
    bool handled = false;
    ASSERT_TRUE(once.sim->RunCommand('clxw', &handled, error)) << error.toStdString();
    const QString start = once.dir.filePath("start.mout");
    ASSERT_TRUE(QFile::copy(once.sim->ResultFilePath(".mout"), start));
    once.sim->SetStartWaveFile(start);
    ASSERT_TRUE(once.sim->RunCommand('clxw', &handled, error)) << error.toStdString();
    EXPECT_TRUE(once.sim->StartWaveFile().isEmpty());  // for that run only

    LayeredFixture twice;
    twice.TwoLayers({1, 2, 1, 2}, 10.0f);
    ASSERT_TRUE(twice.sim->RunCommand('clxw', &handled, error)) << error.toStdString();
    const TArray a = once.ExitWave(), b = twice.ExitWave();
    EXPECT_LT(RelativeDifference(a, b), 1e-5);
    EXPECT_GT(BeamAmplitude(b, 1, 2), 1e-2);

    // A file that cannot be read refuses the run instead of starting from nothing.
    struct BadStart {
        QString path;
        const char* why;
    };
    QFile shortFile(once.dir.filePath("short.mout"));
    ASSERT_TRUE(shortFile.open(QIODevice::WriteOnly));
    shortFile.write(QByteArray(100, '\0'));
    shortFile.close();
    for (const BadStart& c : {BadStart{once.dir.filePath("none.mout"), "Failed to open"},
                              BadStart{shortFile.fileName(), "Failed to read"},
                              BadStart{once.sim->ResultFilePath(".aout"), "Failed to"}}) {
        once.sim->SetCalculationState(kStateParameters);
        once.sim->SetStartWaveFile(c.path);
        EXPECT_FALSE(once.sim->RunCommand('clxw', &handled, error));
        EXPECT_TRUE(error.contains(c.why)) << error.toStdString();
        EXPECT_FALSE(once.sim->CalculationState() & kStateExitWaves);
        EXPECT_TRUE(once.sim->StartWaveFile().isEmpty());
    }
    // A start wave of another size.
    LayeredFixture other;
    ASSERT_TRUE(other.sim->AddPotentialFile(other.Flat("small.pout", 16, 16, 4.0f), error));
    ASSERT_TRUE(other.sim->SetStacking({1}, nullptr, error));
    other.sim->SetStartWaveFile(start);
    EXPECT_FALSE(other.sim->CalculateExitWaveFunctions(false, error));
    EXPECT_TRUE(error.contains("The Size (32 by 32) of input file")) << error.toStdString();
}

TEST(LayeredMultislice, StopEndsTheRunWithoutTheExitWaveBit)
{
    LayeredFixture f;
    f.TwoLayers(std::vector<int>(10, 1));
    std::atomic<bool> stop{false};
    f.sim->mRunControl.stop = &stop;
    f.sim->mRunControl.progress = [&](int done, int) {
        if (done == 3)
            stop.store(true);
    };
    QString error;
    bool handled = false;
    EXPECT_FALSE(f.sim->RunCommand('clxw', &handled, error));
    EXPECT_EQ(error, QStringLiteral("Calculation Canceled"));
    EXPECT_FALSE(f.sim->CalculationState() & kStateExitWaves);
    // Only the bottom of the stack is an output thickness: the header alone was written.
    EXPECT_EQ(QFileInfo(f.sim->ResultFilePath(".mout")).size(), qint64(kResultHeaderBytes));

    // A layer file gone missing ends the run with its message.
    stop.store(false);
    f.sim->mRunControl.progress = nullptr;
    ASSERT_TRUE(QFile::remove(f.dir.filePath("one.pout")));
    EXPECT_FALSE(f.sim->CalculateExitWaveFunctions(true, error));
    EXPECT_TRUE(error.contains("does not exist")) << error.toStdString();
}

// "IDLE" closes every run that got under way (a stop, an exit-wave file that
// cannot be made, the in-memory run), but not one that ended at a layer it could
// not read.
TEST(LayeredMultislice, IdleEndsTheRunsThatGotUnderWay)
{
    LayeredFixture f;
    f.TwoLayers({1, 2, 1});
    QStringList log;
    f.sim->mRunControl.log = [&](const QString& line) {
        if (!line.endsWith(QStringLiteral("percent Completed\n")))
            log << line;
    };
    QString error;
    ASSERT_TRUE(f.sim->CalculateNewExitWaveFunction(error)) << error.toStdString();
    EXPECT_EQ(log, QStringList{QStringLiteral("IDLE")});

    log.clear();
    ASSERT_TRUE(QDir().mkpath(f.sim->ResultFilePath(".mout")));  // a folder where the file should go
    EXPECT_FALSE(f.sim->CalculateExitWaveFunctions(true, error));
    EXPECT_TRUE(error.contains(".mout")) << error.toStdString();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.back(), QStringLiteral("IDLE"));
    EXPECT_FALSE(log.join(' ').contains(QStringLiteral("MSLICE")));
    ASSERT_TRUE(QDir().rmdir(f.sim->ResultFilePath(".mout")));

    log.clear();
    ASSERT_TRUE(QFile::remove(f.dir.filePath("two.pout")));
    EXPECT_FALSE(f.sim->CalculateExitWaveFunctions(true, error));
    EXPECT_EQ(error, QStringLiteral("The File two.pout does not exist"));
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.back(), QStringLiteral("MSLICE: slice #1 of 3"));
    EXPECT_FALSE(log.contains(QStringLiteral("IDLE")));
}

// The layers bring their own cell: reading one takes its header's a, b, gamma
// and g-max, so a specimen cell that says otherwise (a ".lay" written by hand)
// does not change the stack's exit wave.
TEST(LayeredMultislice, ReadingALayerTakesTheCellOfItsHeader)
{
    LayeredFixture f;
    f.TwoLayers({1, 2, 1}, 10.0f);
    QString error;
    bool handled = false;
    ASSERT_TRUE(f.sim->RunCommand('clxw', &handled, error)) << error.toStdString();
    const TArray stored = f.ExitWave();
    f.specimen->a = f.specimen->b = 5.0;
    f.specimen->gamma = 100.0 * M_PI / 180.0;
    MakeLayerCell(*f.specimen);
    f.sim->mGMax = 1.5f;
    ASSERT_TRUE(f.sim->RunCommand('clxw', &handled, error)) << error.toStdString();
    EXPECT_DOUBLE_EQ(f.specimen->a, 4.0);
    EXPECT_DOUBLE_EQ(f.specimen->b, 4.0);
    EXPECT_NEAR(f.specimen->gamma, M_PI / 2, 1e-12);
    EXPECT_NEAR(f.specimen->aStar, 0.25, 1e-12);
    EXPECT_FLOAT_EQ(f.sim->mGMax, 2.0f);
    EXPECT_LT(RelativeDifference(f.ExitWave(), stored), 1e-6);
}

TEST(LayeredMultislice, LiveRecalculationWalksTheWholeStack)
{
    LayeredFixture f;
    f.TwoLayers({1, 2, 1}, 10.0f);
    f.microscope.focus = -200;
    f.microscope.focusEnd = -400;
    f.microscope.focusIncrement = -200;
    f.sim->UpdateDefocusRange();
    f.sim->mStrongCentralBeam = false;
    QString error;
    bool handled = false;
    ASSERT_TRUE(f.sim->RunCommand('calc', &handled, error)) << error.toStdString();
    TResultFileContents images;
    ASSERT_TRUE(ReadResultFileItems(f.sim->ResultFilePath(".iout"), images, error)) << error.toStdString();
    ASSERT_EQ(images.items.size(), 2u);

    TLiveImage live;
    live.SetThreads(2);
    ASSERT_TRUE(live.Prepare(*f.sim, TLiveSource{kRecordImage, 2, 0, kLiveImage}, error)) << error.toStdString();
    EXPECT_LT(RelativeDifference(live.Result(), images.items[1]), 1e-4);

    // A new focus equals a fresh layered image calculation at that focus.
    ASSERT_TRUE(live.SetFocus(-650.0f, error)) << error.toStdString();
    f.sim->SetFocusRange(-650, -650, 0);
    ASSERT_TRUE(f.sim->CalculateImages(error)) << error.toStdString();
    TResultFileContents fresh;
    ASSERT_TRUE(ReadResultFileItems(f.sim->ResultFilePath(".iout"), fresh, error)) << error.toStdString();
    ASSERT_EQ(fresh.items.size(), 1u);
    EXPECT_LT(RelativeDifference(live.Result(), fresh.items[0]), 1e-4);
    EXPECT_GT(RelativeDifference(live.Result(), images.items[1]), 1e-3);

    // An exit-wave picture: any thickness propagates through the whole stack ...
    const TArray stored = f.ExitWave();
    TLiveImage wave;
    wave.SetThreads(2);
    ASSERT_TRUE(wave.Prepare(*f.sim, TLiveSource{kRecordExitWave, 1, 7.0f, kLiveExitWaveComplex}, error))
        << error.toStdString();
    ASSERT_TRUE(wave.RecalculateForThickness(2.0f, error)) << error.toStdString();
    EXPECT_LT(RelativeDifference(wave.Result(), stored), 1e-5);
    // ... and a tilt is the stack walked with the tilted propagators.
    ASSERT_TRUE(wave.RecalculateForTilt(0.5, 0.25, 0.0, 0.0, error)) << error.toStdString();
    f.sim->mLaueCircle[0] = 0.5;
    f.sim->mLaueCircle[1] = 0.25;
    TArray tilted(1, 1, TArray::kComplex);
    ASSERT_TRUE(f.sim->ComputeStackWave(tilted, error)) << error.toStdString();
    EXPECT_LT(RelativeDifference(wave.Result(), tilted), 1e-5);
    EXPECT_GT(RelativeDifference(wave.Result(), stored), 1e-3);
}

TEST(LayeredMultislice, IntegratedPatternOfOneTiltAndOfADisc)
{
    LayeredFixture f;
    f.TwoLayers({1, 2, 1}, 10.0f);
    f.sim->mSliceThickness = 1.25f;
    f.sim->mVariantRun = std::make_shared<TVariantRun>();
    TIntegratedPatternSettings& p = f.sim->mVariantRun->pattern;
    p.gMax = 1.0f;
    p.width = p.height = 64;
    p.divergence = 0;
    bool enabled = false;
    ASSERT_TRUE(f.sim->GetCommandStatus('indp', &enabled, nullptr));
    EXPECT_TRUE(enabled);
    std::vector<std::uint64_t> shown;
    f.sim->mRunControl.showResults = [&](std::uint64_t c) { shown.push_back(c); };
    QString error;
    bool handled = false;
    ASSERT_TRUE(f.sim->RunCommand('indp', &handled, error)) << error.toStdString();
    EXPECT_EQ(f.sim->mVariantRun->patternTilts, 1);  // convergence 0: the beam's own tilt
    ASSERT_EQ(f.sim->mVariantRun->output.images.size(), 1u);
    ASSERT_FALSE(shown.empty());
    const TArray& pattern = f.sim->mVariantRun->output.images[0].array;
    ASSERT_EQ(pattern.Width(), 64);
    // Beam (h, k) lands at column 32 + h a* / d, row 32 - k b* / d, d = 2 g-max / 64.
    TArray exit(1, 1, TArray::kComplex);
    ASSERT_TRUE(f.sim->ComputeStackWave(exit, error));
    const double d = 2.0 / 64, aStar = 0.25;
    for (const auto& hk : {std::array<int, 2>{0, 0}, {1, 2}, {-1, -2}, {1, 0}}) {
        const int column = 32 + int(std::lround(hk[0] * aStar / d)), row = 32 - int(std::lround(hk[1] * aStar / d));
        const double amplitude = BeamAmplitude(exit, hk[0], hk[1]);
        EXPECT_NEAR(pattern.At(column, row)[0], std::log(amplitude * amplitude), 1e-3) << hk[0] << "," << hk[1];
    }
    // Unreached samples sit at a floor ten decades below the strongest beam, not at log 0 = -inf.
    float lowest = pattern.Data()[0], highest = pattern.Data()[0];
    for (int i = 0; i < pattern.Count(); ++i) {
        ASSERT_TRUE(std::isfinite(pattern.Data()[i])) << i;
        lowest = std::min(lowest, pattern.Data()[i]);
        highest = std::max(highest, pattern.Data()[i]);
    }
    EXPECT_NEAR(lowest, highest + std::log(1e-10), 1e-3);
    // The run leaves tilt, slice count and slice thickness as they were.
    EXPECT_EQ(f.sim->mLaueCircle[0], 0.0);
    EXPECT_EQ(f.sim->mLaueCircle[1], 0.0);
    EXPECT_EQ(f.sim->mNumOutputSlices, 3);
    EXPECT_FLOAT_EQ(f.sim->mSliceThickness, 1.25f);

    // A disc of radius 2 pattern pixels: 13 tilts.
    float lambda = 0, sigma = 0;
    ElectronWavelengthAndSigma(f.microscope.voltage, &lambda, &sigma);
    p.divergence = float(2.0 * p.gMax * lambda / 32 / 0.001);
    ASSERT_TRUE(f.sim->RunCommand('indp', &handled, error)) << error.toStdString();
    EXPECT_EQ(f.sim->mVariantRun->patternTilts, 13);

    // A stop shows the tilts summed so far: stopped as the second tilt starts,
    // the pattern holds the first tilt's beams alone. Each tilt's beams carry
    // its whole intensity (no absorption), so the pattern's total is one
    // thirteenth of the whole disc's.
    auto total = [](const TArray& logPattern) {
        float highest = logPattern.Data()[0];
        for (int i = 0; i < logPattern.Count(); ++i)
            highest = std::max(highest, logPattern.Data()[i]);
        double sum = 0;
        for (int i = 0; i < logPattern.Count(); ++i)
            if (logPattern.Data()[i] > highest + std::log(1e-9))
                sum += std::exp(double(logPattern.Data()[i]));
        return sum;
    };
    const double disc = total(f.sim->mVariantRun->output.images[0].array);
    std::atomic<bool> stop{false};
    QStringList log;
    f.sim->mRunControl.stop = &stop;
    f.sim->mRunControl.log = [&](const QString& line) {
        if (!line.endsWith(QStringLiteral("percent Completed\n")))
            log << line;
        if (line == QStringLiteral("Calculating Tilt #2 of 13"))
            stop.store(true);
    };
    shown.clear();
    ASSERT_TRUE(f.sim->RunCommand('indp', &handled, error)) << error.toStdString();
    EXPECT_FALSE(shown.empty());
    ASSERT_EQ(f.sim->mVariantRun->output.images.size(), 1u);
    EXPECT_NEAR(total(f.sim->mVariantRun->output.images[0].array), disc / 13, 0.1 * disc / 13);
    EXPECT_EQ(log, QStringList({QStringLiteral("Calculating Tilt #1 of 13"), QStringLiteral("IDLE"),
                                QStringLiteral("Calculating Tilt #2 of 13")}));
    f.sim->mRunControl.stop = nullptr;
    f.sim->mRunControl.log = nullptr;

    // Refused: a pattern beyond the potentials' g-max, and an empty stacking.
    p.gMax = 3.0f;
    EXPECT_FALSE(f.sim->RunCommand('indp', &handled, error));
    EXPECT_TRUE(error.contains("gmax is greater than gmax for the calculated potential")) << error.toStdString();
    LayeredFixture empty(Layers({2.0f}, {}));
    ASSERT_TRUE(empty.sim->GetCommandStatus('indp', &enabled, nullptr));
    EXPECT_FALSE(enabled);
    EXPECT_FALSE(empty.sim->RunCommand('indp', &handled, error));
    EXPECT_EQ(error, QStringLiteral("No phase-grating sequence has been specified"));
}

} // namespace
