// Scans through the 'stem' command on opened documents: the HAADF contrast
// of SrTiO3 [001] (Sr columns brightest, then Ti-O, O weakest, with the
// square symmetry of the projected cell), the scan grid of a whole cell, a
// stop that keeps the rows computed, line scans, probe propagation, and the
// settings the document keeps across runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstring>

#include <QTemporaryDir>

#include "microscope/TMicroscope.h"
#include "simulation/engine/SimulationProgress.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/stemcbed/STEMProbe.h"
#include "simulation/stemcbed/TSTEMParameters.h"
#include "simulation/stemcbed/TSTEMResult.h"
#include "simulation/engine/ProjectedPotential.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/ZoneAxisCell.h"
#include "simulation/stemcbed/STEMSlices.h"
#include "tests/simulation/engine/SpecimenFixtures.h"

namespace stem_scan_test {

using namespace specimen_fixtures;

struct TOpened {
    QTemporaryDir dir;
    std::unique_ptr<TSimulationDocument> doc;
    TSimulation* sim = nullptr;
};

std::unique_ptr<TOpened> OpenText(const char* name, const QByteArray& text)
{
    auto o = std::make_unique<TOpened>();
    QString error;
    o->doc = OpenDocument(o->dir, name, text, error);
    EXPECT_TRUE(o->doc) << error.toStdString();
    if (o->doc)
        o->sim = o->doc->Simulation();
    return o;
}

// Thickness range of the run: one output at t (A).
void OneThickness(TSimulation& sim, double t)
{
    sim.mThicknessStart = float(t);
    sim.mThicknessEnd = float(t);
    sim.mThicknessIncrement = 0.0f;
}

// One atom at (0.5, 0.5, z) of an 8 x 8 x 2 A cell, run 4 A thick.
std::unique_ptr<TOpened> OneAtomCell(const char* symbol, const char* z = "0.5")
{
    const QByteArray line = QByteArray("1 ") + symbol + " 0.5 0.5 " + z + " 0.5 1.0\n";
    auto o = OpenText("cell.at", AtText(8, 8, 2, 90, 90, 90, "1", "0 0 1", 1, line.constData()));
    if (o->sim)
        OneThickness(*o->sim, 4.0);
    return o;
}

TSTEMParameters& Settings(TSimulation& sim)
{
    if (!sim.mSTEMParameters)
        sim.mSTEMParameters = std::make_shared<TSTEMParameters>(&sim);
    TSTEMParameters& p = *sim.mSTEMParameters;
    p.microscope.focus = 0.0f;
    p.microscope.cs3 = 0.0f;
    p.microscope.cs5 = 0.0f;
    p.microscope.astigmatism2FoldMagnitude = 0.0f;
    p.microscope.astigmatism3FoldMagnitude = 0.0f;
    p.microscope.comaMagnitude = 0.0f;
    p.dynamicCalculation = false;
    p.oversampleImage = false;
    p.pointSpreadFunction = 0.0f;  // the source-size blur has its own tests
    return p;
}

// A 32-point probe window at 0.0625 A, every `increment`th pixel scanned.
TSTEMParameters& SmallProbeScan(TSimulation& sim, int increment)
{
    TSTEMParameters& p = Settings(sim);
    p.samplingPoints = 32;
    p.probeSampling = 0.0625f;
    p.scanIncrement = increment;
    return p;
}

// A line across the middle of the one-atom cell, every second pixel of a
// 64-point probe window at 0.0625 A.
TSTEMParameters& LineAcrossTheColumn(TSimulation& sim)
{
    TSTEMParameters& p = Settings(sim);
    p.samplingPoints = 64;
    p.probeSampling = 0.0625f;
    p.scanIncrement = 2;
    p.scanMode = kSTEMLineScan;
    p.lineStart = {0.0, 0.5};
    p.lineEnd = {1.0, 0.5};
    return p;
}

float Pixel(const TSTEMResultImage& image, int x, int y) { return *image.array.At(x, y); }

} // namespace stem_scan_test

using namespace stem_scan_test;

TEST(STEMScan, HAADFOfStrontiumTitanateOrdersTheColumnsAndKeepsTheSquareSymmetry)
{
    auto o = OpenText("SrTiO3.at", ReadEngineFixture("SrTiO3.at"));
    ASSERT_TRUE(o->sim);
    TSimulation& sim = *o->sim;
    const double a = 3.905;
    OneThickness(sim, 4 * a);
    TSTEMParameters& p = Settings(sim);
    // 3 x 3 cells at 80 pixels per cell; the scan covers the middle cell
    // corner to corner every 8 pixels, so Sr sits on the corners of an
    // 11 x 11 image, Ti-O at its centre and O halfway along its edges.
    p.extendSpecimen = true;
    p.extendCellsWide = p.extendCellsHigh = 3;
    p.probeSampling = float(a / 80.0);
    p.samplingPoints = 128;
    p.probeAngle = 23.0f;
    p.innerAperture = 50.0f;
    p.outerAperture = 200.0f;
    p.numSlices = 2;
    p.subslicePotential = true;
    p.scanIncrement = 8;
    p.scanArea = TDoubleRect{1.0 / 3.0, 1.0 / 3.0, 0.67, 0.67};
    p.scanMode = kSTEMAreaScan;
    QString error;
    bool handled = false;
    ASSERT_TRUE(sim.RunCommand('stem', &handled, error)) << error.toStdString();
    ASSERT_TRUE(sim.mSTEMResult);
    ASSERT_EQ(sim.mSTEMResult->images.size(), 1u);
    const TSTEMResultImage& image = sim.mSTEMResult->images[0];
    ASSERT_EQ(image.array.Width(), 11);
    ASSERT_EQ(image.array.Height(), 11);

    const float sr = Pixel(image, 0, 0), tio = Pixel(image, 5, 5), ox = Pixel(image, 5, 0);
    EXPECT_GT(sr, 1.3f * tio) << sr << " " << tio;
    EXPECT_GT(tio, 1.3f * ox) << tio << " " << ox;
    EXPECT_GT(ox, 2.0f * Pixel(image, 4, 0)) << "an O column against the space beside it";
    EXPECT_GT(sr, 0.0f);
    for (int c : {0, 10})
        for (int r : {0, 10})
            EXPECT_NEAR(Pixel(image, c, r), sr, 0.02 * sr);

    // 4mm: both mirrors and the quarter turn map the image onto itself.
    double worst = 0;
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 11; ++x) {
            const double v = Pixel(image, x, y);
            worst = std::max({worst, std::abs(v - Pixel(image, 10 - x, y)), std::abs(v - Pixel(image, x, 10 - y)),
                              std::abs(v - Pixel(image, y, 10 - x))});
        }
    EXPECT_LT(worst, 0.01 * sr);
    EXPECT_NEAR(image.width, 0.3367 * 3 * a, 1e-3);
}

TEST(STEMScan, WholeCellGridStopAndSettingsKeptByTheDocument)
{
    // One Cu atom in an 8 A cell: 128 pixels, every 4th scanned.
    auto o = OneAtomCell("Cu");
    ASSERT_TRUE(o->sim);
    TSimulation& sim = *o->sim;
    TSTEMParameters& p = SmallProbeScan(sim, 4);
    p.useFrozenPhonons = true;
    p.numConfigurations = 2;
    p.microscope.focus = -77.0f;
    QString error;
    bool handled = false;
    ASSERT_TRUE(sim.RunCommand('stem', &handled, error)) << error.toStdString();
    ASSERT_EQ(sim.mSTEMResult->images.size(), 1u);
    EXPECT_EQ(sim.mSTEMResult->images[0].array.Width(), 32);
    EXPECT_EQ(sim.mSTEMResult->images[0].array.Height(), 32);
    EXPECT_TRUE(sim.mSTEMResult->note.isEmpty());
    // The run spent the frozen-phonon flag in its own copy only; the focus edited for it is the simulation's.
    EXPECT_TRUE(sim.mSTEMParameters->useFrozenPhonons);
    EXPECT_FLOAT_EQ(sim.mMicroscope->focus, -77.0f);

    // A stop after the fourth line: the rows computed stay, the rest are 0, and the run says so.
    std::atomic<bool> stop{false};
    sim.mRunControl.stop = &stop;
    sim.mRunControl.progress = [&stop](int done, int) {
        if (done == 4)
            stop.store(true);
    };
    p.useFrozenPhonons = false;
    ASSERT_TRUE(sim.RunCommand('stem', &handled, error)) << error.toStdString();
    const TSTEMResultImage& stopped = sim.mSTEMResult->images[0];
    EXPECT_FALSE(sim.mSTEMResult->note.isEmpty());
    for (int x = 0; x < 32; ++x) {
        EXPECT_GT(Pixel(stopped, x, 3), 0.0f);
        EXPECT_EQ(Pixel(stopped, x, 4), 0.0f);
        EXPECT_EQ(Pixel(stopped, x, 31), 0.0f);
    }
    sim.mRunControl.stop = nullptr;
    sim.mRunControl.progress = nullptr;

    // Bad settings run nothing and name the field.
    p.scanIncrement = 0;
    sim.mSTEMResult.reset();
    EXPECT_FALSE(sim.RunCommand('stem', &handled, error));
    EXPECT_TRUE(error.contains(QStringLiteral("Scan Increment"))) << error.toStdString();
    EXPECT_FALSE(sim.mSTEMResult);
}

