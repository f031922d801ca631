// The scan-distortion merge: its matrix operations against values worked by
// hand, the rendering and the alignment steps against known placements and
// shifts, and the whole merge against a ground-truth specimen scanned here at
// 0 and -90 degrees with jitter on every line.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>
#include <limits>
#include <random>
#include <cstdint>
#include <sstream>

#include "analysis/scanmerge/ScanDistortionCorrection.h"
#include "analysis/scanmerge/ScanGlobalAlignment.h"
#include "analysis/scanmerge/ScanMergeData.h"
#include "analysis/scanmerge/ScanMergeMatrices.h"
#include "analysis/scanmerge/ScanMergeRefinement.h"
#include "analysis/scanmerge/ScanMergedImage.h"
#include "analysis/scanmerge/ScanOriginAlignment.h"
#include "analysis/scanmerge/ScanRendering.h"
#include "image/TImage.h"

namespace scanmerge_test {

RealMatrix ScanFilled(int rows, int columns, const std::function<double(int, int)>& f)
{
    RealMatrix m(rows, columns);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            m[r][c] = f(r, c);
    return m;
}

// A specimen with detail at every scale down to a few pixels: random values
// on a lattice of 2 pixels (a hash of the lattice point), interpolated
// bilinearly in between, so that it can be read at any position.
double SpecimenNode(long i, long j)
{
    std::uint64_t h = std::uint64_t(i) * 0x9E3779B97F4A7C15ull ^ (std::uint64_t(j) + 0x632BE59BD9B4E019ull) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
    h *= 0x94D049BB133111EBull;
    h ^= h >> 29;
    return double(h % 10000) / 2500.0; // 0 .. 4
}

double Specimen(double r, double c)
{
    const double u = r / 2.0, v = c / 2.0;
    const long i = long(std::floor(u)), j = long(std::floor(v));
    const double fu = u - i, fv = v - j;
    return (1 - fu) * ((1 - fv) * SpecimenNode(i, j) + fv * SpecimenNode(i, j + 1))
           + fu * ((1 - fv) * SpecimenNode(i + 1, j) + fv * SpecimenNode(i + 1, j + 1));
}

TEST(ScanMergeMatrices, OperationsOnSmallMatrices)
{
    const std::vector<double> f = FFTFrequencies(4, 1.0);
    EXPECT_EQ(f, (std::vector<double>{0, 0.25, -0.5, -0.25}));
    std::vector<double> even{4, 1, 3, 2}, odd{3, 1, 2}, none;
    EXPECT_DOUBLE_EQ(Median(even), 2.5);
    EXPECT_EQ(even, (std::vector<double>{1, 2, 3, 4})); // sorted in place
    EXPECT_DOUBLE_EQ(Median(odd), 2.0);
    EXPECT_DOUBLE_EQ(Median(none), 0.0);
    BitMatrix bits(1, 5);
    bits[0][2] = 1;
    const RealMatrix d = DistanceMap(bits);
    for (int c = 0; c < 5; ++c)
        EXPECT_DOUBLE_EQ(d[0][c], std::abs(c - 2));
    EXPECT_EQ(DistanceMap(BitMatrix(1, 3))[0][1], std::numeric_limits<double>::max());
    const std::vector<double> w = SineSquaredWindow(3);
    EXPECT_NEAR(w[0], 0.5, 1e-15);
    EXPECT_NEAR(w[1], 1.0, 1e-15);
    EXPECT_NEAR(w[2], 0.5, 1e-15);
    EXPECT_NEAR(SineSquaredWindow(1)[0], 1.0, 1e-15);

    RealMatrix sources = ScanFilled(2, 2, [](int r, int c) { return r == c ? 1.0 : 0.0; });
    RealMatrix targets = ScanFilled(2, 2, [](int r, int c) { return r == c ? (r == 0 ? 2.0 : 3.0) : 0.0; });
    const RealMatrix m = FitLinearMap2D(targets, sources);
    EXPECT_NEAR(m[0][0], 2, 1e-12);
    EXPECT_NEAR(m[1][1], 3, 1e-12);
    EXPECT_NEAR(m[0][1], 0, 1e-12);
    EXPECT_NEAR(m[1][0], 0, 1e-12);
    const RealMatrix line = FitLinearMap2D(targets, ScanFilled(2, 2, [](int r, int) { return r + 1.0; }));
    EXPECT_EQ(line[0][0], 0.0); // sources on one line through the origin
    EXPECT_EQ(line[1][1], 0.0);

    const RealMatrix g = MakeKernel2D("gaussian", 11, 0.5);
    double sum = 0.0;
    for (std::size_t i = 0; i < g.Size(); ++i)
        sum += g.Data()[i];
    EXPECT_NEAR(sum, 1.0, 1e-12);
    EXPECT_DOUBLE_EQ(g[5][5], *std::max_element(g.Data(), g.Data() + g.Size()));
    EXPECT_DOUBLE_EQ(g[2][7], g[7][2]);
    EXPECT_TRUE(MakeKernel2D("box", 11, 0.5).Empty());

    const RealMatrix padded = PadCentered(ScanFilled(2, 2, [](int, int) { return 1.0; }), 5, 5);
    EXPECT_EQ(padded[1][1] + padded[2][2] + padded[1][2] + padded[2][1], 4.0);
    EXPECT_EQ(padded[0][0] + padded[3][3], 0.0);
}

TEST(ScanMergeMatrices, TransformsAndConvolutions)
{
    const RealMatrix ones(6, 8, 1.0);
    const ComplexMatrix f = ForwardFFT2D(ones);
    EXPECT_NEAR(f[0][0].real(), 48.0, 1e-12);
    EXPECT_NEAR(std::abs(f[3][5]), 0.0, 1e-12);
    const RealMatrix wave = ScanFilled(6, 8, [](int r, int c) { return std::sin(r * 0.7 + c * 1.3) + r * 0.1; });
    const RealMatrix back = InverseFFT2DReal(ForwardFFT2D(wave));
    for (std::size_t i = 0; i < wave.Size(); ++i)
        EXPECT_NEAR(back.Data()[i], wave.Data()[i], 1e-12);
    const ComplexMatrix inverse = InverseFFT2D(f);
    EXPECT_NEAR(inverse[4][7].real(), 1.0, 1e-12);

    // A kernel with its weight at [0][0] moves the image down and right.
    RealMatrix shift(3, 3);
    shift[0][0] = 1.0;
    const RealMatrix moved = Convolve2D(wave, shift, "same");
    EXPECT_DOUBLE_EQ(moved[0][3], 0.0);
    EXPECT_DOUBLE_EQ(moved[2][0], 0.0);
    EXPECT_DOUBLE_EQ(moved[3][4], wave[2][3]);
    // The Gaussian, applied in two passes, equals the direct sum.
    const RealMatrix g = MakeKernel2D("gaussian", 5, 0.8);
    const RealMatrix fast = Convolve2D(wave, g, "same");
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 8; ++c) {
            double s = 0.0;
            for (int k = 0; k < 5; ++k)
                for (int l = 0; l < 5; ++l) {
                    const int rr = r + k - 2, cc = c + l - 2;
                    if (rr >= 0 && rr < 6 && cc >= 0 && cc < 8)
                        s += g[k][l] * wave[rr][cc];
                }
            EXPECT_NEAR(fast[r][c], s, 1e-12);
        }
}

