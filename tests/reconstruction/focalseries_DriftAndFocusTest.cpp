// The Gerchberg-Saxton run's own measurements against a series whose drift
// and foci are known: a weak object (Gaussian atoms of phase and a little
// absorption) imaged at -100 ... +80 A in 20 A steps by a lens propagation
// written here (Fresnel, optionally with spherical aberration; no
// envelopes), one image optionally displaced by a known amount. Everything
// else at the run's defaults: alignment on, focus search on.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include <fftw3.h>

#include "core/Alerts.h"
#include "core/StopFlag.h"
#include "fileformats/open/TIERecord.h"
#include "focalseries_SeriesTestSupport.h"
#include "image/PixelDataType.h"
#include "image/TImage.h"
#include "reconstruction/focalseries/GerchbergSaxton.h"
#include "reconstruction/focalseries/ReconstructionSink.h"
#include "support/TestSupport.h"

namespace driftandfocustest {

using namespace focalseriestestsupport;
using TObjectWave = focalseriestestsupport::Wave;

constexpr int kSide = 256;
constexpr double kSampling = 0.2;
constexpr int kImages = 10;
constexpr double kFirstFocus = -100, kFocusStep = 20;

// Atoms at random places (periodic in the field), or on a square lattice.
std::vector<double> AtomPhase(bool lattice, double peak)
{
    if (lattice)
        return LatticePhase(kSide, kSampling, 3.2, 0.4, peak);
    std::mt19937 random(3);
    const double field = kSide * kSampling, sigma = 0.4;
    std::uniform_real_distribution<double> place(0.0, field);
    std::vector<double> phi(std::size_t(kSide) * kSide, 0.0);
    for (int a = 0; a < kSide * kSide / 140; ++a) {
        const double ax = place(random), ay = place(random);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                double dx = x * kSampling - ax, dy = y * kSampling - ay;
                dx -= field * std::round(dx / field);
                dy -= field * std::round(dy / field);
                const double r2 = dx * dx + dy * dy;
                if (r2 < 25 * sigma * sigma)
                    phi[std::size_t(y) * kSide + x] += peak * std::exp(-r2 / (2 * sigma * sigma));
            }
    }
    return phi;
}

// exp((i - absorption) phi).
TObjectWave ObjectWave(const std::vector<double>& phi, double absorption)
{
    TObjectWave psi(phi.size());
    for (std::size_t i = 0; i < phi.size(); ++i)
        psi[i] = std::polar(std::exp(-absorption * phi[i]), phi[i]);
    return psi;
}

struct TSeriesCase {
    const char* name;
    bool lattice;
    double cs;     // mm
    int displaced; // image index displaced by (3.3, -2.7), or -1
};

// The series in `folder` and the run's record at its defaults (the lens
// without envelopes, as the images were made).
TIERecord SeriesRecord(const QString& folder, const TObjectWave& psi, const TSeriesCase& c)
{
    const double lambda = WavelengthFromConstants(300);
    for (int k = 0; k < kImages; ++k) {
        const bool moved = k == c.displaced;
        const std::vector<double> image =
            LensIntensity(psi, kSide, kSampling, lambda, kFirstFocus + k * kFocusStep, PlainLens(c.cs),
                          moved ? 3.3 : 0.0, moved ? -2.7 : 0.0);
        WriteRawSeriesImage(folder, k, std::vector<float>(image.begin(), image.end()));
    }
    TIERecord r = RawSeriesRecord(folder, kSide, kSampling, float(kFirstFocus), float(kFocusStep), kImages);
    r.microscope.cs3 = float(c.cs);
    return r;
}

// A series of psi at first, first + step, ... through `lens`, written in
// `folder`, and its record: the microscope of a fresh record with that lens,
// every other setting at the run's defaults. With `side` below n each image
// is cut to its top-left side x side pixels, as a recorded image is cut from
// a larger field: it no longer continues across its edges.
TIERecord LensSeries(const QString& folder, const TObjectWave& psi, int n, double sampling, double first, double step,
                     int images, const TTestLens& lens, int side = 0)
{
    if (side <= 0 || side > n)
        side = n;
    for (int k = 0; k < images; ++k) {
        const std::vector<double> image =
            LensIntensity(psi, n, sampling, WavelengthFromConstants(300), first + k * step, lens);
        std::vector<float> part;
        for (int y = 0; y < side; ++y) {
            const auto row = image.begin() + std::ptrdiff_t(y) * n;
            part.insert(part.end(), row, row + side);
        }
        WriteRawSeriesImage(folder, k, part);
    }
    TIERecord r = RawSeriesRecord(folder, side, sampling, float(first), float(step), images);
    r.microscope = TIERecord().microscope;
    r.microscope.cs3 = float(lens.cs);
    r.microscope.focusSpread = float(lens.focusSpread);
    r.microscope.divergence = float(lens.divergence);
    r.microscope.objectiveApertureOuter = float(lens.aperture);
    r.microscope.focus = float(first);
    r.microscope.focusIncrement = float(step);
    return r;
}

