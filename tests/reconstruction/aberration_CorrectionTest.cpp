// Aberration correction and fit against a wave aberrated in the test: a
// plain separable DFT and the phase chi written out here, the restore
// within 1e-4, the fit of the complex coefficients within 10 %, the
// complex addition of m-fold aberrations, the focus scan, the parameter
// file and the peak-value histogram.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <complex>
#include <vector>

#include "fileformats/open/TIERecord.h"
#include "image/CalibrationUnit.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "image/TSpiral.h"
#include "reconstruction/aberration/AberrationAnalysis.h"
#include "reconstruction/aberration/AberrationAnnealing.h"
#include "reconstruction/aberration/AberrationCoefficients.h"
#include "reconstruction/aberration/AberrationCorrection.h"
#include "reconstruction/aberration/AberrationFile.h"
#include "reconstruction/aberration/AberrationFit.h"
#include "reconstruction/aberration/AtomicShapeModel.h"
#include "reconstruction/aberration/NormalEquations.h"
#include "reconstruction/focalseries/ReconstructionSink.h"
#include "reconstruction/focalseries/SeriesPreparation.h"
#include "reconstruction/aberration_TestWaves.h"

namespace aberrationcorrectiontest {

using namespace aberrationtestwaves;

// Returns the largest absolute difference between an image's pixels and the truth, taken as
// complex numbers, so an error in phase counts as much as one in modulus. The raw data is read as
// interleaved float pairs: the image must be complex and hold at least truth.size() pixels, which
// is not checked here. An empty truth gives 0.
double MaxDifference(const TImage& image, const std::vector<Cd>& truth)
{
    const auto* z = reinterpret_cast<const std::complex<float>*>(image.GetData());
    double worst = 0;
    for (std::size_t p = 0; p < truth.size(); ++p)
        worst = std::max(worst, std::abs(Cd(z[p]) - truth[p]));
    return worst;
}

// One full set of aberrations shared by the restore and fit tests, lengths in Angstrom and angles
// in degrees. No angle is a symmetry direction of its aberration, so a mirrored azimuth gives a
// different wave: two-fold 30 and -30 degrees lie 60 apart, not a multiple of 180.
const Aberrations kEntered{12.0, 10.0, 30.0, 400.0, -20.0, 300.0, 75.0};

// Drops the log and does not ask for a stop, so a fit or search that is handed this sink ends by
// its own criteria.
class QuietSink : public TReconstructionSink {
public:
    void Log(const QString&) override {}
    bool StopRequested() override { return false; }
    void ClearStop() override {}
};

} // namespace aberrationcorrectiontest

using namespace aberrationcorrectiontest;

// The wave is aberrated by the test's own chi with sign -1, and entering the same values must undo
// it. Both outputs are checked: the preview built from the amplitude and phase images, and the
// corrected exit wave.
TEST(AberrationCorrection, EnteredValuesRestoreTheAberratedWave)
{
    const int n = 128;
    const float s = 0.2f;
    const double lambda = ReconstructionWavelength(300);
    const std::vector<Cd> truth = AtomWave(n, n, s, 40);
    const std::vector<Cd> aberrated = Aberrate(truth, n, n, s, lambda, kEntered, -1);
    // Guards against an empty pass: if Aberrate changed nothing, a correction that did nothing
    // would restore the wave as well. Two pixels, in rows 0 and 39, must differ visibly between
    // them.
    ASSERT_GT(std::abs(aberrated[100] - truth[100]) + std::abs(aberrated[5000] - truth[5000]), 0.01);

    TMicroscope microscope;
    microscope.voltage = 300;
    TAberrationCorrection correction(*ToImage(aberrated, n, n, s), microscope, s);
    // The working area has to span the full 128 pixels, because the loop below compares preview
    // pixel p with truth pixel p without any offset.
    EXPECT_EQ(correction.WorkingRect().right - correction.WorkingRect().left, n);
    // The order is fixed by position: focus, then magnitude and angle of the two-fold astigmatism,
    // of the three-fold astigmatism and of the coma.
    correction.values = {float(kEntered.focus), float(kEntered.a2),   float(kEntered.a2Angle), float(kEntered.a3),
                         float(kEntered.a3Angle), float(kEntered.coma), float(kEntered.comaAngle)};
    correction.Refresh(); // what a slider move runs
    double worst = 0;
    for (std::size_t p = 0; p < truth.size(); ++p) {
        // Amplitude and phase are joined to a complex number before comparing. Phases near pi and
        // -pi describe almost the same value but would differ by 2 pi if subtracted directly.
        const Cd preview = std::polar(double(correction.AmplitudeImage().GetData()[p]),
                                      double(correction.PhaseImage().GetData()[p]));
        worst = std::max(worst, std::abs(preview - truth[p]));
    }
    EXPECT_LT(worst, 1e-4);
    QString message;
    std::unique_ptr<TImage> whole = correction.CorrectedExitWave(&message);
    ASSERT_NE(whole, nullptr) << message.toStdString();
    EXPECT_LT(MaxDifference(*whole, truth), 1e-4);
}

