// Maxima of back-propagated volumes and the column object built from them:
// the one-Angstrom suppression, the ten-section depth comparison, columns
// walked from a maximum while no value exceeds it, weighted depth centroids,
// the structure and the drawing geometry, and depth profiles at image peaks.
#include "crystal/model/TCrystal.h"
#include "image/CalibrationUnit.h"
#include "image/TImage.h"
#include "peaks/TPeak.h"
#include "peaks/TPeakList.h"
#include "stack/TArray3D.h"
#include "stack/TImage3D.h"
#include "tomography/BackPropagatedExitWave.h"
#include "tomography/BigBangObject.h"
#include "tomography/FluxMaxima.h"

#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include <vector>

namespace fluxmaxima_test {

// A zero volume in Angstrom with the given voxels set.
std::unique_ptr<TImage3D> SparseVolume(int n, float sampling, int unit,
                                       std::initializer_list<std::pair<std::array<int, 3>, float>> voxels)
{
    auto v = std::make_unique<TImage3D>(n, n, n, TArray3D::kReal);
    v->SetUnits(unit);
    v->SetPhysicalSize(n * sampling, n * sampling, n * sampling);
    for (const auto& [p, value] : voxels)
        *v->GetData()->At(p[0], p[1], p[2]) = value;
    return v;
}

std::vector<TPeak3D> Peaks(const TListArray<TPeak3D>& list)
{
    std::vector<TPeak3D> out;
    list.ForEach([&](const TPeak3D* p) { out.push_back(*p); });
    return out;
}

TEST(FluxMaxima, MaximaWithinAnAngstromLeaveTheLarger)
{
    // 0.2 A voxels: (3, 0, 2) voxels apart is 0.72 A, (5, 0, 3) is 1.17 A.
    const auto close = SparseVolume(40, 0.2f, kUnitAngstrom, {{{15, 20, 15}, 0.2f}, {{18, 20, 17}, 0.15f}});
    ASSERT_FLOAT_EQ(close->SamplingX(), 0.2f);
    std::unique_ptr<TListArray<TPeak3D>> a(FindFluxMaxima(*close));
    auto pa = Peaks(*a);
    ASSERT_EQ(pa.size(), 1u);
    EXPECT_EQ(pa[0].x, 15);
    EXPECT_EQ(pa[0].z, 15);
    EXPECT_FLOAT_EQ(float(pa[0].value), 0.2f);

    const auto apart = SparseVolume(40, 0.2f, kUnitAngstrom, {{{15, 20, 15}, 0.2f}, {{20, 20, 18}, 0.15f}});
    std::unique_ptr<TListArray<TPeak3D>> b(FindFluxMaxima(*apart));
    const auto pb = Peaks(*b);
    ASSERT_EQ(pb.size(), 2u);
    EXPECT_EQ(pb[0].z, 15); // z outermost
    EXPECT_EQ(pb[1].x, 20);

    // In nm the samplings are taken ten times: 0.02 nm is the same 0.2 A.
    const auto nm = SparseVolume(40, 0.02f, kUnitNanometre, {{{15, 20, 15}, 0.2f}, {{18, 20, 17}, 0.15f}});
    std::unique_ptr<TListArray<TPeak3D>> c(FindFluxMaxima(*nm));
    EXPECT_EQ(c->GetCount(), 1);
    // Without a length unit the neighbourhood is ten voxels: 5.8 voxels apart is within it.
    const auto pixels = SparseVolume(40, 1.0f, kUnitPixels, {{{15, 20, 15}, 0.2f}, {{20, 20, 18}, 0.15f}});
    std::unique_ptr<TListArray<TPeak3D>> d(FindFluxMaxima(*pixels));
    EXPECT_EQ(d->GetCount(), 1);
}

TEST(FluxMaxima, DepthPeaksMustTopTenSectionsEachWay)
{
    // A section peak with a larger value three sections above is not kept.
    const auto v = SparseVolume(32, 0.2f, kUnitAngstrom, {{{10, 10, 10}, 0.2f}, {{10, 10, 13}, 0.24f}});
    std::unique_ptr<TListArray<TPeak3D>> list(FindFluxMaxima(*v));
    const auto p = Peaks(*list);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].z, 13);
    // Values outside 0.12 ... 0.25 never become maxima; nor the outermost sections.
    const auto strong = SparseVolume(32, 0.2f, kUnitAngstrom, {{{10, 10, 10}, 0.9f}, {{20, 20, 0}, 0.2f}});
    std::unique_ptr<TListArray<TPeak3D>> none(FindFluxMaxima(*strong));
    EXPECT_EQ(none->GetCount(), 0);
    // The thresholds are settings: a stronger wave is found with its own.
    TFluxMaximaParameters p09;
    p09.lowerThreshold = 0.5f;
    p09.upperThreshold = 1.0f;
    std::unique_ptr<TListArray<TPeak3D>> found(FindFluxMaxima(*strong, p09));
    EXPECT_EQ(found->GetCount(), 1);
}

