#include "reconstruction/focalseries/ShiskeFilter.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "analysis/alignment/ImageSeriesAlignment.h"
#include "analysis/alignment/ShiftEstimation.h"
#include "core/platform/WideKernels.h"
#include "fileformats/open/TIERecord.h"
#include "image/CalibrationUnit.h"
#include "image/ParallelBands.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "image/VectorMath.h"
#include "reconstruction/focalseries/HalfSpectrumPasses.h"
#include "reconstruction/focalseries/LensTransfer.h"
#include "reconstruction/focalseries/ReconstructionSink.h"
#include "reconstruction/focalseries/SeriesPreparation.h"
#include "stack/TImageStack.h"

namespace shiskefilter {

using Complex = std::complex<float>;

bool Canceled(TReconstructionSink& sink)
{
    sink.ClearStop();
    sink.Log(QStringLiteral("---- Canceled ----\n"));
    return false;
}

// The lowest 2q x 2q frequencies of a half spectrum (h rows of w / 2 + 1)
// as a real image (inverse transform of them, normalised), enlarged eight
// times for a finer shift.
std::unique_ptr<TImage> LowFrequencyImage(const Complex* c, int w, int h, int q)
{
    const int side = 2 * q, half = w / 2 + 1;
    TArray small(side, side, TArray::kComplex);
    auto* s = reinterpret_cast<Complex*>(small.Data());
    for (int m = -q; m < q; ++m)
        for (int t = -q; t < q; ++t) {
            // Columns past the half spectrum are the conjugates at -k.
            const int x = ((t % w) + w) % w, y = ((m % h) + h) % h;
            const Complex v = x < half ? c[std::size_t(y) * half + std::size_t(x)]
                                       : std::conj(c[std::size_t((h - y) % h) * half + std::size_t(w - x)]);
            s[std::size_t((m + side) % side) * side + std::size_t((t + side) % side)] = v;
        }
    small.SetStorage(1);
    small.IFFT(false, true);
    auto image = std::make_unique<TImage>(small, 90.0f);
    image->Scale(800.0f, 800.0f);
    return image;
}

// The phase ramp of TImage::Shift(dx, dy) on a w x h transform stored as h
// rows of its first `columns` columns. On a half spectrum the factor on a
// Nyquist line of an even size (its own mirror image) is the Hermitian part
// of the ramp there, cos(pi d), as the real part of the full transform's
// inverse has it.
void ShiftTransformColumns(std::complex<float>* c, int columns, int w, int h, double dx, double dy, bool halfSpectrum)
{
    // Pixel (x + dx, y + dy) goes to (x, y): the transform gains
    // exp(+2 pi i (t dx / w + m dy / h)), a column factor times a row factor.
    const double twoPi = 2.0 * M_PI;
    std::vector<std::complex<float>> column(static_cast<std::size_t>(columns));
    for (int x = 0; x < columns; ++x) {
        const int t = x < (w + 1) / 2 ? x : x - w;
        const bool nyquist = halfSpectrum && 2 * t == -w;
        column[std::size_t(x)] = std::complex<float>(nyquist ? std::complex<double>(std::cos(M_PI * dx), 0.0)
                                                             : std::polar(1.0, twoPi * t * dx / w));
    }
    RunInBands(h, ParallelBandCount(h, std::int64_t(columns) * 4, 1 << 15), [&](int, int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const int m = y < (h + 1) / 2 ? y : y - h;
            const bool nyquist = halfSpectrum && 2 * m == -h;
            const std::complex<double> rowDouble =
                nyquist ? std::complex<double>(std::cos(M_PI * dy), 0.0) : std::polar(1.0, twoPi * m * dy / h);
            std::complex<float>* row = c + std::size_t(y) * columns;
            // The corner of both Nyquist lines is real and its own mirror:
            // its factor is cos(pi (dx + dy)), not the product of the lines'.
            const bool corner = nyquist && w % 2 == 0;
            const std::complex<float> cornerValue = corner ? row[w / 2] * float(std::cos(M_PI * (dx + dy))) : 0.0f;
            for (int x = 0; x < columns; ++x)
                row[x] *= std::complex<float>(rowDouble * std::complex<double>(column[std::size_t(x)]));
            if (corner)
                row[w / 2] = cornerValue;
        }
    });
}


// Hot element loops; scoped so that files sharing a unity batch keep their own flags.
#pragma GCC push_options
#pragma GCC optimize("O3")

// Per-thread scratch of the weights of a set of pixels.
struct TWeightScratch {
    std::vector<float> defocus, aberration, temporalExponent, spatial2, spatial1, spatial0, aperture, chi, envelope, sum;
    void Resize(std::size_t count)
    {
        for (std::vector<float>* v : {&defocus, &aberration, &temporalExponent, &spatial2, &spatial1, &spatial0,
                                      &aperture, &chi, &envelope, &sum})
            v->resize(count);
    }
};

