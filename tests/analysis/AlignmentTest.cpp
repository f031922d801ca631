// Shift estimation, series and pair alignment, and stacks aligned through
// the installed aligner.
#include <gtest/gtest.h>
#include "core/numerics/MathConstants.h"

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "analysis/alignment/ImageSeriesAlignment.h"
#include "analysis/alignment/ImageSeriesReading.h"
#include "analysis/alignment/ShiftEstimation.h"
#include "fileformats/open/TIERecord.h"
#include "core/Alerts.h"
#include "core/StopFlag.h"
#include "peaks/SinglePeakFits.h"
#include "peaks/TPeak.h"
#include "image/ImageSeams.h"
#include "image/TImage.h"
#include "stack/TImageStack.h"
#include "support/TestSupport.h"

namespace {

// A quarter of the highest frequency: the phase-correlation peak is then a
// few pixels wide, so the Gaussian fit finds fractions of a pixel.
constexpr float kCutoff = 0.25f;

// A few Gaussians on a smooth background of period 128, the content
// displaced by (dx, dy): value at (x, y) is the undisplaced scene at
// (x - dx, y - dy).
std::unique_ptr<TImage> Scene(int w, int h, double dx, double dy)
{
    // Centre, width (the Gaussian's sigma) and height. The blobs differ in size and spacing, so
    // the scene matches itself well at one displacement.
    struct Blob { double x, y, s, a; };
    const Blob blobs[] = {{40, 50, 3.0, 100}, {80, 30, 4.0, 70}, {60, 90, 2.5, 120}, {95, 85, 5.0, 50},
                          {25, 100, 3.5, 80}};
    auto image = std::make_unique<TImage>(w, h, kPixelFloat32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Looking up the scene at x - dx moves the content by +dx: with dx = 2.4 the blob
            // centred at 40 appears at 42.4. Displaced scenes are computed this way, not
            // resampled, so they carry no interpolation error.
            const double u = x - dx, v = y - dy;
            // In a 128-pixel image the background is continuous across the edges. It runs between
            // 12 and 28, well below the blobs' heights.
            double value = 20.0 + 5.0 * std::cos(2 * kPi * u / 128) + 3.0 * std::sin(2 * kPi * v / 128);
            for (const Blob& b : blobs) {
                const double r2 = (u - b.x) * (u - b.x) + (v - b.y) * (v - b.y);
                value += b.a * std::exp(-r2 / (2 * b.s * b.s));
            }
            image->SetPixel(x, y, float(value));
        }
    }
    // Drops whatever the array cached while the pixels were being written.
    image->GetArray()->ResetCaches();
    return image;
}

// The largest absolute difference inside r, whose right and bottom edges are excluded. Both images
// must contain r and hold real pixels; an empty r gives 0.
double MaxDifference(const TImage& a, const TImage& b, const TIntRect& r)
{
    double m = 0.0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            m = std::max(m, std::fabs(double(*a.GetArray()->At(x, y)) - double(*b.GetArray()->At(x, y))));
    return m;
}

// Method 0 is cross-correlation and other values are phase correlation. The result is how far b's
// content lies from a's, so b.Shift with that result brings b back onto a. The null pointers stand
// for whole images, and the two zeros leave focus weighting off.
FPoint Measure(int method, const TImage& a, const TImage& b)
{
    return method == 0 ? FindShiftByCrossCorrelation(&a, &b, nullptr, nullptr, true)
                       : FindShiftByPhaseCorrelation(&a, &b, nullptr, nullptr, kCutoff, 0.0f, 0.0f);
}

// The parameter is the method number given to Measure, so each test below runs once for each kind
// of correlation.
class ShiftByMethod : public ::testing::TestWithParam<int> {};

TEST_P(ShiftByMethod, IdenticalImagesGiveNoShift)
{
    auto a = Scene(128, 128, 0, 0);
    const FPoint d = Measure(GetParam(), *a, *a);
    EXPECT_NEAR(d.x, 0.0, 0.01);
    EXPECT_NEAR(d.y, 0.0, 0.01);
}

