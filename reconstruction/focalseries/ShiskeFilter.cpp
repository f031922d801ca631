#include "reconstruction/focalseries/ShiskeFilter.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <vector>

#include "analysis/alignment/ImageSeriesAlignment.h"
#include "analysis/alignment/ShiftEstimation.h"
#include "fileformats/open/TIERecord.h"
#include "image/CalibrationUnit.h"
#include "image/PixelDataType.h"
#include "image/ParallelBands.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "image/VectorMath.h"
#include "reconstruction/focalseries/LensTransfer.h"
#include "reconstruction/focalseries/ReconstructionSink.h"
#include "reconstruction/focalseries/SeriesPreparation.h"

namespace shiskefilter {

using Complex = std::complex<float>;

bool Canceled(TReconstructionSink& sink)
{
    sink.ClearStop();
    sink.Log(QStringLiteral("---- Canceled ----\n"));
    return false;
}

// The lowest 2q x 2q frequencies of a transform as a real image (inverse
// transform of them, normalised), enlarged eight times for a finer shift.
std::unique_ptr<TImage> LowFrequencyImage(const Complex* c, int w, int h, int q)
{
    const int side = 2 * q;
    TArray small(side, side, TArray::kComplex);
    auto* s = reinterpret_cast<Complex*>(small.Data());
    for (int m = -q; m < q; ++m)
        for (int t = -q; t < q; ++t)
            s[std::size_t((m + side) % side) * side + std::size_t((t + side) % side)] =
                c[std::size_t((m + h) % h) * w + std::size_t((t + w) % w)];
    small.SetStorage(1);
    small.IFFT(false, true);
    auto image = std::make_unique<TImage>(small, 90.0f);
    image->Scale(800.0f, 800.0f);
    return image;
}

// Subtracts the value from every pixel (none when it is 0), rows on all threads.
void LowerBy(float* data, int w, int h, float value)
{
    if (value == 0.0f)
        return;
    RunInBands(h, ParallelBandCount(h, std::int64_t(w), 1 << 15), [&](int, int begin, int end) {
        for (std::size_t i = std::size_t(begin) * w; i < std::size_t(end) * w; ++i)
            data[i] -= value;
    });
}

} // namespace shiskefilter

void ShiftTransformAsImage(std::complex<float>* c, int w, int h, double dx, double dy)
{
    // TImage::Shift(dx, dy) takes pixel (x + dx, y + dy) to (x, y): the
    // transform gains exp(+2 pi i (t dx / w + m dy / h)), a column factor
    // times a row factor.
    const double twoPi = 2.0 * M_PI;
    std::vector<std::complex<float>> column(static_cast<std::size_t>(w));
    for (int x = 0; x < w; ++x) {
        const int t = x < (w + 1) / 2 ? x : x - w;
        column[std::size_t(x)] = std::complex<float>(std::polar(1.0, twoPi * t * dx / w));
    }
    RunInBands(h, ParallelBandCount(h, std::int64_t(w) * 4, 1 << 15), [&](int, int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const int m = y < (h + 1) / 2 ? y : y - h;
            const std::complex<double> rowDouble = std::polar(1.0, twoPi * m * dy / h);
            std::complex<float>* row = c + std::size_t(y) * w;
            for (int x = 0; x < w; ++x)
                row[x] *= std::complex<float>(rowDouble * std::complex<double>(column[std::size_t(x)]));
        }
    });
}

