/*
 * Turns a weight image into randomly placed single counts. SparsePixelTable keeps running sums of
 * the rounded weights, and a uniform index below the total is mapped to its pixel by binary
 * search. CreateSparseImage and updateSparseImage scale the weights to a wanted mean, build the
 * table, check that its total is positive and then call DrawInto, which draws on the calling
 * thread or shares the draws among work items. RandomPixel uses the same table for a single draw.
 */
#include "image/SparseImage.h"

#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "core/Rounding.h"
#include "core/numerics/Random.h"
#include "core/platform/ProcessorCount.h"
#include "image/ImageEventSeams.h"
#include "image/TImage.h"

// ------------------------------------------------------------------ table

SparsePixelTable::SparsePixelTable(const TImage& weights)
{
    // Stride 2 steps over the imaginary parts. Without pixels the total stays 0, and PixelAt then
    // answers -1 for every index.
    if (weights.HasPixels())
        Build(weights.GetData(), weights.IsComplex() ? 2 : 1, weights.Width(), weights.Height());
}

SparsePixelTable::SparsePixelTable(const float* weights, int width, int height)
{
    if (weights && width > 0 && height > 0)
        Build(weights, 1, width, height);
}

void SparsePixelTable::Build(const float* values, int stride, int width, int height)
{
    fWidth = width;
    fHeight = height;
    const std::size_t n = std::size_t(width) * std::size_t(height);
    fCumulative.resize(n);
    std::int64_t total = 0;
    for (std::size_t p = 0; p < n; ++p) {
        // A pixel that is not a number, or infinite, weighs nothing.
        const float v = values[p * stride];
        const int w = std::isfinite(v) ? RoundFloatToInt(v) : 0;
        if (w > 0)
            total += w;
        // A pixel without weight repeats the sum before it, so its range is empty and the search
        // cannot stop there.
        fCumulative[p] = total;
    }
    fTotal = total;
}

std::int64_t SparsePixelTable::PixelAt(std::int64_t k) const
{
    if (k < 0 || k >= fTotal)
        return -1;
    // First pixel whose range ends after k.
    const auto it = std::upper_bound(fCumulative.begin(), fCumulative.end(), k);
    // Weights 2, 0, -3, 1 give the sums 2, 2, 2, 3: k = 0 and 1 find pixel 0, and k = 2 finds
    // pixel 3.
    return it - fCumulative.begin();
}

// Three steps of a linear congruential generator, wrapping modulo 2^32. They supply 11, 10 and 10
// bits from the upper half of the state, joined to a value below 2^31, the range on which the
// shift by 31 in the draws relies.
std::uint32_t SparseGenerator::Next()
{
    state = state * 1103515245u + 12345u;
    std::uint32_t r = (state >> 16) % 2048u;
    state = state * 1103515245u + 12345u;
    r = (r << 10) ^ ((state >> 16) % 1024u);
    state = state * 1103515245u + 12345u;
    r = (r << 10) ^ ((state >> 16) % 1024u);
    return r;
}

std::vector<int> SparseDrawSplit(int counts, int threads)
{
    threads = std::max(threads, 1);
    std::vector<int> split(threads, counts / threads);
    // The last item takes the remainder, so the parts add up to counts: 100003 over 4 threads
    // gives 25000 three times and then 25003.
    split.back() = counts - (threads - 1) * (counts / threads);
    return split;
}