TEST(FluxMaxima, ComplexAndNegativeVolumesAreSearchedAndNonNumbersRefused)
{
    // Values below 0 cannot become maxima and spoil nothing.
    const auto signed_ = SparseVolume(16, 0.2f, kUnitAngstrom, {{{8, 8, 8}, 0.2f}, {{3, 4, 5}, -0.2f}});
    QString message;
    std::unique_ptr<TListArray<TPeak3D>> fromSigned(FindFluxMaxima(*signed_, {}, &message));
    ASSERT_TRUE(fromSigned) << message.toStdString();
    auto ps = Peaks(*fromSigned);
    ASSERT_EQ(ps.size(), 1u);
    EXPECT_EQ(ps[0].x, 8);
    EXPECT_EQ(ps[0].z, 8);
    // A complex volume is compared by its real parts.
    TImage3D wave(16, 16, 16, TArray3D::kComplex);
    wave.SetUnits(kUnitAngstrom);
    wave.SetPhysicalSize(16 * 0.2f, 16 * 0.2f, 16 * 0.2f);
    float* w = wave.GetData()->At(8, 8, 8);
    w[0] = 0.2f;
    w[1] = 0.0f;
    std::unique_ptr<TListArray<TPeak3D>> fromWave(FindFluxMaxima(wave, {}, &message));
    ASSERT_TRUE(fromWave) << message.toStdString();
    auto pw = Peaks(*fromWave);
    ASSERT_EQ(pw.size(), 1u);
    EXPECT_EQ(pw[0].y, 8);
    EXPECT_FLOAT_EQ(pw[0].value, 0.2f);
    // Values that are not numbers are refused with the reason.
    const auto holed = SparseVolume(16, 0.2f, kUnitAngstrom, {{{8, 8, 8}, 0.2f}, {{3, 4, 5}, NAN}});
    message.clear();
    EXPECT_FALSE(FindFluxMaxima(*holed, {}, &message));
    EXPECT_TRUE(message.contains(QLatin1String("not numbers"))) << message.toStdString();
}

// A 1 x 1 column volume of nz sections holding the values.
std::unique_ptr<TImage3D> Column(std::vector<float> values, int unit)
{
    const int nz = int(values.size());
    auto v = std::make_unique<TImage3D>(4, 4, nz, TArray3D::kReal);
    v->SetUnits(unit);
    v->SetPhysicalSize(4.0f, 4.0f, float(nz));
    for (int z = 0; z < nz; ++z)
        *v->GetData()->At(1, 2, z) = values[std::size_t(z)];
    return v;
}