TEST_P(ShiftByMethod, CyclicWholePixelMoveIsRecovered)
{
    // Content moved by +3 columns and +2 rows (cyclically).
    auto a = Scene(128, 128, 0, 0);
    TImage b(*a);
    // Shift moves the content against the sign of its arguments: (-3, -2) puts it 3 columns right
    // and 2 rows down. The measured (3, 2) can therefore be passed to Shift unchanged, as done
    // below.
    b.Shift(-3.0f, -2.0f);
    const FPoint d = Measure(GetParam(), *a, b);
    EXPECT_NEAR(d.x, 3.0, 0.02);
    EXPECT_NEAR(d.y, 2.0, 0.02);
    b.Shift(float(d.x), float(d.y));
    EXPECT_LT(MaxDifference(*a, b, TIntRect{0, 0, 128, 128}), 0.5);
}

TEST_P(ShiftByMethod, SubPixelMoveIsRecovered)
{
    // Both signs, and a move of exactly half a pixel, where the two nearest whole pixels are
    // equally good and the fraction has to come from the fit.
    const struct { double dx, dy; } cases[] = {{2.4, -1.3}, {-5.6, 4.25}, {0.5, 0.5}};
    auto a = Scene(128, 128, 0, 0);
    for (const auto& c : cases) {
        auto b = Scene(128, 128, c.dx, c.dy);
        const FPoint d = Measure(GetParam(), *a, *b);
        EXPECT_NEAR(d.x, c.dx, 0.15) << c.dx << "," << c.dy;
        EXPECT_NEAR(d.y, c.dy, 0.15) << c.dx << "," << c.dy;
    }
}

INSTANTIATE_TEST_SUITE_P(Correlations, ShiftByMethod, ::testing::Values(0, 1));

TEST(ShiftEstimation, FailedCorrelationsAlertAndGiveZero)
{
    testsupport::AlertRecorder alerts;
    auto a = Scene(64, 64, 0, 0);
    auto b = Scene(48, 48, 0, 0);
    EXPECT_EQ(a->PhaseCorrelation(b.get(), static_cast<const TIntRect*>(nullptr), nullptr, 0.5f, 0.f, 0.f), nullptr);
    // The null correlation has to become a zero shift. This call may add an alert of its own, so
    // the check below looks at the first alert and not at their number.
    const FPoint d = FindShiftByPhaseCorrelation(a.get(), b.get(), nullptr, nullptr, 0.5f, 0.f, 0.f);
    EXPECT_EQ(d.x, 0.0);
    EXPECT_EQ(d.y, 0.0);
    ASSERT_FALSE(alerts.Alerts().isEmpty());
    EXPECT_EQ(alerts.Alerts().first(), "Images need to have the same dimensions");
    // Emptied so that the count of 1 below belongs to the complex image alone.
    alerts.Clear();
    TImage f(*a);
    // The copy is transformed, so one of the two images is no longer real.
    f.FFT();
    EXPECT_EQ(a->PhaseCorrelation(&f, static_cast<const TIntRect*>(nullptr), nullptr, 0.5f, 0.f, 0.f), nullptr);
    ASSERT_EQ(alerts.Alerts().size(), 1);
    EXPECT_EQ(alerts.Alerts().first(), "Images need to be real");
}

// What a window would have been opened for.
static std::vector<std::unique_ptr<TImage>> gOpenedImages;
// Takes ownership, as a window would; the images stay alive for the checks until the list is
// cleared.
static void RecordOpenedImage(TImage* image) { gOpenedImages.emplace_back(image); }
static QString gFitLog;
static void RecordFitLog(const QString& text) { gFitLog += text; }

// The seed fixes the generator's sequence, so a run can be repeated. How its numbers become floats
// is left to the standard library, so pixel values may differ between libraries.
static std::unique_ptr<TImage> Noise(int size, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    auto image = std::make_unique<TImage>(size, size, kPixelFloat32);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            image->SetPixel(x, y, uniform(random));
    image->GetArray()->ResetCaches();
    return image;
}

