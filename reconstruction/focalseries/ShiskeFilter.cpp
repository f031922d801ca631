#include "reconstruction/focalseries/ShiskeFilter.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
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
    // The images are real: their transforms are kept as half spectra, h rows
    // of w / 2 + 1 complex values (the others are the conjugates at -k), made
    // by real transforms on all the process's threads. The potential, the
    // real part of the inverse transform of the weighted sum, is the real
    // inverse transform of the sum's Hermitian part: each weight is taken as
    // the mean of its values at k and -k.
    const int half = w / 2 + 1;
    // Every image's transform first, so that one visit of a pixel makes the
    // weights of all images there and uses them at once. An image is dropped
    // once transformed: the transforms take its place.
    std::vector<TArray> transforms;
    transforms.reserve(std::size_t(n));
    for (int j = 0; j < n; ++j) {
        transforms.push_back(TArray::Uninitialised(half, h, true));
        TArray& c = transforms.back();
        if (!c.HasData() ||
            !RealForwardTransform(images[std::size_t(j)]->GetData(), w, h, reinterpret_cast<Complex*>(c.Data()))) {
            sink.Alert(QStringLiteral("Out of Memory"));
            return false;
        }
        images[std::size_t(j)].reset();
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
    TArray accumulator = TArray::Uninitialised(half, h, true);
    if (!accumulator.HasData()) {
        sink.Alert(QStringLiteral("Out of Memory"));
        return false;
    }
    auto* acc = reinterpret_cast<Complex*>(accumulator.Data());
    std::vector<Complex*> spectra(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j)
        spectra[std::size_t(j)] = reinterpret_cast<Complex*>(transforms[std::size_t(j)].Data());
    // Row by row. Without astigmatism, coma or a phase plate the weights are
    // the same at (t, m) and (t, -m), and at k and -k: half the rows are
    // computed, each standing for its mirror row too. Otherwise every row,
    // and the weights at -k beside those at k.
    const bool mirror = lens.mirrorSymmetric;
    const int rows = mirror ? h / 2 + 1 : h;
    const auto cols = std::size_t(half);
    const auto nImages = std::size_t(n);
    RunInBands(rows, ParallelBandCount(rows, std::int64_t(half) * (48 * std::int64_t(n) + 64) * (mirror ? 1 : 2), 1 << 16),
               [&](int, int begin, int end) {
                   std::vector<float> defocus(cols), aberration(cols), temporalExponent(cols), spatial2(cols), spatial1(cols),
                       spatial0(cols), aperture(cols), chi(cols), envelope(cols), sum(cols);
                   std::vector<float> ratios(cols * nImages), opposite(mirror ? 0 : cols * nImages);
                   std::vector<float> ratio(nImages);
                   // T_j / (regularisation + sum T_j^2) at the pixels (x, y), or
                   // with `negated` at (-x, -y), of the columns x < half of row y.
                   auto rowRatios = [&](int y, bool negated, float* out) {
                       const int py = negated ? (h - y) % h : y;
                       for (int x = 0; x < half; ++x) {
                           const int px = negated ? (w - x) % w : x;
                           if (plateValues) {
                               // A complex aperture: the weights pixel by pixel.
                               TLensPixel p = LensPixelAt(lens, px, py);
                               p.aperture *= plateValues[std::size_t(py) * w + px];
                               for (std::size_t j = 0; j < nImages; ++j) {
                                   const float f = focus[j];
                                   out[j * cols + x] = LensPhaseContrastOf(p, f, f * f);
                               }
                               continue;
                           }
                           const TLensPixel p = LensPixelAt<false>(lens, px, py);
                           defocus[x] = p.defocus;
                           aberration[x] = p.aberration;
                           temporalExponent[x] = p.temporalExponent;
                           spatial2[x] = p.spatial2;
                           spatial1[x] = p.spatial1;
                           spatial0[x] = p.spatial0;
                           aperture[x] = p.aperture.real();
                       }
                       for (std::size_t j = 0; !plateValues && j < nImages; ++j) {
                           // T = A Et Es sin(chi), the sines and exponentials of a
                           // row at once (Et Es as one exponential). Envelopes
                           // below e^-87 (1.6e-38) are taken as that: the
                           // vector exponential leaves its fast path for
                           // results that are not normal floats, and weights
                           // that small change no sum.
                           const float f = focus[j], f2 = f * f;
                           for (std::size_t x = 0; x < cols; ++x) {
                               chi[x] = f * defocus[x] + aberration[x];
                               envelope[x] = std::max(
                                   -87.0f, (f2 * spatial2[x] + f * spatial1[x] + spatial0[x]) + temporalExponent[x]);
                           }
                           VectorSin(chi.data(), half, chi.data());
                           VectorExp(envelope.data(), half, envelope.data());
                           float* t = out + j * cols;
                           for (std::size_t x = 0; x < cols; ++x)
                               t[x] = aperture[x] * (envelope[x] * chi[x]);
                       }
                       std::fill(sum.begin(), sum.end(), r.regularization);
                       for (std::size_t j = 0; j < nImages; ++j) {
                           const float* t = out + j * cols;
                           for (std::size_t x = 0; x < cols; ++x)
                               sum[x] += t[x] * t[x];
                       }
                       for (std::size_t j = 0; j < nImages; ++j) {
                           float* t = out + j * cols;
                           for (std::size_t x = 0; x < cols; ++x)
                               t[x] /= sum[x];
                       }
                   };
                   for (int y = begin; y < end; ++y) {
                       rowRatios(y, false, ratios.data());
                       if (!mirror) {
                           rowRatios(y, true, opposite.data());
                           for (std::size_t i = 0; i < ratios.size(); ++i)
                               ratios[i] = 0.5f * (ratios[i] + opposite[i]);
                       }
                       const int yMirror = (h - y) % h;
                       const std::size_t rowStarts[2] = {std::size_t(y) * cols, std::size_t(yMirror) * cols};
                       const int rowCount = mirror && yMirror != y ? 2 : 1;
                       for (std::size_t x = 0; x < cols; ++x) {
                           for (std::size_t j = 0; j < nImages; ++j)
                               ratio[j] = ratios[j * cols + x];
                           for (int a = 0; a < rowCount; ++a) {
                               const std::size_t k = rowStarts[a] + x;
                               if (align) {
                                   for (std::size_t j = 0; j < nImages; ++j)
                                       spectra[j][k] *= ratio[j];
                                   continue;
                               }
                               // The sum in a register: written once, not once per image.
                               Complex total(0.0f, 0.0f);
                               for (std::size_t j = 0; j < nImages; ++j)
                                   total = total + spectra[j][k] * ratio[j];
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
    if (align)
        for (int j = 0; j < n; ++j)
            sink.Log(QString::asprintf("Shift of the contribution of Image %d : x = %.4f , y = %.4f\n", j + 1,
                                       result.shifts[std::size_t(j)].x, result.shifts[std::size_t(j)].y));
    auto potential = std::make_unique<TImage>(w, h, kPixelFloat32);
    if (!potential->HasPixels() || !RealInverseTransform(acc, w, h, potential->GetData())) {
        sink.Alert(QStringLiteral("Out of Memory"));
        return false;
    }
    // Normalised, in volts, and lifted to a minimum of 0, in two passes on
    // all threads (three with the high-pass filter).
    const double sigma = 0.0208886 * lambda * std::sqrt(1.0 + 0.00058886579 / (double(lambda) * lambda));
    const float divisor = float(38.0 * float(sigma));
    const float toVolts = divisor != 0.0f ? float(1.0f / divisor) : 1.0f;
    const float normal = float(1.0 / (double(h) * double(w)));
    float* out = potential->GetData();
    const bool filter = r.postLowFrequencyFilter;
    const float minimum = ScaleRealValues(out, w, h, filter ? normal : normal * toVolts);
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