TEST(STEMScan, LinesInBatchesGiveTheSameImageAndStopBetweenLines)
{
    auto o = OneAtomCell("Cu");
    ASSERT_TRUE(o->sim);
    TSimulation& sim = *o->sim;
    SmallProbeScan(sim, 8);
    QString error;
    bool handled = false;
    ASSERT_TRUE(sim.RunCommand('stem', &handled, error)) << error.toStdString();
    const TSTEMResultImage whole = sim.mSTEMResult->images.at(0);

    sim.mSTEMBatchLines = true;
    ASSERT_TRUE(sim.RunCommand('stem', &handled, error)) << error.toStdString();
    EXPECT_FALSE(sim.mSTEMBatchLines) << "the flag serves one run";
    const TSTEMResultImage& batched = sim.mSTEMResult->images.at(0);
    ASSERT_EQ(batched.array.Width(), whole.array.Width());
    ASSERT_EQ(batched.array.Height(), whole.array.Height());
    for (int y = 0; y < whole.array.Height(); ++y)
        for (int x = 0; x < whole.array.Width(); ++x)
            ASSERT_FLOAT_EQ(Pixel(batched, x, y), Pixel(whole, x, y)) << x << "," << y;

    // A stop raised after the second line leaves the later lines at 0.
    std::atomic<bool> stop{false};
    sim.mRunControl.stop = &stop;
    sim.mRunControl.progress = [&stop](int done, int) {
        if (done == 2)
            stop.store(true);
    };
    sim.mSTEMBatchLines = true;
    ASSERT_TRUE(sim.RunCommand('stem', &handled, error)) << error.toStdString();
    sim.mRunControl.stop = nullptr;
    sim.mRunControl.progress = nullptr;
    const TSTEMResultImage& stopped = sim.mSTEMResult->images.at(0);
    EXPECT_FALSE(sim.mSTEMResult->note.isEmpty());
    for (int x = 0; x < stopped.array.Width(); ++x) {
        EXPECT_FLOAT_EQ(Pixel(stopped, x, 1), Pixel(whole, x, 1));
        EXPECT_EQ(Pixel(stopped, x, 2), 0.0f);
    }
}

TEST(STEMScan, LineScanCrossesTheColumn)
{
    auto o = OneAtomCell("Au");
    ASSERT_TRUE(o->sim);
    TSimulation& sim = *o->sim;
    TSTEMParameters& p = LineAcrossTheColumn(sim);
    QString error;
    bool handled = false;
    ASSERT_TRUE(sim.RunCommand('stem', &handled, error)) << error.toStdString();
    ASSERT_EQ(sim.mSTEMResult->images.size(), 1u);
    const TSTEMResultImage& line = sim.mSTEMResult->images[0];
    // 0.999 x 8 A in 0.0625 A pixels: 127 pixels, every second one.
    ASSERT_EQ(line.array.Width(), 64);
    int brightest = 0;
    for (int i = 0; i < line.array.Width(); ++i)
        if (Pixel(line, i, 0) > Pixel(line, brightest, 0))
            brightest = i;
    EXPECT_NEAR(brightest, 32, 1) << "the column at x = 0.5";
    EXPECT_GT(Pixel(line, brightest, 0), 5.0f * Pixel(line, 0, 0));

}

namespace stem_scan_test {

// The probe's intensity summed over a section.
double SectionIntensity(const TArray& wave)
{
    double sum = 0;
    const int count = wave.Width() * wave.Height();
    for (int i = 0; i < count; ++i)
        sum += double(wave.Data()[2 * i]) * wave.Data()[2 * i] + double(wave.Data()[2 * i + 1]) * wave.Data()[2 * i + 1];
    return sum;
}

// The sections of a result volume as complex images.
std::vector<TArray> SectionsOf(const TSTEMResultVolume& v)
{
    std::vector<TArray> sections;
    if (v.voxels)
        for (int z = 0; z < v.voxels->Nz(); ++z)
            sections.emplace_back(v.voxels->Nx(), v.voxels->Ny(), TArray::kComplex, v.voxels->Section(z));
    return sections;
}

// Largest difference of two complex waves of the same size.
double WorstDifference(const TArray& a, const TArray& b)
{
    double worst = 0;
    for (int i = 0; i < a.Width() * a.Height(); ++i)
        worst = std::max(worst, std::hypot(double(a.Data()[2 * i]) - b.Data()[2 * i],
                                           double(a.Data()[2 * i + 1]) - b.Data()[2 * i + 1]));
    return worst;
}

// The engine's probe of the settings at another focus on the run's grid.
TArray ProbeAtFocus(TSTEMParameters p, double a, double b, float focus)
{
    p.microscope.focus = focus;
    TSTEMGrid g;
    QString error;
    TArray probe(1, 1, TArray::kComplex);
    EXPECT_TRUE(SetUpSTEMGrid(p, a, b, 90.0, g, error) && CalculateFocussedSTEMProbe(p, g, probe, error))
        << error.toStdString();
    return probe;
}

} // namespace stem_scan_test

// Probe propagation slices as the specimen does: four slices per cell over
// three cells of 2 A are twelve sections 0.5 A apart (each logged as it is
// computed). Away from the one atom the probe goes as in vacuum, so section
// s is the probe at the focus plus (s + 1) x 0.5 A. The position is the
// pixel it falls in (x = 0.51 on 64 pixels is column 32, not 33). Cut for
// sub-slicing, every slice has its own potential, so the slices before the
// atom's leave the probe as in vacuum; a stop leaves no volume.
TEST(STEMScan, ProbePropagationSlicesAsTheSpecimenAndStartsInThePixelOfThePosition)
{
    // A 4 x 4 x 2 A cell (64 x 64 pixels) cut into 4 slices per cell, one C atom in a corner.
    QByteArray text = AtText(4, 4, 2, 90, 90, 90, "1", "0 0 1", 1, "1 C 0 0 0.9 0.5 1.0\n");
    text.replace("\n1 1 0 0 0\n", "\n1 4 0 0 0\n");
    auto o = OpenText("quarters.at", text);
    ASSERT_TRUE(o->sim);
    TSimulation& sim = *o->sim;
    ASSERT_EQ(sim.mSpecimen->slicesPerCell, 4);
    ASSERT_EQ(sim.mSpecimen->subSlicing, 0);
    OneThickness(sim, 6.0);
    TSTEMParameters& p = Settings(sim);
    p.samplingPoints = 32;
    p.probeSampling = 0.0625f;
    p.microscope.focus = -20.0f;
    p.scanMode = kSTEMProbePropagation;
    p.numSlices = 1;  // the settings' slicing is the scans'
    p.subslicePotential = false;
    p.lineStart = {0.5, 0.5};
    QStringList log;
    sim.mRunControl.log = [&log](const QString& line) { log << line; };
    QString error;
    bool handled = false;
    ASSERT_TRUE(sim.RunCommand('stem', &handled, error)) << error.toStdString();
    ASSERT_EQ(sim.mSTEMResult->volumes.size(), 1u);
    const TSTEMResultVolume& volume = sim.mSTEMResult->volumes[0];
    EXPECT_EQ(volume.name, QStringLiteral("Probe Propagation 3D"));
    const std::vector<TArray> sections = SectionsOf(volume);
    ASSERT_EQ(sections.size(), 12u);
    EXPECT_NEAR(volume.depth, 6.0, 1e-6);
    QStringList slices = log.filter(QStringLiteral("Calc. Slice #"));
    ASSERT_EQ(slices.size(), 12);
    EXPECT_EQ(slices.front(), QStringLiteral("Calc. Slice # 1 of 12"));
    EXPECT_EQ(slices.back(), QStringLiteral("Calc. Slice # 12 of 12"));
    const double incident = SectionIntensity(sections[0]);
    for (size_t s = 0; s < sections.size(); ++s) {
        const TArray& wave = sections[s];
        ASSERT_TRUE(wave.IsComplex());
        ASSERT_EQ(wave.Width(), 32);
        EXPECT_NEAR(SectionIntensity(wave) / incident, 1.0, 1e-3) << "section " << s;
        const TArray vacuum = ProbeAtFocus(p, 4.0, 4.0, p.microscope.focus + 0.5f * float(s + 1));
        EXPECT_LT(WorstDifference(wave, vacuum), 1e-2) << "section " << s << " (amplitude about 10 at the centre)";
    }

    // 0.51 of 64 pixels is pixel 32.64: the run starts in column 32, as at 0.5; column 33 differs.
    const auto sectionsAt = [&](double x) {
        p.lineStart = {x, 0.5};
        EXPECT_TRUE(sim.RunCommand('stem', &handled, error)) << error.toStdString();
        return sim.mSTEMResult->volumes.empty() ? std::vector<TArray>{} : SectionsOf(sim.mSTEMResult->volumes[0]);
    };
    const std::vector<TArray> at51 = sectionsAt(0.51), at33 = sectionsAt(33.0 / 64.0);
    ASSERT_EQ(at51.size(), 12u);
    ASSERT_EQ(at33.size(), 12u);
    EXPECT_EQ(std::memcmp(at51[11].Data(), sections[11].Data(), sizeof(float) * 2 * 32 * 32), 0);
    EXPECT_NE(std::memcmp(at33[11].Data(), sections[11].Data(), sizeof(float) * 2 * 32 * 32), 0);

    // Cut for sub-slicing (two slices per cell, each with its own atoms): the
    // atom at z = 0.9 lies in the second, so the probe on it goes through the
    // first as through vacuum and is changed by the second.
    auto cut = std::make_shared<TSpecimen>(*sim.mSpecimen);
    SetSubSlicingOptions(*cut, 1);
    ASSERT_EQ(cut->slicesPerCell, 2);
    sim.mSTEMSpecimen = cut;
    p.lineStart = {0.0, 0.0};
    ASSERT_TRUE(sim.RunCommand('stem', &handled, error)) << error.toStdString();
    ASSERT_EQ(sim.mSTEMResult->volumes.size(), 1u);
    const std::vector<TArray> onAtom = SectionsOf(sim.mSTEMResult->volumes[0]);
    ASSERT_EQ(onAtom.size(), 6u);
    EXPECT_LT(WorstDifference(onAtom[0], ProbeAtFocus(p, 4.0, 4.0, p.microscope.focus + 1.0f)), 1e-2);
    EXPECT_GT(WorstDifference(onAtom[1], ProbeAtFocus(p, 4.0, 4.0, p.microscope.focus + 2.0f)), 0.1);

    // A stop raised during the third slice: no volume, and the run says so.
    std::atomic<bool> stop{false};
    sim.mRunControl.stop = &stop;
    sim.mRunControl.log = [&stop](const QString& line) {
        if (line.startsWith(QStringLiteral("Calc. Slice # 3 ")))
            stop.store(true);
    };
    ASSERT_TRUE(sim.RunCommand('stem', &handled, error)) << error.toStdString();
    sim.mRunControl.stop = nullptr;
    sim.mRunControl.log = nullptr;
    EXPECT_TRUE(sim.mSTEMResult->volumes.empty());
    EXPECT_TRUE(sim.mSTEMResult->note.contains(QStringLiteral("stopped after 3 slices")))
        << sim.mSTEMResult->note.toStdString();
}