// A record with one image at angle 0 laid on a grid by hand.
TScanMergeData OneLineRecord(double row, double column, double value)
{
    TScanMergeData data;
    data.numImages = 1;
    data.imageSize[0] = data.imageSize[1] = 48;
    data.scanLines = {RealMatrix(1, 1, value)};
    data.lineOrigins = {RealMatrix(1, 2)};
    data.lineOrigins[0][0][0] = row;
    data.lineOrigins[0][0][1] = column;
    data.scanDirections = RealMatrix(1, 2);
    data.scanDirections[0][1] = 1.0;
    return data;
}

TEST(ScanRendering, SamplesLandOnTheirCellsAndOffGridSamplesAreDropped)
{
    TScanMergeData data = OneLineRecord(20.0, 30.0, 5.0);
    RenderScanImage(data, 0, {});
    EXPECT_DOUBLE_EQ(data.renderedImages[0][20][30], 5.0);
    EXPECT_DOUBLE_EQ(data.renderedImages[0][24][33], 5.0); // within the kernel's reach
    EXPECT_DOUBLE_EQ(data.renderedImages[0][26][30], 0.0); // beyond it
    EXPECT_DOUBLE_EQ(data.coverageWeights[0][20][30], std::pow(std::sin(M_PI / 2 * 6 / 16.0), 2));
    // A border cell next to an empty interior cell counts 1 cell from it.
    EXPECT_NEAR(data.coverageWeights[0][0][10], std::pow(std::sin(M_PI / 32), 2), 1e-15);

    // A sample beyond the grid is not piled onto the border.
    TScanMergeData outside = OneLineRecord(-30.0, 500.0, 5.0);
    RenderScanImage(outside, 0, {});
    for (std::size_t i = 0; i < outside.renderedImages[0].Size(); ++i)
        ASSERT_EQ(outside.renderedImages[0].Data()[i], 0.0);
    // A mask that selects no line renders nothing.
    RenderScanImage(data, 0, {false});
    EXPECT_DOUBLE_EQ(data.renderedImages[0][20][30], 0.0);
}