TEST(BigBangObject, ColumnsRunFromTheMaximumWhileNothingExceedsIt)
{
    // Column at (1, 2): the maximum 1.0 at depth 3; 2.0 at depth 6 stops the upward walk.
    const auto v = Column({0.0f, 0.5f, 0.9f, 1.0f, 0.95f, 0.2f, 2.0f, 0.99f}, kUnitAngstrom);
    TListArray<TPeak3D> maxima;
    maxima.AppendNode(new TPeak3D{1.0, 2.0, 3.0, 1.0});
    TBigBangObject object(maxima, 4.0f, 4.0f, 8.0f);
    QString message;
    ASSERT_TRUE(object.BuildColumnsFromMaxima(*v, 1.0f, 0.5f, &message)) << message.toStdString();
    // Cutoff 1: every depth from the column minimum (0) up to the maximum.
    const auto& c = object.Column(0);
    ASSERT_EQ(c.size(), 6u); // the maximum, depths 2, 1, 0 down, 4, 5 up
    EXPECT_FLOAT_EQ(c[0].depth, 3.0f);
    EXPECT_FLOAT_EQ(c[0].radius, 0.5f);
    EXPECT_FLOAT_EQ(c[1].depth, 2.0f);
    EXPECT_NEAR(c[1].radius, 0.9f * 0.5f, 1e-6); // (1 - (v - H)/(v - m)) r0
    EXPECT_FLOAT_EQ(c[3].depth, 0.0f);
    EXPECT_FLOAT_EQ(c[3].radius, 0.0f);
    EXPECT_FLOAT_EQ(c[5].depth, 5.0f);
    EXPECT_FLOAT_EQ(c[0].y, 4.0f - 2.0f); // rows mirrored
    // The maxima become fractions of the volume.
    const TPeak3D* m = object.Maxima()->GetItem(0);
    EXPECT_DOUBLE_EQ(m->x, 0.25);
    EXPECT_DOUBLE_EQ(m->z, 3.0 / 8.0);

    // A maximum at depth 0 walks up only; a cutoff of 0 keeps the maximum alone.
    const auto low = Column({1.0f, 0.5f, 0.7f}, kUnitPixels);
    TListArray<TPeak3D> bottom;
    bottom.AppendNode(new TPeak3D{1.0, 2.0, 0.0, 1.0});
    bottom.AppendNode(new TPeak3D{9.0, 2.0, 0.0, 1.0}); // outside the volume: no samples
    TBigBangObject b(bottom, 4.0f, 4.0f, 3.0f);
    ASSERT_TRUE(b.BuildColumnsFromMaxima(*low, 0.0f, 0.2f, &message));
    ASSERT_EQ(b.Column(0).size(), 1u);
    EXPECT_FLOAT_EQ(b.Column(0)[0].radius, 4.0f); // pixels: 20 x 0.2
    EXPECT_EQ(b.Column(1).size(), 0u);
}

