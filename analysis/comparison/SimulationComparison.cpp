/*
 * Compares one experimental image with a series of simulated images or exit waves, or directly
 * with one other image, and returns the figures of merit as a small float image. For a series,
 * each item is read through a callback, brought to the experimental image's size and orientation,
 * optionally low-pass filtered, then measured and written to its own cell. The reference is
 * filtered, and its transform made, once before the loop. Cells start as NaN, so an item that
 * could not be read or was not reached stays distinguishable from a real figure. Comparing two
 * images crops both to the region first and applies the measures to the whole crop.
 */
#include "analysis/comparison/SimulationComparison.h"

#include <QRect>
#include <cmath>
#include <limits>

#include "analysis/comparison/ComparisonMeasures.h"
#include "core/Alerts.h"
#include "core/StopFlag.h"
#include "image/TImage.h"

namespace simulation_comparison {

// Marks a cell without a figure. NaN is unequal to itself, so test for it with isnan and not with
// ==.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Returns null when the pixels cannot be allocated; callers check this before writing cells.
std::unique_ptr<TImage> ResultImage(int width, int height)
{
    auto result = std::make_unique<TImage>(width, height, kPixelFloat32);
    if (!result->HasPixels())
        return nullptr;
    float* p = result->GetData();
    std::fill(p, p + result->PixelCount(), kNaN);
    return result;
}

// The image less its mean, Fourier transformed (a copy).
std::unique_ptr<TImage> MeanFreeTransform(const TImage& image)
{
    auto copy = std::make_unique<TImage>(image);
    if (!copy->HasPixels())
        return nullptr;
    // Taking the mean off first leaves the zero-frequency term near zero, so a constant background
    // does not dominate the correlation.
    const double mean = copy->GetArray()->GetMean();
    *copy->GetArray() -= float(mean);
    copy->GetArray()->ResetCaches();
    copy->FFT();
    return copy;
}

// Zero mean and the standard deviation of the reference; a flat image is
// only shifted.
void MatchToReference(TImage& image, double referenceSigma)
{
    // Works in place with statistics of the whole image. With mean 10, sigma 2 and a reference
    // sigma of 4, a pixel of 13 becomes (13 - 10) * 2 = 6.
    TArray& a = *image.GetArray();
    const double mean = a.GetMean(), sigma = a.GetStandardDeviation();
    const float scale = sigma > 0.0 ? float(referenceSigma / sigma) : 1.0f;
    float* p = a.Data();
    for (int i = 0; i < a.Count(); ++i)
        p[i] = float((double(p[i]) - mean) * scale);
    a.ResetCaches();
}

// Spatial frequencies beyond 1 / resolution (1/A) removed; sx, sy in A per pixel.
void LimitResolution(TImage& image, double sx, double sy, double resolution)
{
    // Written as negated comparisons so that NaN is refused as well; the image is then left
    // unfiltered without a message.
    if (!(resolution > 0.0) || !(sx > 0.0) || !(sy > 0.0) || !image.HasPixels())
        return;
    const int w = image.Width(), h = image.Height();
    const double limit = 1.0 / (resolution * resolution);
    image.FFT();
    TArray& a = *image.GetArray();
    for (int j = 0; j < h; ++j) {
        // Indices above the middle stand for negative frequencies: with h = 8, j = 5 gives -3.
        // Dividing by the image's length in A gives 1/A.
        const double ky = (j <= h / 2 ? j : j - h) / (h * sy);
        for (int i = 0; i < w; ++i) {
            const double kx = (i <= w / 2 ? i : i - w) / (w * sx);
            // For a resolution of 2 A the limit is 0.25. With w = 100 and sx = 0.1 the step is 0.1
            // per index, so on row 0 index 4 (0.16) stays while 6 and 94 (0.36) are cleared. The
            // zero frequency is kept, and the mean with it.
            if (kx * kx + ky * ky > limit) {
                float* c = a.At(i, j);
                c[0] = c[1] = 0.0f;
            }
        }
    }
    image.IFFT(false);
}

// The defaults are what remains when a measure could not be made: no figure and no shift.
struct TFigure {
    float value = kNaN;
    int shiftX = 0, shiftY = 0;
};

// Figure of one prepared simulated image (real, the experimental copy's
// size); the experimental transform is made once by the caller.
TFigure Measure(const TImage& experimental, const TImage* experimentalTransform, const TImage* sigma, TImage& simulated,
                const TComparisonSettings& s, const TSimulatedSeries& series, const TResidualSink& residuals,
                bool* sinkFailed)
{
    TFigure f;
    const TDoubleRect region = s.region;
    switch (s.method) {
    case kCompareXCF:
        f.value = StatisticalCrossCorrelation(experimental, simulated, &region, kSplitRealImaginary);
        break;
    case kCompareFourierXCF: {
        std::unique_ptr<TImage> t = MeanFreeTransform(simulated);
        if (t && experimentalTransform)
            f.value =
                FourierCrossCorrelation(*experimentalTransform, *t, &f.shiftX, &f.shiftY, s.exact, s.estimateShift);
        break;
    }
    // The remaining methods first scale the simulated image in place, so it must not be reused
    // afterwards as the original. The match uses the whole image even when the figure covers only
    // the region.
    default: {
        TArray copy(*experimental.GetArray());
        MatchToReference(simulated, copy.GetStandardDeviation());
        if (s.method == kCompareChiSquare) {
            f.value = ChiSquareInRect(experimental, simulated, sigma, &region, 0, kSplitRealImaginary);
        } else if (s.method == kCompareRMSD) {
            f.value = RootMeanSquareDifference(experimental, simulated, region, false);
        } else if (s.method == kCompareFMAD) {
            f.value = FractionalMeanAbsoluteDifference(experimental, simulated, region, false);
        } else if (s.method == kCompareDifferenceImage) {
            auto output = std::make_unique<TImage>(experimental.Width(), experimental.Height(), kPixelFloat32, nullptr,
                                                   experimental.CellAngle());
            if (!output->HasPixels()) {
                *sinkFailed = true;
                break;
            }
            output->SetCalibrationUnit(kUnitAngstrom);
            // A per pixel: a cell 40 A wide over 200 pixels gives 0.2.
            output->SetScale(series.cellWidth / float(output->Width()), series.cellHeight / float(output->Height()));
            output->UpdateUnitStrings();
            f.value = NormalizedResidualImage(experimental, simulated, sigma, region, *output, 0);
            // The sink takes ownership of the image. Having no sink counts as a failure too, so
            // this method needs one.
            if (!residuals || !residuals(std::move(output)))
                *sinkFailed = true;
        }
        break;
    }
    }
    return f;
}

// Figures are null when the input is refused, the result cannot be allocated or a residual image
// cannot be delivered. An unreadable item only raises the missing count.
TComparisonOutcome Run(const TImage& experimental, const TImage* sigma, const TSimulatedSeries& series,
                       const TComparisonSettings& s, const TResidualSink& residuals)
{
    TComparisonOutcome out;
    if (!experimental.HasPixels() || !series.read || series.ItemCount() <= 0)
        return out;
    const bool shiftCells = HasShiftCells(s);
    const int cell = shiftCells ? 3 : 1;
    out.figures = ResultImage(series.Columns() * cell, std::max(1, series.thicknessCount));
    if (!out.figures)
        return out;
    // Only a right-angled experimental image against an oblique cell needs resampling; deviations
    // up to 0.1 degree are ignored.
    const bool resample = experimental.CellAngle() == 90.0f && std::fabs(series.cellAngle - 90.0f) > 0.1f;
    // With a resolution limit both sides are compared low-pass filtered.
    const bool limited = s.limitResolution && s.resolutionLimit > 0.0f;
    const double sx = series.cellWidth / std::max(1, experimental.Width());
    const double sinGamma = resample ? std::sin(series.cellAngle * 3.14159265358979323846 / 180.0) : 1.0;
    // An oblique cell put on a right-angled grid is only height * sin(angle) tall: 10 A at 120
    // degrees becomes about 8.66 A.
    const double sy = series.cellHeight * sinGamma / std::max(1, experimental.Height());
    std::unique_ptr<TImage> limitedExperimental;
    if (limited) {
        limitedExperimental = std::make_unique<TImage>(experimental);
        LimitResolution(*limitedExperimental, sx, sy, s.resolutionLimit);
    }
    const TImage& reference = limited ? *limitedExperimental : experimental;
    // Made from the filtered reference, so it must follow the filtering. If it fails, every
    // Fourier figure stays NaN.
    std::unique_ptr<TImage> experimentalTransform;
    if (s.method == kCompareFourierXCF)
        experimentalTransform = MeanFreeTransform(reference);
    const int total = series.ItemCount();
    const char* noun = series.waves ? "exit wave" : "image";
    float* result = out.figures->GetData();
    for (int n = 0; n < total; ++n) {
        TArray pixels(1, 1, TArray::kReal);
        QString why;
        // A reader that reports success but delivers no pixels counts as failed.
        bool read = series.read(n, pixels, why) && pixels.HasData() && pixels.Count() > 0;
        if (read) {
            TImage simulated(pixels, series.cellAngle);
            // Measure expects a real image, so complex pixels are reduced before any geometry
            // step.
            if (pixels.IsComplex())
                simulated.Real(true);
            simulated.SetCalibrationUnit(kUnitPixels);
            simulated.SetScale(1.0f, 1.0f);
            simulated.UpdateUnitStrings();
            if (resample)
                simulated.AdjustAngle();
            // Results are shown flipped top to bottom, exit waves as images.
            simulated.FlipVertical();
            // A resampled grid may come out a pixel off the experimental copy's.
            if ((simulated.Width() != experimental.Width() || simulated.Height() != experimental.Height())
                && !simulated.Resize(experimental.Width(), experimental.Height()))
                read = false;
            // Tested again because a failed resize clears the flag; the item is then logged as
            // missing without a reason.
            if (read) {
                if (limited)
                    LimitResolution(simulated, sx, sy, s.resolutionLimit);
                bool sinkFailed = false;
                const TFigure f = Measure(reference, experimentalTransform.get(), sigma, simulated, s, series,
                                          residuals, &sinkFailed);
                // Unlike a missing item, this ends the whole run and discards the figures already
                // made.
                if (sinkFailed) {
                    ShowAlert("Memory Failure !");
                    out.figures.reset();
                    return out;
                }
                // Items fill the result row by row. With 4 columns and shift cells a row has 12
                // cells, so item 5 starts at offset 15, the second row's fourth cell.
                result[std::size_t(n) * cell] = f.value;
                // Shifts are stored with opposite sign: a found shift of (3, -2) is written as -3
                // and 2.
                if (shiftCells) {
                    result[std::size_t(n) * cell + 1] = float(-f.shiftX);
                    result[std::size_t(n) * cell + 2] = float(-f.shiftY);
                }
            }
        }
        if (!read) {
            ++out.missing;
            AppendLineToLog(QStringLiteral("The simulated %1 #%2 could not be compared%3")
                                .arg(QLatin1String(noun))
                                .arg(n + 1)
                                .arg(why.isEmpty() ? QString() : QStringLiteral(": ") + why));
        }
        AppendLineToLog(QString::asprintf("Comparing image #%d(of %d)", n + 1, total));
        ProcessEvents();
        // Looked at once per item, after its figure is stored, so a stop keeps the current result.
        // Clearing the flag keeps the next run from ending at once.
        if (gStopCalculation) {
            gStopCalculation = false;
            AppendLineToLog("Cancelled !");
            // Stopping at the last item sets cancelled but not stopped, since nothing was left
            // out.
            out.stopped = n + 1 < total;
            out.cancelled = true;
            break;
        }
    }
    out.figures->GetArray()->ResetCaches();
    if (!out.cancelled)
        AppendLineToLog("IDLE");
    return out;
}

} // namespace simulation_comparison