TEST(ScanOriginAlignment, GridLinesAndAKnownShift)
{
    const RealMatrix image = ScanFilled(64, 64, [](int r, int c) { return Specimen(r, c); });
    TScanMergeData same;
    std::ostringstream text;
    TScanMergeProgress progress;
    progress.text = &text;
    ASSERT_TRUE(AlignScanOrigins({0.0, 0.0}, {image, image}, same, &progress));
    EXPECT_EQ(same.imageSize[0], 80); // 1.25 times, a multiple of 4
    EXPECT_EQ(text.str(), "\rShifting origins of image 1 by 0 and 0 pixels");
    EXPECT_DOUBLE_EQ(same.lineOrigins[0][5][0], 40 + 5 - 32);
    EXPECT_DOUBLE_EQ(same.lineOrigins[0][5][1], 40 - 32);
    // The anchor lies where both images cover well, not in the empty margin.
    for (const RealMatrix& w : same.coverageWeights)
        EXPECT_GT(w[same.anchorPoint[0]][same.anchorPoint[1]], 0.8);

    // The second scan sees the specimen 3 rows further down and 2 columns to
    // the left: its lines go back by that much.
    const RealMatrix moved = ScanFilled(64, 64, [](int r, int c) { return Specimen(r - 3, c + 2); });
    TScanMergeData data;
    text.str("");
    ASSERT_TRUE(AlignScanOrigins({0.0, 0.0}, {image, moved}, data, &progress));
    EXPECT_EQ(text.str(), "\rShifting origins of image 1 by -2 and 3 pixels");
    EXPECT_DOUBLE_EQ(data.lineOrigins[1][0][0] - data.lineOrigins[0][0][0], -3.0);
    EXPECT_DOUBLE_EQ(data.lineOrigins[1][0][1] - data.lineOrigins[0][0][1], 2.0);
    // -90 degrees turns the lines: origin row gR/2 - n/2, column gC/2 + n/2 - j.
    TScanMergeData turned;
    ASSERT_TRUE(AlignScanOrigins({-90.0}, {image}, turned));
    EXPECT_DOUBLE_EQ(turned.lineOrigins[0][7][0], 40 - 32);
    EXPECT_DOUBLE_EQ(turned.lineOrigins[0][7][1], 40 + 32 - 7);
    EXPECT_NEAR(turned.scanDirections[0][0], 1.0, 1e-15);

    QString message;
    EXPECT_FALSE(AlignScanOrigins({0.0, -90.0}, {image, RealMatrix(32, 64)}, data, nullptr, &message));
    EXPECT_FALSE(message.isEmpty());
    EXPECT_FALSE(AlignScanOrigins({0.0}, {RealMatrix(1, 64)}, data, nullptr, &message));
}