// Checks the correction plate by itself: exactly one while nothing is entered, and unchanged when
// an azimuth turns by a full period of its aberration.
TEST(AberrationCorrection, PlateIsOneForZeroAndPeriodicInTheAzimuths)
{
    TMicroscope microscope;
    const std::vector<Cd> psi = AtomWave(64, 64, 0.2, 6);
    TAberrationCorrection correction(*ToImage(psi, 64, 64, 0.2f), microscope, 0.2f);
    // The values are untouched since construction, so this also pins that they start at zero. The
    // comparison is exact because a phase of zero gives cosine 1 and sine 0 without rounding.
    for (const auto& z : correction.CorrectionPlate())
        ASSERT_EQ(z, std::complex<float>(1.0f, 0.0f));
    correction.values = {0, 10, 30, 400, -20, 300, 75};
    correction.Refresh();
    // Held as a separate copy, since the next Refresh recomputes the plate it is compared with.
    const auto reference = correction.CorrectionPlate();
    // Each angle moves by 360/m degrees: 180 for two-fold, 120 for three-fold, 360 for coma. For
    // the three-fold term 3 * -20 = -60 becomes 3 * 100 = 300, the same direction.
    correction.values = {0, 10, 30 + 180, 400, -20 + 120, 300, 75 + 360};
    correction.Refresh();
    double worst = 0;
    for (std::size_t p = 0; p < reference.size(); ++p)
        worst = std::max(worst, double(std::abs(reference[p] - correction.CorrectionPlate()[p])));
    // Not an exact match, as the shifted angles go through float trigonometry at other arguments
    // and round differently.
    EXPECT_LT(worst, 2e-4);
}

// Covers how a selection becomes a square, the default central square, and the refusal of
// rectangles that cannot serve as a working area.
TEST(AberrationCorrection, WorkingAreasStayInsideTheWave)
{
    struct Case {
        TIntRect selection;
        int w, h;
        TIntRect expected;
    };
    // The side is the selection's shorter edge, raised to 32 and then limited by the wave's
    // shorter edge. The second case is 20 x 10, so its side becomes 32; starting at 500, 290 it
    // would pass the border, and it is shifted to 512 - 32 = 480 and 300 - 32 = 268.
    const Case cases[] = {
        {{0, 0, 10, 10}, 512, 300, {0, 0, 32, 32}},              // widened to 32
        {{500, 290, 520, 300}, 512, 300, {480, 268, 512, 300}},  // moved inside
        {{100, 20, 400, 120}, 512, 300, {100, 20, 200, 120}},    // square of the short side
        {{0, 0, 40, 40}, 20, 24, {0, 0, 20, 20}},                // wave smaller than 32
    };
    for (const Case& c : cases) {
        const TIntRect r = TAberrationCorrection::SquareForSelection(c.selection, c.w, c.h);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
    }
    // The central square is capped at 256 pixels: for 512 x 300 it starts at (512 - 256) / 2 = 128
    // and (300 - 256) / 2 = 22.
    const TIntRect central = TAberrationCorrection::CentralSquare(512, 300);
    EXPECT_EQ(central.left, 128);
    EXPECT_EQ(central.top, 22);
    EXPECT_EQ(central.right, 384);
    EXPECT_EQ(central.bottom, 278);

    TMicroscope microscope;
    const std::vector<Cd> psi = AtomWave(64, 48, 0.2, 6);
    TAberrationCorrection correction(*ToImage(psi, 64, 48, 0.2f), microscope, 0.2f);
    // The first rectangle runs to x = 80 on a wave 64 wide, the second is a single pixel. Both are
    // refused, and the area must keep the 48-pixel square chosen at construction, the short side
    // of 64 x 48.
    EXPECT_FALSE(correction.SetWorkingRect({40, 0, 80, 40}));
    EXPECT_FALSE(correction.SetWorkingRect({5, 5, 6, 6}));
    EXPECT_EQ(correction.AreaWidth(), 48);
    // A 32-pixel area of a pure phase wave: the amplitude's autocorrelation
    // row is flat, the walk runs to the row's end without reading past it
    // and gives 128 as for a flat row of 64 or more.
    ASSERT_TRUE(correction.SetWorkingRect({0, 0, 32, 32}));
    EXPECT_EQ(correction.AveragePeakWidth(), 128.0f);
}