// The first peak fit of the program's run that fails shows the two images
// and their phase correlation; later failures show nothing. (A suite of its
// own: the flag is the process's.)
TEST(FirstFailedPhaseCorrelationFit, ShowsTheImagesOnce)
{
    const TImageWindowHooks saved = ImageWindowHooks();
    // Starts from the installed hooks, so openWindow is the one entry that changes.
    TImageWindowHooks hooks = saved;
    hooks.openWindow = &RecordOpenedImage;
    SetImageWindowHooks(hooks);
    SetLogHandler(&RecordFitLog);
    gFitLog.clear();
    // Unrelated noise: the correlation has no peak a Gaussian fits.
    auto a = Noise(64, 1), b = Noise(64, 2);
    FindShiftByPhaseCorrelation(a.get(), b.get(), nullptr, nullptr, 1.0f, 0.f, 0.f);
    EXPECT_TRUE(gFitLog.contains(QStringLiteral("NOT FITTED"))) << gFitLog.toStdString();
    ASSERT_EQ(gOpenedImages.size(), 3u);
    EXPECT_EQ(gOpenedImages[0]->GetName(), QStringLiteral("First Image in Alignment"));
    EXPECT_EQ(gOpenedImages[1]->GetName(), QStringLiteral("Second Image in Alignment"));
    EXPECT_EQ(gOpenedImages[2]->GetName(), QStringLiteral("Corresponding PhaseCorrelation Image"));
    // Copies of the images given, and the correlation of their size.
    EXPECT_EQ(gOpenedImages[0]->GetPixelValue(5, 7), a->GetPixelValue(5, 7));
    EXPECT_EQ(gOpenedImages[1]->GetPixelValue(9, 3), b->GetPixelValue(9, 3));
    EXPECT_EQ(gOpenedImages[2]->Width(), 64);
    // Without this the message of the first failure would satisfy the second check, and the
    // unchanged image count would not prove that a second fit had failed.
    gFitLog.clear();
    auto c = Noise(64, 13), d = Noise(64, 14);
    FindShiftByPhaseCorrelation(c.get(), d.get(), nullptr, nullptr, 1.0f, 0.f, 0.f);
    EXPECT_TRUE(gFitLog.contains(QStringLiteral("NOT FITTED"))) << gFitLog.toStdString();
    EXPECT_EQ(gOpenedImages.size(), 3u);
    SetLogHandler(nullptr);
    // Hooks and log handler belong to the process, so later tests would otherwise go on recording
    // here.
    SetImageWindowHooks(saved);
    gOpenedImages.clear();
}

TEST(ShiftEstimation, EqualRegionsAtDifferentPlacesAndOddSizes)
{
    // A 255 x 255 region of a larger image against the same content at
    // another place of a second image of another size: zero lag at 127.
    auto big = Scene(300, 300, 0, 0);
    auto other = Scene(320, 310, 10, 5);
    // Both regions are 255 pixels wide and high. The second starts 10 columns and 5 rows further
    // on, exactly the displacement of the second scene, so the two hold the same content. With an
    // odd size, zero lag lies at 255 / 2 = 127 in whole numbers.
    const TIntRect r1{20, 20, 275, 275}, r2{30, 25, 285, 280};
    std::unique_ptr<TImage> c(big->PhaseCorrelation(other.get(), &r1, &r2, 0.9f, 0.f, 0.f));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Width(), 255);
    int x = 0, y = 0;
    c->GetArray()->FindMaximum(&x, &y);
    EXPECT_EQ(x, 127);
    EXPECT_EQ(y, 127);
    const FPoint d = FindShiftByCrossCorrelation(big.get(), other.get(), &r1, &r2, true);
    EXPECT_NEAR(d.x, 0.0, 0.05);
    EXPECT_NEAR(d.y, 0.0, 0.05);
}