namespace {

struct SparseWorkItem {
    std::vector<float> image; // width x height counts of this item
    int draws = 0;
    std::int32_t seedFactor = 0;
    std::uint32_t seed = 0; // non-zero: the item's generator starts here, not from the clock
};

void DrawSparseCounts(SparseWorkItem& item, const SparsePixelTable& table)
{
    SparseGenerator g;
    // Items that start within the same second get the same clock value, so the seed factor is what
    // sets their streams apart.
    g.state = item.seed != 0 ? item.seed
                             : std::uint32_t(std::uint64_t(std::time(nullptr)) & 0xFFFFFFFFu) *
                                   std::uint32_t(item.seedFactor);
    // The product of a 31-bit value and the total can pass 64 bits once the total reaches 2^33,
    // hence the 128-bit step below.
    const std::int64_t n = table.Total();
    for (int i = 0; i < item.draws; ++i) {
        // r < 2^31, so (r x N) >> 31 < N: every draw lands.
        const std::int64_t k = std::int64_t((unsigned __int128)(g.Next()) * std::uint64_t(n) >> 31);
        const std::int64_t p = table.PixelAt(k);
        if (p < 0)
            continue;
        item.image[std::size_t(p)] += 1.0f;
    }
}

// Adds `counts` draws from the table into `out` (width x height floats).
void DrawInto(float* out, const SparsePixelTable& table, int counts, int threads, bool singleThread,
              std::uint32_t seed)
{
    const std::size_t n = std::size_t(table.Width()) * table.Height();
    if (seed != 0) {
        // Reproducible: one generator from the seed on the calling thread, or
        // one per work item from the seed and the item's index.
        if (singleThread || counts < 100000) {
            // This stream differs from those of the work items, so for one seed the picture
            // changes in kind when counts reaches 100000 or singleThread is switched.
            SparseGenerator g{seed};
            for (int i = 0; i < counts; ++i) {
                const std::int64_t k =
                    std::int64_t((unsigned __int128)(g.Next()) * std::uint64_t(table.Total()) >> 31);
                const std::int64_t p = table.PixelAt(k);
                if (p >= 0)
                    out[p] = float(double(out[p]) + 1.0);
            }
            return;
        }
    } else {
        SeedRandomGenerators();
        std::srand(unsigned(std::time(nullptr)));
        // Holding Alt keeps a user's draw on one thread (the Ran1 stream).
        const TImageEventHooks& keys = ImageEventHooks();
        // An unset hook counts as the key not being held.
        singleThread = singleThread || (keys.altKeyDown && keys.altKeyDown());
    }
    if (singleThread || counts < 100000) {
        for (int i = 0; i < counts; ++i) {
            // Should Ran1 return exactly 1, k would equal the total, PixelAt would give -1 and the
            // draw would add nothing.
            const std::int64_t k = std::int64_t(std::floor(Ran1() * double(table.Total())));
            const std::int64_t p = table.PixelAt(k);
            if (p >= 0)
                out[p] = float(double(out[p]) + 1.0);
        }
        return;
    }
    if (threads <= 0)
        threads = UsableThreadCount();
    // The split and the item seeds both follow from the number of threads, so a seed repeats its
    // image only with the same number.
    const std::vector<int> split = SparseDrawSplit(counts, threads);
    QList<SparseWorkItem> items;
    for (int b = 0; b < threads; ++b) {
        SparseWorkItem item;
        // Each item counts into its own full-size image, so the workers share just the read-only
        // table and need no lock. The price is one image of memory per thread.
        item.image.assign(n, 0.0f);
        item.draws = split[b];
        const std::uint32_t product = seed != 0 ? 0u : std::uint32_t(std::rand()) * std::uint32_t(b + 1) * 123456u;
        item.seedFactor = std::int32_t(product) % 32767;
        // The item index gives each item its own start. Setting the lowest bit keeps the seed from
        // being 0, which DrawSparseCounts would take as a request for the clock.
        if (seed != 0)
            item.seed = (seed ^ (std::uint32_t(b + 1) * 0x9E3779B9u)) | 1u;
        items.append(std::move(item));
    }
    // Blocks until all items are done, so the captured table outlives the workers and the summing
    // below runs alone.
    QtConcurrent::blockingMap(items, [&table](SparseWorkItem& item) { DrawSparseCounts(item, table); });
    for (const SparseWorkItem& item : items)
        for (std::size_t p = 0; p < n; ++p)
            out[p] += item.image[p];
}

// The probability image as weights with mean `meanWeight`; null when empty.
std::unique_ptr<TImage> ScaledWeights(const TImage& probability, double meanWeight, double mean)
{
    auto q = std::make_unique<TImage>(probability);
    if (!q->HasPixels())
        return nullptr;
    // For a wave the weights are the squared moduli, and the copy is real from here on.
    if (q->IsComplex())
        ConvertImageToModulusSquare(q.get());
    q->GetArray()->ResetCaches();
    // A negative mean asks for the mean of the converted weights. CreateSparseImage does this,
    // while updateSparseImage passes the mean of the unconverted image.
    if (mean < 0.0)
        mean = q->GetArray()->GetMean();
    // With mean 0.5 and meanWeight 100 the factor is 200, so a pixel of 0.013 becomes 2.6 and
    // later rounds to weight 3. Without scaling, such small probabilities would round to 0. A mean
    // of 0 leaves the weights as they are.
    if (mean != 0.0)
        *q->GetArray() *= float(meanWeight / mean);
    q->GetArray()->ResetCaches();
    return q;
}

} // namespace

