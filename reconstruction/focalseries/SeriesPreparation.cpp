/*
 * Turns a focal series into real images of one size with comparable means, and supplies shared
 * steps such as means, scaling and real Fourier transforms. ReadSeriesImages fills a list of owned
 * copies from a stack or from files; defect removal, filters, normalization and lifting above zero
 * then work on such copies in place. StackSeriesImages instead lends the stack's own images.
 * Normalization first measures the means, then derives from them a divisor or an added 1 for each
 * image, so that means measured elsewhere can enter at the second step. Parallel work is split by
 * image or by bands of rows.
 */
#include "reconstruction/focalseries/SeriesPreparation.h"

#include <QList>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <new>
#include <optional>

#include "core/ElectronWavelength.h"
#include "core/platform/ProcessorCount.h"
#include "core/platform/WideKernels.h"
#include "fileformats/open/ImageFromFileData.h"
#include "fileformats/open/ImageStackFromFiles.h"
#include "fileformats/open/TIERecord.h"
#include "image/ArrayKernels.h"
#include "image/FFTRealPlans.h"
#include "image/ParallelBands.h"
#include "image/TImage.h"
#include "reconstruction/focalseries/ReconstructionSink.h"
#include "stack/ImageListFilters.h"
#include "stack/TImageStack.h"