// Adding corrections to a record must be repeatable: the sums start from the microscope values the
// correction was constructed with, not from what an earlier call left in the record.
TEST(AberrationCorrection, RecordGetsComplexSumsOnceHoweverOftenApplied)
{
    TIERecord record;
    record.microscope.focus = -100;
    record.microscope.astigmatism2FoldMagnitude = 10;
    record.microscope.astigmatism2FoldAngle = 0;
    const std::vector<Cd> psi = AtomWave(32, 32, 0.2, 3);
    TAberrationCorrection correction(*ToImage(psi, 32, 32, 0.2f), record.microscope, 0.2f);
    // 10 A at 90 degrees on top of 10 A at 0 degrees: the two-fold
    // phasors are opposite, so nothing is left.
    correction.values = {5, 10, 90, 0, 0, 0, 0};
    // Called twice on purpose. Adding to the record's current focus would give -100 + 5 + 5 = -90
    // instead of the expected -95.
    correction.AddCorrectionsToRecord(record);
    correction.AddCorrectionsToRecord(record);
    EXPECT_NEAR(record.microscope.focus, -95, 1e-4);
    EXPECT_NEAR(record.microscope.astigmatism2FoldMagnitude, 0, 1e-4);
    // 10 A at 0 plus 10 A at 45 degrees: 2 * 10 cos(45) at 22.5 degrees.
    record.microscope.astigmatism2FoldMagnitude = 10;
    record.microscope.astigmatism2FoldAngle = 0;
    // A new correction is needed because the first one was built with the earlier microscope
    // values; this one starts from 10 A at 0 degrees as just set.
    TAberrationCorrection second(*ToImage(psi, 32, 32, 0.2f), record.microscope, 0.2f);
    second.values = {0, 10, 45, 0, 0, 0, 0};
    second.AddCorrectionsToRecord(record);
    // As phasors the angles count double: 10 at 0 degrees plus 10 at 90 degrees gives 14.14 at 45
    // degrees, and halving that angle returns 22.5.
    EXPECT_NEAR(record.microscope.astigmatism2FoldMagnitude, 20 * std::cos(kPiT / 4), 1e-3);
    EXPECT_NEAR(record.microscope.astigmatism2FoldAngle, 22.5, 1e-3);
}

// AddAberrations treats each value as a phasor of its magnitude at m times its angle, adds the
// two, and divides the resulting angle by m.
TEST(AberrationAddition, PhasorsOfOneAzimuthConvention)
{
    struct Case {
        TAberrationValue a, b;
        int m;
        double magnitude, angle;
    };
    // In the three-fold case 3 * 120 = 360 degrees, so the magnitudes simply add to 20. The case
    // with m = 1 is the 3-4-5 triangle. With m = 0 there is no direction to divide out: the angles
    // 0 and 7 are ignored and 0 comes back.
    const Case cases[] = {
        {{10, 0}, {10, 90}, 2, 0, 0},        // opposite two-fold phasors cancel
        {{10, 0}, {10, 120}, 3, 20, 0},      // 120 degrees is the same three-fold direction
        {{3, 0}, {4, 90}, 1, 5, std::atan2(4.0, 3.0) * 180 / kPiT},
        {{3, 0}, {4, 7}, 0, 7, 0},           // round aberrations add magnitudes
    };
    for (const Case& c : cases) {
        const TAberrationValue v = AddAberrations(c.a, c.b, c.m);
        EXPECT_NEAR(v.magnitude, c.magnitude, 1e-9);
        // A phasor of length zero has no direction, so the angle of a cancelled sum is left
        // unchecked.
        if (c.magnitude > 0)
            EXPECT_NEAR(v.angle, c.angle, 1e-9);
    }
}

