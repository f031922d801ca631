/*
 * Keeps the registered experimental and sigma images with their statistics, and prepares copies of
 * them for comparison with a simulation. Registering stores the pointer in a global, names the
 * image and, for the experimental one, refreshes the mean and standard deviation. Matching reads
 * those globals, corrects the target height for the cell angle, checks the physical size or the
 * aspect ratio, and then resizes copies. The registered images themselves are not resized by it.
 */
#include "analysis/comparison/ExperimentalImages.h"

#include <cmath>

#include "analysis/comparison/PairSums.h"
#include "core/Questions.h"
#include "core/Rounding.h"
#include "image/CalibrationUnit.h"
#include "image/ImageSeams.h"
#include "image/TImage.h"

TImage* TExperimentalImages::Experimental() const { return gExperimentalImage; }
TImage* TExperimentalImages::Sigma() const { return gStandardDeviationImage; }

TExperimentalImages& ExperimentalImages()
{
    static TExperimentalImages images;
    return images;
}

bool HasExperimentalImage() { return gExperimentalImage != nullptr; }
bool HasSigmaImage() { return gStandardDeviationImage != nullptr; }

namespace experimental_images {

// The title cut so that prefix + title + suffix fits 255 bytes of UTF-8.
QString FittedName(const QString& prefix, const QString& title, const QString& suffix)
{
    QString t = title;
    // The limit is on encoded bytes while the title loses one UTF-16 unit at a time, so the size
    // is measured again after each cut.
    while (!t.isEmpty() && (prefix + t + suffix).toUtf8().size() > 255)
        t.chop(1);
    return prefix + t + suffix;
}

} // namespace experimental_images

QString ExperimentalImageName(const QString& title, bool trailingDash)
{
    return experimental_images::FittedName(QStringLiteral("Experiment-"), title,
                                           trailingDash ? QStringLiteral("-") : QString());
}

QString SigmaImageName(const QString& title)
{
    return experimental_images::FittedName(QStringLiteral("Sigma("), title, QStringLiteral(")"));
}

void StoreExperimentalStatistics(const TImage& image)
{
    // An image without pixels leaves the earlier figures in the register.
    if (!image.HasPixels())
        return;
    double mean = 0.0, sigma = 0.0;
    if (image.IsComplex()) {
        TArray copy(*image.GetArray()); // moduli, as the array's own statistics take them
        mean = copy.GetMean();
        sigma = copy.GetStandardDeviation();
    } else {
        BufferStatistics(image.GetData(), image.Width(), image.Height(), 1, &mean, &sigma);
    }
    ExperimentalImages().mean = float(mean);
    ExperimentalImages().standardDeviation = float(sigma);
}

void RegisterExperimentalImage(TImage* image, const QString& name)
{
    gExperimentalImage = image;
    gExperimentalImageName = image ? name : QString();
    // Clearing the entry also clears the name, but the stored mean and standard deviation stay as
    // they were.
    if (!image)
        return;
    image->SetName(name);
    StoreExperimentalStatistics(*image);
}

void RegisterSigmaImage(TImage* image, const QString& name)
{
    gStandardDeviationImage = image;
    if (image)
        image->SetName(name);
}

bool AdjustImageSize(std::unique_ptr<TImage>& image, int newWidth, int newHeight, QString& error)
{
    if (!image || !image->HasPixels()) {
        error = QStringLiteral("Memory allocation error in 'AdjustImageSize'");
        return false;
    }
    if (image->Width() == newWidth && image->Height() == newHeight)
        return true;
    const int W = image->Width(), H = image->Height();
    // The sizes are raised to at least 1 only for the constructor; a request of zero or less is
    // still refused just below, with the caller's image unchanged.
    auto out = std::make_unique<TImage>(std::max(newWidth, 1), std::max(newHeight, 1), kPixelFloat32, nullptr,
                                        image->CellAngle());
    if (newWidth <= 0 || newHeight <= 0 || !out->HasPixels()) {
        error = QStringLiteral("Memory allocation error in 'AdjustImageSize'");
        return false;
    }
    out->SetName(image->GetName());
    const TArray& src = *image->GetArray();
    auto P = [&](int u, int g) { return double(src.At(u, g)[0]); };
    for (int i = 0; i < newHeight; ++i) {
        const float y = float(H) / float(newHeight) * float(i);
        // The limit guards against the single-precision product rounding up to H for the last
        // rows.
        const int g = std::min(int(y), H - 1);
        const double fy = double(y) - g;
        // The neighbour past the last row is row 0. Enlarging 4 rows to 8, output row 7 lies at
        // 3.5 and mixes rows 3 and 0 half and half.
        const int g1 = g + 1 < H ? g + 1 : 0;
        for (int j = 0; j < newWidth; ++j) {
            const float x = float(W) / float(newWidth) * float(j);
            const int u = std::min(int(x), W - 1);
            const double fx = double(x) - u;
            const int u1 = u + 1 < W ? u + 1 : 0;
            const double v =
                (1 - fy) * ((1 - fx) * P(u, g) + fx * P(u1, g)) + fy * ((1 - fx) * P(u, g1) + fx * P(u1, g1));
            out->GetArray()->At(j, i)[0] = float(v);
        }
    }
    // The pixels were written directly into the array, so anything it cached about its contents
    // has to be dropped.
    out->GetArray()->ResetCaches();
    // The caller's image is replaced only once the new one is complete, so each failure above
    // leaves it intact.
    image = std::move(out);
    return true;
}