namespace seriespreparation {

// op(image) on every image, one image per worker.
template <class Op>
void ForEachImage(const TImageList& images, Op op)
{
    const int n = int(images.size());
    // An empty series ends here, before a band count of 0 could reach RunInBands.
    if (n == 0)
        return;
    RunInBands(n, std::min(n, UsableThreadCount()), [&](int, int begin, int end) {
        for (int i = begin; i < end; ++i)
            op(*images[std::size_t(i)]);
    });
}

// op(band, i, first, last) for the pixels [first, last) of image i: the
// rows of all the images (of one size, real, in place) in bands over all the
// process's threads, perImage bands to an image; one image per thread would
// leave most of them idle in a series of three. Band b covers image
// b / perImage.
template <class List, class Op>
void ForEachImageBand(const List& images, int perImage, Op op)
{
    const int n = int(images.size());
    if (n == 0)
        return;
    const int w = images[0]->Width(), h = images[0]->Height();
    RunInBands(n * perImage, n * perImage, [&](int, int begin, int end) {
        for (int b = begin; b < end; ++b) {
            // With perImage 4, band 5 is part 1 of image 1. For 10 rows the four parts begin at
            // rows 0, 2, 5 and 7 and the last ends at 10: each part ends where the next begins, so
            // no row is missed or done twice.
            const int i = b / perImage, k = b % perImage;
            // The product of rows and part number is taken in 64 bits so that it cannot overflow
            // an int before the division.
            const std::size_t first = std::size_t(std::int64_t(h) * k / perImage) * w;
            const std::size_t last = std::size_t(std::int64_t(h) * (k + 1) / perImage) * w;
            op(b, i, first, last);
        }
    });
}

// The band count comes from the first image alone, so it suits lists whose images share one size.
// An empty list gives 1 without touching images[0].
template <class List>
int BandsPerImage(const List& images)
{
    return images.empty() ? 1 : ParallelBandCount(images[0]->Height(), images[0]->Width(), 1 << 16);
}

// True when every image is real, in place and of the first one's size.
template <class List>
bool SameRealImages(const List& images)
{
    // False for an empty list, so code that follows a successful check may use images[0].
    if (images.empty())
        return false;
    const int w = images[0]->Width(), h = images[0]->Height();
    for (const auto& image : images) {
        const TArray* a = image ? image->GetArray() : nullptr;
        if (!a || !a->HasData() || a->IsComplex() || a->Storage() != 0 || a->Width() != w || a->Height() != h)
            return false;
    }
    return true;
}

// Scoped, so that files sharing a unity batch keep their own flags.
#pragma GCC push_options
#pragma GCC optimize("O3")

// d[first] + ... + d[last - 1] in double, in sixteen running sums: fewer
// would wait on each addition in turn.
QUOREL_WIDE_KERNEL
double Sum(const float* d, std::size_t first, std::size_t last)
{
    constexpr std::size_t kLanes = 16;
    double lane[kLanes] = {};
    // Whole blocks of sixteen go one value to a lane and the rest into lane 0: 35 values make two
    // blocks and three single additions.
    std::size_t j = first;
    for (; j + kLanes <= last; j += kLanes)
        for (std::size_t q = 0; q < kLanes; ++q)
            lane[q] += double(d[j + q]);
    for (; j < last; ++j)
        lane[0] += double(d[j]);
    double total = 0.0;
    for (double l : lane)
        total += l;
    return total;
}

#pragma GCC pop_options

// The means of the images whose region is all of them, over all the
// process's threads (ForEachImageBand). Others get NaN.
template <class List>
void WholeImageMeans(const List& images, const TDoubleRect& region, std::vector<double>& means)
{
    // NaN marks a mean that is still to be measured; FindSeriesNormalization looks for it and
    // measures those images one by one. The vector must already have one entry per image.
    std::fill(means.begin(), means.end(), std::nan(""));
    if (!SameRealImages(images) || !(region.left <= 0 && region.top <= 0 && region.right >= 1 && region.bottom >= 1))
        return;
    const int w = images[0]->Width(), h = images[0]->Height();
    const int perImage = BandsPerImage(images), n = int(images.size());
    // One slot per band lets the threads store their sums without a lock; the loop below adds up
    // the perImage slots of each image.
    std::vector<double> sums(std::size_t(n) * std::size_t(perImage));
    ForEachImageBand(images, perImage, [&](int b, int i, std::size_t first, std::size_t last) {
        sums[std::size_t(b)] = Sum(images[std::size_t(i)]->GetData(), first, last);
    });
    for (int i = 0; i < n; ++i) {
        double sum = 0.0;
        for (int k = 0; k < perImage; ++k)
            sum += sums[std::size_t(i) * perImage + k];
        // The pixel count is formed in double, where a large width times height cannot overflow.
        means[std::size_t(i)] = sum / (double(w) * double(h));
    }
}

// Every image divided by its divisor (none where it is 0) as TImage's
// division does it, times the reciprocal, over all the process's threads.
void DivideImages(const TImageList& images, const std::vector<float>& divisors)
{
    ForEachImageBand(images, BandsPerImage(images), [&](int, int i, std::size_t first, std::size_t last) {
        const float x = divisors[std::size_t(i)];
        // A divisor of 0 means the image is left as it is; SeriesNormalizationOfMeans gives it to
        // images that get 1 added instead.
        if (x != 0.0f) {
            float* d = images[std::size_t(i)]->GetData() + first;
            ArrayScale(d, float(1.0f / x), d, int(last - first));
        }
    });
    // The bands wrote straight into the pixels, so statistics kept from before the division no
    // longer hold. They are cleared once per image, after all its bands are done.
    for (std::size_t i = 0; i < images.size(); ++i)
        if (divisors[i] != 0.0f)
            images[i]->GetArray()->ResetCaches();
}

QString Filled(const QString& text, int number, const QString& second)
{
    QString out = text;
    // %1 is replaced before the second text goes in, so a file name that itself contains "%1" is
    // logged unchanged.
    out.replace(QStringLiteral("%1"), QString::number(number));
    out.replace(QStringLiteral("%2"), second);
    return out;
}

} // namespace seriespreparation

std::vector<TImage*> ImagePointers(const TImageList& images)
{
    // The pointers keep the order of the list but own nothing: they are valid only while the list
    // holds its images.
    std::vector<TImage*> out;
    out.reserve(images.size());
    for (const auto& image : images)
        out.push_back(image.get());
    return out;
}

