// Peaks of volumes: votes of the plane searches, the blob centre, minima,
// the average motif and the selection filter.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "image/TArray.h"
#include "image/TImage.h"
#include "peaks/Peaks3D.h"
#include "stack/TArray3D.h"
#include "stack/TImage3D.h"

namespace volume_peaks_test {

void Fill(TImage3D& v, float value)
{
    float* d = v.GetData()->Data();
    std::fill(d, d + std::size_t(v.Nx()) * v.Ny() * v.Nz(), value);
}

void Blob(TImage3D& v, double cx, double cy, double cz, double height, double sigma)
{
    for (int z = 0; z < v.Nz(); ++z)
        for (int y = 0; y < v.Ny(); ++y)
            for (int x = 0; x < v.Nx(); ++x) {
                const double r2 = (x - cx) * (x - cx) + (y - cy) * (y - cy) + (z - cz) * (z - cz);
                *v.GetData()->At(x, y, z) += float(height * std::exp(-r2 / (2 * sigma * sigma)));
            }
}

} // namespace volume_peaks_test

using namespace volume_peaks_test;

TEST(VolumePeaks, BlobIsFoundAndASingleVoxelIsNot)
{
    TImage3D volume(40, 40, 40, 1);
    Fill(volume, 0.0f);
    Blob(volume, 20.3, 15.7, 10.2, 100.0, 1.5);
    *volume.GetData()->At(30, 30, 30) = 80.0f; // one voxel: 1 + 1 + 1 votes
    QString error;
    std::unique_ptr<TListArray<TPeak3D>> peaks(FindPeaks3D(volume, 10.0f, 200.0f, 0.0f, &error));
    ASSERT_TRUE(peaks) << error.toStdString();
    ASSERT_EQ(peaks->GetCount(), 1);
    const TPeak3D* p = peaks->GetItem(0);
    EXPECT_NEAR(p->x, 20.3, 0.3);
    EXPECT_NEAR(p->y, 15.7, 0.3);
    EXPECT_NEAR(p->z, 10.2, 0.3);

    // Thresholds the other way round search minima.
    TImage3D dip(24, 24, 24, 1);
    Fill(dip, 100.0f);
    Blob(dip, 12.0, 11.0, 10.0, -60.0, 1.5);
    peaks.reset(FindPeaks3D(dip, 60.0f, 10.0f, 0.0f, &error));
    ASSERT_TRUE(peaks);
    ASSERT_EQ(peaks->GetCount(), 1);
    EXPECT_NEAR(peaks->GetItem(0)->x, 12.0, 0.1);
    EXPECT_NEAR(peaks->GetItem(0)->z, 10.0, 0.1);

    // With a selection: only peaks inside its rectangle; none is null.
    const TDoubleRect away{0, 0, 5, 5};
    EXPECT_EQ(FindPeaksWithThresholds(volume, 10.0f, 200.0f, &away, &error), nullptr);

    // A search drops the peaks the volume held before, also when it finds none.
    volume.SetPeakList(peaks.release());
    ASSERT_TRUE(volume.GetPeakList());
    EXPECT_EQ(FindPeaksWithThresholds(volume, 500.0f, 600.0f, nullptr, &error), nullptr);
    EXPECT_EQ(volume.GetPeakList(), nullptr);
}

// The position is the centre of mass of the 5 x 5 x 5 neighbourhood of the
// peak voxel with the data values as weights, background included: summed here.
TEST(VolumePeaks, PeakPositionIsTheValueWeightedCentreOfItsNeighbourhood)
{
    TImage3D volume(40, 32, 24, 1);
    Fill(volume, 30.0f);
    Blob(volume, 20.3, 15.7, 10.2, 100.0, 1.5);
    QString error;
    std::unique_ptr<TListArray<TPeak3D>> peaks(FindPeaks3D(volume, 60.0f, 200.0f, 0.0f, &error));
    ASSERT_TRUE(peaks) << error.toStdString();
    ASSERT_EQ(peaks->GetCount(), 1);
    double s = 0, sx = 0, sy = 0, sz = 0;
    for (int l = -2; l <= 2; ++l)
        for (int j = -2; j <= 2; ++j)
            for (int i = -2; i <= 2; ++i) {
                const double v = *volume.GetData()->At(20 + i, 16 + j, 10 + l);
                s += v;
                sx += v * i;
                sy += v * j;
                sz += v * l;
            }
    const TPeak3D* p = peaks->GetItem(0);
    EXPECT_NEAR(p->x, 20 + sx / s, 1e-9);
    EXPECT_NEAR(p->y, 16 + sy / s, 1e-9);
    EXPECT_NEAR(p->z, 10 + sz / s, 1e-9);
    EXPECT_FLOAT_EQ(float(p->value), *volume.GetData()->At(20, 16, 10));
}

TEST(VolumePeaks, MotifSizeAndPatchesInsideTheirSection)
{
    TImage3D volume(30, 30, 6, 1);
    Fill(volume, 1.0f);
    auto* list = new TListArray<TPeak3D>();
    for (auto [x, y, z] : {std::array<double, 3>{15, 15, 2}, {14.6, 15.2, 3}, {2, 15, 2}, {15, 15, 40}}) {
        auto* p = new TPeak3D;
        p->x = x;
        p->y = y;
        p->z = z;
        list->Append(p);
    }
    volume.SetPeakList(list);
    std::unique_ptr<TImage> motif(GetPeakMotif(volume, 10.0f));
    ASSERT_TRUE(motif);
    EXPECT_EQ(motif->Width(), 11);
    EXPECT_EQ(motif->Height(), 11);
    EXPECT_FLOAT_EQ(motif->GetData()[60], 1.0f); // the average of two patches of 1
    volume.SetUnits(2); // nm: width in Angstrom
    motif.reset(GetPeakMotif(volume, 100.0f));
    ASSERT_TRUE(motif);
    EXPECT_EQ(motif->Width(), 11);

    TImage3D none(10, 10, 3, 1);
    EXPECT_EQ(GetPeakMotif(none, 5.0f), nullptr);
}

