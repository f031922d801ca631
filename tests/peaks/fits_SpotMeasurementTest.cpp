#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <utility>

#include "core/Alerts.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "peaks/LatticeSearch.h"
#include "peaks/MotifCorrelation.h"
#include "peaks/PeakLocation.h"
#include "peaks/PeakMotifs.h"
#include "peaks/SpotMeasurement.h"
#include "peaks/TLattice.h"
#include "peaks/TPeak.h"
#include "peaks/TPeakList.h"

namespace spottest {

constexpr double kWidth = 2.0, kHeight = 100.0;

struct TSpot {
    double x, y, height;
};

// Gaussian spots height exp(-r^2 / 4) on the ramp 5 + 0.02 x + 0.01 y.
std::unique_ptr<TImage> Pattern(const std::vector<TSpot>& spots)
{
    auto image = std::make_unique<TImage>(200, 200, kPixelFloat32);
    TArray* a = image->GetArray();
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) {
            double v = 5.0 + 0.02 * x + 0.01 * y;
            for (const TSpot& s : spots)
                v += s.height * std::exp(-((x - s.x) * (x - s.x) + (y - s.y) * (y - s.y)) / (kWidth * kWidth));
            *a->At(x, y) = float(v);
        }
    a->ResetCaches();
    return image;
}

// The motif: one clean spot of 12 x 12 pixels with zero mean and unit norm.
std::unique_ptr<TImage> Motif()
{
    auto motif = std::make_unique<TImage>(12, 12, kPixelFloat32);
    TArray* a = motif->GetArray();
    double sum = 0.0;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            *a->At(x, y) = float(std::exp(-((x - 6) * (x - 6) + (y - 6) * (y - 6)) / (kWidth * kWidth)));
            sum += *a->At(x, y);
        }
    double norm = 0.0;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            *a->At(x, y) -= float(sum / 144.0);
            norm += double(*a->At(x, y)) * *a->At(x, y);
        }
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            *a->At(x, y) /= float(std::sqrt(norm));
    a->ResetCaches();
    return motif;
}

std::vector<TSpot> LatticeSpots(double height = kHeight)
{
    std::vector<TSpot> spots;
    for (int j = -4; j <= 4; ++j)
        for (int i = -4; i <= 4; ++i)
            spots.push_back({100.0 + 20 * i, 100.0 + 20 * j, height});
    return spots;
}

// Restores the process-wide spot settings after a test changes them.
struct TSpotSettingsGuard {
    TSpotMeasurementSettings saved = SpotMeasurementSettings();
    float normaliser = MotifSumNormaliser;
    ~TSpotSettingsGuard()
    {
        SetSpotMeasurementSettings(saved);
        MotifSumNormaliser = normaliser;
    }
};

const TPeak* SpotAt(const TPeakList& list, int i, int j)
{
    for (int n = 0; n < list.GetCount(); ++n)
        if (list.GetPeak(n)->h == i && list.GetPeak(n)->k == j)
            return list.GetPeak(n);
    return nullptr;
}

} // namespace spottest

using namespace spottest;