bool SetSeriesLastNumber(TIERecord& r, TReconstructionSink& sink)
{
    // For a stack lastNumber stays untouched; its numbers are checked against the stack's count
    // when the images are fetched.
    if (r.imageStack)
        return true;
    // Positions count from 0, so the last of four images is at position 3. No value means the
    // number does not fit an int, and lastNumber then keeps its old value.
    const std::optional<int> last = SeriesNumberAt(r.firstNumber, r.imageCount - 1, r.increment);
    if (!last) {
        sink.Alert(QStringLiteral("The series' image numbers go beyond %1: choose the series again.")
                       .arg(std::numeric_limits<int>::max()));
        return false;
    }
    r.lastNumber = *last;
    return true;
}

std::unique_ptr<TImage> ReadSeriesImageFile(const TIERecord& record, const QString& name)
{
    TImage* read = nullptr;
    try {
        read = ReadSeriesFile(record, record.folderPath + QLatin1Char('/') + name);
    } catch (...) {
        // Whatever the reader throws ends as a null result, which ReadSeriesImages reports as a
        // file that could not be opened.
        read = nullptr;
    }
    std::unique_ptr<TImage> image;
    // The caller gets a copy of its own, because the opened image goes to DeleteOpenedImage right
    // after. An image without pixels counts as not read.
    if (read && read->HasPixels())
        image = std::make_unique<TImage>(*read);
    DeleteOpenedImage(read);
    return image;
}

bool ReadSeriesImages(const TIERecord& r, int n, const TSeriesReadTexts& texts, TReconstructionSink& sink,
                      TImageList& images)
{
    using namespace seriespreparation;
    images.clear();
    // A stack's images are copied on several threads at once: one thread
    // copying them in turn waits for memory most of the time.
    TImageList copies;
    if (r.imageStack && n > 0) {
        std::vector<TImage*> shown(static_cast<std::size_t>(n), nullptr);
        // The stack is searched here, on the calling thread, so the workers only copy pixels. A
        // number outside 0 to count - 1 or an image without pixels leaves a null entry, and so no
        // copy.
        for (int i = 0; i < n; ++i) {
            const int number = r.SequenceNumber(i);
            TImage* image = number >= 0 && number < r.imageStack->GetCount() ? r.imageStack->GetImage(number) : nullptr;
            shown[std::size_t(i)] = image && image->HasPixels() ? image : nullptr;
        }
        copies.resize(static_cast<std::size_t>(n));
        RunInBands(n, std::min(n, UsableThreadCount()), [&](int, int begin, int end) {
            for (int i = begin; i < end; ++i)
                if (TImage* image = shown[std::size_t(i)]) {
                    // The exception is caught inside the worker, so that one failed copy becomes a
                    // null entry and the other images still get theirs.
                    try {
                        copies[std::size_t(i)] = std::make_unique<TImage>(*image);
                    } catch (const std::bad_alloc&) {
                        // Left out: reported below as an image that could not be set.
                    }
                }
        });
    }
    // Logging and checks run in series order on the calling thread, whatever order the copies were
    // finished in.
    for (int i = 0; i < n; ++i) {
        const int number = r.SequenceNumber(i);
        std::unique_ptr<TImage> image;
        QString name;
        if (r.imageStack) {
            // Stack numbers count from 0 but are shown from 1: number 4 appears as 5 here and as
            // "#5" in the size message.
            if (!texts.fromStack.isEmpty())
                sink.Log(Filled(texts.fromStack, i + 1, QString::number(number + 1)));
            image = std::move(copies[std::size_t(i)]);
            // A null copy stands for a number outside the stack, an image without pixels or a lack
            // of memory; all three end the read with the same message.
            if (!image || !image->HasPixels()) {
                sink.Log(Filled(texts.missingInStack, i + 1, QString()));
                // Every failure empties the list, so a false return never leaves a partial series
                // behind.
                images.clear();
                return false;
            }
            name = QStringLiteral("#%1").arg(number + 1);
        } else {
            name = SeriesFileName(r, number);
            if (!texts.beforeFile.isEmpty())
                sink.Log(Filled(texts.beforeFile, i + 1, name));
            image = ReadSeriesImageFile(r, name);
            if (!image) {
                sink.Log(QStringLiteral("Canceled. Could not open file %1\n").arg(name));
                images.clear();
                return false;
            }
            if (!texts.afterFile.isEmpty())
                sink.Log(Filled(texts.afterFile, i + 1, name));
        }
        // The first image sets the size for the whole series. The check comes before the push, so
        // the list only ever holds images of one size.
        if (!images.empty() &&
            (image->Width() != images.front()->Width() || image->Height() != images.front()->Height())) {
            sink.Log(QStringLiteral("Canceled. Image %1 is %2 x %3 pixels, the first image %4 x %5\n")
                         .arg(name)
                         .arg(image->Width())
                         .arg(image->Height())
                         .arg(images.front()->Width())
                         .arg(images.front()->Height()));
            images.clear();
            return false;
        }
        // The reconstructions work on real intensities.
        if (image->IsComplex())
            image->Modulus();
        images.push_back(std::move(image));
    }
    return true;
}