// The probe starts where the position lies in the cell as drawn, x from the
// left edge along a and y from the top edge down (1 - the fraction along b):
// on a gold column at 0.25 a + 0.25 b, that is at (0.25, 0.75), the first
// slice changes the probe at once; at (0.25, 0.25) and at (0.75, 0.75), 4 A
// from the column and beyond the 2 A probe window, it passes as through vacuum.
TEST(STEMScan, ProbePropagationStartsOnTheColumnAtItsPosition)
{
    auto o = OpenText("gold.at", AtText(8, 8, 2, 90, 90, 90, "1", "0 0 1", 1, "1 Au 0.25 0.25 0.5 0.5 1.0\n"));
    ASSERT_TRUE(o->sim);
    TSimulation& sim = *o->sim;
    OneThickness(sim, 2.0);
    TSTEMParameters& p = Settings(sim);
    p.samplingPoints = 32;
    p.probeSampling = 0.0625f;
    p.scanMode = kSTEMProbePropagation;
    p.numSlices = 1;
    p.subslicePotential = false;
    const TArray vacuum = ProbeAtFocus(p, 8.0, 8.0, p.microscope.focus + 2.0f);
    const struct {
        double x, y;
        bool onColumn;
    } cases[] = {{0.25, 0.75, true}, {0.25, 0.25, false}, {0.75, 0.75, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        p.lineStart = {c.x, c.y};
        QString error;
        bool handled = false;
        ASSERT_TRUE(sim.RunCommand('stem', &handled, error)) << error.toStdString();
        ASSERT_EQ(sim.mSTEMResult->volumes.size(), 1u);
        const std::vector<TArray> sections = SectionsOf(sim.mSTEMResult->volumes[0]);
        ASSERT_EQ(sections.size(), 1u);
        const double change = WorstDifference(sections[0], vacuum);
        if (c.onColumn)
            EXPECT_GT(change, 1.0) << "amplitude about 10 at the centre";
        else
            EXPECT_LT(change, 1e-2);
    }
}

namespace stem_scan_test {

// What the engine tells the simulations' progress dialog, as a shown dialog would get it.
struct TRecordedProgress final : TSimulationProgressDisplay {
    QStringList calls;
    bool IsShown() const override { return true; }
    void Restart(const char* title, int target) override
    {
        calls << QStringLiteral("title %1 %2").arg(QString::fromUtf8(title ? title : "-")).arg(target);
    }
    void Begin(const char* title, int target) override { Restart(title, target); }
    void Advance(int step, bool show, const char* text) override
    {
        calls << QStringLiteral("%1 %2 %3").arg(step).arg(show ? "shown" : "-").arg(QString::fromUtf8(text ? text : "-"));
    }
    void Close() override {}
    void SetTitle(const char* title) override { calls << QStringLiteral("renamed %1").arg(QString::fromUtf8(title)); }
    ~TRecordedProgress() override { SetSimulationProgressDisplay(nullptr); }
};

} // namespace stem_scan_test

// The progress dialog follows a scan step by step: the set-up, the counted
// potentials, each line about to be computed with the bar (so the dialog
// shows the time left), then the outputs, and for rings the output window;
// a line scan shows its potentials without a bar and names its positions.
TEST(STEMScan, ProgressDialogNamesEveryStepAndCountsTheLines)
{
    TRecordedProgress progress;
    SetSimulationProgressDisplay(&progress);
    auto o = OneAtomCell("Cu");
    ASSERT_TRUE(o->sim);
    TSimulation& sim = *o->sim;
    TSTEMParameters& p = SmallProbeScan(sim, 32);  // 128 pixels: 4 x 4 positions
    QString error;
    bool handled = false;
    ASSERT_TRUE(sim.RunCommand('stem', &handled, error)) << error.toStdString();
    const QString title = QStringLiteral("Calculating Multislice STEM Images");
    const QStringList expected{
        "title " + title + " 0",
        "0 shown Setting up Atomic Configuration..",
        "title " + title + " 0",
        "0 shown Calculating Potentials...",
        "title " + title + " 1",
        "1 shown Computing Fourier Coefficients...",
        "title " + title + " 0",
        "0 shown Calculating Phasegratings...",
        "title " + title + " 4",
        "0 shown Calculating Line #   1 of    4  ",
        "1 shown Calculating Line #   2 of    4  ",
        "1 shown Calculating Line #   3 of    4  ",
        "1 shown Calculating Line #   4 of    4  ",
        "1 shown Calculating Line #   4 of    4  ",
        "title Setting up Output 0",
        "0 shown Creating output images...",
    };
    EXPECT_EQ(progress.calls, expected) << progress.calls.join('|').toStdString();

    progress.calls.clear();
    p.dynamicCalculation = true;
    ASSERT_TRUE(sim.RunCommand('stem', &handled, error)) << error.toStdString();
    ASSERT_GE(progress.calls.size(), 2);
    // The rings' potential spectrum is made under its own title, after the potentials.
    const QString spectrum = QStringLiteral("renamed Preparing the Power spectrum of the potential....");
    EXPECT_EQ(progress.calls.count(spectrum), 1) << progress.calls.join('|').toStdString();
    EXPECT_GT(progress.calls.indexOf(spectrum), progress.calls.lastIndexOf("1 shown Computing Fourier Coefficients..."));
    EXPECT_EQ(progress.calls.mid(progress.calls.size() - 4),
              (QStringList{"title Setting up Output 0", "0 shown Creating output images...",
                           "title Setting up Output 0", "0 shown Setting up Output Window..."}));

    progress.calls.clear();
    LineAcrossTheColumn(sim);
    ASSERT_TRUE(sim.RunCommand('stem', &handled, error)) << error.toStdString();
    const QStringList line{
        "title " + title + " 0",
        "0 shown Setting up Atomic Configuration..",
        "title " + title + " 0",
        "0 shown Calculating Projected Potentials...",
        "title " + title + " 0",
        "0 shown Calculating Phasegratings...",
        "title " + title + " 0",
        "0 shown Calculating Intensities for 64 Positions...",
        "title " + title + " 0",
        "0 shown Finished Calculating Intensities for 64 Positions",
        "title Setting up Output 0",
        "0 shown Creating output images...",
    };
    EXPECT_EQ(progress.calls, line) << progress.calls.join('|').toStdString();

    // Frozen phonons count their configurations, naming the next one after each.
    progress.calls.clear();
    SmallProbeScan(sim, 32).useFrozenPhonons = true;
    sim.mSTEMParameters->scanMode = kSTEMAreaScan;
    sim.mSTEMParameters->numConfigurations = 3;
    ASSERT_TRUE(sim.RunCommand('stem', &handled, error)) << error.toStdString();
    const QStringList frozen{
        "0 shown Setting up Atomic Configuration..",
        "title " + title + " 0",
        "0 shown Calculating Potentials...",
        "title " + title + " 3",
        "0 shown Calculating Frozen Phonon Potentials # 1...",
        "1 shown Calculating Frozen Phonon Potential # 2...",
        "1 shown Calculating Frozen Phonon Potential # 3...",
        "title " + title + " 0",
        "0 shown Calculating Phasegratings...",
    };
    EXPECT_EQ(progress.calls.mid(1, frozen.size()), frozen) << progress.calls.join('|').toStdString();
}

// The dialogs' preview probe is drawn on the oblique grid after a scan,
// and the detector-segment preview decides it: on for anything but a line
// scan over the whole cell, off otherwise.
TEST(STEMScan, ScansSetTheObliqueGridAndTheSegmentPreviewDecidesIt)
{
    const bool saved = UseObliqueGrid.load();
    auto o = OneAtomCell("Cu");
    ASSERT_TRUE(o->sim);
    TSimulation& sim = *o->sim;
    TSTEMParameters& p = SmallProbeScan(sim, 32);
    QString error;
    bool handled = false;
    struct TCase {
        int mode;
        TDoubleRect area;
        bool segments;
        bool oblique;
    };
    const TDoubleRect whole{0, 0, 1, 1}, part{0, 0, 0.5, 1};
    for (const TCase& c : {TCase{kSTEMLineScan, whole, false, true}, TCase{kSTEMLineScan, whole, true, false},
                           TCase{kSTEMAreaScan, whole, true, true}, TCase{kSTEMAreaScan, part, true, false},
                           TCase{kSTEMAreaScan, part, false, true}, TCase{kSTEMProbePropagation, whole, true, true}}) {
        UseObliqueGrid = !c.oblique;
        p.scanMode = c.mode;
        p.scanArea = c.area;
        sim.mSTEMDetectorSegments = c.segments;
        ASSERT_TRUE(sim.RunCommand('stem', &handled, error)) << error.toStdString();
        EXPECT_EQ(UseObliqueGrid.load(), c.oblique) << c.mode << (c.segments ? " segments" : " scan");
    }
    UseObliqueGrid = saved;
}

// Showing the inputs instead of scanning: the probe's azimuthal sum beside
// probe, detector and propagator, each ring holding the sum of the probe's
// intensity over it (summed here from the probe image); the line scan adds
// the average potential with the line and its scan positions marked.
TEST(STEMScan, ShownInputsHoldTheProbesAzimuthalSumAndTheLineOverTheAveragePotential)
{
    auto o = OneAtomCell("Au");
    ASSERT_TRUE(o->sim);
    TSimulation& sim = *o->sim;
    TSTEMParameters& p = SmallProbeScan(sim, 8);
    p.showCalculationInputs = true;
    p.showEachPotential = true;  // only beside a scan
    p.numSlices = 1;
    p.subslicePotential = false;
    QString error;
    bool handled = false;
    ASSERT_TRUE(sim.RunCommand('stem', &handled, error)) << error.toStdString();
    ASSERT_EQ(sim.mSTEMResult->stacks.size(), 1u);
    EXPECT_EQ(sim.mSTEMResult->stacks[0].name, QStringLiteral("Calculated Potentials"));
    const auto named = [&sim](const char* name) -> const TSTEMResultImage* {
        for (const TSTEMResultImage& image : sim.mSTEMResult->images)
            if (image.name == QLatin1String(name))
                return &image;
        return nullptr;
    };
    const TSTEMResultImage* probe = named("CalculateFocussedSTEMProbe Probe");
    const TSTEMResultImage* rings = named("AzimuthalSum of Probe");
    const TSTEMResultImage* detector = named("Detector");
    ASSERT_TRUE(probe && rings && detector && named("Propagator"));
    // The probe itself (complex) over the probe window in A; the detector over
    // N reciprocal pixels in 1/A.
    ASSERT_TRUE(probe->array.IsComplex());
    const int n = probe->array.Width(), c = n / 2;
    EXPECT_NEAR(probe->width, n * 0.0625, 1e-9);
    EXPECT_EQ(probe->unit, 1);
    EXPECT_NEAR(detector->width, n * (1.0 / (n * 0.0625)), 1e-9);
    EXPECT_EQ(detector->unit, 4);
    const auto intensity = [&](int x, int y) {
        const float* z = probe->array.Data() + 2 * (size_t(y) * n + x);
        return double(z[0]) * z[0] + double(z[1]) * z[1];
    };
    for (const int r : {0, 2, 5, 9}) {
        double ring = 0;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                if (std::lround(std::hypot(x - c, y - c)) == r)
                    ring += intensity(x, y);
        EXPECT_NEAR(Pixel(*rings, c + r, c), ring, 1e-3 * ring + 1e-6) << "ring " << r;
        EXPECT_NEAR(Pixel(*rings, c, c - r), ring, 1e-3 * ring + 1e-6) << "ring " << r;
    }
    EXPECT_EQ(named("Average Potential"), nullptr) << "the area scan has no line";
    // The propagator itself, centred: 1/N^2 at g = 0 and the Fresnel phase
    // pi lambda dz g^2 one reciprocal pixel away (dz = the 2 A cell).
    const TSTEMResultImage* propagator = named("Propagator");
    ASSERT_TRUE(propagator->array.IsComplex());
    const auto value = [&](int x, int y) {
        const float* z = propagator->array.Data() + 2 * (size_t(y) * n + x);
        return std::complex<double>(z[0], z[1]);
    };
    EXPECT_NEAR(std::abs(value(c, c)), 1.0 / (double(n) * n), 1e-9);
    const double volts = 1000.0 * p.microscope.voltage;
    const double lambda = 12.2643 / std::sqrt(volts * (1.0 + 0.97848e-6 * volts));
    const double dk = 1.0 / (n * 0.0625);
    EXPECT_NEAR(std::abs(std::arg(value(c + 1, c) / value(c, c))), 3.14159265358979 * lambda * 2.0 * dk * dk, 1e-4);

    LineAcrossTheColumn(sim).showCalculationInputs = true;
    ASSERT_TRUE(sim.RunCommand('stem', &handled, error)) << error.toStdString();
    ASSERT_TRUE(named("AzimuthalSum of Probe"));
    const TSTEMResultImage* average = named("Average Potential");
    ASSERT_TRUE(average);
    // 128 x 128 grid (rows counted up the cell): the 64 positions on the
    // row of y = 0.5; the line marked from the start to 0.99 of the end, so
    // from y = 0.5 down to 0.495, within a pixel of that row.
    const int w = average->array.Width(), h = average->array.Height();
    ASSERT_EQ(w, 128);
    int positions = 0, strays = 0;
    std::vector<int> markedColumns(size_t(w), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float v = Pixel(*average, x, y);
            positions += v == 160.0f && y == 64;
            if (v == 160.0f || v == 250.0f) {
                strays += y != 64 && y != 65;
                markedColumns[size_t(x)] = 1;
            }
        }
    EXPECT_EQ(positions, 64);
    EXPECT_EQ(strays, 0);
    for (int x = 0; x < 127; ++x)
        EXPECT_TRUE(markedColumns[size_t(x)]) << "column " << x;
    EXPECT_GT(Pixel(*average, 64, 32), Pixel(*average, 0, 32)) << "the column's potential about the middle";
}

#include "image/PixelDataType.h"
#include "simulation/engine/variants/VariantRun.h"

namespace stem_tilt_test {

struct TMRCView {
    QByteArray bytes;
    std::int32_t Int(int word) const
    {
        std::int32_t v;
        std::memcpy(&v, bytes.constData() + 4 * word, 4);
        return v;
    }
    float Float(int word) const
    {
        float v;
        std::memcpy(&v, bytes.constData() + 4 * word, 4);
        return v;
    }
};

TMRCView ReadMRC(const QString& path)
{
    QFile f(path);
    TMRCView v;
    if (f.open(QIODevice::ReadOnly))
        v.bytes = f.readAll();
    return v;
}

} // namespace stem_tilt_test

TEST(STEMTiltSeries, MRCHoldsScaledIntensitiesOfEveryTiltWithStatisticsOverAllSections)
{
    using namespace stem_tilt_test;
    auto o = OneAtomCell("Au", "0.0");
    ASSERT_TRUE(o->sim);
    TSimulation& sim = *o->sim;
    TSTEMParameters& p = Settings(sim);
    p.samplingPoints = 32;
    p.scanIncrement = 8;
    p.scanArea = TDoubleRect{0.0, 0.0, 0.5, 1.0};  // the upper half
    QString error;
    // Not set up yet: refused, nothing written.
    EXPECT_FALSE(sim.CalculateSTEMTiltSeries(error));
    EXPECT_FALSE(error.isEmpty());

    sim.mVariantRun = std::make_shared<TVariantRun>();
    TTiltSeriesSettings& t = sim.mVariantRun->tilt;
    sim.mVariantRun->tiltReady = true;
    t.startAngle = 0;
    t.endAngle = 30;
    t.incrementAngle = 10;
    t.outputKind = 0;
    t.dataType = kPixelInt16;
    t.kValue = 5000;
    t.bValue = 0;
    t.baseName = QStringLiteral("stemtilt_");
    ASSERT_TRUE(sim.CalculateSTEMTiltSeries(error)) << error.toStdString();
    const TMRCView mrc = ReadMRC(o->dir.filePath(QStringLiteral("stemtilt_.mrc")));
    // 128 x 64 pixels scanned every 8: 16 x 8 positions, 3 tilts, 2 bytes each.
    ASSERT_EQ(mrc.bytes.size(), 1024 + 16 * 8 * 3 * 2);
    EXPECT_EQ(mrc.Int(0), 16);
    EXPECT_EQ(mrc.Int(1), 8);
    EXPECT_EQ(mrc.Int(2), 3);
    EXPECT_EQ(mrc.Int(3), 1) << "mode 1 for 16-bit integers";
    EXPECT_NEAR(mrc.Float(10), 8.0, 1e-4) << "x length: the scanned width";
    EXPECT_NEAR(mrc.Float(11), 4.0, 1e-4) << "y length: the scanned height";
    // The values: intensities times 5000, none truncated to 0 at the column.
    std::vector<std::int16_t> values(16 * 8 * 3);
    std::memcpy(values.data(), mrc.bytes.constData() + 1024, values.size() * 2);
    double lo = 1e9, hi = -1e9;
    for (std::int16_t v : values) {
        lo = std::min<double>(lo, v);
        hi = std::max<double>(hi, v);
    }
    EXPECT_GT(hi, 10.0);
    EXPECT_NEAR(mrc.Float(19), lo, 1.0) << "dmin over every section";
    EXPECT_NEAR(mrc.Float(20), hi, 1.0) << "dmax over every section";
    // The tilts differ: a turned column projects elsewhere.
    int differ = 0;
    for (int i = 0; i < 16 * 8; ++i)
        differ += values[size_t(i)] != values[size_t(2 * 16 * 8 + i)];
    EXPECT_GT(differ, 0);

    // Into a stack instead: one unnamed stack of the three tilts, each named by its
    // tilt, the same scans; the progress names the steps and counts every line.
    t.outputKind = 1;
    t.kValue = 1;
    {
        TRecordedProgress progress;
        SetSimulationProgressDisplay(&progress);
        ASSERT_TRUE(sim.CalculateSTEMTiltSeries(error)) << error.toStdString();
        const QString all = progress.calls.join('|');
        ASSERT_GE(progress.calls.size(), 4) << all.toStdString();
        EXPECT_EQ(progress.calls.mid(0, 3),
                  (QStringList{"title Calculating Tilt Series 24", "0 shown Computing STEM Images",
                               "0 shown Calculating Projected Potentials for all slices..."}))
            << all.toStdString();
        for (int k = 1; k <= 3; ++k)
            EXPECT_EQ(progress.calls.count(QStringLiteral("renamed Calculating tilt #%1").arg(k)), 1) << all.toStdString();
        EXPECT_EQ(progress.calls.count("1 shown Calculating Line #   2 of    8  "), 3) << all.toStdString();
        EXPECT_EQ(progress.calls.count("1 shown Calculating Line #   8 of    8  "), 6) << all.toStdString();
        EXPECT_EQ(progress.calls.last(), QStringLiteral("0 shown Creating output images...")) << all.toStdString();
    }
    ASSERT_EQ(sim.mVariantRun->output.stacks.size(), 1u);
    const auto& stack = sim.mVariantRun->output.stacks[0];
    EXPECT_TRUE(stack.name.isEmpty());
    ASSERT_EQ(stack.images.size(), 3u);
    EXPECT_EQ(stack.images[0].name, QStringLiteral("STEM Image Tilt # 1"));
    EXPECT_EQ(stack.images[2].name, QStringLiteral("STEM Image Tilt # 3"));
    EXPECT_EQ(stack.images[0].array.Width(), 16);
    EXPECT_EQ(stack.images[0].array.Height(), 8);
    // Calibrated to the scanned area (8 x 4 A), not to the cell.
    EXPECT_FALSE(stack.images[0].cellImage);
    EXPECT_NEAR(stack.images[0].extentX, 8.0, 1e-4);
    EXPECT_NEAR(stack.images[0].extentY, 4.0, 1e-4);

    // Oversampled as the area scan's images: twice the pixels, the same mean.
    p.oversampleImage = true;
    p.oversampleValue = 2;
    const TArray plain = stack.images[0].array;
    ASSERT_TRUE(sim.CalculateSTEMTiltSeries(error)) << error.toStdString();
    ASSERT_EQ(sim.mVariantRun->output.stacks.size(), 1u);
    const TArray& larger = sim.mVariantRun->output.stacks[0].images[0].array;
    ASSERT_EQ(larger.Width(), 32);
    ASSERT_EQ(larger.Height(), 16);
    double a = 0, b = 0;
    for (int i = 0; i < 16 * 8; ++i)
        a += plain.Data()[i];
    for (int i = 0; i < 32 * 16; ++i)
        b += larger.Data()[i];
    EXPECT_NEAR(b / (32 * 16), a / (16 * 8), 1e-4 * std::fabs(a / (16 * 8)));

    // The inputs instead: each tilt's potentials, then probe, detector,
    // propagator and the probe's azimuthal sum; nothing scanned or written.
    p.showCalculationInputs = true;
    t.outputKind = 0;
    t.baseName = QStringLiteral("inputs_");
    ASSERT_TRUE(sim.CalculateSTEMTiltSeries(error)) << error.toStdString();
    const TVariantOutput& shown = sim.mVariantRun->output;
    ASSERT_EQ(shown.stacks.size(), 3u);
    EXPECT_EQ(shown.stacks[0].name, QStringLiteral("Calculated Potentials tilt # 0"));
    EXPECT_EQ(shown.stacks[2].name, QStringLiteral("Calculated Potentials tilt # 2"));
    std::vector<QString> names;
    for (const TVariantImage& image : shown.images)
        names.push_back(image.name);
    EXPECT_EQ(names, (std::vector<QString>{QStringLiteral("CalculateFocussedSTEMProbe Probe"), QStringLiteral("Detector"),
                                           QStringLiteral("Propagator"), QStringLiteral("AzimuthalSum of Probe")}));
    EXPECT_FALSE(QFile::exists(o->dir.filePath(QStringLiteral("inputs_.mrc"))));
}

// The tilt series cuts its cell (the whole specimen) into numSlices slices:
// each its own potential only when sub-sliced; the run's thickness is not used.
TEST(STEMTiltSeries, SlicesThroughTheCellAreTheSettingsAndSubSlicingCutsThePotential)
{
    auto o = OneAtomCell("Au", "0.25");
    ASSERT_TRUE(o->sim);
    TSimulation& sim = *o->sim;
    TSTEMParameters& p = Settings(sim);
    p.samplingPoints = 32;
    p.scanIncrement = 8;
    p.numSlices = 4;
    sim.mVariantRun = std::make_shared<TVariantRun>();
    TTiltSeriesSettings& t = sim.mVariantRun->tilt;
    sim.mVariantRun->tiltReady = true;
    t.startAngle = 0;
    t.endAngle = 10;
    t.incrementAngle = 10;
    t.outputKind = 1;
    QString error;
    for (bool subslice : {false, true}) {
        p.subslicePotential = subslice;
        p.showCalculationInputs = true;
        ASSERT_TRUE(sim.CalculateSTEMTiltSeries(error)) << error.toStdString();
        ASSERT_EQ(sim.mVariantRun->output.stacks.size(), 1u);
        EXPECT_EQ(sim.mVariantRun->output.stacks[0].images.size(), subslice ? 4u : 1u) << subslice;
    }
    p.showCalculationInputs = false;
    p.subslicePotential = false;
    std::vector<TArray> images;
    for (float thickness : {2.0f, 8.0f}) {
        OneThickness(sim, thickness);
        ASSERT_TRUE(sim.CalculateSTEMTiltSeries(error)) << error.toStdString();
        ASSERT_EQ(sim.mVariantRun->output.stacks.size(), 1u);
        images.push_back(sim.mVariantRun->output.stacks[0].images[0].array);
    }
    ASSERT_EQ(images[0].Width(), images[1].Width());
    for (int i = 0; i < images[0].Width() * images[0].Height(); ++i)
        ASSERT_EQ(images[0].Data()[i], images[1].Data()[i]) << i;
}

// A detector wider than the band limit is cut at two thirds of the window's
// Nyquist frequency 1/(2 x 0.25 A), whatever the cell angle: on a 60 degree
// cell it covers pi gmax^2 sin(gamma) / (dk^2) reciprocal pixels.
TEST(STEMTiltSeries, DetectorIsCutAtTwoThirdsOfTheNyquistFrequencyOnAnObliqueCell)
{
    auto o = OpenText("cell.at", AtText(8, 8, 2, 90, 90, 60, "1", "0 0 1", 1, "1 Au 0.5 0.5 0.5 0.5 1.0\n"));
    ASSERT_TRUE(o->sim);
    TSimulation& sim = *o->sim;
    TSTEMParameters& p = Settings(sim);
    p.samplingPoints = 32;
    p.probeSampling = 0.25f;
    p.innerAperture = 0.0f;
    p.outerAperture = 500.0f;
    p.showCalculationInputs = true;
    sim.mVariantRun = std::make_shared<TVariantRun>();
    sim.mVariantRun->tiltReady = true;
    TTiltSeriesSettings& t = sim.mVariantRun->tilt;
    t.startAngle = 0;
    t.endAngle = 10;
    t.incrementAngle = 10;
    t.outputKind = 1;
    QString error;
    ASSERT_TRUE(sim.CalculateSTEMTiltSeries(error)) << error.toStdString();
    const TVariantImage* detector = nullptr;
    for (const TVariantImage& image : sim.mVariantRun->output.images)
        if (image.name == QStringLiteral("Detector"))
            detector = &image;
    ASSERT_TRUE(detector);
    ASSERT_EQ(detector->array.Width(), 32);
    int on = 0;
    for (int i = 0; i < 32 * 32; ++i)
        on += detector->array.Data()[i] > 0.5f;
    const double pi = 3.14159265358979323846;
    const double gmax = (2.0 / 3.0) / (2.0 * 0.25), dk = 1.0 / (32 * 0.25);
    const double expected = pi * gmax * gmax * std::sin(60.0 * pi / 180.0) / (dk * dk);
    EXPECT_NEAR(on, expected, 0.05 * expected);
}

TEST(STEMScan, AngleResolvedRingsHoldTheTransmittedProbeAndMapToAngles)
{
    auto o = OneAtomCell("Cu");
    ASSERT_TRUE(o->sim);
    TSimulation& sim = *o->sim;
    TSTEMParameters& p = Settings(sim);
    p.samplingPoints = 64;
    p.scanIncrement = 16;
    p.dynamicCalculation = true;
    QString error;
    bool handled = false;
    ASSERT_TRUE(sim.RunCommand('stem', &handled, error)) << error.toStdString();
    ASSERT_TRUE(sim.mSTEMResult->rings);
    const TSTEMRingVolumes& v = *sim.mSTEMResult->rings;
    EXPECT_TRUE(sim.mSTEMResult->images.empty()) << "the output window shows the rings";
    ASSERT_EQ(v.nX, 8);
    ASSERT_EQ(v.nY, 8);
    ASSERT_EQ(v.volumes.size(), 1u);
    // Two thirds of Nyquist over the ring width 1/(64 x 0.0625 A).
    EXPECT_EQ(v.rings, int((2.0 / 3.0) * 8.0 / 0.25));
    const TArray all = v.Sum(0, 0, v.rings);
    for (int i = 0; i < 64; ++i) {
        EXPECT_LE(all.Data()[i], 1.0001f);
        EXPECT_GT(all.Data()[i], 0.9f) << "a thin Cu column scatters little beyond g-max";
    }
    // A one-ring range is that ring's plane; an empty range is 0.
    const TArray one = v.Sum(0, 3, 4);
    EXPECT_FLOAT_EQ(one.Data()[5], v.volumes[0][3 * 64 + 5]);
    EXPECT_FLOAT_EQ(v.Sum(0, 5, 5).Data()[0], 0.0f);
    // Angles: ring r starts at atan(lambda r dk); the nearest ring of that angle is r.
    for (int r : {0, 1, 7, v.rings})
        EXPECT_EQ(v.RingOfAngle(v.AngleOfRing(r)), r);
    EXPECT_NEAR(v.AngleOfRing(10), 1000.0 * std::atan(v.wavelength * 10 * 0.25), 1e-9);
    // The spectrum of the cell's potential comes along for the rings: the
    // cell's grid (8 A at 0.0625 A), 1/8 A^-1 per pixel, Friedel-symmetric
    // about the centre (a real potential), no zero beam.
    ASSERT_EQ(v.spectrum.Width(), 128);
    ASSERT_EQ(v.spectrum.Height(), 128);
    EXPECT_NEAR(v.spectrumDk, 0.125, 1e-9);
    EXPECT_NEAR(v.spectrumDkB, 0.125, 1e-9);
    EXPECT_EQ(*v.spectrum.At(64, 64), 0.0f);
    EXPECT_GT(*v.spectrum.At(65, 64), 0.0f);
    for (auto [dx, dy] : {std::pair{1, 0}, std::pair{3, -2}, std::pair{-5, 7}})
        EXPECT_NEAR(*v.spectrum.At(64 + dx, 64 + dy), *v.spectrum.At(64 - dx, 64 - dy),
                    1e-4f * *v.spectrum.At(65, 64));
    // Averaged over frozen-phonon configurations the rings still hold the
    // transmitted probe, whatever the number of configurations.
    p.useFrozenPhonons = true;
    const int rings = v.rings;  // v goes with the next run's result
    for (int configurations : {1, 4}) {
        p.numConfigurations = configurations;
        ASSERT_TRUE(sim.RunCommand('stem', &handled, error)) << error.toStdString();
        ASSERT_TRUE(sim.mSTEMResult->rings);
        const TArray frozen = sim.mSTEMResult->rings->Sum(0, 0, rings);
        for (int i = 0; i < 64; ++i)
            EXPECT_NEAR(frozen.Data()[i], all.Data()[i], 0.02f) << configurations << " configurations, position " << i;
    }
}

#include "simulation/engine/PotentialDriver.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/ZoneAxisCell.h"
#include "simulation/stemcbed/STEMSlices.h"
#include "simulation/engine/variants/SiteConfiguration.h"

TEST(STEMSlices, FrozenPhononRepeatsDifferWithinARunAndASeedRepeatsTheRun)
{
    auto o = OneAtomCell("Cu");
    ASSERT_TRUE(o->sim);
    const TPotentialModel cell = MakePotentialModel(*o->sim->mSpecimen, o->sim->mMicroscope);
    TSTEMSliceRequest rq;
    rq.Nx = rq.Ny = 64;
    rq.slicesPerCell = 1;
    rq.cellRepeats = 3;
    rq.frozenPhonons = true;
    rq.configurations = 2;
    rq.threads = 1;
    rq.seed = 7;
    std::vector<std::shared_ptr<TArray>> first, again, plain;
    QString error;
    ASSERT_TRUE(CalculateSTEMSlicePotentials(cell, rq, first, error)) << error.toStdString();
    ASSERT_TRUE(CalculateSTEMSlicePotentials(cell, rq, again, error));
    ASSERT_EQ(first.size(), 3u) << "one slice per cell repeat through the thickness";
    auto differ = [](const TArray& a, const TArray& b) {
        double d = 0;
        for (int i = 0; i < 2 * a.Width() * a.Height(); ++i)
            d = std::max(d, double(std::abs(a.Data()[i] - b.Data()[i])));
        return d;
    };
    EXPECT_GT(differ(*first[0], *first[1]), 1e-3) << "each repeat has its own configurations";
    EXPECT_EQ(differ(*first[2], *again[2]), 0.0) << "the same seed, the same run";
    // Without phonons the repeats are one slice, never negative, with no imaginary part.
    rq.frozenPhonons = false;
    ASSERT_TRUE(CalculateSTEMSlicePotentials(cell, rq, plain, error));
    ASSERT_EQ(plain.size(), 1u);
    for (int i = 0; i < 64 * 64; ++i) {
        EXPECT_GE(plain[0]->Data()[2 * i], 0.0f);
        EXPECT_EQ(plain[0]->Data()[2 * i + 1], 0.0f);
    }
}

// Every frozen-phonon configuration is a potential of its own: its negative
// ripples (a gold column on a coarse grid rings strongly at the band limit)
// are clipped before the configurations are averaged.
TEST(STEMSlices, FrozenPhononsAverageTheClippedPotentialsOfTheirConfigurations)
{
    auto o = OpenText("cell.at", AtText(8, 8, 2, 90, 90, 90, "1", "0 0 1", 1, "1 Au 0.5 0.5 0.5 2.0 1.0\n"));
    ASSERT_TRUE(o->sim);
    const TPotentialModel cell = MakePotentialModel(*o->sim->mSpecimen, o->sim->mMicroscope);
    ASSERT_EQ(cell.atoms.size(), 1u);
    ASSERT_NEAR(cell.atoms[0].B, 2.0, 1e-6);
    TSTEMSliceRequest rq;
    rq.Nx = rq.Ny = 32;
    rq.frozenPhonons = true;
    rq.configurations = 2;
    rq.threads = 1;
    rq.seed = 3;
    std::vector<std::shared_ptr<TArray>> frozen;
    QString error;
    ASSERT_TRUE(CalculateSTEMSlicePotentials(cell, rq, frozen, error)) << error.toStdString();
    ASSERT_EQ(frozen.size(), 1u);
    // The run's two configurations from the same seed: the atom shifted in the
    // plane by its thermal width, B then 0; each computed as a plain potential.
    std::mt19937_64 rng(rq.seed);
    TSTEMSliceRequest plain = rq;
    plain.frozenPhonons = false;
    std::vector<double> expected(32 * 32, 0.0);
    for (int c = 0; c < 2; ++c) {
        TPotentialModel m = cell;
        for (TPotentialAtom& a : m.atoms) {
            double dx = 0, dy = 0;
            SiteThermalShift(a.B, rng, dx, dy);
            a.x += dx / m.a;
            a.y += dy / m.b;
            a.B = 0.0;
        }
        std::vector<std::shared_ptr<TArray>> one;
        ASSERT_TRUE(CalculateSTEMSlicePotentials(m, plain, one, error)) << error.toStdString();
        for (int i = 0; i < 32 * 32; ++i)
            expected[size_t(i)] += one[0]->Data()[2 * i] / 2.0;
    }
    const double peak = *std::max_element(expected.begin(), expected.end());
    ASSERT_GT(peak, 10.0);
    for (int i = 0; i < 32 * 32; ++i)
        ASSERT_NEAR(frozen[0]->Data()[2 * i], expected[size_t(i)], 1e-5 * peak) << "pixel " << i;
}

// Frozen phonons or partial occupancy give every cell repeat of the 4 A run
// (two 2 A cells) its own potentials: the settings' slices per repeat when
// sub-sliced, else one 2 A slice per repeat; without either, one set of
// potentials for all repeats. A repeat projects to the same potential (its
// slices' sum times their thickness).
TEST(STEMSlices, FrozenPhononsAndPartialOccupancyGiveEveryRepeatItsOwnSlices)
{
    struct Case {
        bool frozen;
        const char* occupancy;
        bool subslice;
        size_t slices;
        int mode = kSTEMAreaScan;
    } cases[] = {
        {true, "1.0", false, 2u},
        {true, "1.0", true, 8u},
        {false, "0.5", false, 2u},
        {false, "0.5", true, 8u},
        {false, "1.0", false, 1u},
        {false, "1.0", true, 4u},
        {true, "1.0", false, 2u, kSTEMLineScan},
        {true, "1.0", true, 8u, kSTEMLineScan},
    };
    auto sum = [](const TArray& a) {
        double s = 0;
        for (int i = 0; i < a.Width() * a.Height(); ++i)
            s += *a.At(i % a.Width(), i / a.Width());
        return s;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "frozen " << c.frozen << " occupancy " << c.occupancy << " subslice "
                                        << c.subslice << " mode " << c.mode);
        const QByteArray line = QByteArray("1 Cu 0.5 0.5 0.25 0.5 ") + c.occupancy + "\n";
        auto o = OpenText("cell.at", AtText(8, 8, 2, 90, 90, 90, "1", "0 0 1", 1, line.constData()));
        ASSERT_TRUE(o->sim);
        TSimulation& sim = *o->sim;
        OneThickness(sim, 4.0);
        TSTEMParameters& p = SmallProbeScan(sim, 16);
        p.numSlices = 4;
        p.subslicePotential = c.subslice;
        p.useFrozenPhonons = c.frozen;
        p.numConfigurations = 1;
        p.usePartialOccupancy = std::strcmp(c.occupancy, "1.0") != 0;
        p.showEachPotential = true;
        p.scanMode = c.mode;
        QString error;
        bool handled = false;
        ASSERT_TRUE(sim.RunCommand('stem', &handled, error)) << error.toStdString();
        ASSERT_EQ(sim.mSTEMResult->stacks.size(), 1u);
        const auto& sections = sim.mSTEMResult->stacks[0].sections;
        ASSERT_EQ(sections.size(), c.slices);
        EXPECT_EQ(sim.mSTEMParameters->subslicePotential, c.subslice) << "the run's copy took the rule";
        if (!c.frozen)
            continue;  // drawn occupancies may differ between repeats
        const double dz = 4.0 / double(c.slices);
        double first = 0, second = 0;
        for (size_t i = 0; i < sections.size(); ++i)
            (i < sections.size() / 2 ? first : second) += sum(sections[i].array) * dz;
        EXPECT_GT(first, 0.0);
        EXPECT_NEAR(second, first, 0.02 * first) << "in-plane shifts keep the repeat's projected potential";
    }
}

