// The Gerchberg-Saxton run on a focal series the program calculates itself:
// cubic CsSnCl3 seen along [001] (one cell, or 2 x 2), 50 A thick, imaged by
// the simulation at -460 ... -280 A in 20 A steps (partially coherent
// images, noise-free, no drift), every setting at the run dialog's defaults
// and its microscope set to the simulation's. The crystal sits off the pixel grid,
// as it does in a recorded field, so the images are not symmetric about the
// centre of any region the alignment looks at.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <complex>
#include <vector>

#include "core/StopFlag.h"
#include "fileformats/open/TIERecord.h"
#include "focalseries_SeriesTestSupport.h"
#include "image/FFTPlans.h"
#include "image/TImage.h"
#include "reconstruction/focalseries/GerchbergSaxton.h"
#include "reconstruction/focalseries/ReconstructionSink.h"
#include "simulation/engine/SimulationResultFile.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSimulationDocument.h"

namespace calculatedseriestest {

using namespace focalseriestestsupport;

constexpr double kCsSnCl3Cell = 5.56; // A
constexpr int kCalculatedImages = 10;
constexpr double kCalculatedFirstFocus = -460, kCalculatedFocusStep = 20;

// The ".at" text of `cells` x `cells` CsSnCl3 cells in P1 (Cs at the
// corner, Sn at the centre, Cl on the face centres), every atom moved by
// (0.21, 0.43) of a cell; g-max (1/A) as given, a 50 A thick specimen, the
// focus range of the series and a lens of the given Cs (mm), 20 A focus
// spread, 0.2 mrad divergence and a 2/A aperture, imaged with partial
// coherence.
QByteArray CsSnCl3Text(double cs, int cells, double gMax)
{
    const double ox = 0.21, oy = 0.43;
    const struct {
        int type;
        const char* element;
        double x, y, z;
    } atoms[] = {{1, "Cs", 0, 0, 0}, {2, "Sn", 0.5, 0.5, 0.5}, {3, "Cl", 0.5, 0.5, 0}, {3, "Cl", 0.5, 0, 0.5},
                 {3, "Cl", 0, 0.5, 0.5}};
    const QByteArray side = QByteArray::number(kCsSnCl3Cell * cells);
    QByteArray t = "CsSnCl3\n1\n" + side + ' ' + side + " 5.56 90 90 90\n" + QByteArray::number(gMax) +
                   " 0\n0 0 1\n1 1 0 0 0\n" + QByteArray::number(5 * cells * cells) + " 3\n";
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i)
            for (const auto& a : atoms)
                t += QByteArray::number(a.type) + ' ' + a.element + ' ' + QByteArray::number((a.x + ox + i) / cells) +
                     ' ' + QByteArray::number((a.y + oy + j) / cells) + ' ' + QByteArray::number(a.z) + " 0.5 1.0\n";
    t += "CM300 " + QByteArray::number(cs) + " 20.00 0.2000 0 0 0 0 0 0 0 0 0.0000 0.010000 0 0.00 0.010000\n";
    t += "300\n0 0\n50\nNO\n-460,-280,20\n2.0 0\n 0 0 0 0\nx,y,z\n";
    return t;
}

// A crystal and lens of one series: both give 128 x 128 images.
struct TCrystalCase {
    double cs;   // mm
    int cells;   // per side
    double gMax; // 1/A
};
const TCrystalCase kCrystalCases[] = {{0.6, 1, 4.0}, {-0.015, 1, 4.0}, {1.2, 1, 4.0}, {0.6, 2, 2.0}};

// The series the simulation calculates, as raw files in `folder`, and the
// record the run dialog makes of it: its defaults, the simulation's
// microscope typed in.
struct TCalculatedSeries {
    TIERecord record;
    std::vector<std::vector<double>> images;
    int side = 0;
    double sampling = 0;
};