void RemoveSeriesCCDDefects(const TImageList& images, float threshold)
{
    seriespreparation::ForEachImage(images, [threshold](TImage& image) { image.RemoveCCDDefects(threshold); });
}

bool ApplySeriesPreFilters(const TIERecord& r, const TImageList& images, TReconstructionSink& sink)
{
    // The filters get pointers to the caller's images and no list is handed back, so the result
    // lies in the images themselves. A false return, from a filter or a stop, can leave some of
    // them already changed.
    const std::vector<TImage*> pointers = ImagePointers(images);
    const QList<TImage*> list(pointers.begin(), pointers.end());
    if (r.lowFrequencyFilter) {
        sink.Log(QStringLiteral("Applying High-Pass Filter...\n"));
        if (!ApplyHighPassFilter(list, r.lowFrequencyFilterValue, 0, true))
            return false;
    }
    if (r.highFrequencyFilter) {
        sink.Log(QStringLiteral("Applying Low-Pass Filter...\n"));
        if (!ApplyLowPassFilter(list, r.highFrequencyFilterValue, 0))
            return false;
    }
    if (r.wienerFilter) {
        sink.Log(QStringLiteral("Applying Wiener Filter...\n"));
        if (!ApplyWienerFilter(list, 1.0f))
            return false;
    }
    // This runs even when no filter is chosen. An image whose minimum is -3 has 3 added and then
    // starts at 0; one without negative values stays as it is. A stop is noticed between images.
    for (TImage* image : pointers) {
        if (sink.StopRequested())
            return false;
        const float minimum = image->GetArray()->GetMinimum();
        if (minimum < 0.0f)
            *image -= minimum;
    }
    return true;
}

TDoubleRect NormalizationRegion(const TIERecord& r)
{
    const TDoubleRect& N = r.normalizationArea;
    const TDoubleRect& R = r.reconstructionArea;
    // The normalization area is re-expressed as fractions of the reconstruction area, cut to 0 ..
    // 1. With a reconstruction area from 0.25 to 0.75 and a normalization area from 0.5 to 0.75,
    // left becomes 0.25 / 0.5 = 0.5 and right 0.5 / 0.5 = 1.
    const double width = R.right - R.left, height = R.bottom - R.top;
    const TDoubleRect whole{0, 0, 1, 1};
    // Written as "not greater than 0" so that a NaN extent is caught along with an empty or
    // reversed one.
    if (!(width > 0) || !(height > 0))
        return whole;
    TDoubleRect f;
    f.left = std::max(0.0, (N.left - R.left) / width);
    f.right = std::min(1.0, (N.right - R.left) / width);
    f.top = std::max(0.0, (N.top - R.top) / height);
    f.bottom = std::min(1.0, (N.bottom - R.top) / height);
    // An area of no pixels would divide by nothing.
    if (f.left > 1 || f.top > 1 || f.right < 0 || f.bottom < 0 || !(f.right > f.left) || !(f.bottom > f.top))
        return whole;
    return f;
}