// Runs the fit of an aberrated wave against the unaberrated one, then checks the result in three
// ways: the converted coefficients, the region corrected with the fitted table, and the same
// values entered by hand in TAberrationCorrection.
TEST(AberrationFit, FindsTheTwoThreeFoldAndComaWithinTenPercent)
{
    const int n = 128;
    const float s = 0.2f;
    const double lambda = ReconstructionWavelength(300);
    const std::vector<Cd> truth = AtomWave(n, n, s, 60);
    Aberrations a = kEntered;
    // Defocus is taken out so that the wave carries just the three aberrations that are fitted and
    // read back.
    a.focus = 0;
    const std::vector<Cd> aberrated = Aberrate(truth, n, n, s, lambda, a, -1);
    auto measured = ToImage(aberrated, n, n, s);
    auto reference = ToImage(truth, n, n, s);
    TAberrationFitOptions options;
    options.fit = {true, true, true, false, false, false, false, false, false, false};
    options.sampling = s;
    options.wavelength = lambda;
    TAberrationFitTables tables;
    QuietSink sink;
    const TAberrationFitRun run =
        RunAberrationFit(*measured, {0, 0, n, n}, *measured, *reference, options, tables, sink);
    ASSERT_FALSE(run.failed) << run.message.toStdString();
    ASSERT_GE(run.passes, 1);
    struct Expect {
        int n, m;
        double factor, magnitude, angle;
    };
    // Each row names the table entry (n, m), the factor that turns its complex coefficient into a
    // magnitude, and the value put into the wave. The factor differs per aberration and has to
    // match the one used in the later conversions of the same entry.
    const Expect expected[] = {{0, 2, 2.0, a.a2, a.a2Angle}, {0, 3, 1.5, a.a3, a.a3Angle}, {1, 1, 1.0, a.coma, a.comaAngle}};
    for (const Expect& e : expected) {
        const TAberrationValue v = AberrationMagnitudeAngle(tables.fitted[e.n][e.m], e.m, e.factor, lambda);
        // The allowed errors are 1 A for two-fold, 40 A for three-fold and 30 A for coma; for the
        // angles about 2.9, 1.9 and 5.7 degrees.
        EXPECT_NEAR(v.magnitude, e.magnitude, 0.1 * e.magnitude) << "C" << e.n << e.m;
        // 10 % of the magnitude as an arc: atan(0.1) / m.
        EXPECT_NEAR(v.angle, e.angle, std::atan(0.1) * 180 / kPiT / e.m) << "C" << e.n << e.m;
    }
    // Corrected with what was found, the region is the true wave again.
    QString message;
    auto corrected = CorrectedRegion(*measured, {0, 0, n, n}, tables.fitted, lambda, &message);
    ASSERT_NE(corrected, nullptr);
    // The true wave passes through the same routine with a zero table, so anything CorrectedRegion
    // does to a region besides the correction affects both sides alike.
    auto truthCut = CorrectedRegion(*reference, {0, 0, n, n}, MakeAberrationTable(), lambda, &message);
    double err = 0, norm = 0;
    const auto* x = reinterpret_cast<const std::complex<float>*>(corrected->GetData());
    const auto* y = reinterpret_cast<const std::complex<float>*>(truthCut->GetData());
    for (int p = 0; p < n * n; ++p) {
        err += std::norm(x[p] - y[p]);
        norm += std::norm(y[p] - y[0] * 0.0f);
    }
    // Root of the summed squared error over the summed intensity, a relative error that does not
    // depend on the number of pixels.
    EXPECT_LT(std::sqrt(err / norm), 0.05);

    // The values found, entered in the correction window as they are, take the
    // aberrations out: both count azimuths in the same sense. Mirrored, they do not.
    auto restoredError = [&](double sense) {
        TMicroscope microscope;
        microscope.voltage = 300;
        TAberrationCorrection correction(*measured, microscope, s);
        const TAberrationValue two = AberrationMagnitudeAngle(tables.fitted[0][2], 2, 2.0, lambda);
        const TAberrationValue three = AberrationMagnitudeAngle(tables.fitted[0][3], 3, 1.5, lambda);
        const TAberrationValue coma = AberrationMagnitudeAngle(tables.fitted[1][1], 1, 1.0, lambda);
        correction.values = {0,
                             float(two.magnitude),   float(sense * two.angle),
                             float(three.magnitude), float(sense * three.angle),
                             float(coma.magnitude),  float(sense * coma.angle)};
        correction.Refresh();
        QString why;
        const std::unique_ptr<TImage> whole = correction.CorrectedExitWave(&why);
        const auto* z = reinterpret_cast<const std::complex<float>*>(whole->GetData());
        double e = 0, t = 0;
        for (std::size_t p = 0; p < truth.size(); ++p) {
            e += std::norm(Cd(z[p]) - truth[p]);
            t += std::norm(truth[p]);
        }
        return std::sqrt(e / t);
    };
    const double asFound = restoredError(1), mirrored = restoredError(-1);
    // The two bounds lie a factor of five apart, so a fit and a correction that count azimuths in
    // opposite senses cannot meet both.
    EXPECT_LT(asFound, 1e-3);
    EXPECT_GT(mirrored, 5e-3);
}

// Feeds the fit one unusable input after another. Each must return false, and none may leave
// anything in the coefficient table.
TEST(AberrationFit, ReportsWhatItCannotFit)
{
    const std::vector<Cd> psi = AtomWave(64, 64, 0.2, 10);
    auto wave = ToImage(psi, 64, 64, 0.2f);
    TAberrationTable table = MakeAberrationTable();
    TAberrationFitOptions options;
    options.fit = {};
    QString message;
    EXPECT_FALSE(FitAberrationPass(*wave, *wave, options, table, nullptr, &message));
    EXPECT_EQ(message, QStringLiteral("Please select a specific Aberration to test"));
    TImage small(*ToImage(AtomWave(8, 8, 0.2, 1), 8, 8, 0.2f));
    // Stays on for all the calls below, so that they are refused for their own reason and not for
    // an empty selection.
    options.fit[0] = true;
    EXPECT_FALSE(FitAberrationPass(small, small, options, table, nullptr, &message));
    EXPECT_EQ(message, QStringLiteral("There are not sufficient data points in the spiral to continue"));
    // A reference of 32 x 64 does not match the 64 x 64 wave.
    TImage other(*ToImage(AtomWave(32, 64, 0.2, 1), 32, 64, 0.2f));
    EXPECT_FALSE(FitAberrationPass(*wave, other, options, table, nullptr, &message));
    options.wavelength = 0;
    EXPECT_FALSE(FitAberrationPass(*wave, *wave, options, table, nullptr, &message));
    // The table was passed to all four refused calls. It must still be zero, because a caller goes
    // on using the table after a failed pass.
    for (const auto& row : table)
        for (const auto& c : row)
            EXPECT_EQ(c.re == 0 && c.im == 0, true);
}

