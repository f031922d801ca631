#include "reconstruction/focalseries/TransportOfIntensity.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <new>
#include <vector>

#include "analysis/alignment/ImageSeriesAlignment.h"
#include "core/platform/WideKernels.h"
#include "fileformats/open/TIERecord.h"
#include "image/CalibrationUnit.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "reconstruction/focalseries/HalfSpectrumPasses.h"
#include "reconstruction/focalseries/ReconstructionSink.h"
#include "reconstruction/focalseries/SeriesPreparation.h"

namespace transportofintensity {

bool Canceled(TReconstructionSink& sink)
{
    sink.ClearStop();
    sink.Log(QStringLiteral("---- Canceled ----\n"));
    return false;
}

// The focus difference between images 0 and 2, halved: the step between
// neighbours as the record's focus values give it.
float FocusStepOfThree(const TIERecord& r)
{
    if (r.imageFocus.size() >= 3)
        return 0.5f * (r.imageFocus[2] - r.imageFocus[0]);
    return float(r.increment) * r.FocusStep();
}

// Hot element loops; scoped so that files sharing a unity batch keep their own
// flags. Without trapping math the selects below stay in vector code; no value
// changes.
#pragma GCC push_options
#pragma GCC optimize("O3", "no-trapping-math")

// (re, im) pairs of a transform row times scale / k^2, k^2 = column term +
// row term; 0 where k^2 is 0.
QUOREL_WIDE_KERNEL
void InverseLaplacianRow(const float* columnTerms, float rowTerm, float scale, int w, float* v)
{
#pragma GCC ivdep
    for (int x = 0; x < w; ++x) {
        const float k2 = columnTerms[x] + rowTerm;
        const float q = scale / k2;
        const bool inside = k2 > 0.0f;
        v[2 * x] = inside ? v[2 * x] * q : 0.0f;
        v[2 * x + 1] = inside ? v[2 * x + 1] * q : 0.0f;
    }
}

// One row of the right-hand side (I2 - I0) c / max(I1, floor), image k
// read as its values x scale[k] + offset[k] (its normalisation), in one
// pass. Gives the least I1 of the row and its sum in double (sixteen
// running sums: fewer would wait on each addition).
QUOREL_WIDE_KERNEL
float RightHandSideRow(const float* const in[3], const float scale[3], const float offset[3], float c, float floor,
                       int w, double& sum, float* __restrict out)
{
    constexpr int kLanes = 16;
    const float* __restrict i0 = in[0];
    const float* __restrict i1 = in[1];
    const float* __restrict i2 = in[2];
    const float s0 = scale[0], o0 = offset[0], s1 = scale[1], o1 = offset[1], s2 = scale[2], o2 = offset[2];
    double lane[kLanes] = {};
    float least[kLanes];
    for (float& l : least)
        l = 1e20f;
    int x = 0;
    for (; x + kLanes <= w; x += kLanes)
        for (int q = 0; q < kLanes; ++q) {
            const float v1 = i1[x + q] * s1 + o1;
            lane[q] += double(v1);
            least[q] = v1 < least[q] ? v1 : least[q];
            out[x + q] = ((i2[x + q] * s2 + o2) - (i0[x + q] * s0 + o0)) * c / (v1 < floor ? floor : v1);
        }
    for (; x < w; ++x) {
        const float v1 = i1[x] * s1 + o1;
        lane[0] += double(v1);
        least[0] = v1 < least[0] ? v1 : least[0];
        out[x] = ((i2[x] * s2 + o2) - (i0[x] * s0 + o0)) * c / (v1 < floor ? floor : v1);
    }
    double total = 0.0;
    float lowest = 1e20f;
    for (int q = 0; q < kLanes; ++q) {
        total += lane[q];
        lowest = least[q] < lowest ? least[q] : lowest;
    }
    sum = total;
    return lowest;
}

#pragma GCC pop_options

} // namespace transportofintensity