bool ApplyShiskeFilters(TIERecord& r, TReconstructionSink& sink, TShiskeResult& result)
{
    using namespace shiskefilter;
    sink.ShowLog();
    sink.ClearStop();
    sink.Log(QStringLiteral("\n\n*** Setup Shiske Filter Reconstruction ***\n\n"));
    if (!r.imageStack)
        r.lastNumber = (r.imageCount - 1) * r.increment + r.firstNumber;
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
    TImageList images;
    if (!ReadSeriesImages(r, n, texts, sink, images)) {
        if (!r.imageStack)
            sink.Log(QStringLiteral("---- Canceled ----\n"));
        return false;
    }
    const int w = images[0]->Width(), h = images[0]->Height();
    const std::size_t count = std::size_t(w) * std::size_t(h);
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
    sink.Log(QStringLiteral("\n--- Allocating Transfer Functions ---\n"));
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
    if (r.normalizeImages) {
        sink.Log(QStringLiteral("\n --- Normalizing Images ---\n"));
        NormalizeSeries(r, images);
    }
    MakeSeriesPositive(images);
    if (sink.StopRequested())
        return Canceled(sink);

    const float lambda = ReconstructionWavelength(r.microscope.voltage);
    const bool align = !r.imagesAreSimulated && r.alignImages;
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
    // Rows of pixels on all the process's threads (the transforms too).
    const int bands = ParallelBandCount(h, std::int64_t(w) * 4, 1 << 15);
    auto eachPixel = [&](const std::function<void(std::size_t, std::size_t)>& work) {
        RunInBands(h, bands, [&](int, int begin, int end) { work(std::size_t(begin) * w, std::size_t(end) * w); });
    };
    // Every image's transform first, so that one visit of a pixel makes the
    // weights of all images there and uses them at once. An image is dropped
    // once transformed: the transforms take its place.
    std::vector<TArray> transforms;
    transforms.reserve(std::size_t(n));
    for (int j = 0; j < n; ++j) {
        transforms.push_back(TArray::Uninitialised(w, h, true));
        TArray& c = transforms.back();
        if (!c.HasData()) {
            sink.Alert(QStringLiteral("Out of Memory"));
            return false;
        }
        auto* cd = reinterpret_cast<Complex*>(c.Data());
        const float* image = images[std::size_t(j)]->GetData();
        eachPixel([&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i)
                cd[i] = Complex(image[i], 0.0f);
        });
        images[std::size_t(j)].reset();
        c.FFTWithPlan(AllThreadsPlan(w, h, FFTW_FORWARD, c.Data()));
        if (sink.StopRequested())
            return Canceled(sink);
    }
    sink.Log(QStringLiteral("\n--- Computing CTFs ---\n"));
    if (sink.StopRequested())
        return Canceled(sink);

    const int s = PowerOfTwoBox(w, h);
    const int q = std::max(1, s / 16);
    sink.Log(QStringLiteral("\n--- Summing up each Image contribution to the potential --- \n\n"));
    // Weights T_j = -Im(CTF_j) over the regularised sum of their squares.
    // Without alignment the weighted transforms are summed in the same visit
    // (the first image's sets every value, so the sum is not cleared first);
    // with it each transform is weighted in place and summed after its shift.
    TArray accumulator = TArray::Uninitialised(w, h, true);
    if (!accumulator.HasData()) {
        sink.Alert(QStringLiteral("Out of Memory"));
        return false;
    }
    auto* acc = reinterpret_cast<Complex*>(accumulator.Data());
    std::vector<Complex*> spectra(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j)
        spectra[std::size_t(j)] = reinterpret_cast<Complex*>(transforms[std::size_t(j)].Data());
    // Row by row; without astigmatism, coma or a phase plate a quarter of
    // the pixels, each standing for its mirror images too.
    const bool mirror = lens.mirrorSymmetric;
    const int rows = mirror ? h / 2 + 1 : h, columns = mirror ? w / 2 + 1 : w;
    const auto cols = std::size_t(columns);
    RunInBands(rows, ParallelBandCount(rows, std::int64_t(columns) * (48 * std::int64_t(n) + 64), 1 << 16),
               [&](int, int begin, int end) {
                   std::vector<float> defocus(cols), aberration(cols), temporal(cols), spatial2(cols), spatial1(cols),
                       spatial0(cols), aperture(cols), chi(cols), envelope(cols), sum(cols);
                   std::vector<float> weights(cols * std::size_t(n));
                   std::vector<float> ratio(static_cast<std::size_t>(n));
                   for (int y = begin; y < end; ++y) {
                       for (int x = 0; x < columns; ++x) {
                           TLensPixel p = LensPixelAt(lens, x, y);
                           if (plateValues) {
                               // A complex aperture: the weights pixel by pixel.
                               p.aperture *= plateValues[std::size_t(y) * w + x];
                               for (int j = 0; j < n; ++j) {
                                   const float f = focus[std::size_t(j)];
                                   weights[std::size_t(j) * cols + x] = LensPhaseContrastOf(p, f, f * f);
                               }
                               continue;
                           }
                           defocus[x] = p.defocus;
                           aberration[x] = p.aberration;
                           temporal[x] = p.temporal;
                           spatial2[x] = p.spatial2;
                           spatial1[x] = p.spatial1;
                           spatial0[x] = p.spatial0;
                           aperture[x] = p.aperture.real();
                       }
                       for (int j = 0; !plateValues && j < n; ++j) {
                           // T = A Et Es sin(chi), the sines and exponentials of a row at once.
                           const float f = focus[std::size_t(j)], f2 = f * f;
                           for (std::size_t x = 0; x < cols; ++x) {
                               chi[x] = f * defocus[x] + aberration[x];
                               envelope[x] = f2 * spatial2[x] + f * spatial1[x] + spatial0[x];
                           }
                           VectorSin(chi.data(), columns, chi.data());
                           VectorExp(envelope.data(), columns, envelope.data());
                           float* t = weights.data() + std::size_t(j) * cols;
                           for (std::size_t x = 0; x < cols; ++x)
                               t[x] = aperture[x] * (temporal[x] * envelope[x] * chi[x]);
                       }
                       std::fill(sum.begin(), sum.end(), r.regularization);
                       for (int j = 0; j < n; ++j) {
                           const float* t = weights.data() + std::size_t(j) * cols;
                           for (std::size_t x = 0; x < cols; ++x)
                               sum[x] += t[x] * t[x];
                       }
                       // The rows and columns a value stands for: a pixel on a
                       // mirror line is its own mirror image, taken once.
                       const int yMirror = (h - y) % h;
                       const std::size_t rowStarts[2] = {std::size_t(y) * w, std::size_t(yMirror) * w};
                       const int rowCount = mirror && yMirror != y ? 2 : 1;
                       for (int x = 0; x < columns; ++x) {
                           for (int j = 0; j < n; ++j)
                               ratio[std::size_t(j)] = weights[std::size_t(j) * cols + x] / sum[std::size_t(x)];
                           const int xMirror = (w - x) % w;
                           const int at[2] = {x, xMirror};
                           const int columnCount = mirror && xMirror != x ? 2 : 1;
                           for (int a = 0; a < rowCount; ++a)
                               for (int c = 0; c < columnCount; ++c) {
                                   const std::size_t k = rowStarts[a] + std::size_t(at[c]);
                                   if (align) {
                                       for (int j = 0; j < n; ++j)
                                           spectra[std::size_t(j)][k] *= ratio[std::size_t(j)];
                                       continue;
                                   }
                                   // The sum in a register: written once, not once per image.
                                   Complex total(0.0f, 0.0f);
                                   for (int j = 0; j < n; ++j)
                                       total = total + spectra[std::size_t(j)][k] * ratio[std::size_t(j)];
                                   acc[k] = total;
                               }
                       }
                   }
               });
    if (sink.StopRequested())
        return Canceled(sink);
    std::unique_ptr<TImage> previous;
    FPoint total;
    result.shifts.assign(static_cast<std::size_t>(n), FPoint{});
    for (int j = 0; align && j < n; ++j) {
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
                ShiftTransformAsImage(cd, w, h, total.x, total.y);
            }
            result.shifts[std::size_t(j)] = total;
        }
        previous = std::move(low);
        eachPixel([&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i)
                acc[i] = (j == 0 ? Complex(0.0f, 0.0f) : acc[i]) + cd[i];
        });
        if (sink.StopRequested())
            return Canceled(sink);
    }
    transforms.clear();
    if (align)
        for (int j = 0; j < n; ++j)
            sink.Log(QString::asprintf("Shift of the contribution of Image %d : x = %.4f , y = %.4f\n", j + 1,
                                       result.shifts[std::size_t(j)].x, result.shifts[std::size_t(j)].y));
    accumulator.IFFTWithPlan(AllThreadsPlan(w, h, FFTW_BACKWARD, accumulator.Data()), true, false);
    auto potential = std::make_unique<TImage>(w, h, kPixelFloat32);
    if (!potential->HasPixels()) {
        sink.Alert(QStringLiteral("Out of Memory"));
        return false;
    }
    // The normalised real parts, in volts, and lifted to a minimum of 0, as
    // the inverse transform, a division and a subtraction of the minimum give
    // them, in two passes on all threads (three with the high-pass filter).
    const double sigma = 0.0208886 * lambda * std::sqrt(1.0 + 0.00058886579 / (double(lambda) * lambda));
    const float divisor = float(38.0 * float(sigma));
    const float toVolts = divisor != 0.0f ? float(1.0f / divisor) : 1.0f;
    const float normal = float(1.0 / (double(h) * double(w)));
    float* out = potential->GetData();
    const bool filter = r.postLowFrequencyFilter;
    const float minimum = StoreScaledRealParts(acc, w, h, normal, filter ? 1.0f : toVolts, out);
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
