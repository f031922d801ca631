// The plane-group record of a transformed image and the phase-residual search
// against images of known plane group made here: cosine sums centred on a
// known point, so the true group scores about 0 at the origin the shift gives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "analysis/SymmetryTestImages.h"
#include "analysis/symmetry/PlaneGroups.h"
#include "peaks/TPeakArray.h"

using namespace symmetry_images;

namespace phase_residual_test {

struct TResult {
    float residuals[2] = {-1, -1};
    std::int16_t x = -1, y = -1;
    bool map = false;
};

TResult Residuals(const TPlaneGroupAnalysisData& record, int index, int numbering, int threads = 0)
{
    TPlaneGroupAnalysisData copy(record);
    TResult r;
    r.map = copy.GetResiduals(index, r.residuals, &r.x, &r.y, numbering, threads) != nullptr;
    return r;
}

// A diffraction-form record with the lattice u, v (pixels, scale 1) and one
// reflection, for the cell tests.
TPlaneGroupAnalysisData CellRecord(FPoint u, FPoint v, int unit = 3, double scale = 1.0)
{
    TPeakArray peaks(1);
    peaks.h[0] = 1;
    peaks.value[0] = 1.0f;
    TLattice lattice({128, 128}, u, v);
    lattice.calibrationUnit = unit;
    lattice.scale = scale;
    return TPlaneGroupAnalysisData(peaks, lattice, false);
}

FPoint Turned(double length, double degrees)
{
    return {length * std::cos(degrees * M_PI / 180.0), length * std::sin(degrees * M_PI / 180.0)};
}

} // namespace phase_residual_test

using namespace phase_residual_test;

TEST(PlaneGroupRecord, TransformRecordHoldsCosineAmplitudesAndFriedelPhases)
{
    // One wave of amplitude 0.8 along a*, crest at x = 5: phase -2 pi 16 * 5 / 256.
    auto image = CosineImage(256, 256, {{16, 0, 0.8}, {0, 16, 0.5}}, 5, 0);
    auto record = RecordOfImage(*image, {16, 0}, {0, 16});
    ASSERT_TRUE(record);
    EXPECT_EQ(record->Side(), 128);
    EXPECT_NEAR(record->Amplitude(1, 0), 0.8f, 1e-3f);
    EXPECT_NEAR(record->Amplitude(0, 1), 0.5f, 1e-3f);
    const double phase = std::remainder(-2.0 * M_PI * 16 * 5 / 256.0, 2.0 * M_PI);
    EXPECT_NEAR(record->Phase(1, 0), phase, 1e-4);
    EXPECT_NEAR(record->Phase(-1, 0), -phase, 1e-4);
    EXPECT_EQ(record->Amplitude(1, 1), 0.0f); // not in the image
    // The cell in 1/pixels: a* = 16/256, a = 16 px.
    EXPECT_NEAR(record->aStar, 1.0f / 16, 1e-6f);
    EXPECT_NEAR(record->a, 16.0f, 1e-4f);
    EXPECT_NEAR(record->gammaStar, 90.0f, 1e-4f);
    EXPECT_EQ(record->imageWidth, 256);
    // A reflection beyond the radius is left out.
    TImage spectrum(*image);
    PrepareCrystallographicTransform(spectrum);
    TLattice lattice({128, 128}, {16, 0}, {0, 16});
    LatticeSearchRadius = 10.0f;
    TPlaneGroupAnalysisData near(spectrum, lattice, false);
    EXPECT_EQ(near.Amplitude(1, 0), 0.0f);
    LatticeSearchRadius = 1024.0f;
}

TEST(PlaneGroupRecord, NonSquareAreaOfASquareLatticeKeepsTheSquareMetric)
{
    // 256 x 128 pixels with a 16-pixel square cell: spectrum vectors (16, 0) and (0, 8).
    auto image = CosineImage(256, 128, {{16, 0, 1.0}, {0, 8, 1.0}}, 0, 0);
    auto record = RecordOfImage(*image, {16, 0}, {0, 8});
    ASSERT_TRUE(record);
    EXPECT_NEAR(record->aStar, record->bStar, 1e-6f);
    EXPECT_NEAR(record->a, 16.0f, 1e-3f);
    EXPECT_NEAR(record->b, 16.0f, 1e-3f);
    EXPECT_EQ(record->CountTestablePlaneGroups(kNumbering22), 17);
}

