#include "analysis/maxent/MaxEntImages.h"

#include <QRect>
#include <algorithm>
#include <cmath>

#include "image/FiniteValues.h"
#include "image/TImage.h"

namespace maxent_images {

std::vector<float> Values(const TImage& image)
{
    const float* p = image.GetData();
    return std::vector<float>(p, p + image.PixelCount());
}

std::unique_ptr<TImage> ImageOf(const std::vector<float>& values, int width, int height, const char* name)
{
    auto image = std::make_unique<TImage>(width, height, kPixelFloat32, values.data());
    if (!image->HasPixels())
        return nullptr;
    image->SetName(QLatin1String(name));
    return image;
}

// A complex image as its display shows it.
void MakeReal(TImage& image)
{
    if (!image.IsComplex())
        return;
    switch (image.GetComplexDisplayMode()) {
    case kShowPhase: image.Phase(false); break;
    case kShowModulusSquared: ConvertImageToModulusSquare(&image); break;
    case kShowRealPart: image.Real(true); break;
    case kShowImaginaryPart: image.Imaginary(true); break;
    default: image.Modulus(); break;
    }
}

// The noise image of the chosen kind, from the data scaled to mean 1.
std::unique_ptr<TImage> NoiseImage(const TMaxEntImageInputs& in, const TImage& data)
{
    switch (in.noiseSource) {
    case kNoisePercentage: {
        auto n = std::make_unique<TImage>(data);
        *n->GetArray() *= in.percentage / 100.0f;
        n->GetArray()->ResetCaches();
        return n;
    }
    case kNoiseImage:
        return in.noiseImage && in.noiseImage->HasPixels() ? std::make_unique<TImage>(*in.noiseImage) : nullptr;
    default: {
        std::unique_ptr<TImage> n(data.CreateWienerFilteredImage(1.0f));
        if (!n || n->Width() != data.Width() || n->Height() != data.Height())
            return nullptr;
        float* p = n->GetData();
        const float* d = data.GetData();
        for (std::int64_t i = 0; i < n->PixelCount(); ++i)
            p[i] -= d[i];
        n->GetArray()->ResetCaches();
        return n;
    }
    }
}

// Data scaled to mean 1 (left alone when the mean is 0), as the noise sees it.
std::unique_ptr<TImage> ScaledData(const TImage& data)
{
    auto d = std::make_unique<TImage>(data);
    double sum = 0.0;
    for (std::int64_t i = 0; i < d->PixelCount(); ++i)
        sum += d->GetData()[i];
    const double mean = sum / double(std::max<std::int64_t>(1, d->PixelCount()));
    if (mean != 0.0)
        *d->GetArray() /= float(mean);
    d->GetArray()->ResetCaches();
    return d;
}

// chi^2 the chosen noise accounts for: the sum of the noise image's squares
// at the scale of the data at mean 1 (a chosen noise image is in the data's
// own units). The Wiener-filtered difference takes detail with the noise
// (on blurred points it is many times the noise), so for that choice the
// noise is measured where the blur passes nothing. 0 when there is no
// noise image of the data's size.
double NoiseLevel(const TMaxEntImageInputs& in, const TImage& data, const TMaxEntState& state)
{
    if (in.noiseSource == kNoiseWienerFiltered)
        return MaxEntUnpassedNoiseLevel(state);
    std::unique_ptr<TImage> scaled = ScaledData(data);
    std::unique_ptr<TImage> noise = NoiseImage(in, *scaled);
    if (!noise || noise->Width() != data.Width() || noise->Height() != data.Height() || noise->IsComplex())
        return 0.0;
    double scale = 1.0;
    if (in.noiseSource == kNoiseImage) {
        double sum = 0.0;
        for (std::int64_t i = 0; i < data.PixelCount(); ++i)
            sum += data.GetData()[i];
        const double mean = sum / double(std::max<std::int64_t>(1, data.PixelCount()));
        scale = mean != 0.0 ? 1.0 / mean : 1.0;
    }
    double squares = 0.0;
    for (std::int64_t i = 0; i < noise->PixelCount(); ++i) {
        const double v = noise->GetData()[i] * scale;
        squares += v * v;
    }
    return std::isfinite(squares) ? squares : 0.0;
}

void Finish(const TMaxEntImageInputs& in, const TMaxEntState& state, const TImage& data, bool weakPhase,
            TMaxEntImageOutputs& out)
{
    const int w = state.width, h = state.height;
    if (in.showNoise) {
        std::unique_ptr<TImage> scaled = ScaledData(data);
        out.noise = NoiseImage(in, *scaled);
        if (out.noise)
            out.noise->SetName(QStringLiteral("Noise"));
    }
    // Without any iteration the results are empty images of the data's size.
    const bool ran = out.run.iterations > 0;
    const std::vector<float> zeros(state.Pixels(), 0.0f);
    std::vector<float> result = ran ? state.ScaledImage() : zeros;
    if (ran && in.squareOutput && !weakPhase)
        result = SquaringStep(result, w, h);
    out.predicted = ImageOf(ran ? state.predicted : zeros, w, h,
                            weakPhase ? "Predicted Image From Extended Potential Map" : "Predicted Image From Signal");
    out.result = ImageOf(result, w, h, weakPhase ? "Extended Potential Map" : "Deconvoluted Image");
}

} // namespace maxent_images