// Thermal shifts stay in the plane: an atom just below a slice boundary never
// reaches the slice above, however many configurations are drawn.
TEST(STEMSlices, FrozenPhononShiftsKeepEveryAtomInItsSlice)
{
    auto o = OneAtomCell("Cu", "0.49");  // 0.02 A below the boundary of two 1 A slices
    ASSERT_TRUE(o->sim);
    const TPotentialModel cell = MakePotentialModel(*o->sim->mSpecimen, o->sim->mMicroscope);
    TSTEMSliceRequest rq;
    rq.Nx = rq.Ny = 32;
    rq.slicesPerCell = 2;
    rq.frozenPhonons = true;
    rq.configurations = 16;
    rq.threads = 1;
    rq.seed = 5;
    std::vector<std::shared_ptr<TArray>> slices;
    QString error;
    ASSERT_TRUE(CalculateSTEMSlicePotentials(cell, rq, slices, error)) << error.toStdString();
    ASSERT_EQ(slices.size(), 2u);
    float below = 0.0f, above = 0.0f;
    for (int i = 0; i < 32 * 32; ++i) {
        below = std::max(below, slices[0]->Data()[2 * i]);
        above = std::max(above, slices[1]->Data()[2 * i]);
    }
    EXPECT_GT(below, 1.0f);
    EXPECT_EQ(above, 0.0f);
}