TSeriesNormalization FindSeriesNormalization(const TIERecord& r, const std::vector<TImage*>& images)
{
    const TDoubleRect region = NormalizationRegion(r);
    const int n = int(images.size());
    std::vector<double> means(images.size());
    seriespreparation::WholeImageMeans(images, region, means);
    // Parallel steps only where there is work: each start waits for every thread.
    if (std::any_of(means.begin(), means.end(), [](double m) { return std::isnan(m); }))
        RunInBands(n, std::max(1, std::min(n, UsableThreadCount())), [&](int, int begin, int end) {
            for (int i = begin; i < end; ++i) {
                // A region smaller than a pixel gives no mean: the whole image's then.
                TArray* a = images[std::size_t(i)]->GetArray();
                // A mean already found from the whole image is kept; only entries still NaN are
                // measured over the region.
                double m = std::isnan(means[std::size_t(i)]) ? a->GetMean(&region) : means[std::size_t(i)];
                if (!std::isfinite(m))
                    m = a->GetMean();
                means[std::size_t(i)] = float(m);
            }
        });
    return SeriesNormalizationOfMeans(r, std::move(means));
}

bool NormalizesWholeImages(const TIERecord& r)
{
    // This is the same test WholeImageMeans makes. It also holds when NormalizationRegion falls
    // back to the whole image because an area is empty.
    const TDoubleRect region = NormalizationRegion(r);
    return region.left <= 0 && region.top <= 0 && region.right >= 1 && region.bottom >= 1;
}

TSeriesNormalization SeriesNormalizationOfMeans(const TIERecord& r, std::vector<double> means)
{
    TSeriesNormalization out;
    out.means = std::move(means);
    // Means are cut to float precision here too, so those handed in by another caller give the
    // same divisors as those from FindSeriesNormalization.
    for (double& m : out.means)
        m = float(m);
    out.divisors.assign(out.means.size(), 0.0f);
    out.addOne.assign(out.means.size(), false);
    double common = 0.0;
    if (!r.normalizeIndividually) {
        double sum = 0;
        for (double m : out.means)
            sum += m;
        // An empty series gets 0 instead of a division by zero.
        common = out.means.empty() ? 0.0 : sum / double(out.means.size());
    }
    for (std::size_t i = 0; i < out.means.size(); ++i) {
        const double m = r.normalizeIndividually ? out.means[i] : common;
        if (!r.normalizeIndividually && std::abs(common - out.means[i]) <= 0.1)
            continue;
        // A mean within 0.001 of zero would make the quotients huge, so the image is marked to
        // have 1 added: a mean of 0.0005 gives addOne, a mean of 250 the divisor 250.
        if (std::abs(m) > 0.001)
            out.divisors[i] = float(m);
        else
            out.addOne[i] = true;
    }
    return out;
}

void NormalizeSeries(const TIERecord& r, const TImageList& images)
{
    const int n = int(images.size());
    // Image by image on the process's threads: each image is its own.
    auto eachImage = [n](const std::function<void(std::size_t)>& work) {
        RunInBands(n, std::max(1, std::min(n, UsableThreadCount())), [&](int, int begin, int end) {
            for (int i = begin; i < end; ++i)
                work(std::size_t(i));
        });
    };
    const TSeriesNormalization found = FindSeriesNormalization(r, ImagePointers(images));
    // The mean stored with each image is the one measured before normalization, so it is taken
    // from the found values and not from the changed pixels.
    for (std::size_t i = 0; i < images.size(); ++i)
        images[i]->SetLastMean(found.means[i]);
    // Divisions as TImage's (times the reciprocal), rows of all images at
    // once; the rare additions of 1 image by image.
    const std::vector<float>& divisors = found.divisors;
    const std::vector<bool>& addOne = found.addOne;
    // Row bands need real images of one size; any other series is divided image by image, with the
    // same divisors.
    if (seriespreparation::SameRealImages(images))
        seriespreparation::DivideImages(images, divisors);
    else
        eachImage([&](std::size_t i) {
            if (divisors[i] != 0.0f)
                *images[i] /= divisors[i];
        });
    // The threads are started only if some image needs the addition. No image gets both steps,
    // because addOne is set only where the divisor stays 0.
    if (std::find(addOne.begin(), addOne.end(), true) != addOne.end())
        eachImage([&](std::size_t i) {
            if (addOne[i])
                *images[i] += 1.0f;
        });
}