// The weights T_j / (regularisation + sum_j T_j^2), T_j = -Im CTF_j, at the
// `count` pixels (px[i], py[i]) into out[j count + i]: the lens quantities
// pixel by pixel, then the sines and exponentials of all the pixels at once.
void PixelRatios(const TLensConstants& lens, const std::complex<float>* plate, const std::vector<float>& focus,
                 float regularization, const int* px, const int* py, int count, TWeightScratch& s, float* out)
{
    const auto n = std::size_t(count), nImages = focus.size();
    s.Resize(n);
    if (plate) {
        // A complex aperture: the weights pixel by pixel.
        for (std::size_t i = 0; i < n; ++i) {
            TLensPixel p = LensPixelAt(lens, px[i], py[i]);
            p.aperture *= plate[std::size_t(py[i]) * lens.width + px[i]];
            for (std::size_t j = 0; j < nImages; ++j) {
                const float f = focus[j];
                out[j * n + i] = LensPhaseContrastOf(p, f, f * f);
            }
        }
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            const TLensPixel p = LensPixelAt<false>(lens, px[i], py[i]);
            s.defocus[i] = p.defocus;
            s.aberration[i] = p.aberration;
            s.temporalExponent[i] = p.temporalExponent;
            s.spatial2[i] = p.spatial2;
            s.spatial1[i] = p.spatial1;
            s.spatial0[i] = p.spatial0;
            s.aperture[i] = p.aperture.real();
        }
        for (std::size_t j = 0; j < nImages; ++j) {
            // T = A Et Es sin(chi), Et Es as one exponential. Envelopes below
            // e^-87 (1.6e-38) are taken as that: the vector exponential
            // leaves its fast path for results that are not normal floats,
            // and weights that small change no sum.
            const float f = focus[j], f2 = f * f;
            for (std::size_t i = 0; i < n; ++i) {
                s.chi[i] = f * s.defocus[i] + s.aberration[i];
                s.envelope[i] =
                    std::max(-87.0f, (f2 * s.spatial2[i] + f * s.spatial1[i] + s.spatial0[i]) + s.temporalExponent[i]);
            }
            VectorSin(s.chi.data(), count, s.chi.data());
            VectorExp(s.envelope.data(), count, s.envelope.data());
            float* t = out + j * n;
            for (std::size_t i = 0; i < n; ++i)
                t[i] = s.aperture[i] * (s.envelope[i] * s.chi[i]);
        }
    }
    std::fill(s.sum.begin(), s.sum.end(), regularization);
    for (std::size_t j = 0; j < nImages; ++j) {
        const float* t = out + j * n;
        for (std::size_t i = 0; i < n; ++i)
            s.sum[i] += t[i] * t[i];
    }
    for (std::size_t j = 0; j < nImages; ++j) {
        float* t = out + j * n;
        for (std::size_t i = 0; i < n; ++i)
            t[i] /= s.sum[i];
    }
}

// The weights at `count` pixels as the filter uses them: with a round lens
// those at k; otherwise the mean of those at k and -k (the Hermitian part,
// which the real inverse transform of a half spectrum keeps).
void FilterRatios(const TLensConstants& lens, const std::complex<float>* plate, const std::vector<float>& focus,
                  float regularization, const int* px, const int* py, int count, TWeightScratch& s,
                  std::vector<int>& negated, std::vector<float>& opposite, float* out)
{
    PixelRatios(lens, plate, focus, regularization, px, py, count, s, out);
    if (lens.mirrorSymmetric)
        return;
    const auto n = std::size_t(count);
    negated.resize(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        negated[i] = (lens.width - px[i]) % lens.width;
        negated[n + i] = (lens.height - py[i]) % lens.height;
    }
    opposite.resize(n * focus.size());
    PixelRatios(lens, plate, focus, regularization, negated.data(), negated.data() + n, count, s, opposite.data());
    for (std::size_t i = 0; i < opposite.size(); ++i)
        out[i] = 0.5f * (out[i] + opposite[i]);
}

// A row's sum, least and greatest value.
struct TRowStatistics {
    double sum = 0.0;
    float least = 1e20f, most = -1e20f;
};

// Eight floats as one value: the loops below are written in them, since
// the compiler leaves the same loops on single floats.
typedef float TFloat8 __attribute__((vector_size(32)));

// Eight-float values never cross a call (the helpers are inlined): no
// ABI question.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

inline TFloat8 Load8(const float* p)
{
    TFloat8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void Store8(float* p, TFloat8 v) { std::memcpy(p, &v, sizeof v); }

// dst = src x scale + offset over n values (src may be dst); gives their
// least (1e20 when all lie above). Eight running minima: the least is the
// same in any order.
QUOREL_WIDE_KERNEL
float ScaledValues(const float* src, float scale, float offset, int n, float* dst)
{
    const TFloat8 s = {scale, scale, scale, scale, scale, scale, scale, scale};
    const TFloat8 o = {offset, offset, offset, offset, offset, offset, offset, offset};
    TFloat8 least = {1e20f, 1e20f, 1e20f, 1e20f, 1e20f, 1e20f, 1e20f, 1e20f};
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        const TFloat8 v = Load8(src + x) * s + o;
        Store8(dst + x, v);
        least = v < least ? v : least;
    }
    float m = 1e20f;
    for (; x < n; ++x) {
        dst[x] = src[x] * scale + offset;
        m = dst[x] < m ? dst[x] : m;
    }
    for (int q = 0; q < 8; ++q)
        m = least[q] < m ? least[q] : m;
    return m;
}