TEST(ScanGlobalAlignment, LargeWholeImageShiftsAreTakenBack)
{
    // Large enough that a taper of 64 cells leaves the middle of image 1.
    const RealMatrix image = ScanFilled(256, 256, [](int r, int c) { return Specimen(r, c); });
    TScanMergeData data;
    ASSERT_TRUE(AlignScanOrigins({0.0, 0.0}, {image, image}, data));
    std::vector<RealMatrix> steps(2, RealMatrix(256, 1, 0.1));
    const RealMatrix before = data.lineOrigins[1];
    const double median = ScanSampleMedian(data);
    // Rendered 10 cells down: moved 10 rows up, steps back to 0.5.
    for (int j = 0; j < 256; ++j)
        data.lineOrigins[1][j][0] += 10;
    RenderScanImage(data, 1, {});
    EXPECT_EQ(CheckGlobalAlignment(data, steps, 256, median), std::vector<int>{1});
    EXPECT_DOUBLE_EQ(data.lineOrigins[1][9][0], before[9][0]);
    EXPECT_DOUBLE_EQ(steps[1][3][0], 0.5);
    // (2, 2) is within the 4 cells left alone.
    for (int j = 0; j < 256; ++j) {
        data.lineOrigins[1][j][0] += 2;
        data.lineOrigins[1][j][1] += 2;
    }
    RenderScanImage(data, 1, {});
    EXPECT_TRUE(CheckGlobalAlignment(data, steps, 256, median).empty());
    EXPECT_DOUBLE_EQ(data.lineOrigins[1][9][0], before[9][0] + 2);
}

TEST(ScanGlobalAlignment, TheCoverageCheckWeighsTheDifferenceAtTheStartOfTheIteration)
{
    // Image 1 sees the specimen with a little noise and is rendered 10 cells
    // down; the check moves it back and the images agree better than before
    // on the well-covered cells.
    const RealMatrix image = ScanFilled(256, 256, [](int r, int c) { return Specimen(r, c); });
    const RealMatrix noisy = ScanFilled(256, 256, [](int r, int c) { return Specimen(r, c) + 0.1 * SpecimenNode(r + 999, c); });
    TScanMergeData start;
    ASSERT_TRUE(AlignScanOrigins({0.0, 0.0}, {image, noisy}, start));
    for (int j = 0; j < 256; ++j)
        start.lineOrigins[1][j][0] += 10;
    RenderScanImage(start, 0, {});
    RenderScanImage(start, 1, {});
    const std::vector<RealMatrix> startSteps(2, RealMatrix(256, 1, 0.1));
    const double median = ScanSampleMedian(start);
    // D as the refinement measures it at the start: over every cell.
    double a = 0.0, b = 0.0;
    for (std::size_t i = 0; i < start.renderedImages[0].Size(); ++i) {
        const double u = start.renderedImages[0].Data()[i], v = start.renderedImages[1].Data()[i];
        a += std::fabs(u - v);
        b += std::fabs(u) + std::fabs(v);
    }
    const double d = a / b;

    TScanMergeData checked = start;
    std::vector<RealMatrix> checkedSteps = startSteps;
    ASSERT_EQ(CheckGlobalAlignment(checked, checkedSteps, 256, median), std::vector<int>{1});
    const double before = ScanCoverageDeviation(start), after = ScanCoverageDeviation(checked);
    ASSERT_LT(after, before);
    ASSERT_GT(after, 0.0);

    // With the start's own D the check stays.
    ASSERT_GE(d, after);
    TScanMergeData kept = start;
    std::vector<RealMatrix> keptSteps = startSteps;
    EXPECT_FALSE(CheckScanAlignmentAndCoverage(kept, keptSteps, 256, median, d));
    EXPECT_DOUBLE_EQ(kept.lineOrigins[1][9][0], start.lineOrigins[1][9][0] - 10);
    EXPECT_DOUBLE_EQ(keptSteps[1][3][0], 0.5);
    // D equal to the deviation after the check is not below it: kept.
    kept = start;
    keptSteps = startSteps;
    EXPECT_FALSE(CheckScanAlignmentAndCoverage(kept, keptSteps, 256, median, after));
    // A D below it takes the check back although the images agree better:
    // origins and steps as before, the rendering as the check left it.
    TScanMergeData back = start;
    std::vector<RealMatrix> backSteps = startSteps;
    EXPECT_TRUE(CheckScanAlignmentAndCoverage(back, backSteps, 256, median, 0.9 * after));
    EXPECT_DOUBLE_EQ(back.lineOrigins[1][9][0], start.lineOrigins[1][9][0]);
    EXPECT_DOUBLE_EQ(backSteps[1][3][0], 0.1);
    EXPECT_DOUBLE_EQ(back.renderedImages[1][100][100], checked.renderedImages[1][100][100]);
    EXPECT_NE(back.renderedImages[1][100][100], start.renderedImages[1][100][100]);

    // No cell well covered by both images: nothing is ever taken back.
    TScanMergeData uncovered = start;
    uncovered.coverageWeights[1] = RealMatrix(256 * 5 / 4, 256 * 5 / 4);
    ASSERT_EQ(uncovered.coverageWeights[1].Rows(), start.coverageWeights[1].Rows());
    EXPECT_TRUE(std::isnan(ScanCoverageDeviation(uncovered)));
    EXPECT_FALSE(ScanCoverageCheckFails(uncovered, -1.0));
}