std::vector<TImage*> StackSeriesImages(const TIERecord& r, int n)
{
    // The pointers lead to the stack's own images, so writing through them would change the stack.
    // One unusable image makes the whole result empty, never shorter than n.
    std::vector<TImage*> out;
    if (!r.imageStack || n <= 0)
        return out;
    for (int i = 0; i < n; ++i) {
        const int number = r.SequenceNumber(i);
        TImage* image = number >= 0 && number < r.imageStack->GetCount() ? r.imageStack->GetImage(number) : nullptr;
        if (!image || !image->HasPixels())
            return {};
        out.push_back(image);
    }
    // Complex images or mixed sizes also give an empty result, since nothing is converted here as
    // ReadSeriesImages does for its copies.
    if (!seriespreparation::SameRealImages(out))
        return {};
    return out;
}

void MakeSeriesPositive(const TImageList& images)
{
    using namespace seriespreparation;
    if (!SameRealImages(images)) {
        ForEachImage(images, [](TImage& image) { MakeImagePositive(image); });
        return;
    }
    // The minimum as TArray::GetMinimum finds it (from 1e20, NaN passed
    // over), four running minima to a band.
    const int perImage = BandsPerImage(images), n = int(images.size());
    std::vector<float> minima(std::size_t(n) * std::size_t(perImage));
    ForEachImageBand(images, perImage, [&](int b, int i, std::size_t first, std::size_t last) {
        const float* d = images[std::size_t(i)]->GetData();
        float lane[4] = {1e20f, 1e20f, 1e20f, 1e20f};
        std::size_t j = first;
        // The comparison is false for NaN, so the lane keeps its old value; swapping the operands'
        // roles would let NaN in.
        for (; j + 4 <= last; j += 4)
            for (std::size_t q = 0; q < 4; ++q)
                lane[q] = d[j + q] < lane[q] ? d[j + q] : lane[q];
        for (; j < last; ++j)
            lane[0] = d[j] < lane[0] ? d[j] : lane[0];
        minima[std::size_t(b)] = std::min(std::min(lane[0], lane[1]), std::min(lane[2], lane[3]));
    });
    std::vector<float> lift(images.size(), 0.0f);
    for (int i = 0; i < n; ++i) {
        float m = 1e20f;
        for (int k = 0; k < perImage; ++k)
            m = std::min(m, minima[std::size_t(i) * perImage + k]);
        // A minimum of exactly 0 is lifted as well, since the values must end above zero: -2 gives
        // a lift of 2.001 and a new minimum of about 0.001, while a minimum of 0.0005 stays.
        if (m <= 0.0f)
            lift[std::size_t(i)] = 0.001f - m;
    }
    ForEachImageBand(images, perImage, [&](int, int i, std::size_t first, std::size_t last) {
        const float add = lift[std::size_t(i)];
        // 0 can serve as the mark for "no lift" because a real lift is at least 0.001.
        if (add == 0.0f)
            return;
        float* d = images[std::size_t(i)]->GetData();
        for (std::size_t j = first; j < last; ++j)
            d[j] += add;
    });
    // TImage's addition clears the statistics even when it adds nothing.
    for (const auto& image : images)
        image->GetArray()->ResetCaches();
}

void MakeImagePositive(TImage& image)
{
    if (!image.HasPixels())
        return;
    // The same rule as in MakeSeriesPositive, for one image of any kind; the two must stay alike,
    // as the series version falls back to this one.
    const float minimum = image.GetArray()->GetMinimum();
    if (minimum <= 0.0f)
        image += 0.001f - minimum;
}