bool CalculateSeries(const QTemporaryDir& dir, const TCrystalCase& c, TCalculatedSeries& out, QString& error)
{
    const QString path = dir.filePath(QStringLiteral("CsSnCl3.at"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(CsSnCl3Text(c.cs, c.cells, c.gMax)) < 0)
        return false;
    file.close();
    std::unique_ptr<TSimulationDocument> document = TSimulationDocument::Open(path, error);
    if (!document)
        return false;
    TSimulation* simulation = document->Simulation();
    simulation->mSaveAfterCommands = false;
    simulation->mRunControl.threads = 1;
    bool handled = false;
    if (!simulation->RunCommand('calc', &handled, error))
        return false;
    TResultFileContents images;
    if (!ReadResultFileItems(simulation->ResultFilePath(QStringLiteral(".iout")), images, error))
        return false;
    if (images.items.size() != std::size_t(kCalculatedImages) ||
        simulation->FocusValues().front() != float(kCalculatedFirstFocus)) {
        error = QStringLiteral("unexpected series");
        return false;
    }
    out.side = simulation->mSamplingWidth;
    out.sampling = kCsSnCl3Cell * c.cells / out.side;
    for (int k = 0; k < kCalculatedImages; ++k) {
        const TArray& a = images.items[std::size_t(k)];
        out.images.emplace_back(a.Data(), a.Data() + a.Count());
        WriteRawSeriesImage(dir.path(), k, std::vector<float>(a.Data(), a.Data() + a.Count()));
    }
    out.record = RawSeriesRecord(dir.path(), out.side, out.sampling, float(kCalculatedFirstFocus),
                                 float(kCalculatedFocusStep), kCalculatedImages);
    TMicroscope& m = out.record.microscope;
    m = TIERecord().microscope;
    m.cs3 = float(c.cs);
    m.focusSpread = 20;
    m.objectiveApertureOuter = 2.0f;
    m.focus = float(kCalculatedFirstFocus);
    m.focusIncrement = float(kCalculatedFocusStep);
    return true;
}

// The program's own seams without a display, the log kept.
class TNoDisplaySink : public TReconstructionSink {
public:
    void Log(const QString& text) override { log += text; }
    void ShowLog() override {}
    void Alert(const QString& text) override { alerts << text; }
    QString log;
    QStringList alerts;
};

// How well an exit wave and focus values explain the series, as the run
// compares them: per image, the wave's amplitude at that focus through the
// lens of the series (the tests' own propagation) against the measured
// amplitude over the central three quarters, scale and offset free (1 less
// their squared correlation), summed over the images.
double Misfit(const TImage& wave, const std::vector<float>& foci, const TCalculatedSeries& s, double cs)
{
    focalseriestestsupport::Wave psi(std::size_t(s.side) * s.side);
    const auto* c = reinterpret_cast<const std::complex<float>*>(wave.GetData());
    for (std::size_t i = 0; i < psi.size(); ++i)
        psi[i] = std::complex<double>(c[i]);
    const int half = int(std::lround(0.75 * s.side)) / 2, lo = s.side / 2 - half, hi = s.side / 2 + half;
    double sum = 0;
    for (int k = 0; k < kCalculatedImages; ++k) {
        const std::vector<double> model = LensIntensity(psi, s.side, s.sampling, WavelengthFromConstants(300),
                                                        foci[std::size_t(k)], TTestLens{cs, 20, 0.2, 2.0});
        std::vector<double> computed, measured;
        for (int y = lo; y < hi; ++y)
            for (int x = lo; x < hi; ++x) {
                const std::size_t i = std::size_t(y) * s.side + x;
                computed.push_back(std::sqrt(std::max(0.0, model[i])));
                measured.push_back(std::sqrt(std::max(0.0, s.images[std::size_t(k)][i])));
            }
        const double r = Correlation(computed, measured);
        sum += 1 - r * r;
    }
    return sum;
}

// Runs `check` on the series of every case, each in a folder of its own.
template <class Check>
void ForEachCalculatedSeries(Check check)
{
    SetFFTPlanningRigor(FFTRigor::Estimate);
    for (const TCrystalCase& c : kCrystalCases) {
        SCOPED_TRACE(testing::Message() << "Cs " << c.cs << " mm, " << c.cells << " cells");
        QTemporaryDir dir;
        TCalculatedSeries s;
        QString error;
        ASSERT_TRUE(CalculateSeries(dir, c, s, error)) << error.toStdString();
        ASSERT_EQ(s.side, 128);
        check(c, s);
        gStopCalculation = false;
    }
}

} // namespace calculatedseriestest

using namespace calculatedseriestest;