TEST(SpotMeasurement, LatticeSpotsAreFoundMeasuredAndFollowed)
{
    TSpotSettingsGuard guard;
    auto spots = LatticeSpots();
    spots[std::size_t(4 * 9 + 5)].x += 3.0;  // spot (1, 0) lies 3 px off its point
    spots[std::size_t(4 * 9 + 3)].x -= 6.0;  // spot (-1, 0) lies 6 px off
    const auto pattern = Pattern(spots);
    const auto motif = Motif();
    TLattice lattice(FPoint{100, 100}, FPoint{20, 0}, FPoint{0, 20});

    // First pass, "Local Mean": every spot clear of the border is found.
    const auto found = FindDiffractionSpotsAtLatticePoints(*pattern, lattice);
    ASSERT_TRUE(found);
    EXPECT_GE(found->GetCount(), 7 * 7);

    const auto measured = MeasureDiffractionSpotsOnLattice(*pattern, lattice, *motif, 0.25f);
    ASSERT_TRUE(measured);
    const TPeak* centre = SpotAt(*measured, 0, 0);
    ASSERT_TRUE(centre);
    EXPECT_NEAR(centre->x, 100.0, 1e-9);
    EXPECT_NEAR(centre->y, 100.0, 1e-9);
    EXPECT_GT(centre->aux2, 0.85f); // quality: the normalised correlation
    EXPECT_LE(centre->aux2, 1.0f + 1e-5f);
    EXPECT_NEAR(centre->value, centre->aux2, 1e-4); // "XCF+Mask" gives the correlation

    const TPeak* followed = SpotAt(*measured, 1, 0);
    ASSERT_TRUE(followed);
    EXPECT_NEAR(followed->x, 123.0, 1e-9);
    EXPECT_GT(followed->value, 0.9f);
    const TPeak* lost = SpotAt(*measured, -1, 0);
    ASSERT_TRUE(lost);
    EXPECT_EQ(lost->value, 0.0f);

    // "XCF+Estimate" keeps the far spot where it was, valued (and judged) by
    // the correlation at zero shift.
    TSpotMeasurementSettings estimate = SpotMeasurementSettings();
    estimate.measurementMethod = 2;
    SetSpotMeasurementSettings(estimate);
    const TArray mask = SpotMeasuringMask(12, 12, 0.75f);
    double point[2] = {80.0, 100.0};
    float quality = 0, background = -1;
    const float value = MeasureDiffractionSpot(*pattern, point, *motif, mask, 0.25f, &quality, &background);
    EXPECT_NE(value, 0.0f);
    EXPECT_EQ(value, quality);
    EXPECT_LT(value, 0.5f);
    EXPECT_EQ(point[0], 80.0);
    EXPECT_EQ(background, 0.0f);
}

// The matching pass of a plain lattice: plain correlation sums (height times
// sum motif g, g the spot's shape), a spot 3 px off followed, one 6 px off
// left out, and a move bounded by the allowed squared displacement.
TEST(SpotMeasurement, MatchedSpotsCarryThePlainCorrelationAndStayNearTheirPoints)
{
    TSpotSettingsGuard guard;
    const float savedRadius = LatticeSearchRadius;
    LatticeSearchRadius = 90.0f;
    auto spots = LatticeSpots();
    spots[std::size_t(4 * 9 + 5)].x += 3.0; // (1, 0)
    spots[std::size_t(4 * 9 + 3)].x -= 6.0; // (-1, 0)
    const auto pattern = Pattern(spots);
    const auto motif = Motif();
    double S = 0.0;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            S += *motif->GetArray()->At(x, y) * std::exp(-((x - 6) * (x - 6) + (y - 6) * (y - 6)) / (kWidth * kWidth));
    TLattice lattice(FPoint{100, 100}, FPoint{20, 0}, FPoint{0, 20});
    const auto matched = MatchDiffractionSpotsOnLattice(*pattern, lattice, *motif, 0.25f);
    ASSERT_TRUE(matched);
    const TPeak* centre = SpotAt(*matched, 0, 0);
    ASSERT_TRUE(centre);
    EXPECT_NEAR(centre->x, 100.0, 1e-9);
    EXPECT_NEAR(centre->value, kHeight * S, 0.03 * kHeight * S);
    EXPECT_EQ(centre->aux2, 1.0f) << "a matched spot's quality";
    const TPeak* followed = SpotAt(*matched, 1, 0);
    ASSERT_TRUE(followed);
    EXPECT_NEAR(followed->x, 123.0, 1e-9);
    EXPECT_EQ(SpotAt(*matched, -1, 0), nullptr);

    // The 3 px move (9 px^2) against the allowed squared displacement.
    const TArray mask = SpotInnerDiscMask(12, 12);
    for (const auto& [allowed, kept] : {std::pair{9.01f, true}, std::pair{8.99f, false}}) {
        double point[2] = {120.0, 100.0};
        const float v = MatchDiffractionSpot(*pattern, point, *motif, mask, 0.25f, allowed);
        EXPECT_EQ(v > 0.0f, kept) << allowed;
        EXPECT_NEAR(point[0], 123.0, 1e-9);
    }
    LatticeSearchRadius = savedRadius;
}