float ScaleRealValues(float* values, int w, int h, float scale)
{
    const int bands = ParallelBandCount(h, std::int64_t(w), 1 << 15);
    // Each band has its own minimum, starting at 1e20. That value is also what the caller gets
    // when there are no values below it, for instance when all are NaN.
    std::vector<float> minima(static_cast<std::size_t>(bands), 1e20f);
    RunInBands(h, bands, [&](int band, int begin, int end) {
        float m = 1e20f;
        float* v = values + std::size_t(begin) * w;
        const std::size_t count = std::size_t(end - begin) * w;
        // A scale of 1 skips the multiplication, but the minimum is still searched. Scaling comes
        // first, so the returned minimum is that of the new values.
        if (scale != 1.0f)
            ArrayScale(v, scale, v, int(count));
        for (std::size_t i = 0; i < count; ++i)
            m = v[i] < m ? v[i] : m;
        minima[std::size_t(band)] = m;
    });
    float m = 1e20f;
    for (float b : minima)
        m = b < m ? b : m;
    return m;
}

bool RealForwardTransform(float* image, int w, int h, std::complex<float>* halfSpectrum)
{
    // FFTW lets a plan run on other arrays only if they are aligned as the plan expects, so the
    // alignment of both arrays takes part in choosing the cached plan.
    const bool aligned =
        fftwf_alignment_of(image) == 0 && fftwf_alignment_of(reinterpret_cast<float*>(halfSpectrum)) == 0;
    fftwf_plan plan = CachedRealForwardFFTPlan(w, h, UsableThreadCount(), aligned);
    // Without a plan nothing has been transformed, and the output must not be used.
    if (!plan)
        return false;
    fftwf_execute_dft_r2c(plan, image, reinterpret_cast<fftwf_complex*>(halfSpectrum));
    return true;
}

bool RealInverseTransform(std::complex<float>* halfSpectrum, int w, int h, float* image)
{
    const bool aligned =
        fftwf_alignment_of(image) == 0 && fftwf_alignment_of(reinterpret_cast<float*>(halfSpectrum)) == 0;
    fftwf_plan plan = CachedRealInverseFFTPlan(w, h, UsableThreadCount(), aligned);
    if (!plan)
        return false;
    // FFTW does not normalize: forward and inverse together multiply the values by w * h, 16 for a
    // 4 x 4 image, and the caller has to scale them back. A two-dimensional complex-to-real
    // transform also overwrites its input, so halfSpectrum is spent afterwards.
    fftwf_execute_dft_c2r(plan, reinterpret_cast<fftwf_complex*>(halfSpectrum), image);
    return true;
}

double ImageMean(TImage& image)
{
    const int w = image.Width(), h = image.Height();
    // NaN tells the caller that there is no mean; a 0 could be mistaken for a measured one.
    if (w <= 0 || h <= 0 || !image.HasPixels())
        return std::nan("");
    // The banded sum below reads plain real values row after row, so other arrays go to the
    // array's own GetMean.
    if (image.GetArray()->IsComplex() || image.GetArray()->Storage() != 0)
        return image.GetArray()->GetMean();
    const int bands = ParallelBandCount(h, w, 1 << 16);
    std::vector<double> sums(static_cast<std::size_t>(bands), 0.0);
    const float* d = image.GetData();
    RunInBands(h, bands, [&](int band, int begin, int end) {
        // Each band sums whole rows, from begin * w up to but not including end * w, into its own
        // slot.
        sums[std::size_t(band)] = seriespreparation::Sum(d, std::size_t(begin) * w, std::size_t(end) * w);
    });
    double sum = 0.0;
    for (double b : sums)
        sum += b;
    return sum / (double(w) * double(h));
}

float ReconstructionWavelength(float kilovolts)
{
    return float(ElectronWavelength(kilovolts, kAnalysisWavelengthCoefficient));
}

int PowerOfTwoBox(int width, int height)
{
    // The smaller side decides, and sides below 1 count as 1 so that the logarithm stays defined.
    const float m = std::min(std::log2(float(std::max(1, width))), std::log2(float(std::max(1, height))));
    int e = int(m);
    // A side less than 0.1 above a power of two in log2 gets the next smaller box: 1024 gives 10.0
    // and so 512, while 1100 gives about 10.103 and so 1024.
    if (m - float(e) < 0.1f)
        e -= 1;
    // A side of 1 would arrive here with exponent -1; the limit of 0 keeps the shift valid and the
    // box at least 1.
    return 1 << std::max(0, e);
}