namespace experimental_images {

bool Continue(const char* format, float w, float h, float W, float H)
{
    const QString text = QString::asprintf(format, double(w), double(h), double(W), double(H));
    return AskOkCancelQuestion(text, QString(), true);
}

std::unique_ptr<TImage> ResizedCopy(const TImage& image, int width, int height)
{
    auto copy = std::make_unique<TImage>(image);
    if (!copy->HasPixels())
        return nullptr;
    if ((copy->Width() != width || copy->Height() != height) && !copy->Resize(width, height))
        return nullptr;
    return copy->HasPixels() ? std::move(copy) : nullptr;
}

} // namespace experimental_images

bool MatchExperimentToSimulation(const TSimulationFrame& frame, TMatchedResult kind, TMatchedExperiment& out,
                                 QString& error)
{
    // Cleared first because callers tell a declined question from a real failure by the empty
    // message.
    error.clear();
    const TImage* experimental = gExperimentalImage;
    if (!experimental || !experimental->HasPixels()) {
        error = QStringLiteral("You haven't loaded an experimental image");
        return false;
    }
    int height = frame.height;
    float W = frame.cellWidth, H = frame.cellHeight;
    const float gamma = frame.cellAngle;
    const float angle = experimental->CellAngle();
    // For gamma 60 a simulated image fits an experimental angle of 120, an exit wave one of 60.
    const float fitting = kind == TMatchedResult::ExitWaves ? gamma : 180.0f - gamma;
    const float mismatch = std::fabs(fitting - angle);
    // Pixel height and physical height shrink by the same factor, so the sampling stays the same.
    // With gamma 60, 200 rows become 173 and a height of 10 becomes 8.66.
    if (mismatch > 0.01f) {
        const double s = std::sin(double(gamma) * 3.14159265358979323846 / 180.0);
        height = RoundToInt(height * s);
        H = float(H * s);
    }
    const int unit = experimental->GetCalibrationUnit();
    float w = experimental->PhysicalWidth(), h = experimental->PhysicalHeight();
    // The cell is in Angstrom, so nanometre sizes are multiplied by 10 before they are compared.
    if (unit == kUnitNanometre) {
        w *= 10.0f;
        h *= 10.0f;
    }
    if (unit == kUnitNanometre || unit == kUnitAngstrom) {
        // The positive tests come first, so a zero cell size counts as a mismatch and is never
        // divided by. A width of 10.6 against 10 is 6 percent off and raises the question.
        const bool off = !(W > 0.0f) || !(H > 0.0f) || std::fabs(w - W) / W > 0.05f || std::fabs(h - H) / H > 0.05f;
        if (off
            && !experimental_images::Continue("Dimensions of image [%.1f,%.1f] differ by more than 5 percent "
                                              "from specimen dimensions [%.1f,%.1f]. Continue?",
                                              w, h, W, H))
            return false;
    } else {
        // Without a physical unit only the shape can be compared. A size that is not positive
        // gives a ratio of 0, and a cell ratio of 0 always leads to the question.
        const float ratio = W > 0.0f ? H / W : 0.0f;
        const float own = w > 0.0f ? h / w : 0.0f;
        const bool off = !(ratio > 0.0f) || std::fabs(own - ratio) / ratio > 0.05f;
        if (off
            && !experimental_images::Continue("Ratio of Dimensions of image [%.1f,%.1f] differ by more than 5 "
                                              "percent from ratio of specimen dimensions [%.1f,%.1f]. Continue?",
                                              w, h, W, H))
            return false;
    }
    if (frame.width <= 0 || height <= 0) {
        error = QStringLiteral("Unable to scale the experimental image");
        return false;
    }
    out.experimental = experimental_images::ResizedCopy(*experimental, frame.width, height);
    if (!out.experimental) {
        error = QStringLiteral("Unable to scale the experimental image");
        return false;
    }
    // A sigma copy from an earlier call must not survive when no sigma image is registered now.
    out.sigma.reset();
    if (const TImage* sigma = gStandardDeviationImage) {
        out.sigma = experimental_images::ResizedCopy(*sigma, frame.width, height);
        if (!out.sigma) {
            // Both copies are given out or neither, so a caller never holds an experimental image
            // whose sigma image failed to scale.
            out.experimental.reset();
            error = QStringLiteral("Unable to scale the standard deviation image");
            return false;
        }
    }
    return true;
}