// Subtracts the value from every pixel (none when it is 0), rows on all threads.
void LowerBy(float* data, int w, int h, float value)
{
    if (value == 0.0f)
        return;
    RunInBands(h, ParallelBandCount(h, std::int64_t(w), 1 << 15), [&](int, int begin, int end) {
        const std::size_t first = std::size_t(begin) * w, last = std::size_t(end) * w;
        ScaledValues(data + first, 1.0f, -value, int(last - first), data + first);
    });
}

// The weights of a round lens without a phase plate (where they depend on
// |k|^2 alone) at `count` pixels of squared frequency q2[i], as PixelRatios
// makes them, each written twice (for the real and imaginary parts of the
// pixel's transform value), times the image's scale: out[2 (j count + i)]
// and the next.
// `scratch` holds (3 + nImages) count floats.
QUOREL_WIDE_KERNEL
void RoundLensRatios(const TLensConstants& c, const float* focus, const float* imageScale, int nImages,
                     float regularization, const float* q2, int count, float* scratch, float* out)
{
    float* __restrict sum = scratch;
    float* __restrict chi = scratch + count;
    float* __restrict envelope = scratch + 2 * count;
    float* __restrict values = scratch + 3 * count;
    const float cF = c.cF, cCs = c.cCs, cCs5 = c.cCs5, cEt = c.cEt, cS2 = c.cS2, cS1 = c.cS1, cS0 = c.cS0;
    const float inner2 = c.inner2, outer2 = c.outer2;
    for (int i = 0; i < count; ++i)
        sum[i] = regularization;
    for (int j = 0; j < nImages; ++j) {
        // T = A Et Es sin(chi), Et Es as one exponential, floored at e^-87
        // as PixelRatios does.
        const float f = focus[j], f2 = f * f;
        for (int i = 0; i < count; ++i) {
            const float k2 = q2[i], k4 = k2 * k2;
            chi[i] = f * (cF * k2) + (cCs5 * k2 + cCs) * k4;
            const float e = (f2 * (cS2 * k2) + f * (cS1 * k4) + cS0 * k4 * k2) + cEt * k4;
            envelope[i] = -87.0f < e ? e : -87.0f;
        }
        VectorSin(chi, count, chi);
        VectorExp(envelope, count, envelope);
        float* __restrict t = values + std::size_t(j) * count;
        for (int i = 0; i < count; ++i) {
            const float aperture = inner2 <= q2[i] && q2[i] <= outer2 ? 1.0f : 0.0f;
            t[i] = aperture * (envelope[i] * chi[i]);
            sum[i] += t[i] * t[i];
        }
    }
    for (int j = 0; j < nImages; ++j) {
        const float* __restrict t = values + std::size_t(j) * count;
        float* __restrict d = out + 2 * std::size_t(j) * count;
        const float s = imageScale[j];
        for (int i = 0; i < count; ++i) {
            const float v = t[i] / sum[i] * s;
            d[2 * i] = v;
            d[2 * i + 1] = v;
        }
    }
}

// One row of a column block: dst = sum_j spectrum_j x ratio_j over the
// block's complex values, ratio_j given for each float (ratio + j
// ratioStride), image by image in order (the order of the sum of the
// whole-transform path). dst may be the first spectrum's row.
QUOREL_WIDE_KERNEL
void WeightedSumBlockRow(const std::complex<float>* const* spectra, int nImages, std::size_t at, const float* ratio,
                         std::size_t ratioStride, std::complex<float>* dst)
{
    static_assert(kHalfSpectrumColumnBlock == 8, "a block row is two groups of eight floats");
    const auto* s0 = reinterpret_cast<const float*>(spectra[0] + at);
    TFloat8 low = Load8(s0) * Load8(ratio), high = Load8(s0 + 8) * Load8(ratio + 8);
    for (int j = 1; j < nImages; ++j) {
        const auto* sj = reinterpret_cast<const float*>(spectra[j] + at);
        const float* rj = ratio + std::size_t(j) * ratioStride;
        low += Load8(sj) * Load8(rj);
        high += Load8(sj + 8) * Load8(rj + 8);
    }
    auto* d = reinterpret_cast<float*>(dst);
    Store8(d, low);
    Store8(d + 8, high);
}

// Copies n values from src to dst; gives their sum (in double, in eight
// running sums) and their least and greatest.
QUOREL_WIDE_KERNEL
TRowStatistics RowStatistics(const float* src, int n, float* dst)
{
    typedef double TDouble4 __attribute__((vector_size(32)));
    TDouble4 low = {0.0, 0.0, 0.0, 0.0}, high = {0.0, 0.0, 0.0, 0.0};
    TFloat8 least = {1e20f, 1e20f, 1e20f, 1e20f, 1e20f, 1e20f, 1e20f, 1e20f};
    TFloat8 most = -least;
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        const TFloat8 v = Load8(src + x);
        Store8(dst + x, v);
        least = v < least ? v : least;
        most = v > most ? v : most;
        const TDouble4 a = {v[0], v[1], v[2], v[3]}, b = {v[4], v[5], v[6], v[7]};
        low += a;
        high += b;
    }
    TRowStatistics out;
    for (; x < n; ++x) {
        dst[x] = src[x];
        out.sum += double(src[x]);
        out.least = src[x] < out.least ? src[x] : out.least;
        out.most = src[x] > out.most ? src[x] : out.most;
    }
    for (int q = 0; q < 8; ++q) {
        out.least = least[q] < out.least ? least[q] : out.least;
        out.most = most[q] > out.most ? most[q] : out.most;
    }
    out.sum += ((low[0] + high[0]) + (low[1] + high[1])) + ((low[2] + high[2]) + (low[3] + high[3]));
    return out;
}