TComparisonOutcome CompareWithSimulatedImages(const TImage& experimental, const TImage* sigma,
                                              const TSimulatedSeries& series, const TComparisonSettings& settings,
                                              const TResidualSink& residuals)
{
    // The series is const, so the flag is set on a copy. Here it only selects the noun in the log;
    // whether pixels are complex is decided per item.
    TSimulatedSeries images = series;
    images.waves = false;
    return simulation_comparison::Run(experimental, sigma, images, settings, residuals);
}

TComparisonOutcome CompareWithSimulatedWaves(const TImage& experimental, const TImage* sigma,
                                             const TSimulatedSeries& series, const TComparisonSettings& settings,
                                             const TResidualSink& residuals)
{
    TSimulatedSeries waves = series;
    waves.waves = true;
    return simulation_comparison::Run(experimental, sigma, waves, settings, residuals);
}

std::unique_ptr<TImage> CompareTwoImages(const TImage& first, const TImage& second, const TDoubleRect& region,
                                         const TComparisonSettings& settings, const TImage* sigma,
                                         std::unique_ptr<TImage>* residual)
{
    using namespace simulation_comparison;
    // Nothing is resampled here, so sizes must agree and both images must be real or both complex.
    if (!first.HasPixels() || !second.HasPixels() || first.Width() != second.Width()
        || first.Height() != second.Height() || first.IsComplex() != second.IsComplex())
        return nullptr;
    if (sigma && (!sigma->HasPixels() || sigma->Width() != first.Width() || sigma->Height() != first.Height()))
        return nullptr;
    const TIntRect r =
        RegionPixelsRounded(IsWholeImageRegion(region) ? nullptr : &region, first.Width(), first.Height());
    // An empty region gives null rather than a NaN figure.
    if (r.right <= r.left || r.bottom <= r.top)
        return nullptr;
    const QRect q = ImageCopyRect(r);
    // The same rectangle cuts both images and the sigma image, which keeps their pixels aligned.
    TImage a(first, &q), b(second, &q);
    std::unique_ptr<TImage> s = sigma ? std::make_unique<TImage>(*sigma, &q) : nullptr;
    if (!a.HasPixels() || !b.HasPixels() || (s && !s->HasPixels()))
        return nullptr;
    const bool shiftCells = HasShiftCells(settings);
    auto result = ResultImage(shiftCells ? 3 : 1, 1);
    if (!result)
        return nullptr;
    // The crops already are the region, so applying it again would cut them twice.
    const TDoubleRect whole = WholeImageRegion();
    float* cell = result->GetData();
    switch (settings.method) {
    case kCompareXCF: cell[0] = StatisticalCrossCorrelation(a, b, &whole, kSplitRealImaginary); break;
    case kCompareFourierXCF: {
        std::unique_ptr<TImage> ta = MeanFreeTransform(a), tb = MeanFreeTransform(b);
        int sx = 0, sy = 0;
        if (ta && tb)
            cell[0] = FourierCrossCorrelation(*ta, *tb, &sx, &sy, settings.exact, settings.estimateShift);
        if (shiftCells) {
            cell[1] = float(-sx);
            cell[2] = float(-sy);
        }
        break;
    }
    case kCompareChiSquare: cell[0] = ChiSquareInRect(a, b, s.get(), &whole, 0, kSplitRealImaginary); break;
    // No matching precedes this, unlike in Measure, which scales first and passes false as the
    // last argument here and for FMAD.
    case kCompareRMSD: cell[0] = RootMeanSquareDifference(a, b, whole, true); break;
    case kCompareFMAD: cell[0] = FractionalMeanAbsoluteDifference(a, b, whole, true); break;
    case kCompareDifferenceImage: {
        std::unique_ptr<TImage> out;
        cell[0] = ThresholdedDifferenceImage(a, b, s.get(), nullptr, out);
        // The difference image is optional for the caller; without a place for it only the figure
        // is kept.
        if (residual)
            *residual = std::move(out);
        break;
    }
    // An unknown method gives null here, whereas in a series it leaves NaN cells.
    default: return nullptr;
    }
    result->GetArray()->ResetCaches();
    return result;
}
