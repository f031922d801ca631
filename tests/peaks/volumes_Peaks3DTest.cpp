// Peaks of volumes: votes of the plane searches, the blob centre, minima,
// the average motif and the selection filter.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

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