TImage* CreateSparseImage(const TImage& probability, int counts, double meanWeight, int threads, bool singleThread,
                          std::uint32_t seed)
{
    if (!probability.HasPixels() || counts < 0)
        return nullptr;
    const int w = probability.Width(), h = probability.Height();
    auto q = ScaledWeights(probability, meanWeight, -1.0);
    if (!q)
        return nullptr;
    const SparsePixelTable table(*q);
    // The counts take the probability image's calibration (scale, unit, cell
    // angle): R is Q with every pixel cleared.
    auto r = std::make_unique<TImage>(*q);
    // The table has its own sums, so the weights can be freed before the draw allocates its
    // images.
    q.reset();
    if (!r->HasPixels())
        return nullptr;
    *r->GetArray() = 0.0;
    r->ResetDisplayAfterTransform();
    if (table.Total() > 0)
        DrawInto(r->GetData(), table, counts, threads, singleThread, seed);
    r->GetArray()->ResetCaches();
    // Nothing to draw (all weights 0): the zero counts as they are, real even
    // for a wave.
    if (!probability.IsComplex() || table.Total() <= 0)
        return r.release();
    // A wave: amplitude sqrt(counts) with the input's phase.
    r->GetArray()->Sqrt();
    r->GetArray()->ResetCaches();
    r->SetContrastBrightness(1.0f, 0.5f);
    auto o = std::make_unique<TImage>(probability);
    if (!o->HasPixels())
        return nullptr;
    float* d = o->GetData();
    const float* a = r->GetData();
    for (std::size_t p = 0; p < std::size_t(w) * h; ++p) {
        // The phase must be read before the pair is overwritten. A pixel with 4 counts gets
        // amplitude 2, so the squared modulus of the result is the count again.
        const float phi = std::atan2(d[2 * p + 1], d[2 * p]);
        d[2 * p] = a[p] * std::cos(phi);
        d[2 * p + 1] = a[p] * std::sin(phi);
    }
    o->GetArray()->ResetCaches();
    return o.release();
}

bool updateSparseImage(const TImage& probability, TImage& target, int counts, double meanWeight, int threads,
                       bool singleThread)
{
    if (!probability.HasPixels() || !target.HasPixels() || counts < 0 || target.IsComplex()
        || target.Width() != probability.Width() || target.Height() != probability.Height())
        return false;
    TArray copy(*probability.GetArray());
    copy.ResetCaches();
    const double mean = copy.GetMean(); // of P as passed (mean modulus for a wave)
    auto q = ScaledWeights(probability, meanWeight, mean);
    if (!q)
        return false;
    const SparsePixelTable table(*q);
    q.reset();
    // Leaves before the target is touched, so false means that its pixels are unchanged.
    if (table.Total() <= 0)
        return false;
    DrawInto(target.GetData(), table, counts, threads, singleThread, 0);
    target.GetArray()->ResetCaches();
    return true;
}

bool RandomPixel(const SparsePixelTable& table, int* x, int* y)
{
    *x = -1;
    *y = -1;
    if (table.Total() <= 0)
        return false;
    const std::int64_t k = std::int64_t(Ran1() * double(table.Total()));
    // The index is clamped here instead of dropped, because the caller expects a pixel whenever
    // the total is positive.
    const std::int64_t p = table.PixelAt(std::min(k, table.Total() - 1));
    if (p < 0)
        return false;
    *x = int(p % table.Width());
    *y = int(p / table.Width());
    return true;
}

bool RandomPixel(const TImage& image, int* x, int* y)
{
    return RandomPixel(SparsePixelTable(image), x, y);
}