// Partial occupancy keeps one atom per shared site by its occupancy (0.3, 0.5 and a
// vacancy 0.2), at occupancy 1; a lone atom of occupancy 0.4 is there 40 % of the time.
TEST(STEMSlices, PartialOccupancyDrawsOneAtomPerSiteByOccupancy)
{
    auto atom = [](int Z, double x, double occupancy) {
        TPotentialAtom a;
        a.atomicNumber = Z;
        a.x = x;
        a.y = a.z = 0.5;
        a.occupancy = occupancy;
        return a;
    };
    const std::vector<TPotentialAtom> atoms{atom(38, 0.25, 0.3), atom(56, 0.25, 0.5), atom(29, 0.75, 0.4)};
    std::mt19937_64 rng(11);
    const int draws = 20000;
    int sr = 0, ba = 0, cu = 0;
    for (int i = 0; i < draws; ++i)
        for (const TPotentialAtom& a : DrawSiteOccupancy(atoms, rng)) {
            EXPECT_EQ(a.occupancy, 1.0);
            sr += a.atomicNumber == 38;
            ba += a.atomicNumber == 56;
            cu += a.atomicNumber == 29;
        }
    EXPECT_NEAR(sr / double(draws), 0.3, 0.015);
    EXPECT_NEAR(ba / double(draws), 0.5, 0.015);
    EXPECT_NEAR(cu / double(draws), 0.4, 0.015);
}