TEST(ScanMergedImage, AConstantSpecimenKeepsItsIntensityAndOneImageStaysFinite)
{
    for (int images : {2, 1}) {
        TScanMergeData data;
        std::vector<double> angles{0.0, -90.0};
        angles.resize(std::size_t(images));
        ASSERT_TRUE(AlignScanOrigins(angles, std::vector<RealMatrix>(std::size_t(images), RealMatrix(32, 32, 7.0)), data));
        RealMatrix final;
        std::vector<RealMatrix> signal, density;
        ASSERT_TRUE(MergeScanImages(data, final, signal, density));
        ASSERT_EQ(final.Rows(), 40);
        ASSERT_EQ(int(signal.size()), images);
        for (std::size_t i = 0; i < final.Size(); ++i)
            ASSERT_NEAR(final.Data()[i], 7.0, 1e-9) << images << " " << i;
        EXPECT_NEAR(signal[0][20][20], 7.0, 1e-9);
    }
}

// Bilinear sample of the specimen.
double Scanned(double r, double c) { return Specimen(r, c); }

// Root-mean-square difference of an estimate e(r, c) from the specimen over
// the central part, at the best whole shift within +-3 (the merge fixes the
// images to each other, not to the specimen's origin).
double BestShiftRms(int n, const std::function<double(int, int)>& e)
{
    double best = std::numeric_limits<double>::max();
    for (int sr = -3; sr <= 3; ++sr)
        for (int sc = -3; sc <= 3; ++sc) {
            double s = 0.0;
            int count = 0;
            for (int r = n / 5; r < n - n / 5; ++r)
                for (int c = n / 5; c < n - n / 5; ++c) {
                    const double d = e(r + sr, c + sc) - Specimen(r, c);
                    s += d * d;
                    ++count;
                }
            best = std::min(best, std::sqrt(s / count));
        }
    return best;
}

// Two n x n scans of an image f(r, c), at 0 and -90 degrees, every line a
// little off across and along its direction (uniform within +-amplitude).
// 0 degrees: line j is row j; -90 degrees: line j is column n - 1 - j, read
// downwards.
struct TJitteredScans {
    std::vector<double> across1, along1, across2, along2;
    RealMatrix scan1, scan2;
    TJitteredScans(int n, double amplitude, unsigned seed, const std::function<double(double, double)>& f)
        : across1(n), along1(n), across2(n), along2(n)
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> jitter(-amplitude, amplitude);
        for (int j = 0; j < n; ++j) {
            across1[std::size_t(j)] = jitter(random), along1[std::size_t(j)] = jitter(random);
            across2[std::size_t(j)] = jitter(random), along2[std::size_t(j)] = jitter(random);
        }
        scan1 = ScanFilled(n, n, [&](int j, int s) { return f(j + across1[std::size_t(j)], s + along1[std::size_t(j)]); });
        scan2 = ScanFilled(n, n, [&](int j, int s) {
            return f(s + along2[std::size_t(j)], n - 1 - j + across2[std::size_t(j)]);
        });
    }
};