TEST(PlaneGroupRecord, CellOfCalibratedLatticesAndTestableGroups)
{
    // 1/nm lattices are held in 1/Å.
    const TPlaneGroupAnalysisData nm = CellRecord({10, 0}, {0, 10}, 5, 0.02);
    EXPECT_EQ(nm.unitCode, 4);
    EXPECT_NEAR(nm.aStar, 0.02f, 1e-7f);
    EXPECT_NEAR(nm.a, 50.0f, 1e-3f);
    struct TCase {
        double gammaStar, ratio;
        int by17, by22, step;  // step: the progress bar's advance per computed group
    };
    const TCase cases[] = {{92, 1.02, 12, 17, 9}, {92, 1.1, 9, 13, 13}, {61, 1.1, 2, 2, 100},
                           {61, 1.01, 5, 5, 25},  {75, 1.0, 1, 1, 100}};
    for (const TCase& c : cases) {
        const TPlaneGroupAnalysisData d = CellRecord({10 * c.ratio, 0}, Turned(10, c.gammaStar));
        EXPECT_EQ(d.CountTestablePlaneGroups(kNumbering17), c.by17) << c.gammaStar << " " << c.ratio;
        EXPECT_EQ(TPlaneGroupAnalysisData::PhaseResidualProgressStep(c.by17), c.step) << c.by17;
        EXPECT_EQ(d.CountTestablePlaneGroups(kNumbering22), c.by22) << c.gammaStar << " " << c.ratio;
    }
    QString error;
    TImage empty(64, 64, kPixelFloat32);
    EXPECT_EQ(BuildPlaneGroupAnalysisData(empty, TLattice({32, 32}, {4, 0}, {8, 0}), error), nullptr);
    EXPECT_FALSE(error.isEmpty());
}