namespace mei = maxent_images;

namespace maxent_images {

// The region clipped to the image (right, bottom exclusive); the whole image
// without one. False when less than 2 x 2 pixels are left.
bool DataRect(const TImage& source, const TIntRect* region, TIntRect& rect)
{
    if (!source.HasPixels())
        return false;
    if (!region) {
        rect = {0, 0, source.Width(), source.Height()};
        return true;
    }
    // Clipped to the image first: the data and the transfer image then agree.
    rect.left = std::max(0, std::min(region->left, region->right));
    rect.top = std::max(0, std::min(region->top, region->bottom));
    rect.right = std::min(source.Width(), std::max(region->left, region->right));
    rect.bottom = std::min(source.Height(), std::max(region->top, region->bottom));
    return rect.right - rect.left >= 2 && rect.bottom - rect.top >= 2;
}

} // namespace maxent_images

std::unique_ptr<TImage> MaxEntDataImage(const TImage& source, const TIntRect* region)
{
    TIntRect d;
    if (!mei::DataRect(source, region, d))
        return nullptr;
    std::unique_ptr<TImage> data;
    if (region) {
        const QRect r(QPoint(d.left, d.top), QPoint(d.right, d.bottom)); // right, bottom exclusive for image copies
        data = std::make_unique<TImage>(source, &r);
    } else {
        data = std::make_unique<TImage>(source);
    }
    if (!data->HasPixels())
        return nullptr;
    mei::MakeReal(*data);
    return data;
}

bool MaxEntDataSize(const TImage& source, const TIntRect* region, int& width, int& height)
{
    TIntRect d;
    if (!mei::DataRect(source, region, d))
        return false;
    width = d.right - d.left;
    height = d.bottom - d.top;
    return true;
}

bool MaxEntBlurFits(const TImage& blur, int width, int height, QString& error)
{
    if (blur.Width() <= width && blur.Height() <= height)
        return true;
    error = QStringLiteral("The blurring image (%1 x %2 pixels) is larger than the image to deconvolve "
                           "(%3 x %4 pixels)")
                .arg(blur.Width())
                .arg(blur.Height())
                .arg(width)
                .arg(height);
    return false;
}