bool TIEReconstructLowResolutionExitWave(const TIERecord& record, TReconstructionSink& sink, TTIEResult& result)
{
    using namespace transportofintensity;
    using Complex = std::complex<float>;
    sink.ShowLog();
    sink.ClearStop();
    // Only the series' own images: a numbered series holds imageCount of
    // them (its last number is not set by every way of choosing it).
    const int n = std::max(0, record.imageStack ? record.SequenceCount() : record.imageCount);
    if (n < 3) {
        const QString text = QStringLiteral("Transport of intensity needs three images of the series; it has %1.").arg(n);
        sink.Log(text + QLatin1Char('\n'));
        sink.Alert(text);
        return false;
    }
    const float step = FocusStepOfThree(record);
    if (!(step != 0.0f) || !std::isfinite(step) || !(record.sampling > 0.0f)) {
        const QString text = QStringLiteral("Transport of intensity needs three different focus values and a sampling "
                                            "above 0.");
        sink.Log(text + QLatin1Char('\n'));
        sink.Alert(text);
        return false;
    }
    // A stack series that is only read is used in place, its normalisation
    // applied as the images are read (copies would cost more than the
    // transforms). Otherwise the images are copied and prepared.
    const bool inPlace = record.imageStack && record.imagesAreSimulated && !record.preFilter && !record.alignImages &&
                         !record.showAlignedImages;
    std::vector<TImage*> series = inPlace ? StackSeriesImages(record, n) : std::vector<TImage*>();
    TImageList images;
    float imageScale[3] = {1.0f, 1.0f, 1.0f}, offset[3] = {0.0f, 0.0f, 0.0f};
    if (!series.empty()) {
        for (int i = 0; i < n; ++i)
            sink.Log(QStringLiteral("Setting starting image Plane #%1\n").arg(i + 1));
        if (sink.StopRequested())
            return Canceled(sink);
        if (record.normalizeImages) {
            sink.Log(QStringLiteral("Normalizing Images\n"));
            const TSeriesNormalization found = FindSeriesNormalization(record, series);
            for (std::size_t k = 0; k < 3; ++k) {
                imageScale[k] = found.Scale(k);
                offset[k] = found.Offset(k);
            }
        }
    } else {
        TSeriesReadTexts texts;
        texts.fromStack = QStringLiteral("Setting starting image Plane #%1\n");
        texts.missingInStack = QStringLiteral("Canceled. Could not set Image # %1\n");
        if (!ReadSeriesImages(record, n, texts, sink, images))
            return false;
        if (sink.StopRequested())
            return Canceled(sink);
        if (!record.imagesAreSimulated) {
            sink.Log(QStringLiteral("Removing any CCD defects...\n"));
            RemoveSeriesCCDDefects(images, 10.0f);
        }
        if (record.preFilter && !ApplySeriesPreFilters(record, images, sink))
            return Canceled(sink);
        if (sink.StopRequested())
            return Canceled(sink);
        if (record.normalizeImages) {
            sink.Log(QStringLiteral("Normalizing Images\n"));
            NormalizeSeries(record, images);
        }
        series = ImagePointers(images);
    }
    const float lambda = ReconstructionWavelength(record.microscope.voltage);
    if (record.alignImages) {
        sink.LogLine(QStringLiteral("Aligning Images"));
        AlignImageSeries(series.data(), short(series.size()), record.alignmentMethod, record.phaseCorrelationCutoff,
                         step, lambda, nullptr, record.integerPixelShifts);
    }
    if (sink.StopRequested())
        return Canceled(sink);

    sink.LogLine(QStringLiteral("Calculating Phase Image..."));
    const int w = series[0]->Width(), h = series[0]->Height();
    const float* const in[3] = {series[0]->GetData(), series[1]->GetData(), series[2]->GetData()};
    const float c = float((2.0 * M_PI / lambda) / (2.0 * step));
    // Every pixel is written by the last pass: no zeroing pass first.
    auto phase = std::make_unique<TImage>(TArray::Uninitialised(w, h, false), 90.0f);
    THalfSpectrumPlans plans;
    if (!phase->HasPixels() || !MakeHalfSpectrumPlans(w, h, plans)) {
        sink.Alert(QStringLiteral("Out of Memory"));
        return false;
    }
    // The right-hand side is real: its transform is a half spectrum.
    TArray s = TArray::Uninitialised(plans.stride, h, true); // every value set below
    if (!s.HasData()) {
        sink.Alert(QStringLiteral("Out of Memory"));
        return false;
    }
    auto* sd = reinterpret_cast<Complex*>(s.Data());
    float* out = phase->GetData();
    // Inverse Laplacian 1/k^2 (zero frequency dropped), then 1/(2 pi)^2 and
    // the inverse transform's 1/(w h).
    const float fx = float(1.0 / (double(w) * record.sampling)), fy = float(1.0 / (double(h) * record.sampling));
    const float scale = float(1.0 / (4.0 * M_PI * M_PI * double(h) * double(w)));
    std::vector<float> columnTerms(static_cast<std::size_t>(plans.stride));
    for (int x = 0; x < plans.stride; ++x) {
        const int t = x < (w + 1) / 2 ? x : x - w;
        columnTerms[std::size_t(x)] = float(t * t) * fx * fx;
    }
    // Three passes over memory: each right-hand-side row made and
    // transformed at once; each block of columns transformed, weighted and
    // transformed back while in the cache; each row transformed back into
    // the phase image.
    std::vector<double> rowSums(static_cast<std::size_t>(h));
    std::vector<float> rowMinima(static_cast<std::size_t>(h));
    auto rightHandSide = [&](float floor) {
        ForwardHalfSpectrumRows(plans, sd, [&](int y, float* row) {
            const std::size_t at = std::size_t(y) * w;
            const float* const rows[3] = {in[0] + at, in[1] + at, in[2] + at};
            rowMinima[std::size_t(y)] = RightHandSideRow(rows, imageScale, offset, c, floor, w, rowSums[std::size_t(y)], row);
        });
    };
    try {
        // The middle image divides: values at or below a thousandth of its
        // mean count as that much. Its mean comes with the first pass; the
        // rare image with values that low takes the pass again.
        constexpr float kLeast = 1e-30f;
        rightHandSide(kLeast);
        double sum = 0.0;
        float least = 1e20f;
        for (int y = 0; y < h; ++y) {
            sum += rowSums[std::size_t(y)];
            least = std::min(least, rowMinima[std::size_t(y)]);
        }
        const float floor = std::max(kLeast, 1e-3f * float(std::abs(sum / (double(w) * double(h)))));
        if (!(least > floor) && floor != kLeast)
            rightHandSide(floor);
        ForEachHalfSpectrumColumnBlock(plans, sd, [&](int x0, Complex* block) {
            TransformHalfSpectrumColumns(plans, block, -1);
            for (int y = 0; y < h; ++y) {
                const int m = y < (h + 1) / 2 ? y : y - h;
                InverseLaplacianRow(columnTerms.data() + x0, float(m * m) * fy * fy, scale, kHalfSpectrumColumnBlock,
                                    reinterpret_cast<float*>(block + std::size_t(y) * plans.stride));
            }
            TransformHalfSpectrumColumns(plans, block, +1);
        });
        InverseHalfSpectrumRows(plans, sd, [&](int y, const float* row) {
            std::copy(row, row + w, out + std::size_t(y) * w);
        });
    } catch (const std::bad_alloc&) {
        sink.Alert(QStringLiteral("Out of Memory"));
        return false;
    }
    phase->GetArray()->ResetCaches();
    phase->SetName(QStringLiteral("Phase Image"));
    phase->SetRealSpace(true);
    phase->SetScale(record.sampling, record.sampling);
    phase->SetCalibrationUnit(kUnitAngstrom);
    phase->UpdateUnitStrings();
    result.phase = std::move(phase);
    if (record.showAlignedImages)
        result.aligned = std::move(images); // copies: a series read in place is never shown
    sink.LogLine(QStringLiteral("Finished"));
    return true;
}