TEST(PhaseResiduals, TrueGroupScoresZeroAtTheShiftedOrigin)
{
    struct TCase {
        const char* name;
        std::vector<TWave> waves;
        FPoint a, b;
        double sx, sy;
        int group;                 // 22 numbering
        std::int16_t ox, oy;       // the shift in table pixels
        std::vector<int> misfits;  // settings the motif breaks
    };
    const TCase cases[] = {
        // 16-pixel cell: the shift (5, 3) is (40, 24) of 128 table pixels.
        {"p4mm", P4mmWaves(16), {16, 0}, {0, 16}, 5, 3, 15, 40, 24, {}},
        // 16 x 32 cell.
        {"p2mm", P2mmWaves(16, 8), {16, 0}, {0, 8}, 5, 3, 9, 40, 12, {}},
        // a* = (16, 0), b* = (8, 14): the shift is (80 / 256, 82 / 256) of the cell.
        {"p6mm", P6mmWaves(16, 14), {16, 0}, {8, 14}, 5, 3, 22, 40, 41, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = CosineImage(256, 256, c.waves, c.sx, c.sy);
        auto record = RecordOfImage(*image, c.a, c.b);
        ASSERT_TRUE(record);
        const TResult r = Residuals(*record, c.group, kNumbering22);
        ASSERT_TRUE(r.map);
        EXPECT_LT(r.residuals[1], 5.0f);
        EXPECT_LT(r.residuals[0], 0.02f);
        EXPECT_EQ(r.x, c.ox);
        EXPECT_EQ(r.y, c.oy);
        // p2 holds for all three; p1 is 0 by definition.
        EXPECT_LT(Residuals(*record, 2, kNumbering22).residuals[1], 5.0f);
        EXPECT_EQ(Residuals(*record, 1, kNumbering22).residuals[1], 0.0f);
    }
}

TEST(PhaseResiduals, WrongGroupsScoreHighAndMisfitCellsAreRefused)
{
    // The p4mm image: the glide groups of the square cell forbid reflections
    // it has, and the hexagonal settings do not fit its cell.
    auto image = CosineImage(256, 256, P4mmWaves(16), 5, 3);
    auto record = RecordOfImage(*image, {16, 0}, {0, 16});
    ASSERT_TRUE(record);
    EXPECT_GT(Residuals(*record, 17, kNumbering22).residuals[0], 0.2f); // p4gm: amplitudes
    for (int g = 18; g <= 22; ++g) {
        const TResult r = Residuals(*record, g, kNumbering22);
        EXPECT_FALSE(r.map) << g;
        EXPECT_EQ(r.residuals[1], -1.0f) << g;
        EXPECT_EQ(r.x, 0);
    }
    // A motif without mirrors: p2 holds, p2mm does not.
    auto chiral = CosineImage(256, 256, {{16, 0, 1.0}, {0, 16, 0.7}, {16, 16, 0.6}, {16, -16, 0.2}}, 0, 0);
    auto skew = RecordOfImage(*chiral, {16, 0}, {0, 16});
    ASSERT_TRUE(skew);
    EXPECT_LT(Residuals(*skew, 2, kNumbering22).residuals[1], 5.0f);
    EXPECT_GT(Residuals(*skew, 15, kNumbering22).residuals[0], 0.1f);
    // A rectangular group on a 70-degree cell: null, -1, the cell kept.
    TPlaneGroupAnalysisData oblique = CellRecord({10, 0}, Turned(10, 70));
    float residual = 0;
    std::int16_t x = 5, y = 5;
    EXPECT_EQ(oblique.GetPhaseResidualMap(3, &residual, &x, &y, kNumbering22), nullptr);
    EXPECT_EQ(residual, -1.0f);
    EXPECT_EQ(x, 0);
    EXPECT_NEAR(oblique.gammaStar, 70.0f, 1e-3f);
}

TEST(PhaseResiduals, SquareImageOfTheQuotedCheckAndTheUnshiftedCentre)
{
    // cos(2 pi x / 16) + cos(2 pi y / 16) + 0.5 cos(2 pi (x + y) / 16), shifted by (5, 3).
    auto image = CosineImage(256, 256, {{16, 0, 1.0}, {0, 16, 1.0}, {16, 16, 0.5}}, 5, 3);
    auto record = RecordOfImage(*image, {16, 0}, {0, 16});
    ASSERT_TRUE(record);
    for (int group : {6, 11}) { // pmm, p4m of the 17 numbering
        TPlaneGroupAnalysisData copy(*record);
        float residual = -1;
        std::int16_t x = -1, y = -1;
        ASSERT_TRUE(copy.GetPhaseResidualMap(group, &residual, &x, &y, kNumbering17));
        EXPECT_LT(residual, 5.0f) << group;
        EXPECT_EQ(x, 40) << group;
        EXPECT_EQ(y, 24) << group;
    }
    auto centred = CosineImage(256, 256, {{16, 0, 1.0}, {0, 16, 1.0}, {16, 16, 0.5}}, 0, 0);
    auto plain = RecordOfImage(*centred, {16, 0}, {0, 16});
    float residual = -1;
    std::int16_t x = -1, y = -1;
    std::unique_ptr<TArray> map = plain->GetPhaseResidualMap(2, &residual, &x, &y, kNumbering17);
    ASSERT_TRUE(map);
    EXPECT_LT(residual, 1e-3f);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    // The other centres of symmetry score as low and do not replace the first.
    EXPECT_LT(*map->At(64, 0), 1e-5f);
    EXPECT_LT(*map->At(64, 64), 1e-5f);
    EXPECT_GT(*map->At(20, 0), 0.1f);
}

TEST(PhaseResiduals, MapsAndOriginsDoNotDependOnTheThreadCount)
{
    auto image = CosineImage(256, 256, P2mmWaves(16, 16), 7, 2);
    auto record = RecordOfImage(*image, {16, 0}, {0, 16});
    ASSERT_TRUE(record);
    for (int g = 2; g <= kPlaneGroupCount17; ++g) {
        TPlaneGroupAnalysisData one(*record), many(*record);
        float r1 = 0, r8 = 0;
        std::int16_t x1, y1, x8, y8;
        std::unique_ptr<TArray> m1 = one.GetPhaseResidualMap(g, &r1, &x1, &y1, kNumbering17, 1);
        std::unique_ptr<TArray> m8 = many.GetPhaseResidualMap(g, &r8, &x8, &y8, kNumbering17, 8);
        ASSERT_EQ(bool(m1), bool(m8)) << g;
        EXPECT_EQ(r1, r8) << g;
        EXPECT_EQ(x1, x8) << g;
        EXPECT_EQ(y1, y8) << g;
        EXPECT_EQ(one.settingFlags, many.settingFlags) << g;
        if (m1)
            EXPECT_EQ(0, std::memcmp(m1->Data(), m8->Data(), sizeof(float) * std::size_t(m1->Count()))) << g;
    }
}

TEST(PhaseResiduals, MirrorAlongTheOtherAxisIsFoundInTheSwappedSetting)
{
    // Waves symmetric under y -> -y only (their phase breaks x -> -x and the
    // centre of symmetry): pm of the 17 numbering (mirror across a) holds in
    // the swapped axes, and the setting flag says so.
    auto image = CosineImage(256, 256, {{16, 0, 1.0, 0.7}, {16, 16, 0.8, 0.7}, {16, -16, 0.8, 0.7}, {32, 0, 1.0, 0.2}},
                             0, 0);
    auto record = RecordOfImage(*image, {16, 0}, {0, 16});
    ASSERT_TRUE(record);
    TPlaneGroupAnalysisData copy(*record);
    float residual = -1;
    std::int16_t x, y;
    ASSERT_TRUE(copy.GetPhaseResidualMap(3, &residual, &x, &y, kNumbering17));
    EXPECT_LT(residual, 1.0f);
    EXPECT_TRUE(copy.settingFlags[2]);
    EXPECT_EQ(y, 0);
    // p2 fails: there is no centre of symmetry.
    EXPECT_GT(Residuals(*record, 2, kNumbering17).residuals[1], 10.0f);
}

TEST(PhaseResiduals, ReflectionsBeyondSixteenNeverCount)
{
    // Only a reflection at h = 16 and its Friedel mate: nothing takes part.
    TPeakArray peaks(1);
    peaks.h[0] = 16;
    peaks.value[0] = 1.0f;
    TPlaneGroupAnalysisData d(peaks, TLattice({128, 128}, {4, 0}, {0, 4}), true);
    float residuals[2];
    std::int16_t x, y;
    EXPECT_EQ(d.GetResiduals(2, residuals, &x, &y, kNumbering22), nullptr);
    EXPECT_EQ(residuals[1], -1.0f);
}