// Phase error of the reconstructed wave against the truth, after the best
// constant phase.
double PhaseError(const TImage& wave, const std::vector<double>& truth)
{
    const auto* c = reinterpret_cast<const std::complex<float>*>(wave.GetData());
    std::complex<double> overlap = 0;
    for (std::size_t i = 0; i < truth.size(); ++i)
        overlap += std::complex<double>(c[i]) * std::polar(1.0, -truth[i]);
    double sum2 = 0;
    for (std::size_t i = 0; i < truth.size(); ++i) {
        const double d = std::arg(std::complex<double>(c[i]) * std::polar(1.0, -truth[i] - std::arg(overlap)));
        sum2 += d * d;
    }
    return std::sqrt(sum2 / double(truth.size()));
}

} // namespace driftandfocustest

using namespace driftandfocustest;

// The alignment used to shift a drift-free weak-object series by 8-10
// pixels where the contrast reverses between neighbouring foci (and a
// lattice by whole multiples of its cell), and the reconstruction ended
// worse than without alignment.
TEST(GerchbergSaxtonAlignment, DriftFreeImagesStayAndAKnownShiftIsFound)
{
    const TSeriesCase cases[] = {{"random atoms, drift-free", false, 0.0, -1},
                                 {"random atoms, image 4 displaced", false, 0.0, 3},
                                 {"lattice, drift-free", true, 0.0, -1},
                                 {"lattice, image 4 displaced", true, 0.0, 3},
                                 {"random atoms with Cs, image 6 displaced", false, 0.6, 5}};
    for (const TSeriesCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> phi = AtomPhase(c.lattice, 0.1);
        const TObjectWave psi = ObjectWave(phi, 0.05);
        QTemporaryDir dir;
        TIERecord r = SeriesRecord(dir.path(), psi, c);
        ASSERT_TRUE(r.alignImages && !r.imagesAreSimulated);
        TRecordingSink sink;
        TGSResult result;
        ASSERT_TRUE(GerchbergSaxtonReconstructExitWave(r, sink, result)) << sink.log.toStdString();
        ASSERT_EQ(result.shifts.size(), std::size_t(kImages));
        for (int k = 0; k < kImages; ++k) {
            // Shifting image k by its shift registers it: the displaced
            // content comes back by (3.3, -2.7).
            const double ex = k == c.displaced ? 3.3 : 0.0, ey = k == c.displaced ? -2.7 : 0.0;
            const double tolerance = k == c.displaced ? 0.2 : 0.3;
            EXPECT_LT(std::hypot(result.shifts[std::size_t(k)].x - ex, result.shifts[std::size_t(k)].y - ey),
                      tolerance)
                << "image " << k + 1 << ": (" << result.shifts[std::size_t(k)].x << ", "
                << result.shifts[std::size_t(k)].y << ")";
        }
        EXPECT_TRUE(sink.questions.filter(QStringLiteral("Chi-Square has increased")).isEmpty());
        // The aligned run ends as well as one told there is no drift.
        if (c.displaced < 0) {
            TIERecord plain = SeriesRecord(dir.path(), psi, c);
            plain.alignImages = false;
            TRecordingSink other;
            TGSResult unaligned;
            ASSERT_TRUE(GerchbergSaxtonReconstructExitWave(plain, other, unaligned));
            EXPECT_LT(PhaseError(*result.exitWave, phi), 1.1 * PhaseError(*unaligned.exitWave, phi));
        }
    }
}