TEST(ScanDistortionMerge, TwoJitteredScansMergeCloserToTheSpecimenThanEither)
{
    const int n = 128;
    const TJitteredScans scans(n, 1.2, 11, Scanned);
    const RealMatrix& scan1 = scans.scan1;
    const RealMatrix& scan2 = scans.scan2;
    std::ostringstream text;
    TScanMergeProgress progress;
    progress.text = &text;
    TScanMergeResult result;
    QString message;
    ASSERT_TRUE(RunScanMerge({scan1, scan2}, {0.0, -90.0}, &result, &progress, &message)) << message.toStdString();
    const std::string log = text.str();
    EXPECT_NE(log.find("Starting initial alignment..."), std::string::npos);
    EXPECT_NE(log.find("Checking global alignment..."), std::string::npos);
    EXPECT_NE(log.find("iter. 1/32"), std::string::npos);
    EXPECT_NE(log.find("Total time elapsed: "), std::string::npos);
    const int offset = (result.finalImage.Rows() - n) / 2; // grid cell of specimen row 0
    const double merged = BestShiftRms(n, [&](int r, int c) { return result.finalImage[r + offset][c + offset]; });
    const double first = BestShiftRms(n, [&](int r, int c) { return scan1[std::clamp(r, 0, n - 1)][std::clamp(c, 0, n - 1)]; });
    const double second = BestShiftRms(n, [&](int r, int c) {
        return scan2[std::clamp(n - 1 - c, 0, n - 1)][std::clamp(r, 0, n - 1)];
    });
    EXPECT_LT(merged, first);
    EXPECT_LT(merged, second);
    std::cout << "rms merged " << merged << " scans " << first << " " << second << "\n";
}

// The sub-pixel shift (rows, columns) that best lays an estimate e(r, c) on
// the specimen over rows [r0, r1) and columns [c0, c1): the best whole shift
// within +-8, then a parabola through its neighbours along each axis.
std::pair<double, double> BandShift(const std::function<double(int, int)>& e, int r0, int r1, int c0, int c1)
{
    auto rms = [&](int sr, int sc) {
        double s = 0.0;
        for (int r = r0; r < r1; ++r)
            for (int c = c0; c < c1; ++c) {
                const double d = e(r + sr, c + sc) - Specimen(r, c);
                s += d * d;
            }
        return s;
    };
    int br = 0, bc = 0;
    double best = std::numeric_limits<double>::max();
    for (int sr = -8; sr <= 8; ++sr)
        for (int sc = -8; sc <= 8; ++sc)
            if (const double v = rms(sr, sc); v < best)
                best = v, br = sr, bc = sc;
    auto vertex = [](double m, double o, double p) {
        const double d = m - 2.0 * o + p;
        return d > 0.0 ? 0.5 * (m - p) / d : 0.0;
    };
    return {br + vertex(rms(br - 1, bc), best, rms(br + 1, bc)), bc + vertex(rms(br, bc - 1), best, rms(br, bc + 1))};
}