TEST(BigBangObject, ColumnsOfImagePeaksGiveTheirWeightedDepth)
{
    const auto v = Column({0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, kUnitAngstrom);
    TBigBangObject object(2, 4, 4, 10);
    for (int z = 0; z < 10; ++z) {
        const float only5[2] = {z == 5 ? 1.0f : 0.0f, 0.0f};
        const float flat[2] = {0.3f, 0.0f};
        object.AddColumnSample(0, 1.0f, 2.0f, only5);
        object.AddColumnSample(1, 3.0f, 1.0f, flat);
    }
    QString message;
    ASSERT_TRUE(object.AnalyzeColumns(*v, 0.1f, 0.2f, &message)) << message.toStdString();
    ASSERT_EQ(object.Maxima()->GetCount(), 2);
    EXPECT_NEAR(object.Maxima()->GetItem(0)->z, 5.0 / 10.0, 1e-6);
    EXPECT_NEAR(object.Maxima()->GetItem(0)->x, 1.0 / 4.0, 1e-6);
    // Equal values: every sample weighs the same, the centroid is the middle.
    EXPECT_NEAR(object.Maxima()->GetItem(1)->z, 4.5 / 10.0, 1e-6);
    // A column with no weight at all gives no maximum.
    TBigBangObject zero(1, 4, 4, 10);
    const float one[2] = {1.0f, 0.0f};
    zero.AddColumnSample(0, 1.0f, 1.0f, one);
    ASSERT_TRUE(zero.AnalyzeColumns(*v, 0.1f, 0.0f, &message));
    EXPECT_EQ(zero.Maxima()->GetCount(), 0);
    // Another volume's size is refused.
    TBigBangObject other(1, 8, 8, 10);
    EXPECT_FALSE(other.AnalyzeColumns(*v, 0.1f, 0.2f, &message));
    EXPECT_TRUE(message.contains(QLatin1String("4 x 4 x 10"))) << message.toStdString();
}

TEST(BigBangObject, StructureAndDrawingGeometry)
{
    const auto v = Column({0.0f, 0.5f, 1.0f, 0.5f}, kUnitAngstrom);
    TListArray<TPeak3D> maxima;
    maxima.AppendNode(new TPeak3D{1.0, 2.0, 2.0, 1.0});
    TBigBangObject object(maxima, 4.0f, 4.0f, 8.0f);
    QString message;
    ASSERT_TRUE(object.BuildColumnsFromMaxima(*v, 0.6f, 0.3f, &message));
    const auto cylinders = object.ColumnCylinders();
    ASSERT_FALSE(cylinders.empty());
    // The maximum: x = 1 voxel of 1 A from -2, depth 2 sections of 2 A from -4.
    EXPECT_FLOAT_EQ(cylinders[0].base[0], 1.0f - 2.0f);
    EXPECT_FLOAT_EQ(cylinders[0].base[1], 2.0f - 2.0f);
    EXPECT_FLOAT_EQ(cylinders[0].base[2], 4.0f - 4.0f);
    EXPECT_FLOAT_EQ(cylinders[0].height, 2.0f);
    EXPECT_GT(cylinders[0].colour.red + cylinders[0].colour.green + cylinders[0].colour.blue, 1.0f);
    EXPECT_EQ(object.BoxEdges().size(), 12u);

    std::unique_ptr<TCrystal> crystal(object.CreateCrystal());
    ASSERT_TRUE(crystal);
    EXPECT_EQ(crystal->basisAtomCount, 1);
    EXPECT_EQ(crystal->basisAtoms[0].atomicNumber, 6);
    EXPECT_STREQ(crystal->name, "Reconstructed Structure");
    TBigBangObject empty(0, 4, 4, 4);
    EXPECT_FALSE(empty.CreateCrystal());
}

TEST(BigBangObject, DepthProfilesAtImagePeaks)
{
    auto v = std::make_unique<TImage3D>(8, 8, 5, TArray3D::kComplex);
    v->SetUnits(kUnitAngstrom);
    v->SetPhysicalSize(8, 8, 5);
    for (int z = 0; z < 5; ++z) {
        float* p = v->GetData()->At(3, 4, z);
        p[0] = 3.0f * z;
        p[1] = 4.0f * z; // modulus 5 z
    }
    TPeakList peaks;
    peaks.AdoptPeak(new TPeak(3.0, 4.0, 1.0f));
    peaks.AdoptPeak(new TPeak(30.0, 4.0, 1.0f)); // outside: 0
    std::unique_ptr<TBigBangObject> object;
    QString message;
    std::unique_ptr<TImage> profiles(AnalyzeBackPropagatedExitWave(*v, peaks, &object, &message));
    ASSERT_TRUE(profiles) << message.toStdString();
    ASSERT_EQ(profiles->Width(), 2);
    ASSERT_EQ(profiles->Height(), 5);
    EXPECT_TRUE(profiles->IsComplex());
    int inside = peaks.GetPeak(0)->x == 3.0 ? 0 : 1;
    for (int z = 0; z < 5; ++z) {
        EXPECT_NEAR(profiles->GetArray()->At(inside, z)[0], 5.0f * z, 1e-4) << z;
        EXPECT_FLOAT_EQ(profiles->GetArray()->At(inside, z)[1], 0.0f);
        EXPECT_FLOAT_EQ(profiles->GetArray()->At(1 - inside, z)[0], 0.0f);
    }
    ASSERT_TRUE(object);
    EXPECT_EQ(object->ColumnCount(), 2);
    EXPECT_EQ(object->Column(inside).size(), 5u);
    TPeakList none;
    EXPECT_FALSE(AnalyzeBackPropagatedExitWave(*v, none, &object, &message));
    EXPECT_TRUE(message.contains(QLatin1String("no peaks")));
}

} // namespace fluxmaxima_test