// Scans a wave of known defocus for the flattest modulus, then checks that a reversed range and a
// pixel size of zero are refused.
TEST(AberrationFocus, ScanFindsTheShiftAndRejectsBadRanges)
{
    const int n = 128;
    const double lambda = ReconstructionWavelength(300);
    const std::vector<Cd> truth = AtomWave(n, n, 0.2, 40);
    Aberrations shift;
    shift.focus = 15; // the wave carries exp(-i pi lambda 15 k^2)
    auto wave = ToImage(Aberrate(truth, n, n, 0.2, lambda, shift, -1), n, n, 0.2f);
    // A pure phase object has the flattest modulus in focus: the scan
    // (exp(-i pi lambda df k^2)) must take the +15 back, i.e. df = -15.
    TFocusScan scan;
    QString message;
    ASSERT_TRUE(ScanFocus(*wave, -40, 40, 300, 0.2f, scan, &message)) << message.toStdString();
    // From -40 to 40 in steps of 1 A with both ends included makes 81 entries.
    ASSERT_EQ(scan.focus.size(), 81u);
    // best is an index into focus, not a focus value. The tolerance is one step of the scan.
    EXPECT_NEAR(scan.focus[std::size_t(scan.best)], -15, 1.0);
    EXPECT_FALSE(ScanFocus(*wave, 10, -10, 300, 0.2f, scan, &message));
    EXPECT_FALSE(ScanFocus(*wave, -10, 10, 300, 0, scan, &message));
}

// Writes and reads a parameter file, then tries a path that cannot be written and a damaged text.
TEST(AberrationFile, RoundTripAndFailedWriteIsReported)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The numbers fit the precision of the file, so they can be compared without a rounding
    // allowance: 0.125 has fewer than the four decimals written for sampling, -12.5 has the one
    // decimal of the focus, and the magnitudes are whole.
    TAberrationFileValues v;
    v.sampling = 0.125f;
    v.voltage = 200;
    v.cs = -0.01f;
    v.focus = -12.5f;
    v.twoFold = 10;
    v.twoFoldAngle = 30;
    v.threeFold = 400;
    v.threeFoldAngle = -20;
    v.coma = 300;
    v.comaAngle = 75;
    const QString path = dir.filePath(QStringLiteral("wave_Aberrations.txt"));
    QString message;
    ASSERT_TRUE(WriteAberrationFile(path, v, &message)) << message.toStdString();
    TAberrationFileValues back;
    const TAberrationFileRead read = ReadAberrationFile(path, back);
    // Eleven lines carry fourteen numbers, as the two astigmatisms and the coma each put magnitude
    // and angle on one line.
    EXPECT_EQ(read.linesRead, 11);
    EXPECT_FLOAT_EQ(back.sampling, v.sampling);
    EXPECT_FLOAT_EQ(back.voltage, v.voltage);
    EXPECT_FLOAT_EQ(back.cs, v.cs);
    EXPECT_FLOAT_EQ(back.focus, v.focus);
    EXPECT_FLOAT_EQ(back.threeFoldAngle, v.threeFoldAngle);
    EXPECT_FLOAT_EQ(back.comaAngle, v.comaAngle);
    EXPECT_EQ(AberrationFileText(v).count(QLatin1Char('\n')), 11);

    // A folder that does not exist: the failure is reported with the name.
    EXPECT_FALSE(WriteAberrationFile(dir.filePath(QStringLiteral("missing/x.txt")), v, &message));
    EXPECT_TRUE(message.contains(QStringLiteral("x.txt")));

    // Truncated and garbled input keeps the fields it cannot read.
    TAberrationFileValues partial;
    // Reading goes by line position and colon, so the short label still yields 0.3. The second
    // line has no number after its colon, the third is empty and the last holds bytes that are not
    // valid UTF-8.
    const TAberrationFileRead cut =
        ParseAberrationFile(QByteArray("Sampling:\t\t0.3\nVoltage:\tabc\n\n\xff\xfe"), partial);
    EXPECT_LT(cut.linesRead, 11);
    EXPECT_FLOAT_EQ(partial.sampling, 0.3f);
    // The default, kept because abc could not be read as a voltage.
    EXPECT_FLOAT_EQ(partial.voltage, 300);
}

// Two independent helpers of the analysis: the histogram of peak values and the least-squares
// solver.
TEST(AberrationAnalysis, PeakHistogramBinsAndNormalEquations)
{
    std::vector<float> values;
    // Fifty evenly spaced values from exactly 1 to exactly 2.
    for (int i = 0; i < 50; ++i)
        values.push_back(1.0f + float(i) / 49.0f);
    const TPeakHistogramData h = PeakValueHistogram(values);
    ASSERT_TRUE(h.valid);
    EXPECT_EQ(h.binCount, 10);
    // Ten bins over a range of 1 give a width of 1 / 9, not 1 / 10, and the first x lies half a
    // bin below the smallest value: 1 - 0.0556 = 0.9444. The last bin must then take in the values
    // up to 2 instead of losing the maximum.
    EXPECT_NEAR(h.binWidth, 0.1111, 1e-4);
    EXPECT_NEAR(h.x.front(), 0.9444, 1e-4);
    EXPECT_GT(h.counts[9], 0);
    // Three values are too few for a histogram, which is reported through valid.
    EXPECT_FALSE(PeakValueHistogram({1, 2, 3}).valid);

    // y = 2 + 3 x - x^2 exactly, plus a column no row reaches (gets 0).
    TNormalEquations eq(4);
    // The all-zero fourth column makes the normal matrix singular. Solve must still succeed,
    // return the other three coefficients, and set the undetermined one to exactly 0.
    for (int i = 0; i < 20; ++i) {
        const double x = i * 0.1, row[4] = {1, x, x * x, 0};
        eq.AddRow(row, 2 + 3 * x - x * x);
    }
    std::vector<double> solution;
    ASSERT_TRUE(eq.Solve(solution));
    EXPECT_NEAR(solution[0], 2, 1e-8);
    EXPECT_NEAR(solution[1], 3, 1e-8);
    EXPECT_NEAR(solution[2], -1, 1e-8);
    EXPECT_EQ(solution[3], 0);
}