// On noise-free images the focus search used to move the foci by up to
// 10 A (away from focus: the unconverged exit wave lacks the low-frequency
// contrast, and a larger defocus made up for it). Given the true foci it
// keeps them; given one wrong focus it finds the true one. Alignment off:
// the series has no drift and the search is seen on its own.
TEST(GerchbergSaxtonFocusSearch, NoiseFreeSeriesGivesItsFociWithinTwoAngstrom)
{
    struct Case {
        const char* name;
        double cs;
        int wrong;    // image whose nominal focus is off, or -1
        float offset; // A
    } cases[] = {{"Fresnel, true foci", 0.0, -1, 0},
                 {"with Cs, true foci", 0.6, -1, 0},
                 {"Fresnel, image 7 given 8 A too high", 0.0, 6, 8},
                 {"with Cs, image 3 given 8 A too low", 0.6, 2, -8}};
    const std::vector<double> phi = AtomPhase(false, 0.1);
    const TObjectWave psi = ObjectWave(phi, 0.05);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        TIERecord r = SeriesRecord(dir.path(), psi, {c.name, false, c.cs, -1});
        ASSERT_TRUE(r.searchForOptimumFocii);
        r.alignImages = false;
        if (c.wrong >= 0) {
            r.imageFocus[std::size_t(c.wrong)] += c.offset;
            r.startFocus = r.imageFocus;
            r.customFocii = true;
        }
        TRecordingSink sink;
        TGSResult result;
        ASSERT_TRUE(GerchbergSaxtonReconstructExitWave(r, sink, result)) << sink.log.toStdString();
        ASSERT_EQ(r.imageFocus.size(), std::size_t(kImages));
        // A change of all foci together is matched by the exit wave and
        // cannot be measured: with a wrong nominal focus the series' mean is
        // off by its share, so the foci are compared after their mean error.
        double common = 0;
        for (int k = 0; k < kImages; ++k)
            common += r.imageFocus[std::size_t(k)] - (kFirstFocus + k * kFocusStep);
        common /= kImages;
        if (c.wrong < 0)
            EXPECT_LT(std::abs(common), 1.0);
        for (int k = 0; k < kImages; ++k)
            EXPECT_NEAR(r.imageFocus[std::size_t(k)] - common, kFirstFocus + k * kFocusStep, 2.0) << "image " << k + 1;
    }
}

// A strong object sampled as finely as a calculated crystal image (a cell of
// four atoms, 1 rad at the strongest, 0.05 A per pixel) imaged at -100 ...
// +80 A with the lens of a fresh record and cut to 240 x 240 pixels, as a
// recorded image is (it does not continue across its edges: the run fades
// it and measures shifts in a box); every setting at the run dialog's
// defaults and no display. The run used to alert "Images need to have the
// same dimensions" for every image in every forward check (the measured
// part of the box a pixel smaller than the computed one), to move the
// drift-free series by up to half a pixel, and, asked whether to go on after
// two rises of the chi-square, to stop for want of an answer.
TEST(GerchbergSaxtonWithoutADisplay, DriftFreeStrongObjectStaysAndTheRunGoesOn)
{
    const int n = 256, images = 10;
    const double sampling = 0.05, first = -100, step = 20;
    const TObjectWave psi = PhaseWave(FourAtomCellPhase(n, sampling, 1.0));
    const TIERecord fresh;
    const TTestLens lens{fresh.microscope.cs3, fresh.microscope.focusSpread, fresh.microscope.divergence,
                         fresh.microscope.objectiveApertureOuter};
    QTemporaryDir dir;
    TIERecord r = LensSeries(dir.path(), psi, n, sampling, first, step, images, lens, 240);
    ASSERT_TRUE(r.alignImages && r.searchForOptimumFocii && r.fadeToMean && !r.imagesAreSimulated);

    static QString sLog;
    sLog.clear();
    SetLogHandler([](const QString& text) { sLog += text; });
    testsupport::AlertRecorder alerts;
    TReconstructionSink sink; // the program's own seams, without a display
    TGSResult result;
    const bool done = GerchbergSaxtonReconstructExitWave(r, sink, result);
    SetLogHandler(nullptr);
    gStopCalculation = false;
    ASSERT_TRUE(done);
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().size() << " alerts, the first: "
                                           << alerts.Alerts().value(0).toStdString();
    EXPECT_FALSE(result.stopped);
    EXPECT_TRUE(sLog.contains(QStringLiteral("Chi-Square has increased twice in succession. Do you want to Cancel "
                                             "or Continue?\n(No display to ask: answered Continue)")));
    EXPECT_FALSE(sLog.contains(QStringLiteral("Terminating")));
    ASSERT_EQ(result.shifts.size(), std::size_t(images));
    for (int k = 0; k < images; ++k)
        EXPECT_LT(std::hypot(result.shifts[std::size_t(k)].x, result.shifts[std::size_t(k)].y), 0.3)
            << "image " << k + 1 << ": (" << result.shifts[std::size_t(k)].x << ", "
            << result.shifts[std::size_t(k)].y << ")";
    EXPECT_TRUE(sLog.contains(QStringLiteral("Found Optimum focus")));
    for (int k = 0; k < images; ++k)
        EXPECT_NEAR(r.imageFocus[std::size_t(k)], first + k * step, 2.0) << "image " << k + 1;
}