TEST(ShiftEstimation, PeakNearTheEdgeStaysWholePixel)
{
    // A lag of 60 puts the maximum at column 4 of a 128-wide correlation.
    auto a = Scene(128, 128, 0, 0);
    auto b = Scene(128, 128, -60.4, 0);
    const FPoint d = FindShiftByCrossCorrelation(a.get(), b.get(), nullptr, nullptr, true);
    // Holds for any whole number: the test asks that no fraction was added near the edge, not that
    // the lag is a particular value.
    EXPECT_EQ(d.x, std::floor(d.x));
}

TEST(ShiftEstimation, FocusWeightingNeedsBothFocusAndWavelength)
{
    auto a = Scene(64, 64, 0, 0);
    auto b = Scene(64, 64, 1.5, -2.5);
    std::unique_ptr<TImage> plain(a->PhaseCorrelation(b.get(), static_cast<const TIntRect*>(nullptr), nullptr,
                                                      0.8f, 0.f, 0.f));
    // A focus without a wavelength must change nothing, hence the exact comparison with 0 below.
    std::unique_ptr<TImage> noWave(a->PhaseCorrelation(b.get(), static_cast<const TIntRect*>(nullptr), nullptr,
                                                       0.8f, 500.f, 0.f));
    // 0.0197 is about the electron wavelength in angstroms at 300 kV. With both values present the
    // result must differ from the plain one.
    std::unique_ptr<TImage> weighted(a->PhaseCorrelation(b.get(), static_cast<const TIntRect*>(nullptr), nullptr,
                                                         0.8f, 500.f, 0.0197f));
    ASSERT_TRUE(plain && noWave && weighted);
    EXPECT_EQ(MaxDifference(*plain, *noWave, TIntRect{0, 0, 64, 64}), 0.0);
    EXPECT_GT(MaxDifference(*plain, *weighted, TIntRect{0, 0, 64, 64}), 0.0);
}

TEST(PeakFitting, GaussianCentreIsFoundAndBadInputRefused)
{
    auto image = std::make_unique<TImage>(64, 64, kPixelFloat32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // The true centre lies between pixels. Dividing by 16 means a sigma of about 2.83
            // pixels, and the values run from a baseline of 5 to a top of 55.
            const double r2 = (x - 30.3) * (x - 30.3) + (y - 33.7) * (y - 33.7);
            image->SetPixel(x, y, float(5.0 + 50.0 * std::exp(-r2 / 16.0)));
        }
    // The fit starts from the whole pixel nearest the centre, with that pixel's value.
    TPeak peak(30, 34, *image->GetArray()->At(30, 34));
    ASSERT_TRUE(FitGaussianToPeak(&peak, image.get(), 10.0f, 25, 100, 10, 0));
    EXPECT_NEAR(peak.x, 30.3, 0.01);
    EXPECT_NEAR(peak.y, 33.7, 0.01);
    EXPECT_NEAR(peak.aux1, 5.0, 0.1); // baseline

    // Refusals come back as messages for the command to show; no alert
    // interrupts a shift estimation.
    testsupport::AlertRecorder alerts;
    QStringList messages;
    QString message;
    TPeak p2(30, 34, 50.f);
    // Against the successful call above, only the fourth argument differs, 3 in place of 25, and
    // it alone brings the size refusal.
    EXPECT_FALSE(FitGaussianToPeak(&p2, image.get(), 10.0f, 3, 100, 10, 0, &message));
    messages << message;
    // 4 is enough to pass the size check, so the 9 that follows is what gets refused.
    EXPECT_FALSE(FitGaussianToPeak(&p2, image.get(), 10.0f, 4, 9, 10, 0, &message));
    messages << message;
    TPeak dip(30, 34, 0.0f); // darker than its surroundings
    EXPECT_FALSE(FitGaussianToPeak(&dip, image.get(), 10.0f, 25, 100, 10, 0, &message));
    messages << message;
    EXPECT_EQ(messages, QStringList({"Peak Size is too small", "Number of pixels per Peak is too small",
                                     "Badly Formed Peak. Is this a Minima instead of a Maxima?"}));
    TPeak outside(-1, 34, 1.0f); // a peak outside the image: refused silently
    // Cleared because the last refusal's text is still in it; an empty string afterwards shows
    // that nothing was written.
    message.clear();
    EXPECT_FALSE(FitGaussianToPeak(&outside, image.get(), 10.0f, 25, 100, 10, 0, &message));
    EXPECT_TRUE(message.isEmpty());
    EXPECT_TRUE(alerts.Alerts().isEmpty());
}