// Two scans of one specimen, each sheared by a steady drift along its lines
// (line j starts gamma (j - n/2) pixels further on), merge back to the
// undistorted specimen: the shift that lays the merged image on the
// specimen is the same in its upper and lower, left and right parts, where
// each scan's own shift differs by gamma times the distance between them.
// Tolerance 0.2 px: the merge places each line to a fraction of a grid cell
// and renders through a Gaussian of 0.5 cells, and the band shifts are read
// by a parabola through whole-pixel misfits; both leave a few hundredths of
// a pixel (0.05 px seen), while a tenth of the 3 px shear left over fails.
TEST(ScanDistortionMerge, ShearedScansMergeBackToTheUndistortedImage)
{
    const int n = 128;
    const double gamma1 = 0.08, gamma2 = -0.06;
    const RealMatrix scan1 = ScanFilled(n, n, [&](int j, int s) { return Scanned(j, s + gamma1 * (j - n / 2)); });
    const RealMatrix scan2 =
        ScanFilled(n, n, [&](int j, int s) { return Scanned(s + gamma2 * (j - n / 2), n - 1 - j); });
    std::ostringstream text;
    TScanMergeProgress progress;
    progress.text = &text;
    TScanMergeResult result;
    QString message;
    ASSERT_TRUE(RunScanMerge({scan1, scan2}, {0.0, -90.0}, &result, &progress, &message)) << message.toStdString();
    const int offset = (result.finalImage.Rows() - n) / 2;
    const int rows = result.finalImage.Rows(), columns = result.finalImage.Columns();
    auto merged = [&](int r, int c) {
        return result.finalImage[std::clamp(r + offset, 0, rows - 1)][std::clamp(c + offset, 0, columns - 1)];
    };
    auto first = [&](int r, int c) { return scan1[std::clamp(r, 0, n - 1)][std::clamp(c, 0, n - 1)]; };
    const int lo = n / 5, mid = n / 2, hi = n - n / 5; // bands 38 px apart
    const auto top = BandShift(merged, lo, mid, lo, hi), bottom = BandShift(merged, mid, hi, lo, hi);
    const auto left = BandShift(merged, lo, hi, lo, mid), right = BandShift(merged, lo, hi, mid, hi);
    // The first scan's rows slide along x from top to bottom: the lower band
    // lies gamma1 * 38 px further on, so it is read back by as much less.
    const auto scanTop = BandShift(first, lo, mid, lo, hi), scanBottom = BandShift(first, mid, hi, lo, hi);
    EXPECT_NEAR(scanBottom.second - scanTop.second, -gamma1 * (mid - lo), 0.2);
    EXPECT_NEAR(bottom.second - top.second, 0.0, 0.2);
    EXPECT_NEAR(bottom.first - top.first, 0.0, 0.2);
    EXPECT_NEAR(right.first - left.first, 0.0, 0.2);
    EXPECT_NEAR(right.second - left.second, 0.0, 0.2);
    EXPECT_LT(BestShiftRms(n, merged), 0.5 * BestShiftRms(n, first));
}

// A smooth known image: fringes of 10 pixels along the rows and 14 along
// the columns on a level of 2.
double Fringes(double r, double c) { return 2.0 + std::cos(2 * M_PI * r / 10) + std::cos(2 * M_PI * c / 14); }

// The shift (rows, columns) of the fringes in e(r, c), r and c in [lo, hi):
// e(r, c) = Fringes(r + rows, c + columns), read from the phase of each
// fringe (whole periods: 10 x 7 and 14 x 5 pixels).
std::pair<double, double> FringeShift(const std::function<double(int, int)>& e, int lo)
{
    double sr = 0, cr = 0, sc = 0, cc = 0;
    for (int r = lo; r < lo + 70; ++r)
        for (int c = lo; c < lo + 70; ++c) {
            const double v = e(r, c);
            sr += v * std::sin(2 * M_PI * r / 10), cr += v * std::cos(2 * M_PI * r / 10);
            sc += v * std::sin(2 * M_PI * c / 14), cc += v * std::cos(2 * M_PI * c / 14);
        }
    return {-std::atan2(sr, cr) * 10 / (2 * M_PI), -std::atan2(sc, cc) * 14 / (2 * M_PI)};
}