namespace maxent_images {

// The run's data: the source under its region, made real; null with the
// reason in `error`.
std::unique_ptr<TImage> SourceData(const TMaxEntImageInputs& in, QString& error)
{
    if (!in.source || !in.source->HasPixels()) {
        error = QStringLiteral("The image holds no pixels");
        return nullptr;
    }
    std::unique_ptr<TImage> data = MaxEntDataImage(*in.source, in.region);
    if (!data) {
        error = QStringLiteral("The selection holds too few pixels");
        return nullptr;
    }
    // One value that is not a number would spread through every transform
    // of the run and leave a meaningless image behind.
    TIntRect d;
    DataRect(*in.source, in.region, d);
    if (!ImageValuesFinite(*data, &error, d.left, d.top))
        return nullptr;
    return data;
}

} // namespace maxent_images

bool MaximumEntropyDeconvolveImage(const TMaxEntImageInputs& in, TMaxEntImageOutputs& out,
                                   const std::function<bool(int)>& afterIteration, QString& error)
{
    std::unique_ptr<TImage> data = mei::SourceData(in, error);
    if (!data)
        return false;
    const int w = data->Width(), h = data->Height();
    std::vector<float> blur;
    if (in.gaussianBlur) {
        if (!(in.halfWidth >= 1.0f)) {
            error = QStringLiteral("Improper Value for Half-Width at Half Height");
            return false;
        }
        blur = GaussianBlurFunction(w, h, in.halfWidth);
    } else {
        if (!in.blurImage || !in.blurImage->HasPixels()) {
            error = QStringLiteral("The blurring image holds no pixels");
            return false;
        }
        if (!MaxEntBlurFits(*in.blurImage, w, h, error))
            return false;
        std::unique_ptr<TImage> b = std::make_unique<TImage>(*in.blurImage);
        mei::MakeReal(*b);
        blur = PlaceBlurFunction(mei::Values(*b), b->Width(), b->Height(), w, h, in.shiftBlurToOrigin);
    }
    TMaxEntState state;
    if (!PrepareMaxEnt(state, mei::Values(*data), blur, w, h, in.settings, error))
        return false;
    state.noiseLevel = mei::NoiseLevel(in, *data, state);
    out.run = RunMaxEnt(state, afterIteration);
    if (in.showBlur) {
        out.blur = mei::ImageOf(CyclicShift(blur, w, h, w / 2, h / 2), w, h, "Blurring Function");
    }
    mei::Finish(in, state, *data, false, out);
    return true;
}

bool WPOMaximumEntropyDeconvolveImage(const TMaxEntImageInputs& in, TMaxEntImageOutputs& out,
                                      const std::function<bool(int)>& afterIteration, QString& error)
{
    std::unique_ptr<TImage> data = mei::SourceData(in, error);
    if (!data)
        return false;
    const int w = data->Width(), h = data->Height();
    // Pixels counted in pixels have no length for the transfer function.
    const int code = in.source->GetCalibrationUnit();
    const double unit = code == kUnitNanometre ? 10.0 : 1.0;
    const double sx = double(in.source->XScale()) * unit, sy = double(in.source->YScale()) * unit;
    if ((code != kUnitAngstrom && code != kUnitNanometre) || !(sx > 0.0) || !(sy > 0.0)) {
        error = QStringLiteral("The image has no pixel size: calibrate it first");
        return false;
    }
    // The transfer image in reciprocal order; its imaginary part is t.
    std::unique_ptr<TImage> transfer = CreateWPOTransferImage(in.microscope, w, h, sx, sy);
    if (!transfer) {
        error = QStringLiteral("There is not enough memory for the transfer image");
        return false;
    }
    transfer->Imaginary(false);
    const std::vector<float> t = mei::Values(*transfer);
    TMaxEntState state;
    if (!PrepareWPOMaxEnt(state, mei::Values(*data), t, w, h, in.settings, error))
        return false;
    state.noiseLevel = mei::NoiseLevel(in, *data, state);
    out.run = RunMaxEnt(state, afterIteration);
    if (in.showBlur) {
        transfer->SetName(QStringLiteral("CTF"));
        transfer->SetFourier(false);
        out.blur = std::move(transfer);
    }
    mei::Finish(in, state, *data, true, out);
    return true;
}