TEST(SeriesAlignment, DefaultRegionIsTheCentralSquare)
{
    // The side is 80% of the shorter edge, cut to a whole number: 256 gives 204, and (256 - 204) /
    // 2 = 26 on each side.
    const TIntRect r = DefaultAlignmentRegion(256, 256);
    EXPECT_EQ(r.left, 26);
    EXPECT_EQ(r.top, 26);
    EXPECT_EQ(r.right, 230);
    EXPECT_EQ(r.bottom, 230);
    // The shorter edge, 100, gives a side of 80, centred at left (300 - 80) / 2 = 110 and top 10.
    const TIntRect s = DefaultAlignmentRegion(300, 100);
    EXPECT_EQ(s.right - s.left, 80);
    EXPECT_EQ(s.left, 110);
    EXPECT_EQ(s.top, 10);
}

// Displacements are counted from the first image, not from the one before.
std::vector<std::unique_ptr<TImage>> ThreeShifted()
{
    std::vector<std::unique_ptr<TImage>> images;
    images.push_back(Scene(128, 128, 0, 0));
    images.push_back(Scene(128, 128, 2.0, -1.0));
    images.push_back(Scene(128, 128, -3.6, 2.25));
    return images;
}

TEST(SeriesAlignment, EachImageEndsInTheFrameOfTheFirst)
{
    for (int method : {0, 1}) {
        auto images = ThreeShifted();
        TImage* list[] = {images[0].get(), images[1].get(), images[2].get()};
        // The images are shifted in place, so the comparisons below see the aligned pixels. The
        // last argument asks for whole-pixel shifts and is off here.
        const std::vector<FPoint> s = AlignImageSeries(list, 3, method, kCutoff, 0.f, 0.f, nullptr, false);
        ASSERT_EQ(s.size(), 3u);
        EXPECT_EQ(s[0].x, 0.0);
        EXPECT_EQ(s[0].y, 0.0);
        EXPECT_NEAR(s[1].x, 2.0, 0.1);
        EXPECT_NEAR(s[1].y, -1.0, 0.1);
        // Relative to the first image. Measured against its neighbour, the third would give -3.6 -
        // 2.0 = -5.6.
        EXPECT_NEAR(s[2].x, -3.6, 0.15);
        EXPECT_NEAR(s[2].y, 2.25, 0.15);
        // Leaves out a border of 20 pixels, wider than the largest shift, because content moved
        // across an edge does not match there.
        const TIntRect inner{20, 20, 108, 108};
        EXPECT_LT(MaxDifference(*images[0], *images[1], inner), 6.0) << method;
        EXPECT_LT(MaxDifference(*images[0], *images[2], inner), 8.0) << method;
    }
}

TEST(SeriesAlignment, WholePixelsRoundAndUnknownMethodsDoNothing)
{
    auto images = ThreeShifted();
    TImage* list[] = {images[0].get(), images[1].get(), images[2].get()};
    std::vector<FPoint> s = AlignImageSeries(list, 3, 0, 0.9f, 0.f, 0.f, nullptr, true);
    EXPECT_EQ(s[1].x, 2.0);
    EXPECT_EQ(s[1].y, -1.0);
    EXPECT_EQ(s[2].x, -4.0); // -3.6 to the nearest whole pixel
    EXPECT_EQ(s[2].y, 2.0);

    // A new set, since the first alignment has already moved the images.
    auto fresh = ThreeShifted();
    const TImage before(*fresh[1]);
    TImage* list2[] = {fresh[0].get(), fresh[1].get(), fresh[2].get()};
    // 7 names no method: the shifts come back as zeros, still one for each image, and the pixels
    // must be exactly as before.
    s = AlignImageSeries(list2, 3, 7, 0.9f, 0.f, 0.f, nullptr, false);
    for (const FPoint& p : s) {
        EXPECT_EQ(p.x, 0.0);
        EXPECT_EQ(p.y, 0.0);
    }
    EXPECT_EQ(MaxDifference(before, *fresh[1], TIntRect{0, 0, 128, 128}), 0.0);
}

