// The experimental-image register and its match to a simulation's grid, the
// comparison of a series of simulated results (missing results, stops,
// residual images) and the layout of the difference map.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "analysis/comparison/ComparisonMeasures.h"
#include "analysis/comparison/DifferenceMapLayout.h"
#include "analysis/comparison/ExperimentalImages.h"
#include "analysis/comparison/SimulationComparison.h"
#include "core/Alerts.h"
#include "core/Questions.h"
#include "core/StopFlag.h"
#include "image/ImageSeams.h"
#include "image/TImage.h"
#include "support/TestSupport.h"

namespace simulation_comparison_test {

// Builds the deterministic float image that these tests use both as experimental image and as
// simulated result. The sine-cosine part moves with phase, so two grids match only when their
// phases do. The 0.01 x y ramp makes rows and columns unequal, which exposes a flip or a swapped
// axis. A series takes phase 0.4 n for result n, so an experimental image made with 0.4 * 4 has
// its exact partner at index 4.
std::unique_ptr<TImage> Grid(int w, int h, double phase)
{
    auto image = std::make_unique<TImage>(w, h, kPixelFloat32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image->SetPixel(x, y, float(10.0 + std::sin(0.5 * x + phase) * std::cos(0.3 * y - phase) + 0.01 * x * y));
    image->GetArray()->ResetCaches();
    return image;
}

// The register is process-wide: each test leaves it empty.
struct TRegisterReset {
    // Runs on an early return from a failed ASSERT as well. The tests declare it first, so it is
    // destroyed last, after the local images have gone; by then the register must already have let
    // go of them.
    ~TRegisterReset()
    {
        RegisterExperimentalImage(nullptr, QString());
        RegisterSigmaImage(nullptr, QString());
        SetOkCancelHandler(nullptr);
    }
};

TEST(ExperimentalImages, RegisterNamesAndForgetsDestroyedImages)
{
    TRegisterReset reset;
    EXPECT_EQ(ExperimentalImageName("grain", true), QStringLiteral("Experiment-grain-"));
    EXPECT_EQ(ExperimentalImageName("grain", false), QStringLiteral("Experiment-grain"));
    EXPECT_EQ(SigmaImageName("grain"), QStringLiteral("Sigma(grain)"));
    // The 300 characters would take 600 bytes, so the name has to be cut. The prefix takes 11
    // bytes, 121 whole characters take 242 and the closing dash 1, which makes 254. Without the
    // dash the length would be odd, so the even figure also shows that the cut spares it.
    EXPECT_EQ(ExperimentalImageName(QString(300, QChar(0x00e9)), true).toUtf8().size(), 254); // 2-byte characters
    auto image = Grid(16, 12, 0.0);
    RegisterExperimentalImage(image.get(), "Experiment-x-");
    EXPECT_TRUE(HasExperimentalImage());
    EXPECT_EQ(image->GetName(), QStringLiteral("Experiment-x-"));
    double sum = 0, squares = 0;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x) {
            sum += image->GetPixelValue(x, y);
            squares += double(image->GetPixelValue(x, y)) * image->GetPixelValue(x, y);
        }
    // 192 is the 16 x 12 pixels. The deviation below divides by the same count, not by 191.
    const double mean = sum / 192;
    EXPECT_NEAR(ExperimentalImages().mean, mean, 1e-5);
    EXPECT_NEAR(ExperimentalImages().standardDeviation, std::sqrt(squares / 192 - mean * mean), 1e-4);
    auto sigma = Grid(16, 12, 1.0);
    RegisterSigmaImage(sigma.get(), SigmaImageName("x"));
    EXPECT_TRUE(HasSigmaImage());
    // Both images are destroyed while still registered. The register must notice this by itself,
    // or it would keep pointers to freed memory.
    image.reset();
    sigma.reset();
    EXPECT_FALSE(HasExperimentalImage());
    EXPECT_FALSE(HasSigmaImage());
}

TEST(ExperimentalImages, AdjustImageSizeInterpolatesWithWrapAround)
{
    std::unique_ptr<TImage> image = Grid(4, 4, 0.3);
    image->SetName("kept");
    // A copy, because the call may replace the image behind the pointer and the expected values
    // need the old pixels.
    const TImage source(*image);
    QString error;
    ASSERT_TRUE(AdjustImageSize(image, 8, 8, error));
    EXPECT_EQ(image->Width(), 8);
    EXPECT_EQ(image->GetName(), QStringLiteral("kept"));
    EXPECT_FLOAT_EQ(image->GetPixelValue(0, 0), source.GetPixelValue(0, 0));
    // Going from 4 to 8 columns, target column x lies at source position x * 4 / 8, so column 1
    // falls at 0.5, midway between source columns 0 and 1.
    EXPECT_NEAR(image->GetPixelValue(1, 0), 0.5 * (source.GetPixelValue(0, 0) + source.GetPixelValue(1, 0)), 1e-5);
    // Column 7 lies half-way between source column 3 and, wrapped, column 0.
    EXPECT_NEAR(image->GetPixelValue(7, 0), 0.5 * (source.GetPixelValue(3, 0) + source.GetPixelValue(0, 0)), 1e-5);
    // Comparing addresses shows that no new image was put in place, which equal pixels alone would
    // not prove.
    TImage* before = image.get();
    ASSERT_TRUE(AdjustImageSize(image, 8, 8, error));
    EXPECT_EQ(image.get(), before) << "a fitting size changes nothing";
}

TEST(ExperimentalImages, MatchAsksAboutSizesAndResamplesCopies)
{
    TRegisterReset reset;
    testsupport::AlertRecorder alerts;
    auto image = Grid(100, 100, 0.0);
    image->SetCalibrationUnit(kUnitNanometre);
    image->SetScale(0.05f, 0.05f); // 5.0 nm = 50 A square
    RegisterExperimentalImage(image.get(), "Experiment-nm-");
    auto sigma = Grid(100, 100, 0.5);
    RegisterSigmaImage(sigma.get(), "Sigma(nm)");
    // Static, so that the handler can count without a capture. It outlives one run of the test,
    // hence the separate reset to zero.
    static int questions = 0;
    questions = 0;
    // Declines whatever it is asked, so an unexpected question makes the match fail as well as
    // raising the count.
    SetOkCancelHandler([](const QString&, const QString&, const QString&) {
        ++questions;
        return false;
    });
    TMatchedExperiment matched;
    QString error;
    const TSimulationFrame frame{64, 64, 50.0f, 50.0f, 90.0f};
    ASSERT_TRUE(MatchExperimentToSimulation(frame, TMatchedResult::Images, matched, error)) << error.toStdString();
    EXPECT_EQ(questions, 0) << "5.0 nm against a 50 A cell passes";
    ASSERT_TRUE(matched.experimental && matched.sigma);
    EXPECT_EQ(matched.experimental->Width(), 64);
    EXPECT_EQ(matched.sigma->Height(), 64);
    // A cell 20 % wider: the question, declined, ends the match quietly.
    EXPECT_FALSE(MatchExperimentToSimulation({64, 64, 60.0f, 50.0f, 90.0f}, TMatchedResult::Images, matched, error));
    EXPECT_EQ(questions, 1);
    EXPECT_TRUE(error.isEmpty());
    // In pixels only the aspect ratio counts.
    image->SetCalibrationUnit(kUnitPixels);
    image->SetScale(1.0f, 1.0f);
    // 12.0 to 12.3 is about 2.4 % off the square image and passes without a question; the 2 : 1
    // frame further down does not.
    EXPECT_TRUE(MatchExperimentToSimulation({32, 32, 12.0f, 12.3f, 90.0f}, TMatchedResult::Images, matched, error));
    EXPECT_EQ(questions, 1);
    EXPECT_FALSE(MatchExperimentToSimulation({32, 16, 12.0f, 6.0f, 90.0f}, TMatchedResult::Images, matched, error));
    EXPECT_EQ(questions, 2);
    // An oblique cell: the experimental copy takes the cell's height x sin(gamma).
    SetOkCancelHandler([](const QString&, const QString&, const QString&) { return true; });
    ASSERT_TRUE(MatchExperimentToSimulation({64, 64, 50.0f, 50.0f, 120.0f}, TMatchedResult::Images, matched, error));
    EXPECT_EQ(matched.experimental->Height(), 55); // 64 sin 120 = 55.4
    // Shown simulated images are flipped (angle 180 - gamma); exit waves keep gamma.
    struct AngleCase {
        float imageAngle;
        TMatchedResult kind;
        int height;
    };
    // The height stays 64 when the image's own angle already agrees with the frame's gamma of 120,
    // and otherwise shrinks to 55. For shown images the angle to agree with is 180 - 120 = 60, for
    // exit waves it is 120 itself, so the same image angle gives opposite results for the two
    // kinds.
    for (const AngleCase& c : {AngleCase{60.0f, TMatchedResult::Images, 64}, AngleCase{120.0f, TMatchedResult::Images, 55},
                               AngleCase{120.0f, TMatchedResult::ExitWaves, 64},
                               AngleCase{60.0f, TMatchedResult::ExitWaves, 55}}) {
        image->SetCellAngle(c.imageAngle);
        ASSERT_TRUE(MatchExperimentToSimulation({64, 64, 50.0f, 50.0f, 120.0f}, c.kind, matched, error));
        EXPECT_EQ(matched.experimental->Height(), c.height) << c.imageAngle;
    }
    EXPECT_TRUE(alerts.Alerts().isEmpty());
}

// Three focus values and two thicknesses of shifted grids; the experimental
// image is the grid of focus 1, thickness 1 (index 4).
TSimulatedSeries GridSeries(std::vector<int>* reads, int missing)
{
    // Results are numbered with focus running fastest: n = focus + 3 * thickness, so index 4 is
    // focus 1, thickness 1. The 32 x 24 cell over as many pixels makes each pixel 1 A. The reader
    // keeps the reads pointer, so that vector must outlive the series. A missing index of -1
    // matches no result and lets every read succeed.
    TSimulatedSeries s;
    s.focusCount = 3;
    s.thicknessCount = 2;
    s.width = 32;
    s.height = 24;
    s.cellWidth = 32.0f;
    s.cellHeight = 24.0f;
    s.read = [reads, missing](int n, TArray& out, QString& error) {
        reads->push_back(n);
        if (n == missing) {
            error = QStringLiteral("not in the file");
            return false;
        }
        std::unique_ptr<TImage> g = Grid(32, 24, 0.4 * n);
        g->FlipVertical(); // the comparison flips results as they are shown
        // Swapping hands the pixels over through a separate array, so the grid's own array stays
        // intact until the image is destroyed.
        TArray copy(*g->GetArray());
        out.Swap(copy);
        return true;
    };
    return s;
}

TEST(SimulationComparison, EveryResultIsComparedAndMissingOnesAreNotMatches)
{
    testsupport::AlertRecorder alerts;
    std::unique_ptr<TImage> experimental = Grid(32, 24, 0.4 * 4);
    std::vector<int> reads;
    for (int method : {kCompareXCF, kCompareChiSquare, kCompareRMSD, kCompareFMAD}) {
        // The reader only appends, so without this the second method would see twelve entries.
        reads.clear();
        TComparisonSettings settings;
        settings.method = method;
        // The comparison is not handed these statistics; they are kept in shared state and have to
        // be stored before it starts.
        StoreExperimentalStatistics(*experimental);
        TComparisonOutcome out = CompareWithSimulatedImages(*experimental, nullptr, GridSeries(&reads, 2), settings, {});
        ASSERT_TRUE(out.figures);
        EXPECT_EQ(out.figures->Width(), 3);
        EXPECT_EQ(out.figures->Height(), 2);
        // Index 2 fails, yet 3, 4 and 5 are still read: a missing result does not end the series.
        EXPECT_EQ(reads, std::vector<int>({0, 1, 2, 3, 4, 5}));
        EXPECT_EQ(out.missing, 1);
        EXPECT_FALSE(out.stopped);
        EXPECT_TRUE(std::isnan(out.figures->GetPixelValue(2, 0))) << "result #3 could not be read";
        const float match = out.figures->GetPixelValue(1, 1);
        // A correlation is best at 1, the difference measures at 0.
        if (method == kCompareXCF)
            EXPECT_NEAR(match, 1.0, 1e-6);
        else
            EXPECT_NEAR(match, 0.0, 1e-3) << method;
        // Leaves out 2, which is missing, and 4, which was checked above as the match.
        for (int n : {0, 1, 3, 5})
            EXPECT_TRUE(std::isfinite(out.figures->GetPixelValue(n % 3, n / 3)));
    }
    EXPECT_TRUE(alerts.Alerts().isEmpty());
}

TEST(SimulationComparison, StopLeavesTheRestUnreachedAndResidualsGoToTheMap)
{
    std::unique_ptr<TImage> experimental = Grid(32, 24, 0.0);
    StoreExperimentalStatistics(*experimental);
    std::vector<int> reads;
    TSimulatedSeries series = GridSeries(&reads, -1);
    // Taken out before series.read is replaced, so that the wrapper calls the original reader and
    // not itself.
    auto reader = series.read;
    series.read = [reader](int n, TArray& out, QString& error) {
        if (n == 1)
            gStopCalculation = true; // the Stop button during the second result
        return reader(n, out, error);
    };
    TComparisonSettings settings;
    settings.method = kCompareChiSquare;
    TComparisonOutcome out = CompareWithSimulatedImages(*experimental, nullptr, series, settings, {});
    ASSERT_TRUE(out.figures);
    EXPECT_TRUE(out.stopped);
    // The comparison must lower the flag itself; left up, it could stop the next calculation in
    // the same process.
    EXPECT_FALSE(gStopCalculation);
    EXPECT_EQ(reads.size(), 2u);
    // The result being read when the stop came is still finished; the one after it is never read
    // and stays NaN.
    EXPECT_TRUE(std::isfinite(out.figures->GetPixelValue(1, 0)));
    EXPECT_TRUE(std::isnan(out.figures->GetPixelValue(2, 0)));

    // The difference-image method hands one residual per result, in order.
    std::vector<std::unique_ptr<TImage>> residuals;
    settings.method = kCompareDifferenceImage;
    reads.clear();
    out = CompareWithSimulatedImages(*experimental, nullptr, GridSeries(&reads, -1), settings,
                                     [&](std::unique_ptr<TImage> r) {
                                         // The callback owns each residual from here on; returning
                                         // true asks for the next one.
                                         residuals.push_back(std::move(r));
                                         return true;
                                     });
    ASSERT_EQ(residuals.size(), 6u);
    EXPECT_EQ(residuals[0]->Width(), 32);
    EXPECT_FLOAT_EQ(residuals[0]->PhysicalWidth(), 32.0f);
    EXPECT_NEAR(residuals[0]->GetPixelValue(5, 5), 0.0, 1e-3) << "result #1 is the experimental grid";
    // A map that cannot take a residual ends the comparison without figures.
    testsupport::AlertRecorder alerts;
    out = CompareWithSimulatedImages(*experimental, nullptr, GridSeries(&reads, -1), settings,
                                     [](std::unique_ptr<TImage>) { return false; });
    EXPECT_FALSE(out.figures);
    EXPECT_EQ(alerts.Alerts(), QStringList({"Memory Failure !"}));
    // Replaces the statistics of this test's image, which would otherwise remain for later tests.
    StoreExperimentalStatistics(TImage(1, 1, kPixelFloat32));
}

TEST(SimulationComparison, ExitWavesGiveOneColumnAndShiftCellsThree)
{
    std::unique_ptr<TImage> experimental = Grid(32, 24, 0.0);
    std::vector<int> reads;
    TComparisonSettings settings;
    settings.method = kCompareFourierXCF;
    settings.exact = false;
    settings.estimateShift = true;
    TComparisonOutcome out =
        CompareWithSimulatedWaves(*experimental, nullptr, GridSeries(&reads, -1), settings, {});
    ASSERT_TRUE(out.figures);
    // Waves are read once per thickness, so two reads replace the six of the image series.
    EXPECT_EQ(reads, std::vector<int>({0, 1}));
    EXPECT_EQ(out.figures->Width(), 3);
    EXPECT_EQ(out.figures->Height(), 2);
    EXPECT_NEAR(out.figures->GetPixelValue(0, 0), 1.0, 1e-5);
    // Result 0 is the experimental grid itself, so the two extra columns of the estimated shift
    // are zero.
    EXPECT_EQ(out.figures->GetPixelValue(1, 0), 0.0f);
    EXPECT_EQ(out.figures->GetPixelValue(2, 0), 0.0f);
}

TEST(SimulationComparison, ResolutionLimitFiltersBothSides)
{
    // The simulated results carry a checkerboard (the highest frequency) the
    // experimental image lacks: limited to 4 A (cell 32 A wide, 1 A pixels)
    // the checkerboard is gone and the match is complete.
    std::unique_ptr<TImage> experimental = Grid(32, 24, 0.0);
    std::vector<int> reads;
    TSimulatedSeries series = GridSeries(&reads, -1);
    auto reader = series.read;
    series.read = [reader](int n, TArray& out, QString& error) {
        if (!reader(n, out, error))
            return false;
        // The sign changes from pixel to pixel, a period of 2 A along a row and thus finer than
        // the 4 A limit. The pattern adds a variance of 1.5 * 1.5 = 2.25 to the grid's roughly
        // 2.9, so a normalised correlation drops to about 0.75, well under the 0.9 tested below.
        for (int y = 0; y < out.Height(); ++y)
            for (int x = 0; x < out.Width(); ++x)
                out.At(x, y)[0] += ((x + y) % 2 ? 1.5f : -1.5f);
        return true;
    };
    TComparisonSettings settings;
    settings.method = kCompareXCF;
    // The unfiltered run is the control: it shows that the checkerboard really spoils the match
    // before the limit is credited with restoring it.
    TComparisonOutcome plain = CompareWithSimulatedImages(*experimental, nullptr, series, settings, {});
    settings.limitResolution = true;
    settings.resolutionLimit = 4.0f;
    TComparisonOutcome limited = CompareWithSimulatedImages(*experimental, nullptr, series, settings, {});
    ASSERT_TRUE(plain.figures && limited.figures);
    EXPECT_LT(plain.figures->GetPixelValue(0, 0), 0.9f);
    EXPECT_GT(limited.figures->GetPixelValue(0, 0), 0.99f);
}

TEST(DifferenceMap, LayoutAndLevels)
{
    // One pixel separates and surrounds the cells: 3 * 100 + 4 = 304 across and 2 * 80 + 3 = 163
    // down.
    TDifferenceMapLayout l = DifferenceMapLayoutFor(100, 80, 90.0f, 3, 2, 4000, 4000);
    EXPECT_EQ(l.windowWidth, 304);
    EXPECT_EQ(l.windowHeight, 163);
    EXPECT_EQ(l.cellWidth, 100);
    // A room half as wide halves the window and its cells (rounded down).
    l = DifferenceMapLayoutFor(100, 80, 90.0f, 3, 2, 152, 4000);
    EXPECT_EQ(l.windowWidth, 152);
    // Half of 163 is 81.5, rounded down. The separators keep their full pixel, so the cells become
    // 148 / 3 = 49 and 78 / 2 = 39.
    EXPECT_EQ(l.windowHeight, 81);
    EXPECT_EQ(l.cellWidth, (152 - 4) / 3);
    EXPECT_EQ(l.cellHeight, (81 - 3) / 2);
    // Oblique cells: the sheared outline.
    l = DifferenceMapLayoutFor(100, 80, 120.0f, 1, 1, 4000, 4000);
    // The shear adds 80 * |cos 120| = 40 to the width of 100, and the height becomes 80 * sin 120
    // = 69.3, cut to 69.
    EXPECT_EQ(l.cellWidth, 140);
    EXPECT_EQ(l.cellHeight, 69);
    // The residuals tested within one unit of zero get level 0. Just beyond, both signs start at
    // 128; positive values climb towards 255 and negative ones fall, with -6 reaching 1 and so
    // staying distinct from 0.
    const struct {
        float v;
        int level;
    } levels[] = {{0.5f, 0}, {-0.99f, 0}, {1.1f, 128}, {-1.1f, 128}, {3.0f, 148}, {-6.0f, 1}, {8.0f, 255}};
    for (const auto& c : levels)
        EXPECT_EQ(ResidualLevel(c.v), c.level) << c.v;
    // NaN fails every ordered comparison and has no defined conversion to int, so it needs a
    // definite level of its own.
    EXPECT_EQ(ResidualLevel(std::nanf("")), 0);
}

} // namespace simulation_comparison_test