// Equal maxima: the first in the storage order of the correlation image
// wins. The plain image stores shift s at s mod n (0, 1, 2, -1 for n = 4);
// the normalised one runs x upward from -n/2 and y downward from n/2.
TEST(SpotMeasurement, CorrelationTiesGoToTheFirstShiftInStorageOrder)
{
    TArray motif(4, 4, TArray::kReal), patch(4, 4, TArray::kReal);
    std::fill(motif.Data(), motif.Data() + 16, 0.0f);
    *motif.At(0, 0) = 1.0f; // c(s) is then the patch at s
    struct Case {
        int ax, ay, bx, by; // the two equal patch pixels
        bool normalised;
        int dx, dy;
    };
    const Case cases[] = {
        {1, 0, 3, 0, false, 1, 0},  // shifts +1 and -1 along x
        {1, 0, 3, 0, true, -1, 0},
        {0, 1, 0, 3, false, 0, 1},  // along y
        {0, 1, 0, 3, true, 0, 1},
        {2, 0, 1, 0, true, 2, 0},   // the even size's n/2 comes first along x
    };
    for (const Case& c : cases) {
        std::fill(patch.Data(), patch.Data() + 16, 0.0f);
        *patch.At(c.ax, c.ay) = 1.0f;
        *patch.At(c.bx, c.by) = 1.0f;
        const TMotifCorrelation r = CorrelateWithMotif(motif, patch, c.normalised);
        EXPECT_EQ(r.dx, c.dx) << c.ax << c.ay << c.bx << c.by << c.normalised;
        EXPECT_EQ(r.dy, c.dy) << c.ax << c.ay << c.bx << c.by << c.normalised;
    }
}

// A model that moves lattice points walks every index pair: the pair (2, 2)
// of a lattice at 45 degrees lies below the image (y = 220) undistorted, and
// the i j term brings it to (100, 140), inside the search circle.
TEST(SpotMeasurement, DistortedPassMeasuresPointsMovedIntoTheImage)
{
    TSpotSettingsGuard guard;
    const auto pattern = Pattern({});
    const auto motif = Motif();
    TLattice lattice(FPoint{100, 100}, FPoint{30, 30}, FPoint{-30, 30});
    const float cx[6] = {100, 30, -30, 0, 0, 0};
    const float cy[6] = {100, 30, 30, 0, 0, -20};
    const auto list = MeasureDiffractionSpotsOnDistortedLattice(*pattern, lattice, *motif, 0.25f, cx, cy);
    ASSERT_TRUE(list);
    const TPeak* moved = SpotAt(*list, 2, 2);
    ASSERT_TRUE(moved);
    EXPECT_NEAR(moved->x, 100.0, 5.0); // a flat pattern may pull it by the allowed shift
    EXPECT_NEAR(moved->y, 140.0, 5.0);
}

TEST(SpotMeasurement, QualityDoesNotDependOnBrightnessAndIntegrationSumsTheSpot)
{
    TSpotSettingsGuard guard;
    const auto motif = Motif();
    const TArray mask = SpotMeasuringMask(12, 12, 0.75f);
    double point[2];
    float q1 = 0, q2 = 0, background = 0;
    const auto dim = Pattern({{100, 100, 50.0}});
    const auto bright = Pattern({{100, 100, 500.0}});
    point[0] = point[1] = 100;
    MeasureDiffractionSpot(*dim, point, *motif, mask, 0.25f, &q1, &background);
    point[0] = point[1] = 100;
    MeasureDiffractionSpot(*bright, point, *motif, mask, 0.25f, &q2, &background);
    EXPECT_GT(q1, 0.9f);
    EXPECT_NEAR(q1, q2, 1e-3) << "one quality, independent of intensity";

    // "Integration": the plane-corrected patch summed, over the motif sum.
    // A Gaussian h exp(-r^2 / w^2) integrates to h pi w^2.
    TSpotMeasurementSettings integration = SpotMeasurementSettings();
    integration.measurementMethod = 3;
    SetSpotMeasurementSettings(integration);
    MotifSumNormaliser = 2.0f;
    point[0] = point[1] = 100;
    const float value = MeasureDiffractionSpot(*dim, point, *motif, mask, 0.25f, &q1, &background);
    EXPECT_NEAR(value, 50.0 * std::numbers::pi * kWidth * kWidth / 2.0, 0.02 * value);
    // A saturated spot is refused.
    const auto saturated = Pattern({{100, 100, 70000.0}});
    point[0] = point[1] = 100;
    EXPECT_EQ(MeasureDiffractionSpot(*saturated, point, *motif, mask, 0.25f, &q1, &background), 0.0f);
    EXPECT_EQ(q1, 0.0f);
}

