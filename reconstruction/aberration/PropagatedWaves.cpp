/*
 * Propagates an exit wave to a chosen focus as an amplitude image and rates such an image against
 * another. PropagationTables is called once for an image size, and its result then serves
 * PropagatedAmplitude for any number of focus values, since the focus enters only there.
 * ComparisonRectangle gives a central region that can be passed to MaxCrossCorrelation, which
 * leaves out the borders.
 */
#include "reconstruction/aberration/PropagatedWaves.h"

#include <complex>

#include "core/Rounding.h"
#include "fileformats/open/TIERecord.h"
#include "image/TArray.h"
#include "image/TImage.h"

TLensArrays PropagationTables(const TIERecord& record, int width, int height)
{
    TIERecord lensOnly;
    lensOnly.sampling = record.sampling;
    lensOnly.microscope = record.microscope;
    lensOnly.microscope.astigmatism2FoldMagnitude = 0;
    lensOnly.microscope.astigmatism3FoldMagnitude = 0;
    lensOnly.microscope.comaMagnitude = 0;
    lensOnly.microscope.phasePlate.reset();
    return MakeLensArrays(lensOnly, width, height, TLensWidths::Gaussian);
}

std::unique_ptr<TImage> PropagatedAmplitude(const TImage& exitWave, const TLensArrays& tables, float focus)
{
    const int w = exitWave.Width(), h = exitWave.Height();
    // Spectrum and transfer function are multiplied element by element, so the tables must have
    // been made for exactly this size.
    if (!exitWave.HasPixels() || w != tables.width || h != tables.height)
        return nullptr;
    TArray spectrum(*exitWave.GetArray());
    spectrum.FFT();
    std::vector<std::complex<float>> t(std::size_t(w) * std::size_t(h));
    ComputeLensTransferFunction(tables, focus, t.data());
    auto* c = reinterpret_cast<std::complex<float>*>(spectrum.Data());
    for (std::size_t i = 0; i < t.size(); ++i)
        c[i] *= t[i];
    spectrum.IFFT(true, true);
    spectrum.Modulus(true);
    auto image = std::make_unique<TImage>(spectrum, 90.0f);
    image->SetScale(exitWave.XScale(), exitWave.YScale());
    image->SetCalibrationUnit(exitWave.GetCalibrationUnit());
    image->UpdateUnitStrings();
    image->SetName(QString::asprintf("Propagated Wave: F = %.1f", focus));
    return image;
}

TIntRect ComparisonRectangle(int w, int h)
{
    // Halving in integers keeps the rectangle symmetric about w / 2: w = 100 gives d = 75 and the
    // range 13 to 87, which is 74 pixels wide.
    const int d = RoundToInt(0.75 * w), e = RoundToInt(0.75 * h);
    return {w / 2 - d / 2, h / 2 - e / 2, w / 2 + d / 2, h / 2 + e / 2};
}

float MaxCrossCorrelation(const TImage& image, const TImage& other, const TIntRect& r)
{
    const QRect region(r.left, r.top, r.right - r.left, r.bottom - r.top);
    std::unique_ptr<TImage> c(image.CrossCorrelateRegions(&other, &region, &region));
    return c && c->HasPixels() ? c->GetArray()->GetMaximum() : 0.0f;
}