// A crystal (7 x 7 cells of one atom, 1 rad, 0.1 A per pixel) imaged at
// -100 ... +60 A with the lens of a fresh record and cut to 240 x 240 pixels
// as a recorded image is (faded at its edges by the run, which leaves the
// wave a misfit to search against), at the run's defaults. With Cs 0.6 mm
// the focus search finds the foci within 2 A. With Cs -15 um the series
// fixes the exit wave's low frequencies poorly, the wave keeps missing the
// images by a third of their contrast, and the foci found from it are
// stretched by up to 3.4 A: the log says what limits them.
TEST(GerchbergSaxtonFocusSearch, WhereTheWaveFitsPoorlyTheLogSaysSo)
{
    const int n = 256, images = 9;
    const double sampling = 0.1, first = -100, step = 20;
    const TObjectWave psi = PhaseWave(LatticePhase(n, sampling, n * sampling / 7, 0.3, 1.0));
    const TIERecord fresh;
    const char* note = "Focus search: the exit wave still misses the images by";
    const struct {
        const char* name;
        double cs;        // mm
        bool limited;     // the log names the limit
        double tolerance; // A
    } cases[] = {{"Cs 0.6 mm", 0.6, false, 2.0}, {"Cs -15 um", -0.015, true, 4.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TTestLens lens{c.cs, fresh.microscope.focusSpread, fresh.microscope.divergence,
                             fresh.microscope.objectiveApertureOuter};
        QTemporaryDir dir;
        TIERecord r = LensSeries(dir.path(), psi, n, sampling, first, step, images, lens, 240);
        TRecordingSink sink;
        TGSResult result;
        ASSERT_TRUE(GerchbergSaxtonReconstructExitWave(r, sink, result)) << sink.log.toStdString();
        EXPECT_TRUE(sink.log.contains(QStringLiteral("Found Optimum focus")));
        EXPECT_EQ(sink.log.contains(QLatin1String(note)), c.limited);
        for (int k = 0; k < images; ++k)
            EXPECT_NEAR(r.imageFocus[std::size_t(k)], first + k * step, c.tolerance) << "image " << k + 1;
    }
}

// The focus search logs each image's line as soon as it and the images
// before it are done, and Stop pressed while it runs ends it at the next
// round: a user who stops on seeing the first image's line gets the stop
// note before the lines of the images still searching (image 7, given 8 A
// too high, searches longest). It used to log every line after every image's
// search had ended, and look at the stop button only then.
TEST(GerchbergSaxtonFocusSearch, LinesComeAsImagesFinishAndStopEndsTheSearch)
{
    const int n = 64, images = 10;
    QTemporaryDir dir;
    TIERecord r = WriteSeries(dir.path(), ObjectWave(LatticePhase(n, kSampling, 3.2, 0.4, 0.1), 0.05), n, kSampling,
                              float(kFirstFocus), float(kFocusStep), images, 0.0);
    r.searchForOptimumFocii = true;
    r.imageFocus[6] += 8.0f;
    r.startFocus = r.imageFocus;
    r.customFocii = true;
    struct TStopOnFirstLine : TRecordingSink {
        bool StopRequested() override
        {
            if (log.contains(QStringLiteral("Looking for Optimum focus for image # 1 (")))
                stop = true;
            return stop;
        }
    } sink;
    TGSResult result;
    ASSERT_TRUE(GerchbergSaxtonReconstructExitWave(r, sink, result)) << sink.log.toStdString();
    EXPECT_TRUE(result.stopped);
    const qsizetype note = sink.log.indexOf(QStringLiteral("Cancel Requested."));
    const qsizetype first = sink.log.indexOf(QStringLiteral("Looking for Optimum focus for image # 1 ("));
    const qsizetype seventh = sink.log.indexOf(QStringLiteral("Looking for Optimum focus for image # 7 ("));
    ASSERT_GE(first, 0) << sink.log.toStdString();
    ASSERT_GE(seventh, 0);
    EXPECT_LT(first, note);
    EXPECT_LT(note, seventh) << sink.log.toStdString();
    // One search only: the stop ends the run's cycles too.
    EXPECT_EQ(sink.log.count(QStringLiteral("Looking for Optimum focus for image # 1 (")), 1);
}