TEST(SeriesAlignment, PairAlignmentShiftsTheSecondImage)
{
    auto a = Scene(128, 128, 0, 0);
    auto b = Scene(128, 128, 1.0, 3.0);
    // The second image is moved onto the first and the first is left as the reference; the shift
    // returned is the one measured before the move.
    const FPoint d = AlignImagePair(a.get(), b.get(), 1, kCutoff, 0.f);
    EXPECT_NEAR(d.x, 1.0, 0.1);
    EXPECT_NEAR(d.y, 3.0, 0.1);
    EXPECT_LT(MaxDifference(*a, *b, TIntRect{10, 10, 118, 118}), 6.0);
    // An unknown method gives a zero shift for pairs as well.
    const FPoint none = AlignImagePair(a.get(), b.get(), 5, 0.9f, 0.f);
    EXPECT_EQ(none.x, 0.0);
}

TEST(SeriesAlignment, WavelengthAtThreeHundredKilovolts)
{
    EXPECT_NEAR(AlignmentWavelength(300.0f), 0.019687, 2e-6);
    EXPECT_NEAR(AlignmentWavelength(200.0f), 0.025079, 2e-6);
    // The relativistic wavelength h / sqrt(2 m0 e V (1 + e V / (2 m0 c^2)))
    // from the CODATA constants, in angstroms.
    const double h = 6.62607015e-34, m0 = 9.1093837015e-31, e = 1.602176634e-19, c = 299792458.0;
    for (double kv : {80.0, 120.0, 200.0, 300.0, 1000.0}) {
        // An energy in joules, from kilovolts times 1000 times the elementary charge.
        const double eV = e * kv * 1e3;
        // The factor 1e10 turns metres into angstroms.
        const double lambda = h / std::sqrt(2.0 * m0 * eV * (1.0 + eV / (2.0 * m0 * c * c))) * 1e10;
        // The tolerance is relative, since the wavelength shrinks as the voltage grows; at 300 kV
        // it is about 2e-6 angstroms.
        EXPECT_NEAR(AlignmentWavelength(float(kv)), lambda, 1e-4 * lambda) << kv << " kV";
    }
}

// Numbered raw float files of the three-image series.
TIERecord WriteRawSeries(const QString& folder)
{
    TIERecord r;
    r.folderPath = folder;
    r.baseName = "img_";
    r.fileExtension = ".raw";
    // The number is padded to one digit more than this value: 2 gives "005", 1 gives "03" and 0
    // gives "9". The files written here are img_001, img_003 and img_005.
    r.numberDigits = 2;
    r.firstNumber = 1;
    r.increment = 2;
    r.imageCount = 3;
    r.imageWidth = r.imageHeight = 128;
    r.fileFormat = 0;
    r.dataType = kPixelFloat32;
    r.sampling = 0.5f;
    r.alignmentMethod = 0;
    r.exportImageShifts = true;
    auto images = ThreeShifted();
    for (int i = 0; i < 3; ++i) {
        QFile f(folder + "/" + SeriesFileName(r, r.firstNumber + i * r.increment));
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns
        // a record.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // Bare pixels without a header: 128 * 128 * 4 = 65536 bytes in this host's byte order.
        f.write(reinterpret_cast<const char*>(images[std::size_t(i)]->GetData()), 128 * 128 * 4);
    }
    return r;
}