TEST(STEMScan, AskedPotentialsAreShownBesideTheImages)
{
    auto o = OneAtomCell("Cu");
    ASSERT_TRUE(o->sim);
    TSimulation& sim = *o->sim;
    TSTEMParameters& p = Settings(sim);
    p.samplingPoints = 32;
    p.scanIncrement = 16;
    p.numSlices = 4;
    p.subslicePotential = true;
    p.showEachPotential = true;
    QString error;
    bool handled = false;
    ASSERT_TRUE(sim.RunCommand('stem', &handled, error)) << error.toStdString();
    ASSERT_EQ(sim.mSTEMResult->stacks.size(), 1u);
    EXPECT_EQ(sim.mSTEMResult->stacks[0].name, QStringLiteral("Potential Stack Config. # 1"));
    EXPECT_EQ(sim.mSTEMResult->stacks[0].sections.size(), 4u);
    p.showEachPotential = false;
    p.showAveragePotential = true;
    ASSERT_TRUE(sim.RunCommand('stem', &handled, error));
    ASSERT_EQ(sim.mSTEMResult->images.size(), 2u);
    EXPECT_EQ(sim.mSTEMResult->images[0].name, QStringLiteral("Average Potential Config. # 1"));
    EXPECT_TRUE(sim.mSTEMResult->images[1].name.startsWith(QStringLiteral("STEM Image # 1")));
}