TEST(VolumePeaks, SelectionKeepsPeaksOnItsEdge)
{
    TListArray<TPeak3D> peaks;
    for (double x : {1.0, 5.0, 9.0}) {
        auto* p = new TPeak3D;
        p->x = x;
        p->y = 5.0;
        p->z = 7.0;
        p->selected = true;
        peaks.Append(p);
    }
    KeepPeaks3DInSelection(peaks, TDoubleRect{0.0, 5.0, 10.0, 9.0});
    ASSERT_EQ(peaks.GetCount(), 2);
    EXPECT_EQ(peaks.GetItem(0)->x, 5.0);
    EXPECT_FALSE(peaks.GetItem(0)->selected);
}

TEST(VolumePeaks, MotifThresholdKeepsPeaksThatCorrelate)
{
    // Section 1 holds a Gaussian blob at (10, 10), section 0 the same blob
    // on a pedestal of 40 at (10, 10) and a ramp at (25, 10); a peak at
    // (1, 10) has no room for its patch.
    TImage3D volume(32, 20, 3, 1);
    Fill(volume, 0.0f);
    auto blob = [](int x, int y) { return float(50.0 * std::exp(-(x * x + y * y) / (2 * 1.2 * 1.2))); };
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            *volume.GetData()->At(10 + dx, 10 + dy, 1) = blob(dx, dy);
            *volume.GetData()->At(10 + dx, 10 + dy, 0) = blob(dx, dy) + 40.0f;
            *volume.GetData()->At(25 + dx, 10 + dy, 0) = float(5 * (dx + 2));
        }
    TImage motif(5, 5, kPixelFloat32, nullptr, 90.0f);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            motif.SetPixel(x, y, blob(x - 2, y - 2));

    // The correlations, computed here: sum(v (m - mean)) over
    // |v| |m - mean|, the patch's own mean kept, so even the motif itself
    // stays below 1 and the pedestal lowers it further.
    double mean = 0;
    for (int y = -2; y <= 2; ++y)
        for (int x = -2; x <= 2; ++x)
            mean += blob(x, y) / 25.0;
    auto correlation = [&](double pedestal) {
        double sm = 0, sv = 0, svm = 0;
        for (int y = -2; y <= 2; ++y)
            for (int x = -2; x <= 2; ++x) {
                const double m = blob(x, y) - mean, v = blob(x, y) + pedestal;
                sm += m * m;
                sv += v * v;
                svm += v * m;
            }
        return svm / std::sqrt(sv * sm);
    };
    const double alone = correlation(0.0), raised = correlation(40.0);
    ASSERT_LT(raised + 0.05, alone);
    ASSERT_LT(alone, 1.0);

    struct Case {
        float threshold;
        std::vector<double> keptX; // with their sections
        std::vector<double> keptZ;
    };
    const Case cases[] = {
        {float(alone) - 0.01f, {10.0}, {1.0}},
        {float(raised) - 0.01f, {10.0, 10.0}, {1.0, 0.0}},
        {float(alone) + 0.01f, {}, {}},
    };
    for (const Case& c : cases) {
        auto* peaks = new TListArray<TPeak3D>;
        for (auto [x, z] : {std::pair{10.2, 1.0}, {9.8, 0.0}, {25.0, 0.0}, {1.0, 1.0}}) {
            auto* p = new TPeak3D;
            p->x = x;
            p->y = 10.0;
            p->z = z;
            p->value = 7.0;
            p->phase = 0.5f;
            p->selected = true;
            peaks->Append(p);
        }
        volume.SetPeakList(peaks);
        QString error;
        ASSERT_TRUE(ThresholdPeaksWithMotif(volume, motif, c.threshold, &error)) << error.toStdString();
        TListArray<TPeak3D>* kept = volume.GetPeakList();
        ASSERT_NE(kept, nullptr);
        ASSERT_EQ(kept->GetCount(), int(c.keptX.size())) << c.threshold;
        for (int i = 0; i < kept->GetCount(); ++i) {
            const TPeak3D* p = kept->GetItem(i);
            EXPECT_NEAR(p->x, c.keptX[std::size_t(i)], 0.25);
            EXPECT_EQ(p->z, c.keptZ[std::size_t(i)]);
            EXPECT_EQ(p->value, 7.0);
            EXPECT_EQ(p->phase, 0.5f);
            EXPECT_FALSE(p->selected) << "copies start unselected";
        }
    }

    // A flat motif is refused and a volume without peaks left alone: the
    // volume as it was.
    const TListArray<TPeak3D>* before = volume.GetPeakList();
    TImage flat(5, 5, kPixelFloat32, nullptr, 90.0f);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            flat.SetPixel(x, y, 3.0f);
    QString error;
    EXPECT_FALSE(ThresholdPeaksWithMotif(volume, flat, 0.5f, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(volume.GetPeakList(), before);
    TImage3D empty(8, 8, 2, 1);
    EXPECT_TRUE(ThresholdPeaksWithMotif(empty, motif, 0.5f, &error));
    EXPECT_EQ(empty.GetPeakList(), nullptr);
}
