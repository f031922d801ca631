// What a microscopist sees first on a real lattice image: the power spectrum
// and the Fourier transform at default contrast must show their noise floor
// (and the Thon rings riding on it), not only the strongest spots.
#include "fileformats/open/ImageFromFileData.h"
#include "fileformats/ser/SERFile.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "support/TestSupport.h"
#include <QImage>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

std::unique_ptr<TImage> ReadLatticeImage()
{
    TImageFileData d;
    QString error;
    if (!ReadSERFile(testsupport::RealDataPath("tia/16_STOimage_1.ser"), d, error))
        return nullptr;
    return std::unique_ptr<TImage>(ImageFromFileData(d, error));
}

struct TShownLevels {
    double midFraction = 0;   // pixels drawn neither black nor white
    double medianGrey = 0;    // grey level of the median display value
    float black = 0, white = 0, median = 0;
};

TShownLevels MeasureShown(TImage& image)
{
    image.BuildDisplayImage(true);
    TShownLevels r;
    r.black = image.BlackLevel();
    r.white = image.WhiteLevel();
    const QImage* picture = image.GetDisplayPicture();
    if (!picture)
        return r;
    std::int64_t mid = 0, all = 0;
    for (int y = 0; y < picture->height(); ++y) {
        const uchar* row = picture->constScanLine(y);
        for (int x = 0; x < picture->width(); ++x, ++all)
            mid += row[x] != 0 && row[x] != 255;
    }
    r.midFraction = double(mid) / double(all);
    const TArray* shown = image.GetDisplayArray();
    std::vector<float> values(shown->Data(), shown->Data() + std::size_t(image.Width()) * image.Height());
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    r.median = values[values.size() / 2];
    r.medianGrey = 255.0 * (r.median - r.black) / (r.white - r.black);
    return r;
}

} // namespace

TEST(RealSpectrumDisplay, SpectrumAndTransformShowTheirNoiseFloor)
{
    const std::unique_ptr<TImage> original = ReadLatticeImage();
    ASSERT_TRUE(original);
    ASSERT_EQ(original->Width(), 1024);

    std::unique_ptr<TImage> spectrum(PowerSpectrum(*original));
    ASSERT_TRUE(spectrum);
    TImage transform(*original);
    transform.FFT();
    ASSERT_TRUE(transform.IsComplex());

    for (TImage* image : {spectrum.get(), &transform}) {
        SCOPED_TRACE(image == &transform ? "transform" : "spectrum");
        const TShownLevels s = MeasureShown(*image);
        // The typical pixel (the noise floor) sits inside the grey range,
        // well clear of black, and most of the picture is grey, not clipped
        // (the former rule drew 98 % of this spectrum black).
        EXPECT_GT(s.medianGrey, 40.0);
        EXPECT_LT(s.medianGrey, 200.0);
        EXPECT_GT(s.midFraction, 0.9);
        // The lattice spots are still brighter than the floor.
        EXPECT_LT(s.median, s.white);
    }
}