// Two scans of the fringes with jitter on every line (up to half a pixel
// across and along), their lines placed where they were really taken (as a
// perfect refinement leaves them): the merged image lies on the grid those
// places define, cell (off + r, off + c) showing image point (r, c), and so
// does each image's own rendering. Tolerance 0.05 px: irregular lines leave
// a few hundredths; a shift by a quarter of a cell fails.
TEST(ScanMergedImage, JitteredLinesAtTheirPlacesMergeOntoTheFrameTheyDefine)
{
    const int n = 128;
    const TJitteredScans scans(n, 0.5, 5, Fringes);
    TScanMergeData data;
    ASSERT_TRUE(AlignScanOrigins({0.0, -90.0}, {scans.scan1, scans.scan2}, data));
    ASSERT_EQ(data.imageSize[1], data.imageSize[0]);
    const int off = (data.imageSize[0] - n) / 2;
    for (int j = 0; j < n; ++j) {
        data.lineOrigins[0][j][0] = off + j + scans.across1[std::size_t(j)];
        data.lineOrigins[0][j][1] = off + scans.along1[std::size_t(j)];
        data.lineOrigins[1][j][0] = off + scans.along2[std::size_t(j)];
        data.lineOrigins[1][j][1] = off + n - 1 - j + scans.across2[std::size_t(j)];
    }
    data.scanDirections[0][0] = 0.0, data.scanDirections[0][1] = 1.0;
    data.scanDirections[1][0] = 1.0, data.scanDirections[1][1] = 0.0;
    RealMatrix final;
    std::vector<RealMatrix> signal, density;
    ASSERT_TRUE(MergeScanImages(data, final, signal, density));
    const RealMatrix* images[3] = {&final, &signal[0], &signal[1]};
    for (int k = 0; k < 3; ++k) {
        const RealMatrix& m = *images[k];
        const auto [rows, columns] = FringeShift([&](int r, int c) { return m[r + off][c + off]; }, 30);
        EXPECT_NEAR(rows, 0.0, 0.05) << k;
        EXPECT_NEAR(columns, 0.0, 0.05) << k;
    }
}

TEST(ScanDistortionMerge, AStopReturnsWithoutAResult)
{
    const RealMatrix image = ScanFilled(32, 32, [](int r, int c) { return Specimen(r, c); });
    std::atomic<bool> stop{true};
    std::ostringstream text;
    TScanMergeProgress progress;
    progress.text = &text;
    progress.stop = &stop;
    TScanMergeResult result;
    QString message;
    EXPECT_FALSE(RunScanMerge({image, image}, {0.0, -90.0}, &result, &progress, &message));
    EXPECT_TRUE(message.isEmpty());
    EXPECT_TRUE(result.finalImage.Empty());
    const RealMatrix bad(32, 32, std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(RunScanMerge({image, bad}, {0.0, -90.0}, &result, nullptr, &message));
    EXPECT_FALSE(message.isEmpty());
    // One value that is not a finite number is named, in the merge and in its first step.
    for (const double v : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        RealMatrix one = image;
        one[4][7] = v;
        EXPECT_FALSE(RunScanMerge({image, one}, {0.0, -90.0}, &result, nullptr, &message));
        EXPECT_EQ(message.toStdString(),
                  "The scan images hold values that are not finite numbers (image 2, row 5, column 8)");
        TScanMergeData data;
        message.clear();
        EXPECT_FALSE(AlignScanOrigins({0.0, -90.0}, {one, image}, data, nullptr, &message));
        EXPECT_TRUE(message.contains(QStringLiteral("image 1, row 5, column 8")));
        EXPECT_TRUE(result.finalImage.Empty());
    }
}

TEST(ScanDistortionMerge, TestStackOfASingleImage)
{
    TImage image(1000, 800, kPixelFloat32);
    for (int y = 0; y < 800; ++y)
        for (int x = 0; x < 1000; ++x)
            image.SetPixel(x, y, float(x + 1000 * y));
    std::unique_ptr<TImage> a, b;
    MakeScanDistortionTestImages(image, &a, &b);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->Width(), 512); // 800 is not above 900
    // Row r starts at x = 20 + r 30/512, y = 20 + r.
    EXPECT_NEAR(a->GetPixelValue(0, 0), 20 + 1000 * 20, 1e-2);
    EXPECT_NEAR(a->GetPixelValue(5, 256), 20 + 5 + 15 + 1000 * (20 + 256), 1.0);
    TImage big(1000, 1000, kPixelFloat32);
    MakeScanDistortionTestImages(big, &a, &b);
    EXPECT_EQ(a->Width(), 900);
    EXPECT_EQ(b->Height(), 900);
}

} // namespace scanmerge_test