TEST(STEMSlices, PotentialSpectrumOfOneCellPutsEachWaveAtItsFrequency)
{
    // cos(2 pi 3 x / 16) in the first slice, cos(2 pi 2 y / 8) in the
    // second; a third slice belongs to the next cell and is left out.
    const int Nx = 16, Ny = 8;
    std::vector<std::shared_ptr<TArray>> slices;
    for (int s = 0; s < 3; ++s) {
        auto slice = std::make_shared<TArray>(Nx, Ny, TArray::kComplex);
        for (int y = 0; y < Ny; ++y)
            for (int x = 0; x < Nx; ++x)
                slice->At(x, y)[0] = s == 0   ? float(std::cos(2 * M_PI * 3 * x / Nx)) + 5.0f
                                     : s == 1 ? float(std::cos(2 * M_PI * 2 * y / Ny))
                                              : 100.0f * float(std::cos(2 * M_PI * x / Nx));
        slices.push_back(slice);
    }
    TArray spectrum(1, 1, TArray::kReal);
    ASSERT_TRUE(STEMPotentialSpectrum(slices, Nx, Ny, 2, spectrum));
    ASSERT_EQ(spectrum.Width(), Nx);
    ASSERT_EQ(spectrum.Height(), Ny);
    // A cosine of amplitude 1 gives N/2 at each of its two frequencies.
    const float half = Nx * Ny / 2.0f;
    for (int y = 0; y < Ny; ++y)
        for (int x = 0; x < Nx; ++x) {
            const int dx = x - Nx / 2, dy = y - Ny / 2;
            const bool peak = (dy == 0 && std::abs(dx) == 3) || (dx == 0 && std::abs(dy) == 2);
            EXPECT_NEAR(*spectrum.At(x, y), peak ? half : 0.0f, 1e-3f * half) << x << "," << y;
        }
}