// Checks the refusals of the annealing entry point, then one search that has to lower the
// amplitude contrast.
TEST(AberrationAnnealing, RejectsBadInputAndFlattensTheAmplitude)
{
    QuietSink sink;
    QString message;
    // A real-valued image has no phase and cannot be an exit wave.
    TImage real(16, 16, kPixelFloat32);
    EXPECT_FALSE(CorrectAberrationsByAnnealing(real, 300, 0.2f, nullptr, sink, &message));
    const std::vector<Cd> truth = AtomWave(64, 64, 0.2, 12);
    auto wave = ToImage(truth, 64, 64, 0.2f);
    EXPECT_FALSE(CorrectAberrationsByAnnealing(*wave, -1, 0.2f, nullptr, sink, &message));
    // Every ordered comparison with NaN is false, so a plain test for sampling <= 0 would let this
    // value through.
    EXPECT_FALSE(CorrectAberrationsByAnnealing(*wave, 300, std::nanf(""), nullptr, sink, &message));
    // Defocused by 30 A: the search ends with less amplitude contrast than
    // the defocused wave has.
    Aberrations shift;
    shift.focus = 30;
    auto defocused = ToImage(Aberrate(truth, 64, 64, 0.2, ReconstructionWavelength(300), shift, -1), 64, 64, 0.2f);
    TAnnealingRecord record;
    record.uncorrectedWave = std::make_unique<TImage>(*defocused);
    // Taken before the run, as AnnealingSigma works on the record's current coefficients and the
    // run changes them. The call after the run measures the same wave with the coefficients that
    // were found.
    const double start = AnnealingSigma(record);
    RunAberrationAnnealing(record, sink);
    EXPECT_LE(record.iterations, 400);
    EXPECT_LT(AnnealingSigma(record), start);
}

// The full chain without a known reference: the round reference is derived from the aberrated wave
// itself. The limits are therefore wider than in the fit against the true wave, 20 % in magnitude
// and 6 degrees in angle.
TEST(AberrationAnalysis, ChainFromPeaksToReferenceFindsTheTwoFoldAstigmatism)
{
    // Round atoms on a square lattice of 2 A (10 px), aberrated with 10 A of
    // two-fold astigmatism at 30 degrees: peaks of the phase, the round
    // reference rebuilt from them, and the fit against it.
    const int n = 128;
    const float s = 0.2f;
    const double lambda = ReconstructionWavelength(300);
    const std::vector<Cd> truth = LatticeWave(n);
    Aberrations a;
    a.a2 = 10;
    a.a2Angle = 30;
    auto measured = ToImage(Aberrate(truth, n, n, s, lambda, a, -1), n, n, s);
    std::vector<TPeak> peaks;
    QString message;
    ASSERT_TRUE(FindWavePeaks(*measured, TWavePeakSearch{0.5f, 5, 2}, peaks, &message)) << message.toStdString();
    EXPECT_GE(peaks.size(), 180u);
    EXPECT_LE(peaks.size(), 256u);
    auto reference = SymmetrizedReference(*measured, peaks, {}, 4, &message);
    ASSERT_NE(reference, nullptr) << message.toStdString();
    TAberrationFitOptions options;
    options.sampling = s;
    options.wavelength = lambda;
    options.fit = {true, false, false, false, false, false, false, false, false, false};
    TAberrationFitTables tables;
    QuietSink sink;
    const TAberrationFitRun run = RunAberrationFit(*measured, {0, 0, n, n}, *measured, *reference, options, tables, sink);
    ASSERT_FALSE(run.failed) << run.message.toStdString();
    const TAberrationValue v = AberrationMagnitudeAngle(tables.fitted[0][2], 2, 2.0, lambda);
    EXPECT_NEAR(v.magnitude, 10, 2.0);
    EXPECT_NEAR(v.angle, 30, 6.0);
    // The last two lines test refusals: a real-valued image has no wave to search, and without
    // peaks there is nothing to average into a reference.
    EXPECT_FALSE(FindWavePeaks(TImage(8, 8, kPixelFloat32), TWavePeakSearch{}, peaks, &message));
    EXPECT_EQ(SymmetrizedReference(*measured, {}, {}, 4, &message), nullptr);
}