TEST(SpotMeasurement, SpotAtAPointCarriesIndicesAndLogsOnce)
{
    TSpotSettingsGuard guard;
    const auto pattern = Pattern(LatticeSpots());
    const auto motif = Motif();
    TLattice lattice(FPoint{100, 100}, FPoint{20, 0}, FPoint{0, 20});
    QString log;
    static QString* sink = nullptr;
    sink = &log;
    SetLogHandler([](const QString& t) { *sink += t; });
    const auto spot = MeasureSpotAtPoint(121.0, 79.0, *pattern, lattice, *motif);
    SetLogHandler(nullptr);
    ASSERT_TRUE(spot);
    EXPECT_EQ(spot->h, 1);
    EXPECT_EQ(spot->k, -1);
    EXPECT_NEAR(spot->x, 120.0, 1e-9);
    EXPECT_NEAR(spot->y, 80.0, 1e-9);
    EXPECT_EQ(log.count("Origin"), 1);
    EXPECT_TRUE(log.contains("X shift -1 Y shift 1")) << log.toStdString();

    // Parallel lattice vectors give no indices: no spot.
    TLattice flat(FPoint{100, 100}, FPoint{20, 0}, FPoint{40, 0});
    EXPECT_EQ(MeasureSpotAtPoint(121.0, 79.0, *pattern, flat, *motif), nullptr);
    // A point whose patch leaves the pattern: no spot.
    EXPECT_EQ(MeasureSpotAtPoint(3.0, 3.0, *pattern, lattice, *motif), nullptr);
}

// An origin off the image centre shrinks the search circle to the largest
// one around it inside the image, whatever LatticeSearchRadius says: with
// the origin at (60, 100) of 200 x 200 the circle has radius 60, and the
// matching pass keeps to the central square inset by 100 - 60 on each side.
TEST(SpotMeasurement, SearchCircleFitsTheImageAroundAnOffCentreOrigin)
{
    TSpotSettingsGuard guard;
    const float savedRadius = LatticeSearchRadius;
    LatticeSearchRadius = 1024.0f;
    const auto pattern = Pattern(LatticeSpots());
    const auto motif = Motif();
    TLattice lattice(FPoint{60, 100}, FPoint{20, 0}, FPoint{0, 20});
    EXPECT_EQ(LatticeSearchCircleRadius(lattice, 200, 200), 60.0f);

    auto expectInCircle = [](const TPeakList& list, const char* pass) {
        for (int n = 0; n < list.GetCount(); ++n) {
            const TPeak* p = list.GetPeak(n);
            EXPECT_LT(std::hypot(p->x - 60.0, p->y - 100.0), 60.0) << pass << " (" << p->h << ", " << p->k << ")";
        }
        EXPECT_EQ(SpotAt(list, 3, 0), nullptr) << pass << ": the spot at x = 120 lies on the circle";
    };
    const auto found = FindDiffractionSpotsAtLatticePoints(*pattern, lattice);
    ASSERT_TRUE(found);
    expectInCircle(*found, "found");
    const auto measured = MeasureDiffractionSpotsOnLattice(*pattern, lattice, *motif, 0.25f);
    ASSERT_TRUE(measured);
    expectInCircle(*measured, "measured");
    EXPECT_EQ(measured->GetCount(), 25) << "every point with i^2 + j^2 < 9";
    const auto matched = MatchDiffractionSpotsOnLattice(*pattern, lattice, *motif, 0.25f);
    ASSERT_TRUE(matched);
    expectInCircle(*matched, "matched");
    EXPECT_NE(SpotAt(*matched, -1, 0), nullptr) << "x = 40 is on the square's edge";
    EXPECT_EQ(SpotAt(*matched, -2, 0), nullptr) << "x = 20 is outside the central square";
    LatticeSearchRadius = savedRadius;
}