#pragma GCC diagnostic pop
#pragma GCC pop_options

} // namespace shiskefilter

void ShiftTransformAsImage(std::complex<float>* c, int w, int h, double dx, double dy)
{
    shiskefilter::ShiftTransformColumns(c, w, w, h, dx, dy, false);
}

void ShiftHalfTransformAsImage(std::complex<float>* c, int w, int h, double dx, double dy)
{
    shiskefilter::ShiftTransformColumns(c, w / 2 + 1, w, h, dx, dy, true);
}

bool ApplyShiskeFilters(TIERecord& r, TReconstructionSink& sink, TShiskeResult& result)
{
    using namespace shiskefilter;
    sink.ShowLog();
    sink.ClearStop();
    sink.Log(QStringLiteral("\n\n*** Setup Shiske Filter Reconstruction ***\n\n"));
    if (!SetSeriesLastNumber(r, sink))
        return false;
    const int n = r.SequenceCount();
    QElapsedTimer clock;
    clock.start();
    sink.Log(QStringLiteral("Setting Starting Images\n"));
    if (sink.StopRequested())
        return Canceled(sink);
    if (n < 1 || !(r.sampling > 0.0f)) {
        sink.Alert(QStringLiteral("The Shiske filter needs at least one image and a sampling above 0."));
        return false;
    }
    sink.Log(QStringLiteral(" Reconstruction based on the following Images:\n\n"));
    TSeriesReadTexts texts;
    texts.fromStack = QStringLiteral("Setting starting image Plane #%1 from Stack Image Number %2\n");
    texts.missingInStack = QStringLiteral("Canceled. Could not set Image # %1\n");
    texts.afterFile = QStringLiteral("Allocating Image %1: %2\n");
    // A stack series that is only read is used in place: its normalisation
    // and lift are applied as the rows are transformed (copies of the images
    // would cost more than their transforms). Otherwise copies are prepared.
    const bool align = !r.imagesAreSimulated && r.alignImages;
    std::vector<TImage*> series =
        r.imageStack && r.imagesAreSimulated && !r.preFilter ? StackSeriesImages(r, n) : std::vector<TImage*>();
    TImageList images;
    // The record's stack is not needed once its images are read: one that no
    // window shows is freed then.
    auto releaseStack = [&r] {
        if (r.imageStack && !r.imageStack->GetWindow())
            r.imageStack.reset();
    };
    if (!series.empty()) {
        for (int i = 0; i < n; ++i)
            sink.Log(QStringLiteral("Setting starting image Plane #%1 from Stack Image Number %2\n")
                         .arg(i + 1)
                         .arg(r.SequenceNumber(i) + 1));
    } else {
        if (!ReadSeriesImages(r, n, texts, sink, images)) {
            if (!r.imageStack)
                sink.Log(QStringLiteral("---- Canceled ----\n"));
            return false;
        }
        series = ImagePointers(images);
        releaseStack();
    }
    const int w = series[0]->Width(), h = series[0]->Height();
    std::vector<float> focus(static_cast<std::size_t>(n));
    sink.Log(QStringLiteral("\n --- Initial set up ----\n"));
    for (int j = 0; j < n; ++j) {
        const auto k = std::size_t(j);
        focus[k] = k < r.imageFocus.size() ? r.imageFocus[k] : r.StartingFocus() + float(j * r.increment) * r.FocusStep();
        QString line = QString::asprintf("Image %d: Assigned Focus = %.0f", j + 1, focus[k]);
        if (k < r.imageShifts.size())
            line += QString::asprintf(" , Initial Shift = (%.2f , %.2f)\n", r.imageShifts[k].x, r.imageShifts[k].y);
        else
            line += QLatin1Char('\n');
        sink.Log(line);
    }
    sink.LogLine(QStringLiteral("\n--- Allocating Transfer Functions ---\n"));
    if (sink.StopRequested())
        return Canceled(sink);
    for (auto& image : images) {
        image->SetScale(r.sampling, r.sampling);
        image->SetCalibrationUnit(kUnitAngstrom);
        image->UpdateUnitStrings();
    }
    if (!r.imagesAreSimulated) {
        sink.Log(QStringLiteral("\n--- Removing any CCD defects...\n"));
        RemoveSeriesCCDDefects(images, 10.0f);
    }
    if (sink.StopRequested())
        return Canceled(sink);
    if (r.preFilter) {
        sink.Log(QStringLiteral("\n --- Initial Filtering of Images ----\n"));
        if (r.subtractBackground && r.backgroundValue > 0) {
            sink.Log(QStringLiteral("Subtracting Background\n"));
            for (auto& image : images)
                *image -= r.backgroundValue;
            RemoveSeriesCCDDefects(images, 0.0f);
        }
        if (!r.imagesAreSimulated) {
            sink.Log(QStringLiteral("Filtering the Images...\n"));
            if (!ApplySeriesPreFilters(r, images, sink))
                return Canceled(sink);
        }
    }
    if (sink.StopRequested())
        return Canceled(sink);
    sink.Log(QStringLiteral("\n\n*** Starting Shiske Filter Reconstruction ***\n\n"));
    // Image j is read as its values x scale[j] + offset[j]. A series read in
    // place and normalised over the whole image has its means summed as its
    // rows are transformed.
    std::vector<float> scale(std::size_t(n), 1.0f), offset(std::size_t(n), 0.0f);
    const bool meansFromRows = !align && images.empty() && r.normalizeImages && NormalizesWholeImages(r);
    if (r.normalizeImages) {
        sink.Log(QStringLiteral("\n --- Normalizing Images ---\n"));
        if (images.empty() && !meansFromRows) {
            const TSeriesNormalization found = FindSeriesNormalization(r, series);
            for (std::size_t j = 0; j < std::size_t(n); ++j) {
                scale[j] = found.Scale(j);
                offset[j] = found.Offset(j);
            }
        } else if (!images.empty()) {
            NormalizeSeries(r, images);
        }
    }
    // Images whose minimum is 0 or less are lifted to 0.001; without the
    // alignment check that changes only the zero frequency, added in the
    // column pass.
    if (align)
        MakeSeriesPositive(images);
    if (sink.StopRequested())
        return Canceled(sink);

    const float lambda = ReconstructionWavelength(r.microscope.voltage);
    if (align) {
        sink.LogLine(QStringLiteral("\n --- Aligning Images ---"));
        std::vector<TImage*> list = ImagePointers(images);
        const bool previous = r.imageShifts.size() >= std::size_t(n);
        if (previous) {
            for (int j = 0; j < n; ++j) {
                const FPoint s = r.imageShifts[std::size_t(j)];
                images[std::size_t(j)]->ShiftAndUpdate(float(s.x), float(s.y));
                sink.Log(QString::asprintf("Based on previous estimate: Shifted  Image %d  x = %.4f , y = %.4f\n", j + 1,
                                           s.x, s.y));
            }
            sink.Log(QStringLiteral("\nPerforming a Second Alignment\n"));
        }
        const std::vector<FPoint> found =
            AlignImageSeries(list.data(), short(n), r.alignmentMethod, r.phaseCorrelationCutoff,
                             float(r.increment) * r.FocusStep(), lambda, nullptr, r.integerPixelShifts);
        if (!found.empty()) {
            if (previous) {
                sink.Log(QStringLiteral("\nFinal Initial Alignment\n"));
                for (int j = 0; j < n && std::size_t(j) < found.size(); ++j) {
                    FPoint& s = r.imageShifts[std::size_t(j)];
                    s.x += found[std::size_t(j)].x;
                    s.y += found[std::size_t(j)].y;
                    sink.Log(QString::asprintf("Shift of Image %d  x = %.4f , y = %.4f\n", j + 1, s.x, s.y));
                }
            } else {
                r.imageShifts.assign(static_cast<std::size_t>(n), FPoint{});
                for (int j = 0; j < n && std::size_t(j) < found.size(); ++j) {
                    r.imageShifts[std::size_t(j)] = found[std::size_t(j)];
                    sink.Log(QString::asprintf("Shift of Image %d : x = %.4f , y = %.4f\n", j + 1, found[std::size_t(j)].x,
                                               found[std::size_t(j)].y));
                }
            }
        }
        if (sink.StopRequested())
            return Canceled(sink);
    }

    sink.Log(QStringLiteral("\n--- Precomputing arrays...\n\n"));
    sink.Log(QStringLiteral("\n--- Allocating the Images for the Lens Functions --- \n\n"));
    // Each pixel's lens quantities are made where its weights are used:
    // tables of them would be written and read once, for more time than the
    // arithmetic.
    const TLensConstants lens = LensConstants(r, w, h, TLensWidths::Gaussian);
    const std::unique_ptr<TArray> plate = LensPhasePlate(r, lens);
    const Complex* plateValues = plate ? reinterpret_cast<const Complex*>(plate->Data()) : nullptr;
    if (sink.StopRequested())
        return Canceled(sink);
    // The images are real: their transforms are kept as half spectra, h rows
    // of w / 2 + 1 complex values (the others are the conjugates at -k). The
    // potential, the real part of the inverse transform of the weighted sum,
    // is the real inverse transform of the sum's Hermitian part: each weight
    // is taken as the mean of its values at k and -k.
    //
    // Without the alignment check the transforms are made as their row and
    // column passes: each block of columns of every image is transformed
    // down, weighted, summed and transformed back while in the cache, and
    // the rows of the sum come back into the potential with its scale.
    // With the check every transform is weighted whole, then shifted.
    const int half = w / 2 + 1;
    THalfSpectrumPlans plans;
    if (!align && !MakeHalfSpectrumPlans(w, h, plans)) {
        sink.Alert(QStringLiteral("Out of Memory"));
        return false;
    }
    const int stride = align ? half : plans.stride;
    // Every image's transform first, so that one visit of a pixel makes the
    // weights of all images there and uses them at once. Without the check
    // the rows of the images are transformed as they are, with their sums
    // and extremes: the normalisation's scale then goes into the weights,
    // its offset and the lift into the zero frequency of each row (added in
    // the column pass). Prepared copies are dropped once transformed: the
    // transforms take their place.
    std::vector<TArray> transforms;
    transforms.reserve(std::size_t(n));
    std::vector<Complex*> spectra;
    auto addTransform = [&] {
        transforms.push_back(TArray::Uninitialised(stride, h, true));
        if (!transforms.back().HasData())
            throw std::bad_alloc();
        spectra.push_back(reinterpret_cast<Complex*>(transforms.back().Data()));
    };
    std::vector<TRowStatistics> rowStatistics(std::size_t(n) * h);
    std::vector<float> rowMinima(static_cast<std::size_t>(h));
    auto makeRow = [&](int k, int y, float* row) {
        const float* v = series[std::size_t(k)]->GetData() + std::size_t(y) * w;
        rowStatistics[std::size_t(k) * h + y] = RowStatistics(v, w, row);
    };
    try {
        if (!align && images.empty()) {
            // The rows of all images in one pass.
            for (int j = 0; j < n; ++j)
                addTransform();
            ForwardHalfSpectrumRowsOfImages(plans, spectra.data(), n, makeRow);
        } else {
            for (int j = 0; j < n; ++j) {
                addTransform();
                if (align) {
                    if (!RealForwardTransform(images[std::size_t(j)]->GetData(), w, h, spectra[std::size_t(j)]))
                        throw std::bad_alloc();
                } else {
                    ForwardHalfSpectrumRowsOfImages(plans, spectra.data() + j, 1,
                                                    [&](int, int y, float* row) { makeRow(j, y, row); });
                }
                images[std::size_t(j)].reset();
                if (sink.StopRequested())
                    return Canceled(sink);
            }
        }
    } catch (const std::bad_alloc&) {
        sink.Alert(QStringLiteral("Out of Memory"));
        return false;
    }
    series.clear();
    releaseStack();
    if (sink.StopRequested())
        return Canceled(sink);
    // What each row's zero frequency gains: offset and lift (images whose
    // least value is 0 or less are lifted to 0.001, as MakeImagePositive
    // does) times the row's length.
    std::vector<float> zeroFrequencyGain(std::size_t(n), 0.0f);
    if (!align) {
        if (meansFromRows) {
            std::vector<double> means(static_cast<std::size_t>(n));
            for (std::size_t k = 0; k < std::size_t(n); ++k) {
                double sum = 0.0;
                for (int y = 0; y < h; ++y)
                    sum += rowStatistics[k * h + y].sum;
                means[k] = sum / (double(w) * double(h));
            }
            const TSeriesNormalization found = SeriesNormalizationOfMeans(r, std::move(means));
            for (std::size_t k = 0; k < std::size_t(n); ++k) {
                scale[k] = found.Scale(k);
                offset[k] = found.Offset(k);
            }
        }
        for (std::size_t k = 0; k < std::size_t(n); ++k) {
            // x scale + offset keeps the order of values (reverses it when
            // scale < 0): the least is that of the least or the greatest.
            float least = 1e20f;
            for (int y = 0; y < h; ++y) {
                const TRowStatistics& row = rowStatistics[k * h + y];
                const float v = (scale[k] < 0.0f ? row.most : row.least) * scale[k] + offset[k];
                least = v < least ? v : least;
            }
            const float lift = least <= 0.0f ? 0.001f - least : 0.0f;
            // The rows are transformed unscaled: the gain is divided by the
            // scale the weights apply.
            zeroFrequencyGain[k] = (offset[k] * float(w) + lift * float(w)) / scale[k];
        }
    }
    sink.Log(QStringLiteral("\n--- Computing CTFs ---\n"));
    if (sink.StopRequested())
        return Canceled(sink);

    const int s = PowerOfTwoBox(w, h);
    const int q = std::max(1, s / 16);
    sink.Log(QStringLiteral("\n--- Summing up each Image contribution to the potential --- \n\n"));
    // Without astigmatism, coma or a phase plate the weights are the same at
    // (t, m) and (t, -m), and at k and -k: half the rows are computed, each
    // standing for its mirror row too. Otherwise every row, and the weights
    // at -k beside those at k.
    const bool mirror = lens.mirrorSymmetric;
    const int rows = mirror ? h / 2 + 1 : h;
    const auto nImages = std::size_t(n);
    // Normalised and in volts (without the high-pass filter, which comes first).
    const double sigma = 0.0208886 * lambda * std::sqrt(1.0 + 0.00058886579 / (double(lambda) * lambda));
    const float divisor = float(38.0 * float(sigma));
    const float toVolts = divisor != 0.0f ? float(1.0f / divisor) : 1.0f;
    const float normal = float(1.0 / (double(h) * double(w)));
    const bool filter = r.postLowFrequencyFilter;
    const float factor = filter ? normal : normal * toVolts;
    // Every pixel is written by the inverse transform: no zeroing pass first.
    auto potential = std::make_unique<TImage>(TArray::Uninitialised(w, h, false), 90.0f);
    if (!potential->HasPixels()) {
        sink.Alert(QStringLiteral("Out of Memory"));
        return false;
    }
    float* out = potential->GetData();
    float minimum = 1e20f;
    // The weights of the pixels of a row or a block, with their scratch.
    struct TBlockWeights {
        TWeightScratch scratch;
        std::vector<int> px, py, negated;
        std::vector<float> ratios, opposite;
        void Make(const TLensConstants& lens, const Complex* plate, const std::vector<float>& focus, float reg)
        {
            const int count = int(px.size());
            ratios.resize(px.size() * focus.size());
            FilterRatios(lens, plate, focus, reg, px.data(), py.data(), count, scratch, negated, opposite, ratios.data());
        }
    };
    if (!align) {
        try {
            // Squared frequencies of the columns and rows, as LensPixelAt makes them.
            std::vector<float> columnQ2(static_cast<std::size_t>(plans.stride)), rowQ2(static_cast<std::size_t>(rows));
            for (int x = 0; x < plans.stride; ++x) {
                const float qx = float(x < (w + 1) / 2 ? x : x - w) * lens.dqx;
                columnQ2[std::size_t(x)] = qx * qx;
            }
            for (int y = 0; y < rows; ++y) {
                const float qy = float(y < (h + 1) / 2 ? y : y - h) * lens.dqy;
                rowQ2[std::size_t(y)] = qy * qy;
            }
            constexpr int kBlock = kHalfSpectrumColumnBlock;
            // Rows y0 .. y1 of a block summed with the weights `wide` (each
            // value twice, rows 2 kBlock floats apart, images `stride` apart),
            // with a round lens into their mirror rows too.
            auto sumRows = [&](int x0, int y0, int y1, const float* wide, std::size_t stride) {
                for (int y = y0; y < y1; ++y) {
                    const int yMirror = (h - y) % h;
                    const int rowStarts[2] = {y, yMirror};
                    const int rowCount = mirror && yMirror != y ? 2 : 1;
                    const float* ratio = wide + std::size_t(y - y0) * 2 * kBlock;
                    for (int a = 0; a < rowCount; ++a) {
                        const std::size_t at = std::size_t(rowStarts[a]) * plans.stride + x0;
                        WeightedSumBlockRow(spectra.data(), n, at, ratio, stride, spectra[0] + at);
                    }
                }
            };
            ForEachHalfSpectrumColumnBlock(plans, spectra[0], [&](int x0, Complex*) {
                thread_local TBlockWeights weights;
                thread_local std::vector<float> wide, q2, scratch;
                for (std::size_t k = 0; k < nImages; ++k) {
                    if (x0 == 0 && zeroFrequencyGain[k] != 0.0f)
                        for (int y = 0; y < h; ++y)
                            spectra[k][std::size_t(y) * plans.stride] += zeroFrequencyGain[k];
                    TransformHalfSpectrumColumns(plans, spectra[k] + x0, -1);
                }
                if (mirror) {
                    // A few rows at a time: their weights stay in the cache
                    // while they are used.
                    constexpr int kRows = 32;
                    q2.resize(std::size_t(kRows) * kBlock);
                    scratch.resize((3 + nImages) * q2.size());
                    wide.resize(2 * q2.size() * nImages);
                    for (int y0 = 0; y0 < rows; y0 += kRows) {
                        const int y1 = std::min(rows, y0 + kRows), count = (y1 - y0) * kBlock;
                        for (int y = y0; y < y1; ++y)
                            for (int c = 0; c < kBlock; ++c)
                                q2[std::size_t(y - y0) * kBlock + c] =
                                    columnQ2[std::size_t(x0 + c)] + rowQ2[std::size_t(y)];
                        RoundLensRatios(lens, focus.data(), scale.data(), n, r.regularization, q2.data(), count,
                                        scratch.data(), wide.data());
                        sumRows(x0, y0, y1, wide.data(), 2 * std::size_t(count));
                    }
                } else {
                    const int columns = std::min(kBlock, half - x0);
                    weights.px.resize(std::size_t(rows) * columns);
                    weights.py.resize(weights.px.size());
                    for (int y = 0; y < rows; ++y)
                        for (int c = 0; c < columns; ++c) {
                            weights.px[std::size_t(y) * columns + c] = x0 + c;
                            weights.py[std::size_t(y) * columns + c] = y;
                        }
                    weights.Make(lens, plateValues, focus, r.regularization);
                    // Each weight twice, times the image's scale; none past
                    // the half spectrum.
                    const std::size_t count = weights.px.size(), stride = std::size_t(rows) * 2 * kBlock;
                    wide.assign(stride * nImages, 0.0f);
                    for (std::size_t j = 0; j < nImages; ++j)
                        for (int y = 0; y < rows; ++y)
                            for (int c = 0; c < columns; ++c) {
                                const float v = weights.ratios[j * count + std::size_t(y) * columns + c] * scale[j];
                                float* d = wide.data() + j * stride + std::size_t(y) * 2 * kBlock + 2 * c;
                                d[0] = v;
                                d[1] = v;
                            }
                    sumRows(x0, 0, rows, wide.data(), stride);
                }
                TransformHalfSpectrumColumns(plans, spectra[0] + x0, +1);
            });
            if (sink.StopRequested())
                return Canceled(sink);
            InverseHalfSpectrumRows(plans, spectra[0], [&](int y, const float* row) {
                rowMinima[std::size_t(y)] = ScaledValues(row, factor, 0.0f, w, out + std::size_t(y) * w);
            });
        } catch (const std::bad_alloc&) {
            sink.Alert(QStringLiteral("Out of Memory"));
            return false;
        }
        transforms.clear();
        for (float m : rowMinima)
            minimum = m < minimum ? m : minimum;
    } else {
        // Each transform weighted in place, row by row.
        const auto cols = std::size_t(half);
        RunInBands(rows, ParallelBandCount(rows, std::int64_t(half) * (48 * std::int64_t(n) + 64) * (mirror ? 1 : 2), 1 << 16),
                   [&](int, int begin, int end) {
                       TBlockWeights weights;
                       weights.px.resize(cols);
                       weights.py.resize(cols);
                       for (std::size_t x = 0; x < cols; ++x)
                           weights.px[x] = int(x);
                       for (int y = begin; y < end; ++y) {
                           std::fill(weights.py.begin(), weights.py.end(), y);
                           weights.Make(lens, plateValues, focus, r.regularization);
                           const int yMirror = (h - y) % h;
                           const std::size_t rowStarts[2] = {std::size_t(y) * cols, std::size_t(yMirror) * cols};
                           const int rowCount = mirror && yMirror != y ? 2 : 1;
                           for (int a = 0; a < rowCount; ++a)
                               for (std::size_t j = 0; j < nImages; ++j)
                                   for (std::size_t x = 0; x < cols; ++x)
                                       spectra[j][rowStarts[a] + x] *= weights.ratios[j * cols + x];
                       }
                   });
        if (sink.StopRequested())
            return Canceled(sink);
        TArray accumulator = TArray::Uninitialised(half, h, true);
        if (!accumulator.HasData()) {
            sink.Alert(QStringLiteral("Out of Memory"));
            return false;
        }
        auto* acc = reinterpret_cast<Complex*>(accumulator.Data());
        std::unique_ptr<TImage> previous;
        FPoint total;
        result.shifts.assign(static_cast<std::size_t>(n), FPoint{});
        for (int j = 0; j < n; ++j) {
            Complex* cd = spectra[std::size_t(j)];
            std::unique_ptr<TImage> low = LowFrequencyImage(cd, w, h, q);
            if (j == 0) {
                sink.Log(QStringLiteral("\n--- Checking Alignment on the reconstructed potential...\n\n"));
            } else if (previous && low->HasPixels() && previous->HasPixels()) {
                FPoint d;
                if (r.alignmentMethod == 1)
                    d = FindShiftByPhaseCorrelation(previous.get(), low.get(), nullptr, nullptr, r.phaseCorrelationCutoff,
                                                    0.0f, 0.0f);
                else if (r.alignmentMethod == 0)
                    d = FindShiftByCrossCorrelation(previous.get(), low.get(), nullptr, nullptr, true);
                // Pixels of the enlarged low-frequency image are w / s image pixels.
                total.x += d.x * double(w) / s;
                total.y += d.y * double(h) / s;
                if (total.x != 0.0 || total.y != 0.0) {
                    sink.LogLine(QStringLiteral("Aligning Image # %1").arg(j + 1));
                    ShiftHalfTransformAsImage(cd, w, h, total.x, total.y);
                }
                result.shifts[std::size_t(j)] = total;
            }
            previous = std::move(low);
            RunInBands(h, ParallelBandCount(h, std::int64_t(half) * 4, 1 << 15), [&](int, int begin, int end) {
                for (std::size_t i = std::size_t(begin) * cols; i < std::size_t(end) * cols; ++i)
                    acc[i] = (j == 0 ? Complex(0.0f, 0.0f) : acc[i]) + cd[i];
            });
            if (sink.StopRequested())
                return Canceled(sink);
        }
        transforms.clear();
        for (int j = 0; j < n; ++j)
            sink.Log(QString::asprintf("Shift of the contribution of Image %d : x = %.4f , y = %.4f\n", j + 1,
                                       result.shifts[std::size_t(j)].x, result.shifts[std::size_t(j)].y));
        if (!RealInverseTransform(acc, w, h, out)) {
            sink.Alert(QStringLiteral("Out of Memory"));
            return false;
        }
        minimum = ScaleRealValues(out, w, h, factor);
    }
    if (!align)
        result.shifts.assign(static_cast<std::size_t>(n), FPoint{});
    potential->SetRealSpace(true);
    potential->SetScale(r.sampling, r.sampling);
    potential->SetCalibrationUnit(kUnitAngstrom);
    potential->UpdateUnitStrings();
    if (filter) {
        potential->AnnularHighPassFilter(r.postLowFrequencyFilterValue, 0, false);
        *potential /= divisor;
        *potential -= potential->GetArray()->GetMinimum();
    } else {
        LowerBy(out, w, h, minimum);
    }
    potential->GetArray()->ResetCaches();
    potential->SetName(QStringLiteral("Reconstructed Potential"));
    result.potential = std::move(potential);
    sink.Log(QStringLiteral("\nFinished Shiske Filter Reconstruction\n"));
    sink.Log(QStringLiteral("\n// //////////////////////////////////////////////////////////////// \n"));
    sink.Log(QString::asprintf("Elapsed Time for Main Shiske Filter Reconstruction  %f seconds\n",
                               clock.elapsed() / 1000.0));
    sink.Log(QStringLiteral("// //////////////////////////////////////////////////////////////// \n"));
    return true;
}