// Pins the file format for other readers: exact bytes, rounding, the log, and reading by position
// instead of by description.
TEST(AberrationFile, DefaultsAreWrittenByteForByteAndRoundedValuesReadBack)
{
    // The defaults of a window on a 0.2 A wave at 300 kV, Cs 0.6 mm, spread
    // 30 A, convergence 0.2 mrad, aperture 1.5 1/A.
    const TAberrationFileValues defaults;
    const QByteArray expected = "Sampling [Angstrom]:\t\t0.2000\n"
                                "Microscope Voltage [kV]:\t300\n"
                                "Microscope Cs [mm]:\t\t0.6000\n"
                                "Microscope Cs5 [mm]:\t\t0.0000\n"
                                "Microscope Spread of focus [Angstrom]:\t\t30.0\n"
                                "Microscope Convergence angle [mrad]:\t\t0.2000\n"
                                "Microscope Aperture [1/Angstrom]:\t\t1.5000\n"
                                "Corrected Offset of Focus Plane [Angstrom]:\t\t0.0\n"
                                "Corrected 2-fold Astigmatism, Value [Angstrom] and Angle [Deg.]:\t\t0\t0.0\n"
                                "Corrected 3-fold Astigmatism, Value [Angstrom] and Angle [Deg.]:\t\t0\t0.0\n"
                                "Corrected Coma, Value [Angstrom] and Angle [Deg.]:\t\t0\t0.0\n";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("wave_Aberrations.txt"));
    QString message;
    ASSERT_TRUE(WriteAberrationFile(path, defaults, &message)) << message.toStdString();
    QFile file(path);
    // Opened without the Text flag, so line ends are not translated and a carriage return would
    // show up as a difference.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), expected);

    // Astigmatism magnitudes are written whole, angles to a tenth.
    TAberrationFileValues v;
    v.twoFold = 12.6f;
    v.twoFoldAngle = 33.36f;
    ASSERT_TRUE(WriteAberrationFile(path, v, &message));
    TAberrationFileValues back;
    const TAberrationFileRead read = ReadAberrationFile(path, back);
    ASSERT_EQ(read.linesRead, 11);
    // 12.6 is written as 13 and 33.36 as 33.4, so the values read back are the rounded ones, not
    // those in v.
    EXPECT_FLOAT_EQ(back.twoFold, 13);
    EXPECT_FLOAT_EQ(back.twoFoldAngle, 33.4f);
    // Reading logs the eleven lines as written.
    EXPECT_EQ(read.log, AberrationFileText(back));

    // Other descriptions, same order and colons: the same values.
    QByteArray renamed;
    // Replaces what stands before the first colon and keeps the rest, including the tabs. The
    // final newline leaves an empty last piece in the split, which is skipped so that eleven lines
    // remain.
    for (const QByteArray& line : expected.split('\n'))
        if (!line.isEmpty())
            renamed += "Line" + line.mid(line.indexOf(':')) + "\n";
    TAberrationFileValues fromRenamed;
    // Set away from the defaults first; otherwise 0.2 and 300 would also appear if nothing had
    // been read.
    fromRenamed.sampling = 9;
    fromRenamed.voltage = 9;
    EXPECT_EQ(ParseAberrationFile(renamed, fromRenamed).linesRead, 11);
    EXPECT_FLOAT_EQ(fromRenamed.sampling, 0.2f);
    EXPECT_FLOAT_EQ(fromRenamed.voltage, 300);
    EXPECT_FLOAT_EQ(fromRenamed.aperture, 1.5f);
}

// Rebuilds the thresholded spiral by filtering the plain one and compares the two for several
// thresholds and radii.
TEST(AberrationFit, SpiralOfTheFitIsTheThresholdedWalkInItsOrder)
{
    // The fit filters one cached unthresholded walk per radius: that must be
    // the thresholded walk itself, entry for entry, whatever the image.
    const int n = 64;
    TArray values(n, n, TArray::kReal);
    unsigned state = 11u;
    for (int i = 0; i < n * n; ++i) {
        // A linear congruential generator with a fixed start gives the same image on every run;
        // unsigned overflow wraps by definition. The low eight bits are dropped because they
        // repeat with a short period, and the values run from 0.000 to 0.999 in steps of 0.001.
        state = state * 1664525u + 1013904223u;
        values.Data()[i] = float((state >> 8) % 1000) / 1000.0f;
    }
    for (const float threshold : {0.0f, 0.1f, 0.5f, 0.9f})
        for (const int radius : {1, 7, 31}) {
            const TSpiral walk(radius), kept(radius, &values, threshold);
            std::vector<int> dx, dy;
            for (int j = 0; j < walk.Count(); ++j) {
                const int ox = walk.dx[std::size_t(j)], oy = walk.dy[std::size_t(j)];
                // The spiral's origin is pixel (0, 0), so negative offsets wrap to the far side:
                // -3 reads column 61 of 64. The comparison is strict, hence threshold 0 still
                // drops pixels that are exactly 0.
                if (*values.At(ox < 0 ? ox + n : ox, oy < 0 ? oy + n : oy) > threshold) {
                    dx.push_back(ox);
                    dy.push_back(oy);
                }
            }
            // Comparing whole vectors checks the order of the walk too, not just which offsets
            // were kept.
            EXPECT_EQ(dx, kept.dx) << radius << " " << threshold;
            EXPECT_EQ(dy, kept.dy) << radius << " " << threshold;
        }
}