TEST(STEMScan, AnnularDarkFieldGrowsWithTheAtomicNumberOfTheColumn)
{
    // The same line across a lone column of Cu (Z 29) and of Au (Z 79):
    // high-angle scattering grows roughly as Z^1.5 to Z^2 ((79/29)^2 = 7.4),
    // so gold gives several times the copper signal at the column, and both
    // little beside it.
    auto peakOf = [](const char* symbol, float* beside) {
        auto o = OneAtomCell(symbol);
        EXPECT_TRUE(o->sim);
        if (!o->sim)
            return 0.0f;
        TSTEMParameters& p = LineAcrossTheColumn(*o->sim);
        p.probeAngle = 23.0f;
        p.innerAperture = 60.0f;
        p.outerAperture = 200.0f;
        QString error;
        bool handled = false;
        EXPECT_TRUE(o->sim->RunCommand('stem', &handled, error)) << error.toStdString();
        if (!o->sim->mSTEMResult || o->sim->mSTEMResult->images.empty())
            return 0.0f;
        const TSTEMResultImage& line = o->sim->mSTEMResult->images[0];
        float peak = 0;
        for (int i = 0; i < line.array.Width(); ++i)
            peak = std::max(peak, Pixel(line, i, 0));
        *beside = Pixel(line, 0, 0);
        return peak;
    };
    float cuBeside = 0, auBeside = 0;
    const float cu = peakOf("Cu", &cuBeside), au = peakOf("Au", &auBeside);
    ASSERT_GT(cu, 0.0f);
    EXPECT_GT(au, 2.5f * cu) << au << " " << cu;
    EXPECT_LT(au, 12.0f * cu) << au << " " << cu;
    EXPECT_GT(cu, 5.0f * cuBeside);
    EXPECT_GT(au, 5.0f * auBeside);
}

// The scan extends the specimen's potential model across wide x high cells;
// the crystal model's own supercell (P1, the cell's atoms shifted into every
// sub-cell) of the same specimen holds the same atoms and gives the same
// projected potential.
TEST(STEMSlices, ExtendedPotentialModelEqualsTheSpecimensSupercell)
{
    auto o = OpenText("SrTiO3.at", ReadEngineFixture("SrTiO3.at"));
    ASSERT_TRUE(o->sim);
    const TSpecimen& specimen = *o->sim->mSpecimen;
    const TPotentialModel extended = ExtendPotentialModel(MakePotentialModel(specimen, o->sim->mMicroscope), 2, 3);
    TSpecimen supercell(specimen);
    supercell.MakeSupercell(2, 3, 1);
    const TPotentialModel made = MakePotentialModel(supercell, o->sim->mMicroscope);
    EXPECT_NEAR(made.a, extended.a, 1e-9);
    EXPECT_NEAR(made.b, extended.b, 1e-9);
    EXPECT_NEAR(made.c, extended.c, 1e-9);
    EXPECT_NEAR(made.volume, extended.volume, 1e-6 * extended.volume);
    ASSERT_EQ(made.atoms.size(), extended.atoms.size());
    ASSERT_EQ(made.atoms.size(), 6 * MakePotentialModel(specimen, o->sim->mMicroscope).atoms.size());
    for (const TPotentialAtom& a : extended.atoms) {
        int same = 0;
        for (const TPotentialAtom& b : made.atoms) {
            double d[3] = {a.x - b.x, a.y - b.y, a.z - b.z};
            for (double& v : d)
                v -= std::round(v);
            same += a.atomicNumber == b.atomicNumber && std::fabs(d[0]) < 1e-6 && std::fabs(d[1]) < 1e-6 &&
                    std::fabs(d[2]) < 1e-6 && a.B == b.B && a.occupancy == b.occupancy;
        }
        EXPECT_EQ(same, 1) << a.atomicNumber << " at " << a.x << ", " << a.y << ", " << a.z;
    }
    TPotentialRunControl control;
    TArray v1(64, 96, TArray::kComplex), v2(64, 96, TArray::kComplex);
    QString error;
    ASSERT_TRUE(CalculateProjectedPotential(extended, v1, control, error)) << error.toStdString();
    ASSERT_TRUE(CalculateProjectedPotential(made, v2, control, error)) << error.toStdString();
    double largest = 0, worst = 0;
    for (int i = 0; i < 2 * 64 * 96; ++i) {
        largest = std::max(largest, double(std::fabs(v1.Data()[i])));
        worst = std::max(worst, double(std::fabs(v1.Data()[i] - v2.Data()[i])));
    }
    EXPECT_LT(worst, 1e-4 * largest);
}

// A sub-sliced scan runs on the cell the input dialog cut again for it. Along
// [110] of primitive cubic copper (a = 4 A) the projection cell 4 x 2.83 A
// repeats only in projection; the 3D cell is 4 x 5.66 A with atoms at
// (0, 0, 0) and (0, 1/2, 1/2), so each half of the depth holds one column,
// half a cell apart. Along [001] the cut is the cell itself: the scan is the
// one the plain specimen gives.
TEST(STEMSlices, SubSlicedScanRunsOnTheCellCutForIt)
{
    struct Peak {
        int x = 0, y = 0;
        double sum = 0;
    };
    auto peak = [](const TArray& a) {
        Peak p;
        float best = -1;
        for (int y = 0; y < a.Height(); ++y)
            for (int x = 0; x < a.Width(); ++x) {
                const float v = *a.At(x, y);
                p.sum += v;
                if (v > best) {
                    best = v;
                    p.x = x;
                    p.y = y;
                }
            }
        return p;
    };
    auto scan = [](TSimulation& sim, std::shared_ptr<const TSpecimen> cut, QString& error) {
        TSTEMParameters& p = SmallProbeScan(sim, 16);
        p.numSlices = 2;
        p.subslicePotential = true;
        p.showEachPotential = true;
        sim.mSTEMSpecimen = std::move(cut);
        bool handled = false;
        return sim.RunCommand('stem', &handled, error);
    };
    auto recut = [](const TSimulation& sim) {
        auto cut = std::make_shared<TSpecimen>(*sim.mSpecimen);
        SetSubSlicingOptions(*cut, 1);
        return cut;
    };

    auto o = OpenText("cu110.at", AtText(4, 4, 4, 90, 90, 90, "1", "1 1 0", 1, "1 Cu 0 0 0 0.5 1.0\n"));
    ASSERT_TRUE(o->sim);
    TSimulation& sim = *o->sim;
    const double c = 4 * std::sqrt(2.0);
    ASSERT_NEAR(sim.mSpecimen->b, c / 2, 1e-6);
    OneThickness(sim, c);
    QString error;
    ASSERT_TRUE(scan(sim, recut(sim), error)) << error.toStdString();
    EXPECT_FALSE(sim.mSTEMSpecimen) << "the cut serves one run";
    ASSERT_EQ(sim.mSTEMResult->stacks.size(), 1u);
    const auto& sections = sim.mSTEMResult->stacks[0].sections;
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_NEAR(sections[0].height, c, 1e-6);
    const Peak first = peak(sections[0].array), second = peak(sections[1].array);
    EXPECT_GT(first.sum, 0.0);
    EXPECT_NEAR(second.sum, first.sum, 1e-3 * first.sum) << "one copper column in each half of the depth";
    const int rows = sections[0].array.Height();
    EXPECT_EQ(second.x, first.x);
    EXPECT_EQ((second.y - first.y + rows) % rows, rows / 2);
    // The document's specimen is left as it was cut.
    EXPECT_NEAR(sim.mSpecimen->b, c / 2, 1e-6);
    EXPECT_EQ(sim.mSpecimen->subSlicing, 0);

    auto sto = OpenText("SrTiO3.at", ReadEngineFixture("SrTiO3.at"));
    ASSERT_TRUE(sto->sim);
    OneThickness(*sto->sim, 2 * 3.905);
    ASSERT_TRUE(scan(*sto->sim, nullptr, error)) << error.toStdString();
    const std::shared_ptr<TSTEMResult> plainScan = sto->sim->mSTEMResult;  // the next scan makes a new one
    const TSTEMResult& plain = *plainScan;
    ASSERT_TRUE(scan(*sto->sim, recut(*sto->sim), error)) << error.toStdString();
    const TSTEMResult& cutScan = *sto->sim->mSTEMResult;
    ASSERT_EQ(cutScan.images.size(), plain.images.size());
    ASSERT_EQ(cutScan.stacks.size(), 1u);
    for (std::size_t i = 0; i < plain.images.size(); ++i) {
        const TArray& a = plain.images[i].array;
        const TArray& b = cutScan.images[i].array;
        ASSERT_EQ(a.FloatCount(), b.FloatCount());
        EXPECT_EQ(std::memcmp(a.Data(), b.Data(), sizeof(float) * std::size_t(a.FloatCount())), 0) << "image " << i;
    }
}