TEST(SeriesReading, NumberedFilesAreReadAlignedAndTheShiftsExported)
{
    QTemporaryDir dir;
    TIERecord r = WriteRawSeries(dir.path());
    EXPECT_EQ(SeriesFileName(r, 5), "img_005.raw");
    r.numberDigits = 1;
    EXPECT_EQ(SeriesFileName(r, 3), "img_03.raw");
    r.numberDigits = 0;
    EXPECT_EQ(SeriesFileName(r, 9), "img_9.raw");
    // Back to the padding the files were written with; with 0 the reader would look for img_1.raw.
    r.numberDigits = 2;

    TAlignedImageSeries out = ReadAndAlignImageSeries(&r);
    ASSERT_EQ(out.images.size(), 3u);
    EXPECT_EQ(out.images[1]->GetCalibrationUnit(), kUnitAngstrom);
    EXPECT_FLOAT_EQ(out.images[1]->XScale(), 0.5f);
    EXPECT_NEAR(out.shifts[1].x, 2.0, 0.1);

    // Two underscores: one ends the base name and the other begins the suffix.
    QFile shifts(dir.path() + "/img__ImageShifts.txt");
    ASSERT_TRUE(shifts.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = shifts.readAll().split('\n');
    ASSERT_EQ(lines.size(), 4); // three lines and the empty rest after the last line feed
    EXPECT_EQ(lines[0], "0.0000\t0.0000");
    EXPECT_TRUE(lines[3].isEmpty());
}

TEST(SeriesReading, MissingFileOrStopGiveNothing)
{
    QTemporaryDir dir;
    TIERecord r = WriteRawSeries(dir.path());
    r.exportImageShifts = false;
    // The last of the three files, so two good images come before the failure. The result must
    // still be empty, not a partial series.
    QFile::remove(dir.path() + "/img_005.raw");
    testsupport::AlertRecorder alerts;
    TAlignedImageSeries out = ReadAndAlignImageSeries(&r);
    EXPECT_TRUE(out.images.empty());
    EXPECT_EQ(alerts.Alerts(), QStringList{"Canceled. Could not open file img_005.raw"}) << "one alert, no reader's";

    // Writes the removed file again, so the stop flag is the one reason left for an empty result.
    TIERecord r2 = WriteRawSeries(dir.path());
    gStopCalculation = true;
    out = ReadAndAlignImageSeries(&r2);
    EXPECT_TRUE(out.images.empty());
    // The reader clears the flag when it stops; left set, it would also end the next calculation.
    EXPECT_FALSE(gStopCalculation);

    r2.imageCount = 0; // nothing to align is not an error
    out = ReadAndAlignImageSeries(&r2);
    EXPECT_TRUE(out.images.empty());
}

TEST(SeriesReading, SingleImageSeriesWritesOneZeroLine)
{
    QTemporaryDir dir;
    TIERecord r = WriteRawSeries(dir.path());
    // With no second image there is nothing to measure, yet the shift file is written, with the
    // first image's zero shift as its one line.
    r.imageCount = 1;
    TAlignedImageSeries out = ReadAndAlignImageSeries(&r);
    ASSERT_EQ(out.images.size(), 1u);
    QFile shifts(dir.path() + "/img__ImageShifts.txt");
    ASSERT_TRUE(shifts.open(QIODevice::ReadOnly));
    EXPECT_EQ(shifts.readAll(), QByteArray("0.0000\t0.0000\n"));
}

TEST(StackAlignment, StackAlignsThroughTheInstalledAligner)
{
    // Needed before AlignByCorrelation, which reaches the alignment code through the installed
    // functions.
    InstallAlignmentSeams();
    TImageStack stack;
    auto images = ThreeShifted();
    for (auto& image : images)
        ASSERT_TRUE(stack.Add(new TImage(*image)));
    // Method 1 is phase correlation. The focus is 0, so the 300 kV brings no weighting in.
    stack.AlignByCorrelation(1, kCutoff, 0.f, 300.f);
    const TIntRect inner{20, 20, 108, 108};
    EXPECT_LT(MaxDifference(*stack.GetImage(0), *stack.GetImage(1), inner), 6.0);
    EXPECT_LT(MaxDifference(*stack.GetImage(0), *stack.GetImage(2), inner), 8.0);
}

} // namespace