// The side is the shorter edge, at most 256 and rounded down to an even number; what is left over
// is split evenly.
TEST(AberrationFocus, CheckedSquareIsCentralAndAtMost256)
{
    const struct {
        int w, h;
        // For 1024 x 512 the side is 256, starting at 768 / 2 = 384 and 256 / 2 = 128. For 101 x
        // 300 the side drops from 101 to 100: the one spare column gives left = 1 / 2 = 0, and top
        // is 200 / 2 = 100.
        TIntRect square;
    } cases[] = {{1024, 512, {384, 128, 640, 384}}, {200, 100, {50, 0, 150, 100}}, {128, 128, {0, 0, 128, 128}},
                 {101, 300, {0, 100, 100, 200}}};
    for (const auto& c : cases) {
        const TIntRect r = FocusCheckSquare(c.w, c.h);
        EXPECT_EQ(r.left, c.square.left) << c.w << "x" << c.h;
        EXPECT_EQ(r.top, c.square.top) << c.w << "x" << c.h;
        EXPECT_EQ(r.right, c.square.right) << c.w << "x" << c.h;
        EXPECT_EQ(r.bottom, c.square.bottom) << c.w << "x" << c.h;
    }
}

// The same centring as the focus check but with a cap of 128: 200 x 160 gives left = 72 / 2 = 36
// and top = 32 / 2 = 16, while 100 x 80 stays below the cap and keeps a side of 80.
TEST(AberrationAnalysis, DefaultRegionIsTheCentralSquareUpTo128)
{
    const struct {
        int w, h;
        TIntRect region;
    } cases[] = {{100, 80, {10, 0, 90, 80}},      {128, 300, {0, 86, 128, 214}}, {129, 129, {0, 0, 128, 128}},
                 {512, 512, {192, 192, 320, 320}}, {200, 160, {36, 16, 164, 144}}};
    for (const auto& c : cases) {
        const TIntRect r = DefaultAnalysisRegion(c.w, c.h);
        EXPECT_EQ(r.left, c.region.left) << c.w << "x" << c.h;
        EXPECT_EQ(r.top, c.region.top) << c.w << "x" << c.h;
        EXPECT_EQ(r.right, c.region.right) << c.w << "x" << c.h;
        EXPECT_EQ(r.bottom, c.region.bottom) << c.w << "x" << c.h;
    }
}

// One search routine must find the same lattice in two kinds of wave, chosen by mode and
// findMinima.
TEST(AberrationAnalysis, PeaksAreFoundInTheChosenValuesAsMaximaOrMinima)
{
    // Columns on an 8 px lattice: a phase bump (phase maxima) or an
    // amplitude dip (modulus minima, the phase flat).
    const int n = 64;
    std::vector<Cd> phaseAtoms(std::size_t(n) * n), dips(std::size_t(n) * n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            double g = 0;
            // Centres at 4, 12, ... 60 give 8 per axis, 64 in all. Neighbours 8 px apart add less
            // than a millionth, so g peaks at about 1 on each centre.
            for (int cy = 4; cy < n; cy += 8)
                for (int cx = 4; cx < n; cx += 8)
                    g += std::exp(-((x - cx) * (x - cx) + (y - cy) * (y - cy)) / 4.5);
            // The peak phase of 0.8 rad stays well below pi, so no wrap can create false maxima.
            phaseAtoms[std::size_t(y) * n + x] = std::polar(1.0, 0.8 * g);
            // The modulus falls from 1 to about 0.5 and stays positive, as std::polar requires of
            // its first argument.
            dips[std::size_t(y) * n + x] = std::polar(1.0 - 0.5 * g, 0.0);
        }
    const struct {
        const std::vector<Cd>* wave;
        int mode;
        bool minima;
        std::size_t expected;
    } cases[] = {{&phaseAtoms, 2, false, 64}, {&dips, 1, true, 64}};
    for (const auto& c : cases) {
        auto image = ToImage(*c.wave, n, n, 0.2f);
        TWavePeakSearch search;
        search.mode = c.mode;
        search.findMinima = c.minima;
        search.threshold = 0.5f;
        // Half the lattice spacing, so neighbouring columns do not suppress each other.
        search.minDistance = 4;
        // Must stay below the distance of the outermost centres from the border: column 60 is 3 px
        // from the last column, 63. A larger margin could drop that row and column and miss the
        // count of 64.
        search.edgeDistance = 2;
        std::vector<TPeak> peaks;
        QString message;
        ASSERT_TRUE(FindWavePeaks(*image, search, peaks, &message)) << message.toStdString();
        EXPECT_EQ(peaks.size(), c.expected) << "mode " << c.mode << (c.minima ? " minima" : " maxima");
        for (const TPeak& p : peaks) {
            // Each centre is 4 modulo 8, so the remainder checks a position without having to know
            // which column the peak belongs to.
            EXPECT_NEAR(std::fmod(p.x, 8.0), 4.0, 0.01);
            EXPECT_NEAR(std::fmod(p.y, 8.0), 4.0, 0.01);
        }
    }
}
