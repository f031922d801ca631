#include "reconstruction/focalseries/TransportOfIntensity.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include "analysis/alignment/ImageSeriesAlignment.h"
#include "fileformats/open/TIERecord.h"
#include "image/CalibrationUnit.h"
#include "image/ParallelBands.h"
#include "image/PixelDataType.h"
#include "image/TArray.h"
#include "image/TImage.h"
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

// Hot element loops; scoped so that files sharing a unity batch keep their own flags.
#pragma GCC push_options
#pragma GCC optimize("O3")

// (re, im) pairs of a transform row times scale / k^2, k^2 = column term +
// row term; 0 where k^2 is 0.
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

// One row of the right-hand side (I2 - I0) c / max(I1, floor).
void RightHandSideRow(const float* i0, const float* i1, const float* i2, float c, float floor, int w, float* out)
{
#pragma GCC ivdep
    for (int x = 0; x < w; ++x)
        out[x] = (i2[x] - i0[x]) * c / std::max(i1[x], floor);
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
    TSeriesReadTexts texts;
    texts.fromStack = QStringLiteral("Setting starting image Plane #%1\n");
    texts.missingInStack = QStringLiteral("Canceled. Could not set Image # %1\n");
    TImageList images;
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
    const float lambda = ReconstructionWavelength(record.microscope.voltage);
    if (record.alignImages) {
        sink.LogLine(QStringLiteral("Aligning Images"));
        std::vector<TImage*> list = ImagePointers(images);
        AlignImageSeries(list.data(), short(list.size()), record.alignmentMethod, record.phaseCorrelationCutoff,
                         step, lambda, nullptr, record.integerPixelShifts);
    }
    if (sink.StopRequested())
        return Canceled(sink);

    sink.LogLine(QStringLiteral("Calculating Phase Image..."));
    const int w = images[0]->Width(), h = images[0]->Height();
    const float* i0 = images[0]->GetData();
    const float* i1 = images[1]->GetData();
    const float* i2 = images[2]->GetData();
    const float c = float((2.0 * M_PI / lambda) / (2.0 * step));
    // The middle image divides: values at or below a thousandth of its mean
    // are taken as that much.
    const float floor = std::max(1e-30f, 1e-3f * float(std::abs(ImageMean(*images[1]))));
    auto phase = std::make_unique<TImage>(w, h, kPixelFloat32);
    const int half = w / 2 + 1; // the right-hand side is real: its transform is a half spectrum
    TArray s = TArray::Uninitialised(half, h, true); // every value set below
    if (!phase->HasPixels() || !s.HasData()) {
        sink.Alert(QStringLiteral("Out of Memory"));
        return false;
    }
    // The right-hand side is made in the phase image's pixels, and the phase
    // comes back into them from the real inverse transform.
    float* out = phase->GetData();
    auto* sd = reinterpret_cast<Complex*>(s.Data());
    // Rows on all the process's threads; the transforms too.
    const int bands = ParallelBandCount(h, std::int64_t(w) * 4, 1 << 15);
    RunInBands(h, bands, [&](int, int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const std::size_t row = std::size_t(y) * w;
            RightHandSideRow(i0 + row, i1 + row, i2 + row, c, floor, w, out + row);
        }
    });
    if (!RealForwardTransform(out, w, h, sd)) {
        sink.Alert(QStringLiteral("Out of Memory"));
        return false;
    }
    // Inverse Laplacian 1/k^2 (zero frequency dropped), then 1/(2 pi)^2 and
    // the inverse transform's 1/(w h).
    const float fx = float(1.0 / (double(w) * record.sampling)), fy = float(1.0 / (double(h) * record.sampling));
    const float scale = float(1.0 / (4.0 * M_PI * M_PI * double(h) * double(w)));
    // The column terms once; rows as straight float loops that vectorise.
    std::vector<float> columnTerms(static_cast<std::size_t>(half));
    for (int x = 0; x < half; ++x) {
        const int t = x < (w + 1) / 2 ? x : x - w;
        columnTerms[std::size_t(x)] = float(t * t) * fx * fx;
    }
    RunInBands(h, ParallelBandCount(h, std::int64_t(half) * 4, 1 << 15), [&](int, int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const int m = y < (h + 1) / 2 ? y : y - h;
            InverseLaplacianRow(columnTerms.data(), float(m * m) * fy * fy, scale, half,
                                reinterpret_cast<float*>(sd + std::size_t(y) * half));
        }
    });
    if (!RealInverseTransform(sd, w, h, out)) {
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
        result.aligned = std::move(images);
    sink.LogLine(QStringLiteral("Finished"));
    return true;
}