// A calculated series has no drift. The run used to move it by up to 2.7
// pixels: it faded the images to their mean at the edges, so that no wave
// explained them (chi-square 25), and measured shifts on tapered regions of
// images that continue across their edges, which the taper weighs unevenly
// (pairs of neighbouring foci came out up to 2.5 pixels apart). Images that
// continue across their edges are now neither faded nor tapered.
TEST(GerchbergSaxtonOnACalculatedSeries, DriftFreeSeriesStaysWithinAThirdOfAPixel)
{
    ForEachCalculatedSeries([](const TCrystalCase&, TCalculatedSeries& s) {
        TIERecord& r = s.record;
        ASSERT_TRUE(r.alignImages && r.fadeToMean && r.searchForOptimumFocii && !r.imagesAreSimulated);
        TNoDisplaySink sink;
        TGSResult result;
        ASSERT_TRUE(GerchbergSaxtonReconstructExitWave(r, sink, result));
        EXPECT_TRUE(sink.alerts.isEmpty()) << sink.alerts.join('\n').toStdString();
        EXPECT_TRUE(sink.log.contains(QStringLiteral("The images continue across their edges")));
        ASSERT_EQ(result.shifts.size(), std::size_t(kCalculatedImages));
        for (int k = 0; k < kCalculatedImages; ++k)
            EXPECT_LT(std::hypot(result.shifts[std::size_t(k)].x, result.shifts[std::size_t(k)].y), 0.3)
                << "image " << k + 1 << ": (" << result.shifts[std::size_t(k)].x << ", "
                << result.shifts[std::size_t(k)].y << ")";
    });
}

// The focus search must not hand back focus values that explain the series
// worse than its own foci do: a reconstruction with the foci a run at the
// dialog's defaults returns against one with the series' own foci, each
// without a search, judged by how well the wave, imaged at those foci,
// reproduces the calculated images. The run used to return foci squeezed
// towards the middle of the series (a step of 17.9 A instead of 20) that
// explained it worse. Its linear imaging does not reproduce these partially
// coherent images exactly (a tenth of their contrast), so foci up to 10 A
// off can fit them better than the true ones; it now keeps the foci found
// only when a reconstruction with them fits clearly better.
TEST(GerchbergSaxtonOnACalculatedSeries, FociFoundExplainTheSeriesAtLeastAsWellAsItsOwn)
{
    ForEachCalculatedSeries([](const TCrystalCase& c, TCalculatedSeries& s) {
        TIERecord searched = s.record;
        TNoDisplaySink sink;
        TGSResult withSearch;
        ASSERT_TRUE(GerchbergSaxtonReconstructExitWave(searched, sink, withSearch));
        const std::vector<float> own(s.record.imageFocus.begin(), s.record.imageFocus.begin() + kCalculatedImages);
        const std::vector<float> found(searched.imageFocus.begin(), searched.imageFocus.begin() + kCalculatedImages);
        // Reconstructions with either set of foci, without a search.
        auto reconstruct = [&](const std::vector<float>& foci) {
            TIERecord r = s.record;
            r.searchForOptimumFocii = false;
            std::copy(foci.begin(), foci.end(), r.imageFocus.begin());
            r.startFocus = r.imageFocus;
            r.customFocii = true;
            TNoDisplaySink quiet;
            TGSResult result;
            EXPECT_TRUE(GerchbergSaxtonReconstructExitWave(r, quiet, result));
            return result.exitWave ? Misfit(*result.exitWave, foci, s, c.cs) : 1e9;
        };
        const double foundMisfit = reconstruct(found), ownMisfit = reconstruct(own);
        EXPECT_LE(foundMisfit, ownMisfit * 1.01) << sink.log.section(QStringLiteral("Estimated Optimum"), 0, 0)
                                                           .right(600)
                                                           .toStdString();
        // The series is not squeezed: a line through the foci has the
        // simulation's step within 5 %.
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (int k = 0; k < kCalculatedImages; ++k) {
            sx += k;
            sy += found[std::size_t(k)];
            sxx += double(k) * k;
            sxy += k * double(found[std::size_t(k)]);
        }
        const double slope = (kCalculatedImages * sxy - sx * sy) / (kCalculatedImages * sxx - sx * sx);
        EXPECT_NEAR(slope, kCalculatedFocusStep, 0.05 * kCalculatedFocusStep);
    });
}
