#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "image/TArray.h"
#include "microscope/PhasePlateImage.h"
#include "microscope/TMicroscope.h"

namespace phaseplatetest {

std::complex<float> Pixel(const TArray& a, int column, int row)
{
    const std::size_t p = std::size_t(row) * std::size_t(a.Width()) + std::size_t(column);
    return {a.Data()[2 * p], a.Data()[2 * p + 1]};
}

}  // namespace phaseplatetest

TEST(PhasePlateImage, DiscRingAndArmsOnA64Grid)
{
    using phaseplatetest::Pixel;
    TPhasePlate plate(0.5f, 0.1f, 0.2f, 0, 0.02f);
    auto created = CreatePhasePlateImage(64, 64, 0.01f, 0.01f, 90, plate);
    ASSERT_TRUE(created);
    EXPECT_NEAR(Pixel(*created, 32, 32).real(), 0, 1e-6);
    EXPECT_NEAR(Pixel(*created, 32, 32).imag(), 1, 1e-6);
    EXPECT_EQ(Pixel(*created, 47, 32), std::complex<float>(0, 0));  // r = 0.15, the opaque ring
    EXPECT_EQ(Pixel(*created, 60, 32), std::complex<float>(1, 0));
    EXPECT_EQ(created->Storage(), 0);

    std::unique_ptr<TArray> filled(FillPhasePlateImage(64, 64, 0.01f, 0.01f, 90, 0, 0, plate, nullptr));
    ASSERT_TRUE(filled);
    EXPECT_NEAR(Pixel(*filled, 32, 32).imag(), -1, 1e-6);

    TPhasePlate armed(0.5f, 0.1f, 0.2f, 4, 0.02f);
    auto withArms = CreatePhasePlateImage(64, 64, 0.01f, 0.01f, 90, armed);
    EXPECT_EQ(Pixel(*withArms, 60, 32), std::complex<float>(0, 0));  // 0-degree arm beyond the ring
    EXPECT_EQ(Pixel(*withArms, 32, 60), std::complex<float>(0, 0));  // 90-degree arm
    EXPECT_EQ(Pixel(*withArms, 60, 45), std::complex<float>(1, 0));
    EXPECT_EQ(Pixel(*withArms, 4, 32), std::complex<float>(0, 0));   // 180-degree arm

    // Equal radii: no ring, the boundary itself transmits.
    TPhasePlate open(0.5f, 0.5f, 0.5f, 0, 0.02f);
    auto noRing = CreatePhasePlateImage(8, 8, 0.25f, 0.25f, 90, open);
    EXPECT_EQ(Pixel(*noRing, 6, 4), std::complex<float>(1, 0));  // r = 0.5 exactly
    EXPECT_NEAR(Pixel(*noRing, 5, 4).imag(), 1, 1e-6);
}

TEST(PhasePlateImage, OffsetCentreRefillAndObliqueGrid)
{
    using phaseplatetest::Pixel;
    TPhasePlate plate(0.5f, 0.1f, 0.2f, 3, 0.02f);
    std::unique_ptr<TArray> shifted(FillPhasePlateImage(64, 64, 0.01f, 0.01f, 90, 0.05f, 0, plate, nullptr));
    std::unique_ptr<TArray> centred(FillPhasePlateImage(64, 64, 0.01f, 0.01f, 90, 0, 0, plate, nullptr));
    for (int j = 5; j < 59; ++j)
        EXPECT_EQ(Pixel(*shifted, j + 5, 30), Pixel(*centred, j, 30)) << j;

    // Refilling an array that held another plate (and was reordered since) equals a fresh fill.
    TArray reused(64, 64, TArray::kComplex);
    TPhasePlate other(1.0f, 0.3f, 0.31f, 4, 0.05f);
    FillPhasePlateImage(64, 64, 0.01f, 0.01f, 90, 0.02f, 0.01f, other, &reused);
    reused.SetStorage(1);
    ASSERT_EQ(FillPhasePlateImage(64, 64, 0.01f, 0.01f, 90, 0, 0, plate, &reused), &reused);
    for (int i = 0; i < 2 * 64 * 64; ++i)
        ASSERT_EQ(reused.Data()[i], centred->Data()[i]) << i;
    EXPECT_EQ(reused.Storage(), 0);

    TArray real(64, 64, TArray::kReal);
    ASSERT_EQ(FillPhasePlateImage(64, 64, 0.01f, 0.01f, 90, 0, 0, plate, &real), &real);
    EXPECT_NEAR(real.Data()[32 * 64 + 32], 0.0f, 1e-6);  // cos(pi/2)
    EXPECT_EQ(real.Data()[32 * 64 + 60], 0.0f);          // 0-degree arm

    TArray wrongSize(32, 64, TArray::kComplex);
    EXPECT_EQ(FillPhasePlateImage(64, 64, 0.01f, 0.01f, 90, 0, 0, plate, &wrongSize), nullptr);
    EXPECT_EQ(CreatePhasePlateImage(0, 64, 0.01f, 0.01f, 90, plate), nullptr);

    // On a 120-degree grid the pixel one column right of the centre sits at
    // u = du sin 120, v = -du cos 120 (r = du): a disc of radius just above du
    // holds it, one just below does not.
    TPhasePlate small(1.0f, 0.0101f, 0.0101f, 0, 0);
    TPhasePlate smaller(1.0f, 0.0099f, 0.0099f, 0, 0);
    auto in = CreatePhasePlateImage(8, 8, 0.01f, 0.01f, 120, small);
    auto out = CreatePhasePlateImage(8, 8, 0.01f, 0.01f, 120, smaller);
    EXPECT_NEAR(Pixel(*in, 5, 4).real(), -1, 1e-6);
    EXPECT_EQ(Pixel(*out, 5, 4).real(), 1.0f);
}

TEST(PhasePlateImage, ArmsAtOtherAnglesAreStripsFromTheCentre)
{
    TPhasePlateArm arm{0.02f, 45};
    EXPECT_TRUE(PhasePlateArmContains(0.3f, 0.3f, arm));
    EXPECT_TRUE(PhasePlateArmContains(0.3f, 0.31f, arm));
    EXPECT_FALSE(PhasePlateArmContains(-0.3f, -0.3f, arm));  // the opposite direction
    EXPECT_FALSE(PhasePlateArmContains(0.3f, 0.35f, arm));
    TPhasePlateArm down{0.02f, 270};
    EXPECT_TRUE(PhasePlateArmContains(0.005f, -0.5f, down));
    EXPECT_FALSE(PhasePlateArmContains(0.005f, 0.5f, down));
}
